// What the benchmarks share: a reporter that keeps each benchmark's time per iteration
// and peak memory, so a run can print the ratios of ours to the peer's at the end, and
// the run of a whole process with its output, timed and measured from outside.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace kx::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Seconds per iteration by benchmark name, without the "/real_time" suffix.
  std::map<std::string, double> seconds;
  // The counter "peak_kB" by benchmark name, where a benchmark sets it.
  std::map<std::string, double> peakKb;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        const std::string name =
            r.benchmark_name().substr(0, r.benchmark_name().rfind("/real_time"));
        seconds[name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        if (auto c = r.counters.find("peak_kB"); c != r.counters.end()) peakKb[name] = c->second;
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

struct ProcessRun {
  bool ok = false;     // started and exited with status 0
  double seconds = 0;  // wall time from the start to the end of its output and exit
  long peakKb = 0;     // its peak resident size (getrusage of the child)
  size_t outputBytes = 0;
};

// Runs the program as a user's shell would, standard input from /dev/null, and reads
// all its standard output through a pipe as a terminal or a pager would take it.
inline ProcessRun runProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env = {}) {
  ProcessRun out;
  int fds[2];
  if (pipe(fds) != 0) return out;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return out;
  }
  char buf[1 << 16];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;)
    if (n > 0)
      out.outputBytes += static_cast<size_t>(n);
    else if (errno != EINTR)
      break;
  close(fds[0]);
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return out;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.peakKb = ru.ru_maxrss;
  out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

// A benchmark body that runs the process each iteration, times it by hand and keeps
// the largest peak resident size in the counter "peak_kB".
inline void timeProcess(benchmark::State& state, const std::vector<std::string>& argv,
                        const std::vector<std::string>& env = {}) {
  long peak = 0;
  for (auto _ : state) {
    ProcessRun r = runProcess(argv, env);
    if (!r.ok) {
      state.SkipWithError(("did not run: " + argv[0]).c_str());
      break;
    }
    state.SetIterationTime(r.seconds);
    peak = std::max(peak, r.peakKb);
  }
  state.counters["peak_kB"] = static_cast<double>(peak);
}

// The host program built beside this benchmark.
inline std::string kardonexBinary() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
  return path.substr(0, path.rfind('/') + 1) + "kardonex";
}

}  // namespace kx::bench
