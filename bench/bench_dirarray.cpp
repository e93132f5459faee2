// DIRARRAY followed by SORTFILES by each of the four keys, run by the host program on a
// folder of 10,000 and of 200,000 entries, against GNU ls -l -a with the matching sort
// (three system calls an entry) and against find -printf piped into sort (one stat an
// entry), on the same folder; and the peak memory of printing the whole listing against
// making it unprinted. Every side is a whole process with its output read through a pipe.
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

namespace {

const int kSizes[] = {10000, 200000};
const char* const kKeys[] = {"name", "size", "date", "time"};
// The ls that orders as the key does: by name, by size, by time of change.
const char* const kLsSort[] = {"", "-S", "-t", "-t"};
// find prints an entry's name, size, date and time of change and type, one line an entry,
// and sort orders the lines by the key. TZ names the zone file once: unset, glibc stats
// /etc/localtime at every time it formats, and find would no longer stat once an entry.
const char* const kFindFormat = "%f %s %TY-%Tm-%Td %TT %y\\n";
const char* const kFindSort[] = {"-f", "-k2,2n", "-k3,3", "-k4,4"};

std::string& rootHost() {
  static std::string r;
  return r;
}
// A machine root whose drive C: is the folder itself, so that DIRARRAY lists it from
// the current folder the program starts in (C:\).
std::string machineRoot(int n) { return rootHost() + "/" + std::to_string(n); }
std::string folderHost(int n) { return machineRoot(n) + "/drives/c"; }

// Files of 0 to 9,999 bytes with times of change spread over some years, and a folder
// in every hundred entries.
void makeFolder(int n) {
  std::filesystem::create_directories(folderHost(n));
  std::string block(10000, 'x');
  for (int i = 0; i < n; ++i) {
    std::string path = folderHost(n) + "/E" + std::to_string((i * 7919) % n);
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

// Each side runs once unmeasured first: the first run after another one finds the
// folder's entries out of the caches, and with a second or so a run, that one would
// weigh on few.
void warmThenTime(benchmark::State& state, const std::vector<std::string>& argv,
                  const std::vector<std::string>& env = {}) {
  kx::bench::runProcess(argv, env);
  kx::bench::timeProcess(state, argv, env);
}

std::string name(const char* side, int key, int n) {
  return std::string(side) + "/" + kKeys[key - 1] + "/" + std::to_string(n);
}

void ours(benchmark::State& state, int key, int n) {
  warmThenTime(state, {kx::bench::kardonexBinary(), "--root", machineRoot(n), "--user", "bench",
                       "--ui", "script", "eval",
                       "SORTFILES(GUIARRAYBROWSE(NIL, NIL, NIL, NIL, DIRARRAY()), " +
                           std::to_string(key) + ")"});
}

void ls(benchmark::State& state, int key, int n) {
  std::vector<std::string> argv = {"ls", "-l", "-a"};
  if (*kLsSort[key - 1]) argv.push_back(kLsSort[key - 1]);
  argv.push_back(folderHost(n));
  warmThenTime(state, argv, {"LC_ALL=C"});
}

void find(benchmark::State& state, int key, int n) {
  const std::string line = std::string("find '") + folderHost(n) +
                           "' -mindepth 1 -maxdepth 1 -printf '" + kFindFormat + "' | sort " +
                           kFindSort[key - 1];
  warmThenTime(state, {"sh", "-c", line}, {"LC_ALL=C", "TZ=:/etc/localtime"});
}

// The whole listing printed, and the same listing made and kept in a browse unprinted.
void printed(benchmark::State& state, int n, bool print) {
  warmThenTime(state, {kx::bench::kardonexBinary(), "--root", machineRoot(n), "--user", "bench",
                       "--ui", "script", "eval",
                       print ? "DIRARRAY()" : "GUIARRAYBROWSE(NIL, NIL, NIL, NIL, DIRARRAY())"});
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/kx-bench-dir-XXXXXX";
  rootHost() = mkdtemp(tmpl);
  for (int n : kSizes) makeFolder(n);
  // The new files written out first, so the writing does not fall on the first measured.
  sync();
  for (int n : kSizes) {
    for (int key = 1; key <= 4; ++key) {
      benchmark::RegisterBenchmark(name("kardonex", key, n).c_str(), ours, key, n)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime();
      benchmark::RegisterBenchmark(name("ls", key, n).c_str(), ls, key, n)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime();
      benchmark::RegisterBenchmark(name("find", key, n).c_str(), find, key, n)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime();
    }
    for (bool print : {true, false})
      benchmark::RegisterBenchmark(
          (std::string(print ? "printed/" : "unprinted/") + std::to_string(n)).c_str(), printed, n,
          print)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(3);
  }
  kx::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int n : kSizes)
    for (int key = 1; key <= 4; ++key) {
      const std::string a = name("kardonex", key, n) + "/manual_time";
      const std::string b = name("ls", key, n) + "/manual_time";
      double t1 = reporter.seconds[a], t2 = reporter.seconds[b];
      double m1 = reporter.peakKb[a], m2 = reporter.peakKb[b];
      if (t1 > 0 && t2 > 0 && m2 > 0)
        std::cout << n << " entries, DIRARRAY + SORTFILES by " << kKeys[key - 1] << ": " << t1 * 1e3
                  << " ms, " << m1 / 1024 << " MB; ls -l -a " << kLsSort[key - 1] << ": "
                  << t2 * 1e3 << " ms, " << m2 / 1024 << " MB; time ratio " << t1 / t2
                  << " (goal: at most 1.0), memory ratio " << m1 / m2 << " (goal: at most 1.5)\n";
      const std::string f = name("find", key, n) + "/manual_time";
      if (double t3 = reporter.seconds[f]; t1 > 0 && t3 > 0)
        std::cout << n << " entries, DIRARRAY + SORTFILES by " << kKeys[key - 1] << ": " << t1 * 1e3
                  << " ms; find -printf | sort " << kFindSort[key - 1] << ": " << t3 * 1e3
                  << " ms, " << reporter.peakKb[f] / 1024 << " MB; time ratio " << t1 / t3
                  << " (goal: at most 0.8)\n";
    }
  for (int n : kSizes) {
    const std::string p = "printed/" + std::to_string(n) + "/iterations:3/manual_time";
    const std::string u = "unprinted/" + std::to_string(n) + "/iterations:3/manual_time";
    if (double m1 = reporter.peakKb[p], m2 = reporter.peakKb[u]; m1 > 0 && m2 > 0)
      std::cout << n << " entries, eval 'DIRARRAY()' printed: " << m1 / 1024
                << " MB at its peak, unprinted: " << m2 / 1024 << " MB; ratio " << m1 / m2
                << " (goal: at most 1.2)\n";
  }
  std::filesystem::remove_all(rootHost());
  benchmark::Shutdown();
  return 0;
}
