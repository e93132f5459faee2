// DIRARRAY and SORTFILES by each of the four keys on a folder of 100,000 entries, against
// GNU ls -l and ls -l -S on the same folder; prints the times and their ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "bench_util.h"
#include "folders/folders.h"
#include "platform/fs/fs.h"
#include "platform/ui/grid.h"
#include "runtime/vars.h"

namespace {

constexpr int kEntries = 100000;
const char* kFolder = "C:\\BIG";

std::string& rootHost() {
  static std::string r;
  return r;
}
std::string folderHost() { return rootHost() + "/drives/c/BIG"; }

// Files of 0 to 9,999 bytes with times of change spread over some years, and a folder
// in every hundred entries.
void makeFolder() {
  char tmpl[] = "/tmp/kx-bench-dir-XXXXXX";
  rootHost() = mkdtemp(tmpl);
  kx::fs::setRoot(rootHost());
  kx::fs::ensureRoot();
  std::filesystem::create_directories(folderHost());
  std::string block(10000, 'x');
  for (int i = 0; i < kEntries; ++i) {
    std::string path = folderHost() + "/E" + std::to_string((i * 7919) % kEntries);
    if (i % 100 == 0) {
      mkdir(path.c_str(), 0755);
      continue;
    }
    path += ".DBF";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, block.data(), (i * 31) % 10000) < 0) std::abort();
    timespec t[2] = {{1000000000L + i * 3607L, 0}, {1000000000L + i * 3607L, 0}};
    futimens(fd, t);
    close(fd);
  }
}

void BM_DirArray(benchmark::State& state) {
  for (auto _ : state) {
    kx::fs::changeFolder(kFolder);
    kx::Value s = kx::folders::DIRARRAY();
    if (s.at(1).len() != kEntries + 2) state.SkipWithError("the listing lacks entries");
    benchmark::DoNotOptimize(s);
  }
}

// The listing alone, to tell its cost from that of the records and the sort.
void BM_FsList(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kx::fs::list("C:\\BIG\\*.*", "D"));
}

void BM_SortFiles(benchmark::State& state) {
  kx::fs::changeFolder(kFolder);
  kx::Value s = kx::folders::DIRARRAY();
  kx::Value window = kx::folders::GUISTDDIALOG(kx::Value());
  kx::Value grid = kx::folders::GUIARRAYBROWSE(window, {}, {}, {}, s);
  auto g = grid.as<kx::ui::Grid>();
  g->columns.push_back({"", 2, kx::folders::ICONBLOCK(s), kx::Value(), true});
  for (int k = 1; k <= 10; ++k)
    g->columns.push_back({"", 8, kx::folders::DIRBLOCK(s, kx::Value(k)), kx::Value(), false});
  const int key = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // From the name order each time, as a user who sorts once after the listing.
    state.PauseTiming();
    kx::folders::SORTFILES(grid, kx::Value(1));
    state.ResumeTiming();
    kx::folders::SORTFILES(grid, kx::Value(key));
  }
}

void runLs(benchmark::State& state, const std::string& options) {
  const std::string cmd = "LC_ALL=C ls " + options + " '" + folderHost() + "'";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
      state.SkipWithError("ls did not start");
      break;
    }
    size_t lines = 0;
    char line[4096];
    while (fgets(line, sizeof line, p)) ++lines;
    pclose(p);
    if (lines < kEntries) state.SkipWithError("ls saw fewer entries");
  }
}
void BM_LsL(benchmark::State& state) { runLs(state, "-l -a"); }
void BM_LsLS(benchmark::State& state) { runLs(state, "-l -a -S"); }

}  // namespace

BENCHMARK(BM_DirArray)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FsList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortFiles)->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LsL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LsLS)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  makeFolder();
  kx::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.seconds;
  double ls = s["BM_LsL"], lsS = s["BM_LsLS"], dir = s["BM_DirArray"];
  auto show = [](const std::string& what, double ours, double peer, const char* peerName) {
    if (ours > 0 && peer > 0)
      std::cout << what << " " << ours * 1e3 << " ms, " << peerName << " " << peer * 1e3
                << " ms, ratio " << ours / peer << " (goal: at most 1.0)\n";
  };
  show("DIRARRAY", dir, ls, "ls -l");
  const char* keys[] = {"name", "size", "date", "time"};
  for (int k = 1; k <= 4; ++k) {
    double sort = s["BM_SortFiles/" + std::to_string(k)];
    show(std::string("DIRARRAY + SORTFILES by ") + keys[k - 1], dir + sort, k == 2 ? lsS : ls,
         k == 2 ? "ls -l -S" : "ls -l");
  }
  std::filesystem::remove_all(rootHost());
  benchmark::Shutdown();
  return 0;
}
