// The year list of a firm of 99 year folders with 1,000 files each, against the same
// per-folder counts and sums from GNU find; prints both times and their ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "bench_util.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "runtime/vars.h"
#include "years/years.h"

namespace {

constexpr int kYears = 99;
constexpr int kFiles = 1000;

std::string& rootHost() {
  static std::string r;
  return r;
}
std::string& firmHost() {
  static std::string f;
  return f;
}

// Makes the machine root once: C:\KARDONEX\FIRME\FIRMA-01\2001 ... 2099, files of
// 1 to 1,000 bytes.
void makeFirm() {
  char tmpl[] = "/tmp/kx-bench-years-XXXXXX";
  std::string root = rootHost() = mkdtemp(tmpl);
  kx::fs::setRoot(root);
  kx::fs::ensureRoot();
  firmHost() = root + "/drives/c/KARDONEX/FIRME/FIRMA-01";
  std::string block(kFiles, 'x');
  for (int y = 0; y < kYears; ++y) {
    std::string dir = firmHost() + "/" + std::to_string(2001 + y);
    std::filesystem::create_directories(dir);
    for (int i = 0; i < kFiles; ++i) {
      std::string file = dir + "/F" + std::to_string(i) + ".DBF";
      int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || write(fd, block.data(), 1 + (i * 7 + y) % kFiles) < 0) std::abort();
      close(fd);
    }
  }
  kx::host::config().dataFolder = "C:\\KARDONEX\\FIRME\\FIRMA-01\\2050";
}

void BM_YearList(benchmark::State& state) {
  for (auto _ : state) {
    kx::Value list = kx::years::LISTA_GODINA_ARRAY();
    if (list.len() != kYears) state.SkipWithError("the list lacks years");
    benchmark::DoNotOptimize(list);
  }
}

// The same sums from the ten-element records of the full listing, for comparison.
void BM_FullRecords(benchmark::State& state) {
  for (auto _ : state) {
    double bytes = 0;
    for (int y = 0; y < kYears; ++y)
      for (const auto& e :
           kx::fs::list("C:\\KARDONEX\\FIRME\\FIRMA-01\\" + std::to_string(2001 + y) + "\\*.*", ""))
        bytes += e.size;
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_GnuFind(benchmark::State& state) {
  const std::string cmd =
      "find '" + firmHost() + "' -mindepth 2 -maxdepth 2 -type f -printf '%h\\t%s\\n'";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
      state.SkipWithError("find did not start");
      break;
    }
    std::map<std::string, std::pair<size_t, double>> sums;
    char line[4096];
    while (fgets(line, sizeof line, p)) {
      std::string l = line;
      size_t tab = l.rfind('\t');
      if (tab == std::string::npos) continue;
      auto& s = sums[l.substr(0, tab)];
      ++s.first;
      s.second += std::strtod(l.c_str() + tab + 1, nullptr);
    }
    pclose(p);
    if (sums.size() != kYears) state.SkipWithError("find saw other folders");
    benchmark::DoNotOptimize(sums);
  }
}

}  // namespace

BENCHMARK(BM_YearList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GnuFind)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  makeFirm();
  kx::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = reporter.seconds["BM_YearList"], find = reporter.seconds["BM_GnuFind"];
  if (ours > 0 && find > 0)
    std::cout << "year list " << ours * 1e3 << " ms, GNU find " << find * 1e3 << " ms, ratio "
              << ours / find << " (goal: at most 1.0)\n";
  std::filesystem::remove_all(rootHost());
  benchmark::Shutdown();
  return 0;
}
