// What a start costs: `kardonex eval NIL` and a program that only loads libkardonexs, each
// as a whole process, side by side with /bin/true; prints the ratios to /bin/true.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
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
bool run(const std::vector<std::string>& argv) {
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
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void timeProcess(benchmark::State& state, const std::vector<std::string>& argv) {
  for (auto _ : state)
    if (!run(argv)) {
      state.SkipWithError((argv[0] + " failed").c_str());
      break;
    }
}

void BM_True(benchmark::State& state) { timeProcess(state, {"/bin/true"}); }
void BM_EvalNil(benchmark::State& state) {
  timeProcess(state, {KX_BENCH_KARDONEX, "--root", rootHost(), "--user", "bench", "--ui", "script",
                      "eval", "NIL"});
}
void BM_LoadOnly(benchmark::State& state) { timeProcess(state, {KX_BENCH_LOAD_ONLY}); }

}  // namespace

BENCHMARK(BM_True)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EvalNil)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/kx-bench-start-XXXXXX";
  rootHost() = mkdtemp(tmpl);
  kx::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double t = reporter.seconds["BM_True"];
  if (t > 0)
    for (const char* name : {"BM_EvalNil", "BM_LoadOnly"})
      std::cout << name << " " << reporter.seconds[name] * 1e3 << " ms, /bin/true " << t * 1e3
                << " ms, ratio " << reporter.seconds[name] / t << " (goal: at most 5)\n";
  std::filesystem::remove_all(rootHost());
  benchmark::Shutdown();
  return 0;
}
