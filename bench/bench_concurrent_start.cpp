// Many programs starting at once on one machine root: 50 whole start sequences (the
// table checked and read, the server resolved, the access checked) side by side, against
// 50 `kardonex eval NIL` side by side; prints the ratio of the wall times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench_util.h"

extern char** environ;

namespace {

constexpr int kAtOnce = 50;

std::string& rootHost() {
  static std::string r;
  return r;
}

pid_t spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Starts kAtOnce copies of the program and waits for all; false when one did not exit 0.
bool runAtOnce(const std::vector<std::string>& argv) {
  std::vector<pid_t> pids;
  for (int i = 0; i < kAtOnce; ++i) pids.push_back(spawn(argv));
  bool ok = true;
  for (pid_t p : pids) {
    int status = 0;
    if (p < 0 || waitpid(p, &status, 0) != p || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      ok = false;
  }
  return ok;
}

std::vector<std::string> kardonex(std::vector<std::string> exprs) {
  std::vector<std::string> argv = {KX_BENCH_KARDONEX, "--root", rootHost(), "--user",
                                   "bench",           "--ui",   "script",   "eval"};
  argv.insert(argv.end(), exprs.begin(), exprs.end());
  return argv;
}

double childrenCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(ru.ru_utime) + s(ru.ru_stime);
}

// The wall time of kAtOnce programs side by side; the counter cpu_ms is the CPU they
// used together, per round.
void timeAtOnce(benchmark::State& state, const std::vector<std::string>& argv) {
  const double cpu0 = childrenCpuSeconds();
  for (auto _ : state)
    if (!runAtOnce(argv)) {
      state.SkipWithError("a program did not come through");
      break;
    }
  state.counters["cpu_ms"] = (childrenCpuSeconds() - cpu0) * 1e3 / state.iterations();
}

void BM_FiftyEvalNil(benchmark::State& state) { timeAtOnce(state, kardonex({"NIL"})); }
void BM_FiftyStarts(benchmark::State& state) {
  timeAtOnce(state, kardonex({"__DB_PUT()", "ADS__OPEN_KARDONEX(SERVER_DRIVE())",
                              "PROVERI_PRISTUP_SERVERU()"}));
}

}  // namespace

BENCHMARK(BM_FiftyEvalNil)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_FiftyStarts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/kx-bench-concurrent-XXXXXX";
  rootHost() = mkdtemp(tmpl);
  // The machine as it is after its first start: the tree and the table are there.
  if (!runAtOnce(kardonex({"__DB_PUT()"}))) std::cerr << "the first start failed\n";
  kx::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto seconds = [&](const std::string& name) {
    for (const auto& [n, s] : reporter.seconds)
      if (n.rfind(name + "/", 0) == 0 || n == name) return s;
    return 0.0;
  };
  const double nil = seconds("BM_FiftyEvalNil"), start = seconds("BM_FiftyStarts");
  if (nil > 0)
    std::cout << kAtOnce << " starts at once " << start * 1e3 << " ms, " << kAtOnce
              << " x eval NIL at once " << nil * 1e3 << " ms, ratio " << start / nil
              << " (goal: at most 1.2)\n";
  std::filesystem::remove_all(rootHost());
  benchmark::Shutdown();
  return 0;
}
