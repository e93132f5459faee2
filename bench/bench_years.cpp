// The year list of a firm of 99 year folders with 100 and with 1,000 files each, run by
// the host program, against the same per-folder counts and sums from GNU find; both sides
// are whole processes with their output read through a pipe. Prints the times, the peak
// resident sizes and their ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "bench_util.h"

namespace {

constexpr int kYears = 99;
const int kFiles[] = {100, 1000};

std::string& rootHost() {
  static std::string r;
  return r;
}
std::string machineRoot(int files) { return rootHost() + "/" + std::to_string(files); }
std::string firmHost(int files) { return machineRoot(files) + "/drives/c/KARDONEX/FIRME/FIRMA-01"; }

// C:\KARDONEX\FIRME\FIRMA-01\2001 ... 2099, files of 1 to `files` bytes.
void makeFirm(int files) {
  std::string block(static_cast<size_t>(files), 'x');
  for (int y = 0; y < kYears; ++y) {
    std::string dir = firmHost(files) + "/" + std::to_string(2001 + y);
    std::filesystem::create_directories(dir);
    for (int i = 0; i < files; ++i) {
      std::string file = dir + "/F" + std::to_string(i) + ".DBF";
      int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || write(fd, block.data(), static_cast<size_t>(1 + (i * 7 + y) % files)) < 0)
        std::abort();
      close(fd);
    }
  }
}

void ours(benchmark::State& state, int files) {
  kx::bench::timeProcess(
      state, {kx::bench::kardonexBinary(), "--root", machineRoot(files), "--user", "bench", "--ui",
              "script", "--data-folder", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2050", "eval",
              "LISTA_GODINA_ARRAY()"});
}

// The counts and sums per folder, as the year list shows them.
void gnuFind(benchmark::State& state, int files) {
  kx::bench::timeProcess(state,
                         {"sh", "-c",
                          "find '" + firmHost(files) +
                              "' -mindepth 2 -maxdepth 2 -type f -printf '%h %s\\n' | "
                              "awk '{n[$1]++; s[$1]+=$2} END {for (d in n) print d, n[d], s[d]}'"},
                         {"LC_ALL=C"});
}

std::string name(const char* side, int files) {
  return std::string(side) + "/99x" + std::to_string(files);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/kx-bench-years-XXXXXX";
  rootHost() = mkdtemp(tmpl);
  for (int files : kFiles) {
    makeFirm(files);
    benchmark::RegisterBenchmark(name("kardonex", files).c_str(), ours, files)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(name("find", files).c_str(), gnuFind, files)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
  kx::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int files : kFiles) {
    const std::string a = name("kardonex", files) + "/manual_time";
    const std::string b = name("find", files) + "/manual_time";
    double t1 = reporter.seconds[a], t2 = reporter.seconds[b];
    if (t1 > 0 && t2 > 0)
      std::cout << "year list of 99 x " << files << " files: " << t1 * 1e3 << " ms, "
                << reporter.peakKb[a] / 1024 << " MB; GNU find " << t2 * 1e3 << " ms, "
                << reporter.peakKb[b] / 1024 << " MB; time ratio " << t1 / t2
                << " (goal: at most 1.0)\n";
  }
  std::filesystem::remove_all(rootHost());
  benchmark::Shutdown();
  return 0;
}
