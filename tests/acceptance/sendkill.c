/* Loaded before a program (LD_PRELOAD): ends the process at once, as a kill would, just
   before its KX_KILL_SEND-th send on a socket, so a test reaches every point between two
   requests to a server (status 86, as the fault plan's end). With KX_KILL_GROUP set, it
   kills that process group instead, the server, and lets the send go to a dead peer. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

static long sent;

static void count(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return;
  const char* n = getenv("KX_KILL_SEND");
  if (!n || ++sent != atol(n)) return;
  const char* group = getenv("KX_KILL_GROUP");
  if (!group) _exit(86);
  kill(-(pid_t)atol(group), SIGKILL);
  struct timespec gone = {0, 200000000};
  nanosleep(&gone, NULL);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* buf, size_t len) {
  count(fd);
  return NEXT(write)(fd, buf, len);
}
ssize_t writev(int fd, const struct iovec* iov, int n) {
  count(fd);
  return NEXT(writev)(fd, iov, n);
}
ssize_t send(int fd, const void* buf, size_t len, int flags) {
  count(fd);
  return NEXT(send)(fd, buf, len, flags);
}
ssize_t sendto(int fd, const void* buf, size_t len, int flags, const struct sockaddr* to,
               socklen_t tolen) {
  count(fd);
  return NEXT(sendto)(fd, buf, len, flags, to, tolen);
}
ssize_t sendmsg(int fd, const struct msghdr* msg, int flags) {
  count(fd);
  return NEXT(sendmsg)(fd, msg, flags);
}
