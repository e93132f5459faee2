// The tests' own Samba server for unit tests: tests/acceptance/sambaserver.py started once
// per test program, serving until the program ends; its share KARDONEX is user-only.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kx::test {

class TestSamba {
 public:
  // The one server of this program; started on first use. skipReason() is set when there
  // is none (no smbd on this machine).
  static TestSamba& get() {
    static TestSamba s;
    return s;
  }
  bool running() const { return pid_ > 0 && port_ > 0; }
  const std::string& skipReason() const { return skip_; }
  int port() const { return port_; }
  const std::string& shareFolder() const { return share_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }

  // Writes servers.ini and the password file into a machine root, so that \\SRV is this
  // server, and empties the share.
  void configure(const std::string& rootHost, const std::string& name = "SRV") const {
    for (const auto& e : std::filesystem::directory_iterator(share_))
      std::filesystem::remove_all(e);
    const std::string password = rootHost + "/srv.password";
    std::ofstream(password) << password_ << "\n";
    chmod(password.c_str(), 0600);
    std::ofstream(rootHost + "/servers.ini")
        << "[" << name << "]\naddress = 127.0.0.1\nport = " << port_ << "\nuser = " << user_
        << "\ncredentials = srv.password\n";
  }

 private:
  TestSamba() {
#ifdef __SANITIZE_ADDRESS__
    // LeakSanitizer trips over the thread-local storage of the libraries libsmbclient
    // opens; the plain unit run and the acceptance tests cover these cases.
    skip_ = "libsmbclient is not run under AddressSanitizer";
#else
    start();
#endif
  }
  ~TestSamba() {
    if (toServer_ >= 0) ::close(toServer_);  // the server stops when its input closes
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  void start() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
      skip_ = "no pipe";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      execlp("python3", "python3", KX_SOURCE_DIR "/tests/acceptance/sambaserver.py", nullptr);
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toServer_ = in[1];
    FILE* f = fdopen(out[0], "r");
    char line[4096] = {};
    if (!f || !fgets(line, sizeof line, f)) {
      skip_ = "the test Samba server did not start";
      return;
    }
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "skip") {
      skip_ = line;
      return;
    }
    port_ = std::stoi(first);
    words >> share_ >> user_ >> password_;
  }

  pid_t pid_ = -1;
  int toServer_ = -1;
  int port_ = 0;
  std::string share_, user_, password_, skip_;
};

}  // namespace kx::test
