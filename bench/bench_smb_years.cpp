// The year list of a firm of 99 year folders on a share reached over SMB, against
// smbclient's own recursive listing of the same folders from the same Samba server.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "bench_util.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "years/years.h"

namespace {

constexpr int kYears = 99;
constexpr int kFiles = 200;

struct TestServer {
  pid_t pid = -1;
  int toServer = -1;  // closing it stops the server
  int port = 0;
  std::string share, user, password, root, authFile;
};

TestServer& server() {
  static TestServer s;
  return s;
}

// The test's own Samba server, started by the helper the acceptance tests use.
bool startServer(std::string* why) {
  std::string here = __FILE__;
  std::string helper = here.substr(0, here.rfind('/')) + "/../tests/acceptance/sambaserver.py";
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl("/usr/bin/python3", "python3", helper.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  TestServer& s = server();
  s.pid = pid;
  s.toServer = in[1];
  FILE* f = fdopen(out[0], "r");
  char line[4096] = {};
  if (!f || !fgets(line, sizeof line, f)) {
    *why = "the Samba server did not start";
    return false;
  }
  std::istringstream words(line);
  std::string first;
  words >> first;
  if (first == "skip") {
    *why = line;
    return false;
  }
  s.port = std::stoi(first);
  words >> s.share >> s.user >> s.password;
  return true;
}

void stopServer() {
  TestServer& s = server();
  if (s.toServer >= 0) close(s.toServer);
  if (s.pid > 0) waitpid(s.pid, nullptr, 0);
}

// FIRME\FIRMA-01\2001 ... 2099 on the share, files of 1 to 1,000 bytes, and a machine
// root whose servers.ini names the server.
void makeFirm() {
  TestServer& s = server();
  std::string block(1000, 'x');
  for (int y = 0; y < kYears; ++y) {
    std::string dir = s.share + "/FIRME/FIRMA-01/" + std::to_string(2001 + y);
    std::filesystem::create_directories(dir);
    for (int i = 0; i < kFiles; ++i) {
      std::ofstream(dir + "/F" + std::to_string(i) + ".DBF", std::ios::binary)
          .write(block.data(), 1 + (i * 7 + y) % 1000);
    }
  }
  char tmpl[] = "/tmp/kx-bench-smb-XXXXXX";
  s.root = mkdtemp(tmpl);
  kx::fs::setRoot(s.root);
  kx::fs::ensureRoot();
  std::ofstream(s.root + "/servers.ini")
      << "[SRV]\naddress = 127.0.0.1\nport = " << s.port << "\nuser = " << s.user
      << "\ncredentials = srv.password\n";
  s.authFile = s.root + "/smbclient.auth";
  for (const auto& [file, text] :
       {std::pair{s.root + "/srv.password", s.password + "\n"},
        std::pair{s.authFile, "username = " + s.user + "\npassword = " + s.password + "\n"}}) {
    std::ofstream(file) << text;
    chmod(file.c_str(), 0600);
  }
  kx::host::config().dataFolder = "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-01\\2050";
}

void BM_YearListOverSmb(benchmark::State& state) {
  for (auto _ : state) {
    kx::Value list = kx::years::LISTA_GODINA_ARRAY();
    if (list.len() != kYears) state.SkipWithError("the list lacks years");
    benchmark::DoNotOptimize(list);
  }
}

// The same folders as smbclient lists them, with the per-folder counts and sums.
void BM_Smbclient(benchmark::State& state) {
  TestServer& s = server();
  const std::string cmd = "smbclient //127.0.0.1/KARDONEX -p " + std::to_string(s.port) +
                          " -s /dev/null -A '" + s.authFile +
                          "' -c 'recurse ON; ls FIRME\\FIRMA-01\\*' 2>/dev/null";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
      state.SkipWithError("smbclient did not start");
      break;
    }
    std::map<std::string, std::pair<size_t, double>> sums;
    std::string folder;
    char line[4096];
    while (fgets(line, sizeof line, p)) {
      std::string l = line;
      if (l.rfind("\\FIRME\\FIRMA-01\\", 0) == 0) {
        folder = l;
        continue;
      }
      char name[1024], attrs[16];
      double size;
      if (folder.empty() || sscanf(line, " %1023s %15s %lf", name, attrs, &size) != 3) continue;
      auto& sum = sums[folder];
      ++sum.first;
      sum.second += size;
    }
    pclose(p);
    if (sums.size() != kYears) state.SkipWithError("smbclient saw other folders");
    benchmark::DoNotOptimize(sums);
  }
}

}  // namespace

BENCHMARK(BM_YearListOverSmb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Smbclient)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string why;
  if (!startServer(&why)) {
    std::cout << "bench_smb_years skipped: " << why << "\n";
    stopServer();
    return 0;
  }
  makeFirm();
  kx::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = reporter.seconds["BM_YearListOverSmb"], theirs = reporter.seconds["BM_Smbclient"];
  if (ours > 0 && theirs > 0)
    std::cout << "year list over SMB " << ours * 1e3 << " ms, smbclient " << theirs * 1e3
              << " ms, ratio " << ours / theirs << "\n";
  std::filesystem::remove_all(server().root);
  stopServer();
  benchmark::Shutdown();
  return 0;
}
