// What a start costs, each side a whole process: `kardonex eval NIL` against /bin/true, a
// C host that calls kx_eval("NIL") against an empty C program, and a host that only loads
// libkardonexs; prints the ratios and the peak resident size of `eval NIL`.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench_util.h"

extern char** environ;

namespace {

std::string& rootHost() {
  static std::string r;
  return r;
}

// Runs the program to its end with its output thrown away; false when it did not exit 0.
// Its peak resident size goes to peakKb.
bool run(const std::vector<std::string>& argv, long* peakKb) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return false;
  *peakKb = std::max(*peakKb, ru.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void timeProcess(benchmark::State& state, const std::vector<std::string>& argv) {
  long peak = 0;
  for (auto _ : state)
    if (!run(argv, &peak)) {
      state.SkipWithError((argv[0] + " failed").c_str());
      break;
    }
  state.counters["peak_kB"] = static_cast<double>(peak);
}

void BM_True(benchmark::State& state) { timeProcess(state, {"/bin/true"}); }
void BM_EvalNil(benchmark::State& state) {
  timeProcess(state, {KX_BENCH_KARDONEX, "--root", rootHost(), "--user", "bench", "--ui", "script",
                      "eval", "NIL"});
}
void BM_LoadOnly(benchmark::State& state) { timeProcess(state, {KX_BENCH_LOAD_ONLY}); }
void BM_EmptyC(benchmark::State& state) { timeProcess(state, {KX_BENCH_EMPTY}); }
void BM_EvalHost(benchmark::State& state) { timeProcess(state, {KX_BENCH_EVAL_HOST}); }

}  // namespace

BENCHMARK(BM_True)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EvalNil)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyC)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EvalHost)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/kx-bench-start-XXXXXX";
  rootHost() = mkdtemp(tmpl);
  // The C host's library finds its machine root as the program does.
  setenv("KARDONEX_ROOT", rootHost().c_str(), 1);
  setenv("KARDONEX_USER", "bench", 1);
  kx::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ratios come from the median of many rounds in which each program runs once in
  // turn: on a shared machine the load drifts, and it then falls on both sides alike.
  const std::vector<std::pair<std::string, std::vector<std::string>>> programs = {
      {"BM_True", {"/bin/true"}},
      {"BM_EvalNil",
       {KX_BENCH_KARDONEX, "--root", rootHost(), "--user", "bench", "--ui", "script", "eval",
        "NIL"}},
      {"BM_LoadOnly", {KX_BENCH_LOAD_ONLY}},
      {"BM_EmptyC", {KX_BENCH_EMPTY}},
      {"BM_EvalHost", {KX_BENCH_EVAL_HOST}},
  };
  std::map<std::string, std::vector<double>> rounds;
  for (int round = 0; round < 301; ++round)
    for (const auto& [name, command] : programs) {
      long peak = 0;
      const auto start = std::chrono::steady_clock::now();
      if (!run(command, &peak)) break;
      rounds[name].push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  std::map<std::string, double> sec;
  for (auto& [name, times] : rounds) {
    std::sort(times.begin(), times.end());
    if (!times.empty()) sec[name] = times[times.size() / 2];
  }
  struct Pair {
    const char* ours;
    const char* peer;
    const char* peerName;
    double goal;
  } pairs[] = {
      {"BM_EvalNil", "BM_True", "/bin/true", 2.5},
      {"BM_EvalHost", "BM_EmptyC", "an empty C program", 2.5},
      {"BM_LoadOnly", "BM_EmptyC", "an empty C program", 2.5},
  };
  for (const auto& p : pairs)
    if (sec[p.peer] > 0)
      std::cout << p.ours << " " << sec[p.ours] * 1e3 << " ms, " << p.peerName << " "
                << sec[p.peer] * 1e3 << " ms, ratio " << sec[p.ours] / sec[p.peer]
                << " (goal: at most " << p.goal << ")\n";
  // The peak resident size through a small launcher: a child of this benchmark would
  // count the benchmark's own pages until its exec.
  auto peakMb = [](const std::vector<std::string>& command) {
    std::string line = KX_BENCH_PEAK_RSS;
    for (const auto& a : command) line += " '" + a + "'";
    long peak = 0;
    for (int i = 0; i < 5; ++i)
      if (FILE* f = popen(line.c_str(), "r")) {
        long kb = 0;
        if (fscanf(f, "%ld", &kb) == 1) peak = std::max(peak, kb);
        pclose(f);
      }
    return static_cast<double>(peak) / 1024;
  };
  std::cout << "BM_EvalNil peak resident size " << peakMb(programs[1].second)
            << " MB (goal: at most 5), the C host " << peakMb(programs[4].second)
            << " MB, /bin/true " << peakMb(programs[0].second) << " MB\n";
  std::filesystem::remove_all(rootHost());
  benchmark::Shutdown();
  return 0;
}
