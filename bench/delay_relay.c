// A TCP relay that holds every chunk it reads for a fixed time before it passes it on, in
// both directions: a server on this machine as it answers across a LAN.
//
//   kx_delay_relay TARGET-PORT DELAY-MICROSECONDS [STATS-FILE]
//
// It listens on a free port of 127.0.0.1, prints that port on one line, and serves until
// its standard input closes. The stats file, rewritten whenever a connection ends, holds
// "connections N requests M": the connections taken and the SMB messages (frames of the
// 4-byte length header) that clients sent through them.
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

typedef struct Chunk {
  struct Chunk* next;
  uint64_t due;  // ns, CLOCK_MONOTONIC
  size_t len, off;
  char data[];
} Chunk;

// One direction of a connection: what was read from `from` and waits to go to `to`.
typedef struct {
  int from, to;
  Chunk *head, *tail;
  int eof;                // `from` has ended: shut `to` down once all has gone
  int counting;           // client to server: count the frames
  uint32_t frameLeft;     // bytes of the current frame still to come
  unsigned char hdr[20];  // the length header and the start of the SMB2 header
  int hdrHave;
} Flow;

typedef struct Conn {
  Flow up, down;  // client to server, server to client
  int closed;
  struct Conn* next;
} Conn;

static uint64_t delayNs;
static int timerFd, epollFd;
static Conn* conns;
static long connections, requests;
static long byCommand[32];  // requests by the SMB2 command of their first message
static const char* statsFile;

static uint64_t now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

static void writeStats(void) {
  if (!statsFile) return;
  char tmp[4096];
  snprintf(tmp, sizeof tmp, "%s.tmp", statsFile);
  FILE* f = fopen(tmp, "w");
  if (!f) return;
  fprintf(f, "connections %ld requests %ld\n", connections, requests);
  static const char* names[32] = {
      "negotiate",     "session-setup", "logoff",   "tree-connect", "tree-disconnect",
      "create",        "close",         "flush",    "read",         "write",
      "lock",          "ioctl",         "cancel",   "echo",         "query-directory",
      "change-notify", "query-info",    "set-info", "oplock-break"};
  for (int i = 0; i < 32; ++i)
    if (byCommand[i]) fprintf(f, "%s %ld\n", names[i] ? names[i] : "other", byCommand[i]);
  fclose(f);
  rename(tmp, statsFile);
}

static void count(Flow* f, const unsigned char* p, size_t n) {
  while (n > 0) {
    if (f->hdrHave < 4 || (f->hdrHave < 20 && f->frameLeft > 0)) {
      f->hdr[f->hdrHave++] = *p++;
      --n;
      if (f->hdrHave == 4) {
        f->frameLeft = ((uint32_t)f->hdr[1] << 16) | ((uint32_t)f->hdr[2] << 8) | f->hdr[3];
        if (f->hdr[0] == 0 && f->frameLeft > 0) ++requests;
      } else {
        --f->frameLeft;
      }
      if (f->hdrHave == 20 && f->hdr[4] == 0xFE && f->hdr[5] == 'S') ++byCommand[f->hdr[16] & 31];
      if (f->hdrHave >= 4 && f->frameLeft == 0) f->hdrHave = 0;
      continue;
    }
    size_t take = n < f->frameLeft ? n : f->frameLeft;
    f->frameLeft -= (uint32_t)take;
    p += take;
    n -= take;
    if (f->frameLeft == 0) f->hdrHave = 0;
  }
}

static void armTimer(void) {
  uint64_t next = 0;
  for (Conn* c = conns; c; c = c->next)
    for (Flow* f = &c->up; f <= &c->down; ++f)
      if (f->head && (next == 0 || f->head->due < next)) next = f->head->due;
  struct itimerspec its = {{0, 0}, {0, 0}};
  if (next) {
    its.it_value.tv_sec = (time_t)(next / 1000000000u);
    its.it_value.tv_nsec = (long)(next % 1000000000u);
  }
  timerfd_settime(timerFd, TFD_TIMER_ABSTIME, &its, NULL);
}

static void closeConn(Conn* c) {
  if (c->closed) return;
  c->closed = 1;
  close(c->up.from);
  close(c->down.from);
  for (Flow* f = &c->up; f <= &c->down; ++f)
    while (f->head) {
      Chunk* n = f->head->next;
      free(f->head);
      f->head = n;
    }
  writeStats();
}

// Sends what is due; 0 when the connection broke.
static int flush(Flow* f, uint64_t t) {
  while (f->head && f->head->due <= t) {
    Chunk* h = f->head;
    ssize_t w = send(f->to, h->data + h->off, h->len - h->off, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EAGAIN) return 1;  // the rest when the peer takes more
      return 0;
    }
    h->off += (size_t)w;
    if (h->off < h->len) return 1;
    f->head = h->next;
    if (!f->head) f->tail = NULL;
    free(h);
  }
  if (!f->head && f->eof) shutdown(f->to, SHUT_WR);
  return 1;
}

static int pump(Flow* f) {
  char buf[65536];
  for (;;) {
    ssize_t n = recv(f->from, buf, sizeof buf, 0);
    if (n == 0) {
      f->eof = 1;
      return 1;
    }
    if (n < 0) return errno == EAGAIN ? 1 : 0;
    if (f->counting) count(f, (unsigned char*)buf, (size_t)n);
    Chunk* c = malloc(sizeof(Chunk) + (size_t)n);
    if (!c) return 0;
    c->next = NULL;
    c->due = now() + delayNs;
    c->len = (size_t)n;
    c->off = 0;
    memcpy(c->data, buf, (size_t)n);
    if (f->tail)
      f->tail->next = c;
    else
      f->head = c;
    f->tail = c;
  }
}

static void watch(int fd, void* tag) {
  struct epoll_event ev = {.events = EPOLLIN | EPOLLOUT | EPOLLET | EPOLLRDHUP, .data.ptr = tag};
  epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s TARGET-PORT DELAY-MICROSECONDS [STATS-FILE]\n", argv[0]);
    return 2;
  }
  int target = atoi(argv[1]);
  delayNs = (uint64_t)atoll(argv[2]) * 1000u;
  statsFile = argc > 3 ? argv[3] : NULL;
  prctl(PR_SET_TIMERSLACK, 1UL);  // the delay is fractions of a millisecond

  int lfd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  struct sockaddr_in a = {.sin_family = AF_INET, .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
  int one = 1;
  setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(lfd, (struct sockaddr*)&a, sizeof a) != 0 || listen(lfd, 512) != 0) {
    perror("relay");
    return 1;
  }
  socklen_t al = sizeof a;
  getsockname(lfd, (struct sockaddr*)&a, &al);
  printf("%d\n", ntohs(a.sin_port));
  fflush(stdout);
  writeStats();

  epollFd = epoll_create1(EPOLL_CLOEXEC);
  timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  static char listenTag, timerTag, stdinTag;
  struct epoll_event ev = {.events = EPOLLIN, .data.ptr = &listenTag};
  epoll_ctl(epollFd, EPOLL_CTL_ADD, lfd, &ev);
  ev.data.ptr = &timerTag;
  epoll_ctl(epollFd, EPOLL_CTL_ADD, timerFd, &ev);
  ev.data.ptr = &stdinTag;
  epoll_ctl(epollFd, EPOLL_CTL_ADD, 0, &ev);

  for (;;) {
    struct epoll_event evs[64];
    int n = epoll_wait(epollFd, evs, 64, -1);
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      void* tag = evs[i].data.ptr;
      if (tag == &stdinTag) {
        char b[256];
        if (read(0, b, sizeof b) <= 0) return 0;
      } else if (tag == &timerTag) {
        uint64_t x;
        ssize_t r = read(timerFd, &x, sizeof x);
        (void)r;
      } else if (tag == &listenTag) {
        int cfd;
        while ((cfd = accept4(lfd, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
          int sfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
          struct sockaddr_in t = {.sin_family = AF_INET,
                                  .sin_port = htons((uint16_t)target),
                                  .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
          if (connect(sfd, (struct sockaddr*)&t, sizeof t) != 0) {
            close(sfd);
            close(cfd);
            continue;
          }
          fcntl(sfd, F_SETFL, O_NONBLOCK);
          setsockopt(cfd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          setsockopt(sfd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          Conn* c = calloc(1, sizeof *c);
          c->up = (Flow){.from = cfd, .to = sfd, .counting = 1};
          c->down = (Flow){.from = sfd, .to = cfd};
          c->next = conns;
          conns = c;
          ++connections;
          watch(cfd, &c->up);
          watch(sfd, &c->down);
        }
      } else {
        Flow* f = tag;
        if (!pump(f)) f->eof = 1;
      }
    }
    // Deliver what is due on every connection, drop the ones that ended both ways.
    uint64_t t = now();
    for (Conn** pc = &conns; *pc;) {
      Conn* c = *pc;
      int ok = flush(&c->up, t) && flush(&c->down, t);
      int done = c->up.eof && c->down.eof && !c->up.head && !c->down.head;
      if (!ok || done) {
        closeConn(c);
        *pc = c->next;
        free(c);
        continue;
      }
      pc = &c->next;
    }
    armTimer();
  }
  return 0;
}
