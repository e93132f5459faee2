// The CPU time of the desktop main window: `kardonex --ui qt admin`, its start sequence, the
// window shown and closed by a played click, against a Qt 6 program that paints one window,
// and beside a Qt 6 program that paints the same window and notice; all whole processes on
// one private X server (Qt's offscreen screen where there is none).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

std::string& rootHost() {
  static std::string r;
  return r;
}

// Runs the program with its output thrown away; its CPU time (user and system) in seconds,
// or a negative number when it did not end with one of the statuses given.
double cpuOf(const std::vector<std::string>& argv, std::initializer_list<int> statuses) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status)) return -1;
  bool expected = false;
  for (int s : statuses) expected = expected || WEXITSTATUS(status) == s;
  if (!expected) return -1;
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return sec(ru.ru_utime) + sec(ru.ru_stime);
}

void timeCpu(benchmark::State& state, const std::vector<std::string>& argv,
             std::initializer_list<int> statuses) {
  for (auto _ : state) {
    double cpu = cpuOf(argv, statuses);
    if (cpu < 0) {
      state.SkipWithError(("did not run: " + argv[0]).c_str());
      break;
    }
    state.SetIterationTime(cpu);
  }
}

// The main window closed with its own button: the program ends (status 3) with the
// restart notice, which closes by itself once the played answers run out.
std::vector<std::string> mainWindow() {
  return {kx::bench::kardonexBinary(),
          "--root",
          rootHost(),
          "--user",
          "bench",
          "--computer",
          "PC7",
          "--ui",
          "qt",
          "admin"};
}
void BM_MainWindow(benchmark::State& state) { timeCpu(state, mainWindow(), {3}); }
#ifdef KX_BENCH_QT_PEER
void BM_OneQtWindow(benchmark::State& state) { timeCpu(state, {KX_BENCH_QT_PEER}, {0}); }
#else
void BM_OneQtWindow(benchmark::State& state) { state.SkipWithError("built without Qt 6"); }
#endif

// A private X server for the run; its display number, or -1 when there is none to start.
pid_t xServer = -1;
int startX() {
  int fds[2];
  if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(fds) != 0) return -1;
  xServer = fork();
  if (xServer == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
          "1280x1024x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[16] = {};
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  return n > 0 ? atoi(buf) : -1;
}

}  // namespace

BENCHMARK(BM_MainWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_OneQtWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/kx-bench-qt-XXXXXX";
  rootHost() = mkdtemp(tmpl);
  const std::string play = rootHost() + "/play.txt";
  std::ofstream(play) << "press Kraj\n";
  setenv("KARDONEX_QT_ANSWERS", play.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", rootHost().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  if (int display = startX(); display >= 0) {
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
  } else {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  // The machine root as the second start finds it: the first made its files.
  cpuOf({kx::bench::kardonexBinary(), "--root", rootHost(), "--user", "bench", "--ui", "script",
         "eval", "__DB_PUT()"},
        {0});
  kx::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef KX_BENCH_QT_PEER
  // The ratio comes from the medians of rounds in which each side runs once in turn: on a
  // shared machine the load drifts, and it then falls on both sides alike.
  std::vector<double> ours, peer, same;
  for (int round = 0; round < 41; ++round) {
    const double o = cpuOf(mainWindow(), {3}), p = cpuOf({KX_BENCH_QT_PEER}, {0});
    const double s = cpuOf({KX_BENCH_QT_SAME_PEER, KX_BENCH_BITMAP}, {0});
    if (o < 0 || p < 0 || s < 0) break;
    ours.push_back(o);
    peer.push_back(p);
    same.push_back(s);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const double o = median(ours), p = median(peer);
  if (o > 0 && p > 0)
    std::cout << "the desktop main window: " << o * 1e3 << " ms of CPU; a Qt 6 program that "
              << "paints one window: " << p * 1e3 << " ms; ratio " << o / p << " (medians of "
              << ours.size() << " rounds; goal: at most 1.2)\n";
  // What the window's own content costs: the same window and notice painted by Qt alone.
  if (const double s = median(same); o > 0 && s > 0)
    std::cout << "a Qt 6 program that paints the same window and the restart notice: " << s * 1e3
              << " ms; the main window's ratio to it " << o / s << ", its own to the one window "
              << s / p << "\n";
#endif
  if (xServer > 0) {
    kill(xServer, SIGTERM);
    waitpid(xServer, nullptr, 0);
  }
  std::filesystem::remove_all(rootHost());
  benchmark::Shutdown();
  return 0;
}
