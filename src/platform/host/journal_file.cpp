// The journal's file: O_APPEND keeps the lines of several processes whole and in the order
// they were written; the rename that rotates it is one step.
#include "platform/host/journal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kx::host {

bool appendLine(const std::string& hostPath, const std::string& bytes, size_t rotateAt) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<size_t>(st.st_size) >= rotateAt)
    std::rename(hostPath.c_str(), (hostPath + ".1").c_str());
  int fd = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == static_cast<ssize_t>(bytes.size());
}

long processId() { return static_cast<long>(::getpid()); }

}  // namespace kx::host
