// The year list of a firm of 99 years of 10 files each on a share at LAN latency: the
// tests' Samba server behind a relay that holds every packet 0.5 ms each way. Our
// `kardonex eval LISTA_GODINA_ARRAY()` and smbclient's recursive listing of the same
// folders run as whole processes through the same relay, taking turns; a small folder
// check of each shows the server's cost of one connection. For each: the median wall
// time, the server's CPU (smbd and the processes it starts for each connection), and
// the connections and SMB requests that went through the relay.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"

namespace {

constexpr int kYears = 99;
constexpr int kFiles = 10;
constexpr int kDelayMicroseconds = 500;
constexpr int kRounds = 15;       // of the large listing
constexpr int kSmallRounds = 40;  // of the small one, whose server CPU is a few clock ticks

// A helper that serves until its standard input closes and prints one line first.
struct Service {
  pid_t pid = -1;
  int input = -1;
  std::string line;
  bool start(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input = in[1];
    FILE* f = fdopen(out[0], "r");
    char buf[4096] = {};
    if (!f || !fgets(buf, sizeof buf, f)) return false;
    line = buf;
    return true;
  }
  void stop() {
    if (input >= 0) close(input);
    if (pid > 0) waitpid(pid, nullptr, 0);
    input = -1;
    pid = -1;
  }
};

std::string here() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind('/'));
}

// The CPU seconds of the server: every process of its session (smbd and the processes it
// starts, ended ones included until they are reaped), with what smbd has collected from
// the processes it reaped.
struct ServerCpu {
  std::string conf;
  std::string session;
  int processes = 0;
  static std::vector<std::string> fields(const std::string& statLine) {
    std::istringstream in(statLine.substr(statLine.rfind(')') + 2));
    std::vector<std::string> out;
    for (std::string f; in >> f;) out.push_back(f);
    return out;  // out[0] is the state, the third field of the line
  }
  double seconds() {
    long ticks = 0;
    processes = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
      const std::string pid = e.path().filename();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream st(e.path() / "stat");
      std::string line;
      std::getline(st, line);
      if (line.empty()) continue;
      auto f = fields(line);
      if (f.size() < 15) continue;
      if (session.empty()) {
        std::ifstream cmd(e.path() / "cmdline");
        std::string args((std::istreambuf_iterator<char>(cmd)), {});
        if (args.find(conf) == std::string::npos || args.find("smbd") == std::string::npos)
          continue;
        session = f[3];
      }
      if (f[3] != session) continue;
      ++processes;
      ticks += std::stol(f[11]) + std::stol(f[12]) + std::stol(f[13]) + std::stol(f[14]);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  // After a client has gone, the server's process for it ends, and is reaped, a moment later.
  double settled(int baseline) {
    double s = seconds();
    for (int i = 0; i < 200 && processes > baseline; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      s = seconds();
    }
    return s;
  }
};

struct RelayCounts {
  long connections = 0, requests = 0;
};

RelayCounts readCounts(const std::string& file) {
  RelayCounts c;
  std::ifstream in(file);
  std::string word;
  in >> word >> c.connections >> word >> c.requests;
  return c;
}

struct Side {
  Side(std::string n, std::vector<std::string> a) : name(std::move(n)), argv(std::move(a)) {}
  std::string name;
  std::vector<std::string> argv;
  std::vector<double> wall, cpu;
  long connections = 0, requests = 0;
};

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  Service samba;
  if (!samba.start({"python3", here() + "/../tests/acceptance/sambaserver.py"}) ||
      samba.line.rfind("skip", 0) == 0) {
    std::cout << "bench_smb_years skipped: " << (samba.line.empty() ? "no server" : samba.line);
    samba.stop();
    return 0;
  }
  std::istringstream words(samba.line);
  int port = 0;
  std::string share, user, password;
  words >> port >> share >> user >> password;

  std::string block(1000, 'x');
  for (int y = 0; y < kYears; ++y) {
    std::string dir = share + "/FIRME/FIRMA-01/" + std::to_string(2001 + y);
    std::filesystem::create_directories(dir);
    for (int i = 0; i < kFiles; ++i)
      std::ofstream(dir + "/F" + std::to_string(i) + ".DBF", std::ios::binary)
          .write(block.data(), 1 + (i * 7 + y) % 1000);
  }
  for (const char* small : {"2001", "2002", "2003"})
    std::filesystem::create_directories(share + "/FIRME/FIRMA-02/" + small);

  char tmpl[] = "/tmp/kx-bench-smb-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  const std::string stats = root + "/relay.stats";
  Service relay;
  if (!relay.start(
          {KX_BENCH_RELAY, std::to_string(port), std::to_string(kDelayMicroseconds), stats})) {
    std::cout << "bench_smb_years: the relay did not start\n";
    samba.stop();
    return 1;
  }
  const std::string relayPort = std::to_string(std::stoi(relay.line));

  std::filesystem::create_directories(root + "/drives/c");
  std::ofstream(root + "/servers.ini") << "[SRV]\naddress = 127.0.0.1\nport = " << relayPort
                                       << "\nuser = " << user << "\ncredentials = srv.password\n";
  const std::string auth = root + "/smbclient.auth";
  for (const auto& [file, text] :
       {std::pair{root + "/srv.password", password + "\n"},
        std::pair{auth, "username = " + user + "\npassword = " + password + "\n"}}) {
    std::ofstream(file) << text;
    chmod(file.c_str(), 0600);
  }
  auto ours = [&](const std::string& year, const std::string& expr) {
    // KX_BENCH_KARDONEX names another build to compare, an older one say.
    const char* other = getenv("KX_BENCH_KARDONEX");
    return std::vector<std::string>{other && *other ? other : kx::bench::kardonexBinary(),
                                    "--root",
                                    root,
                                    "--user",
                                    "bench",
                                    "--ui",
                                    "script",
                                    "--data-folder",
                                    "\\\\SRV\\KARDONEX\\FIRME\\" + year,
                                    "eval",
                                    expr};
  };
  auto theirs = [&](const std::string& command) {
    return std::vector<std::string>{
        "smbclient", "//127.0.0.1/KARDONEX", "-p", relayPort, "-s", "/dev/null", "-A", auth, "-c",
        command};
  };
  std::vector<std::vector<Side>> pairs = {
      {{"kardonex LISTA_GODINA_ARRAY (99 years)", ours("FIRMA-01\\2050", "LISTA_GODINA_ARRAY()")},
       {"smbclient recurse ls (99 years)", theirs("recurse ON; ls FIRME\\FIRMA-01\\*")}},
      {{"kardonex LISTA_GODINA_ARRAY (3 years)", ours("FIRMA-02\\2001", "LISTA_GODINA_ARRAY()")},
       {"smbclient recurse ls (3 years)", theirs("recurse ON; ls FIRME\\FIRMA-02\\*")}},
  };

  ServerCpu server{share.substr(0, share.rfind('/')) + "/smb.conf", "", 0};
  server.seconds();
  const int baseline = server.processes;
  for (auto& pair : pairs)
    for (int round = 0; round < (&pair == &pairs[0] ? kRounds : kSmallRounds); ++round)
      for (auto& side : pair) {
        double cpu0 = server.settled(baseline);
        RelayCounts c0 = readCounts(stats);
        kx::bench::ProcessRun r = kx::bench::runProcess(side.argv);
        double cpu1 = server.settled(baseline);
        RelayCounts c1 = readCounts(stats);
        for (int i = 0; i < 100 && c1.connections == c0.connections; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          c1 = readCounts(stats);
        }
        if (!r.ok) {
          std::cout << side.name << " failed\n";
          continue;
        }
        side.wall.push_back(r.seconds);
        side.cpu.push_back(cpu1 - cpu0);  // in clock ticks: the mean of many is told finer
        side.connections = c1.connections - c0.connections;
        side.requests = c1.requests - c0.requests;
      }

  std::printf("%-40s %9s %13s %6s %9s\n", "run (whole process, 0.5 ms each way)", "wall ms",
              "server CPU ms", "conns", "requests");
  std::printf("%-40s %9s %13s\n", "", "(median)", "(mean)");
  for (auto& pair : pairs) {
    for (auto& s : pair)
      std::printf("%-40s %9.1f %13.1f %6ld %9ld\n", s.name.c_str(), median(s.wall) * 1e3,
                  mean(s.cpu) * 1e3, s.connections, s.requests);
    const double wall = median(pair[1].wall), cpu = mean(pair[1].cpu);
    std::printf("  ratio ours/smbclient: wall %.2f, server CPU %s\n",
                wall > 0 ? median(pair[0].wall) / wall : 0,
                cpu > 0 ? std::to_string(mean(pair[0].cpu) / cpu).substr(0, 4).c_str() : "-");
  }
  std::cout << "(goals: the 99-year list at most 0.5 of smbclient's wall time; a one-connection "
               "run at most 1.1 of its server CPU)\n";
  relay.stop();
  samba.stop();
  std::filesystem::remove_all(root);
  return 0;
}
