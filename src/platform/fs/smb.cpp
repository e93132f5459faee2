// Shares over SMB: a libsmbclient context per server with our credentials and time limits,
// the probe that refuses a dead server in seconds, and each file operation on smb:// URLs.
#include "platform/fs/smb.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <libsmbclient.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "platform/fs/servers.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace kx::fs::smb {
namespace {

using Clock = std::chrono::steady_clock;

// A name lookup and a TCP connect each get this long; a server that takes longer is
// not there for us.
constexpr int kProbeMs = 3000;
// Each request to a server that took the connection (the protocol's own negotiation
// included) waits this long for its answer.
constexpr int kRequestMs = 5000;

// DOS attributes of the SMB protocol.
constexpr unsigned kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrDirectory = 0x10,
                   kAttrReparse = 0x400;

// libsmbclient is opened on the first use of an unmapped share, not when we are
// loaded: it brings a hundred libraries with it that most runs never need.
constexpr const char* kLibrary = "libsmbclient.so.0";

// One call a line: clang-format folds a list of macro calls differently on every run.
// clang-format off
#define KX_SMBC_CALLS(X) \
  X(new_context) \
  X(free_context) \
  X(init_context) \
  X(setDebug) \
  X(setLogCallback) \
  X(setOptionDebugToStderr) \
  X(setTimeout) \
  X(setPort) \
  X(setOptionUserData) \
  X(getOptionUserData) \
  X(setFunctionAuthDataWithContext) \
  X(setOptionUseKerberos) \
  X(setOptionFallbackAfterKerberos) \
  X(setOptionUseCCache) \
  X(setOptionCaseSensitive) \
  X(setOptionNoAutoAnonymousLogin) \
  X(setOptionOpenShareMode) \
  X(getFunctionStat) \
  X(getFunctionFstat) \
  X(getFunctionMkdir) \
  X(getFunctionRmdir) \
  X(getFunctionUnlink) \
  X(getFunctionOpen) \
  X(getFunctionRead) \
  X(getFunctionWrite) \
  X(getFunctionLseek) \
  X(getFunctionFtruncate) \
  X(getFunctionClose) \
  X(getFunctionUtimes) \
  X(getFunctionRename) \
  X(getFunctionOpendir) \
  X(getFunctionReaddirPlus) \
  X(getFunctionClosedir)
// clang-format on

struct Api {
#define KX_SMBC_MEMBER(f) decltype(&::smbc_##f) f = nullptr;
  KX_SMBC_CALLS(KX_SMBC_MEMBER)
#undef KX_SMBC_MEMBER
  bool loaded = false;
  std::string why;  // when it could not be loaded
};

Api& api() {
  static Api a;
  static bool tried = false;
  if (tried) return a;
  tried = true;
  void* h = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    a.why = e ? e : kLibrary;
    return a;
  }
  bool all = true;
#define KX_SMBC_LOAD(f)                                        \
  a.f = reinterpret_cast<decltype(a.f)>(dlsym(h, "smbc_" #f)); \
  if (!a.f) {                                                  \
    all = false;                                               \
    a.why = std::string(kLibrary) + " nema funkciju smbc_" #f; \
  }
  KX_SMBC_CALLS(KX_SMBC_LOAD)
#undef KX_SMBC_LOAD
  a.loaded = all;
  return a;
}

// Only reached once api().loaded.
const Api& sc() { return api(); }

// A server that could not be reached, or a share that was missing, is not asked again in
// the same turn (rt::turn): the start sequence asks for several folders in a row and must
// not wait for each, while the user's next try goes to the server again.
struct ShareState {
  bool checked = false;    // reached in this server session
  bool refused = false;    // our credentials were refused: not again with the same ones
  uint64_t missingIn = 0;  // the turn in which the server said it has no such share
  std::string problem;
};

struct Server {
  ServerSettings settings;
  std::string password;
  bool known = false;  // settings and password hold what the last call read
  SMBCCTX* ctx = nullptr;
  uint64_t generation = 0;  // counts the contexts made: an open file outlives none
  std::string host;         // the numeric address, as it goes into URLs
  sockaddr_storage addr{};  // the same, as the connection reached it
  uint64_t downIn = 0;      // the turn in which it could not be reached
  std::string downCause;
  std::map<std::string, ShareState> shares;  // by upper-case name

  ~Server() { wipe(); }
  void dropContext() {
    if (ctx) sc().free_context(ctx, 1);
    abandonContext();
  }
  // A context left inside a cancelled request is never touched again.
  void abandonContext() {
    ctx = nullptr;
    ++generation;
    for (auto& [name, share] : shares) share.checked = false;
  }
  void wipe() {
    dropContext();
    explicit_bzero(password.data(), password.size());
    password.clear();
    shares.clear();
    known = false;
    downIn = 0;
    downCause.clear();
  }
};

// Never destroyed: libsmbclient's own state goes at exit in an order we do not choose.
std::map<std::string, Server>& servers() {
  static auto* all = new std::map<std::string, Server>;
  return *all;
}

// A sharing violation (another open of the file keeps us from it) comes as EBUSY or
// ETXTBSY: the file is busy, as a lock held elsewhere is.
int busyAsAgain(int err) { return err == EBUSY || err == ETXTBSY ? EAGAIN : err; }

// libsmbclient tells a connection that the server reset as ENETRESET (a server that ends
// with a request of ours unread resets it), one it shut as ESHUTDOWN, a send that failed
// as ECOMM.
bool connectionLost(int err) {
  switch (err) {
    case ETIMEDOUT:
    case ECONNREFUSED:
    case ECONNRESET:
    case ENETRESET:
    case ESHUTDOWN:
    case ECOMM:
    case ECONNABORTED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
    case EPIPE:
    case ENOTCONN:
      return true;
    default:
      return false;
  }
}

std::string where(const Server& s) {
  return s.settings.address + ":" + std::to_string(s.settings.port);
}

// The cause of a connection that failed or broke with errno err.
std::string unanswered(const Server& s, int err) {
  const std::string who = "server " + s.settings.name;
  switch (err) {
    case ETIMEDOUT:
      return who + " ne odgovara na " + where(s);
    case ECONNREFUSED:
      return who + " ne prima veze na " + where(s);
    case ECONNRESET:
    case ENETRESET:
    case ESHUTDOWN:
    case ECOMM:
    case ECONNABORTED:
    case EPIPE:
    case ENOTCONN:
      return "veza sa serverom " + s.settings.name + " (" + where(s) + ") je prekinuta";
    default:
      return who + " nije dostupan na " + where(s) + " (" + std::strerror(err) + ")";
  }
}

// The addresses of a name, IPv4 first, within kProbeMs; the reason in *why when none.
std::vector<sockaddr_storage> lookup(const std::string& name, std::string* why) {
  std::vector<sockaddr_storage> out;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
  if (rc != 0) {
    // glibc's asynchronous lookup is the one we can stop waiting for. A lookup that is
    // still running when we give up keeps its request, which it writes to, for good.
    struct Request {
      std::string name;
      addrinfo hints{};
      gaicb cb{};
    };
    auto* req = new Request;
    req->name = name;
    req->hints.ai_socktype = SOCK_STREAM;
    req->cb.ar_name = req->name.c_str();
    req->cb.ar_request = &req->hints;
    gaicb* list[] = {&req->cb};
    rc = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr);
    if (rc == 0) {
      timespec limit{kProbeMs / 1000, (kProbeMs % 1000) * 1000000L};
      auto end = Clock::now() + std::chrono::milliseconds(kProbeMs);
      while ((rc = gai_error(&req->cb)) == EAI_INPROGRESS && Clock::now() < end)
        gai_suspend(list, 1, &limit);
      if (rc == EAI_INPROGRESS && gai_cancel(&req->cb) != EAI_ALLDONE) {
        if (why)
          *why =
              "ime " + name + " nije razrešeno za " + std::to_string(kProbeMs / 1000) + " sekunde";
        return out;  // the request stays with the lookup
      }
      rc = gai_error(&req->cb);
      res = req->cb.ar_result;
    }
    delete req;
    if (rc != 0) {
      if (why) *why = "ime " + name + " nije poznato u mreži";
      return out;
    }
  }
  for (int family : {AF_INET, AF_INET6})
    for (addrinfo* a = res; a; a = a->ai_next)
      if (a->ai_family == family && a->ai_addrlen <= sizeof(sockaddr_storage)) {
        sockaddr_storage ss{};
        std::memcpy(&ss, a->ai_addr, a->ai_addrlen);
        out.push_back(ss);
      }
  freeaddrinfo(res);
  if (out.empty() && why) *why = "ime " + name + " nema adresu";
  return out;
}

std::string numeric(const sockaddr_storage& addr) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr, buf, sizeof buf);
    return buf;
  }
  inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr, buf, sizeof buf);
  return "[" + std::string(buf) + "]";
}

void discardLog(void*, int, const char*) {}

// libsmbclient asks for the credentials at each connection; they come from memory, never
// from a prompt, a URL or the environment.
void giveCredentials(SMBCCTX* c, const char*, const char*, char* wg, int wglen, char* un, int unlen,
                     char* pw, int pwlen) {
  auto* s = static_cast<const Server*>(sc().getOptionUserData(c));
  auto put = [](char* buf, int len, const std::string& v) {
    if (len <= 0) return;
    size_t n = std::min(v.size(), static_cast<size_t>(len - 1));
    std::memcpy(buf, v.data(), n);
    buf[n] = '\0';
  };
  if (!s) return;
  put(un, unlen, s->settings.user.empty() ? "guest" : s->settings.user);
  put(pw, pwlen, s->password);
  if (!s->settings.domain.empty()) put(wg, wglen, s->settings.domain);
}

SMBCCTX* newContext(Server& s) {
  SMBCCTX* c = sc().new_context();
  if (!c) return nullptr;
  // Nothing of the library's own goes to our output or anywhere else: its log could name
  // what we sent.
  sc().setDebug(c, 0);
  sc().setLogCallback(c, nullptr, discardLog);
  sc().setOptionDebugToStderr(c, true);
  sc().setTimeout(c, kRequestMs);
  sc().setPort(c, static_cast<uint16_t>(s.settings.port));
  sc().setOptionUserData(c, &s);
  sc().setFunctionAuthDataWithContext(c, giveCredentials);
  sc().setOptionUseKerberos(c, false);
  sc().setOptionFallbackAfterKerberos(c, true);
  sc().setOptionUseCCache(c, false);
  sc().setOptionCaseSensitive(c, false);
  // Named credentials that the server refuses must not turn silently into guest access.
  sc().setOptionNoAutoAnonymousLogin(c, !s.settings.user.empty());
  if (!sc().init_context(c)) {
    sc().free_context(c, 1);
    return nullptr;
  }
  return c;
}

std::string encode(std::string_view component) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : component) {
    if (std::isalnum(ch) || std::strchr("-_.~!$&'()+,=@", ch)) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

// A server that drops the connection makes a write to it raise SIGPIPE, which would end
// the program; libsmbclient leaves that to us. The signal is held back while we talk to a
// server and one that came meanwhile is taken away, so the host's own disposition stands.
class NoSigpipe {
 public:
  NoSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~NoSigpipe() {
    sigset_t pending;
    if (!wasPending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      timespec now{};
      sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  NoSigpipe(const NoSigpipe&) = delete;
  NoSigpipe& operator=(const NoSigpipe&) = delete;

 private:
  sigset_t pipe_, old_;
  bool wasPending_ = false;
};

// Whether a TCP socket of this process is connected to the address. libsmbclient makes
// its connection itself, with a time limit of its own far longer than ours; from outside
// we can still see whether the connection stands.
bool connectedTo(const sockaddr_storage& addr, int port) {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return true;  // cannot tell: the requests' own limits hold
  bool found = false;
  while (dirent* e = readdir(fds)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || fd == dirfd(fds)) continue;
    struct stat st;
    if (fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &len) != 0 ||
        peer.ss_family != addr.ss_family)
      continue;
    if (addr.ss_family == AF_INET) {
      const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
      const auto& b = reinterpret_cast<const sockaddr_in&>(peer);
      found = a.sin_addr.s_addr == b.sin_addr.s_addr && ntohs(b.sin_port) == port;
    } else {
      const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
      const auto& b = reinterpret_cast<const sockaddr_in6&>(peer);
      found = std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0 &&
              ntohs(b.sin6_port) == port;
    }
    if (found) break;
  }
  closedir(fds);
  return found;
}

// The first request to a share, the look at its root, is also the probe of the server: no
// connection of our own goes before libsmbclient's (the server would start a process for
// each). It runs on a thread of its own so that we can stop waiting: a server that has
// not taken the connection within kProbeMs does not answer, and the thread, which then
// waits inside the connect, is cancelled there. Once the connection stands, the
// requests' own limit (kRequestMs) holds.
struct FirstRequest {
  SMBCCTX* ctx = nullptr;
  std::string url;
  int rc = -1, err = 0;
  bool done = false;
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t answered;
};

void* sendFirst(void* p) {
  auto* f = static_cast<FirstRequest*>(p);
  struct stat st;
  int rc = sc().getFunctionStat(f->ctx)(f->ctx, f->url.c_str(), &st);
  int err = errno;
  pthread_mutex_lock(&f->lock);
  f->rc = rc;
  f->err = err;
  f->done = true;
  pthread_cond_signal(&f->answered);
  pthread_mutex_unlock(&f->lock);
  return nullptr;
}

// 0 when the share's root answered, else an errno value (ETIMEDOUT when the server did
// not take the connection in time). *lost is set when the context was left inside a
// cancelled request: it is never used or freed again.
int firstRequest(SMBCCTX* ctx, const std::string& url, const sockaddr_storage& addr, int port,
                 bool* lost) {
  *lost = false;
  FirstRequest f;
  f.ctx = ctx;
  f.url = url;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&f.answered, &attr);
  pthread_condattr_destroy(&attr);
  pthread_t worker;
  if (pthread_create(&worker, nullptr, sendFirst, &f) != 0) {
    sendFirst(&f);  // no thread to be had: the request waits as long as libsmbclient lets it
  } else {
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += kProbeMs / 1000;
    until.tv_nsec += (kProbeMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) until.tv_sec += 1, until.tv_nsec -= 1000000000L;
    pthread_mutex_lock(&f.lock);
    while (!f.done && pthread_cond_timedwait(&f.answered, &f.lock, &until) != ETIMEDOUT) {
    }
    if (!f.done && !connectedTo(addr, port)) pthread_cancel(worker);
    pthread_mutex_unlock(&f.lock);
    pthread_join(worker, nullptr);
  }
  pthread_cond_destroy(&f.answered);
  if (!f.done) {
    *lost = true;
    return ETIMEDOUT;
  }
  return f.rc == 0 ? 0 : f.err;
}

struct Reached {
  Server* server;
  SMBCCTX* ctx;
  std::string url;  // of the target
  bool fresh;       // the connection was made for this call
};

void fail(ShareState& share, std::string why) { share.problem = std::move(why); }

// The server's context and the target's URL, the share checked; nullopt with an errno
// value in *err and the reason kept for problem().
std::optional<Reached> reach(const Target& t, int* err) {
  *err = EHOSTUNREACH;
  Server& s = servers()[txt::upper(t.server)];
  std::string why;
  auto settings = serverSettings(t.server, &why);
  std::string password;
  if (settings && !settings->credentials.empty()) {
    auto p = readPassword(settings->credentials, &why);
    // A process that holds a password leaves no core file, and no other process of the
    // user may read its memory: a dump would hold the password in clear.
    if (p && !p->empty()) prctl(PR_SET_DUMPABLE, 0);
    if (p)
      password = std::move(*p);
    else
      settings.reset();
  }
  if (!settings) {
    s.wipe();
    s.shares[txt::upper(t.share)].problem = why;
    return std::nullopt;
  }
  if (!s.known || !(s.settings == *settings) || s.password != password) {
    s.wipe();
    s.settings = *settings;
    s.password = password;
    s.known = true;
  }
  explicit_bzero(password.data(), password.size());
  ShareState& sh = s.shares[txt::upper(t.share)];

  const uint64_t turn = rt::turn();
  if (s.downIn == turn) {
    fail(sh, s.downCause);
    return std::nullopt;
  }
  if (sh.refused) {
    *err = EACCES;
    return std::nullopt;  // its problem still says why
  }
  if (sh.missingIn == turn) {
    *err = ENOENT;  // the share was missing a moment ago
    return std::nullopt;
  }
  auto down = [&](std::string cause) -> std::optional<Reached> {
    s.downCause = std::move(cause);
    s.downIn = turn;
    fail(sh, s.downCause);
    return std::nullopt;
  };

  bool fresh = false;
  int answer = 0;  // of the share's first request, when there was one
  if (!s.ctx) {
    auto addrs = lookup(s.settings.address, &why);
    if (addrs.empty()) return down(why + ": upišite adresu servera u servers.ini");
    if (!api().loaded) return down("SMB klijent se ne može učitati (" + api().why + ")");
    int lastErr = ETIMEDOUT;
    for (const auto& a : addrs) {
      s.host = numeric(a);
      SMBCCTX* c = newContext(s);
      if (!c)
        return down(std::string("SMB klijent se ne može pokrenuti (") + std::strerror(errno) + ")");
      bool lost = false;
      int e = firstRequest(c, "smb://" + s.host + "/" + encode(t.share), a, s.settings.port, &lost);
      if (e == 0 || !connectionLost(e)) {
        s.ctx = c;
        s.addr = a;
        answer = e;
        break;
      }
      lastErr = e;
      if (!lost) sc().free_context(c, 1);
    }
    if (!s.ctx) return down(unanswered(s, lastErr));
    s.downCause.clear();
    fresh = true;
  } else if (!sh.checked) {
    bool lost = false;
    answer = firstRequest(s.ctx, "smb://" + s.host + "/" + encode(t.share), s.addr, s.settings.port,
                          &lost);
    if (lost) s.abandonContext();
  }

  const std::string base = "smb://" + s.host + "/" + encode(t.share);
  if (!sh.checked) {
    if (answer != 0) {
      int e = answer;
      if (connectionLost(e)) {
        s.dropContext();
        return down(unanswered(s, e));
      } else if (e == EACCES || e == EPERM) {
        sh.refused = true;
        *err = EACCES;
        fail(sh, s.settings.user.empty()
                     ? "server " + s.settings.name + " ne pušta goste u deljeni folder " + t.share +
                           ": upišite korisnika i lozinku u servers.ini"
                     : "server " + s.settings.name + " ne prihvata korisnika " + s.settings.user +
                           " i njegovu lozinku za deljeni folder " + t.share);
      } else {
        sh.missingIn = turn;
        *err = ENOENT;
        fail(sh, "server " + s.settings.name + " nema deljeni folder " + t.share);
      }
      return std::nullopt;
    }
    sh.checked = true;
  }
  sh.problem.clear();
  std::string url = base;
  for (const auto& p : t.parts) url += "/" + encode(p);
  return Reached{&s, s.ctx, url, fresh};
}

// After a call that failed with errno err: a lost connection makes the server one that
// is not there for a while; the value to give the caller.
int settle(const Target& t, Reached& r, int err) {
  if (!connectionLost(err)) return err;
  Server& s = *r.server;
  s.dropContext();
  s.downCause = unanswered(s, err);
  s.downIn = rt::turn();
  s.shares[txt::upper(t.share)].problem = s.downCause;
  return EHOSTUNREACH;
}

// A connection made in an earlier turn that turns out broken: the server went away
// meanwhile, and may be back (a restart). The context goes, and the request is sent
// once more on a new connection.
bool staleConnection(Reached& r, int err) {
  if (r.fresh || !connectionLost(err)) return false;
  r.server->dropContext();
  return true;
}

timespec orModified(const timespec& t, const timespec& modified) {
  return t.tv_sec == 0 && t.tv_nsec == 0 ? modified : t;
}

void fill(Stat* out, unsigned attrs, double size, const timespec& m, const timespec& b,
          const timespec& a) {
  out->folder = attrs & kAttrDirectory;
  out->readOnly = attrs & kAttrReadOnly;
  out->hidden = attrs & kAttrHidden;
  out->reparse = attrs & kAttrReparse;
  out->size = out->folder ? 0 : size;
  out->modified = m;
  out->created = orModified(b, m);
  out->accessed = orModified(a, m);
}

Target child(const Target& t, const std::string& name) {
  Target c = t;
  c.parts.push_back(name);
  return c;
}

Target parent(const Target& t) {
  Target p = t;
  if (!p.parts.empty()) p.parts.pop_back();
  return p;
}

std::string tempName() {
  unsigned char r[6] = {};
  if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
    for (auto& b : r) b = static_cast<unsigned char>(Clock::now().time_since_epoch().count());
  std::string n = ".kx-";
  for (unsigned char b : r) n += "0123456789abcdef"[b >> 4], n += "0123456789abcdef"[b & 15];
  return n;
}

}  // namespace

int stat(const Target& t, Stat* st) {
  NoSigpipe quiet;
  int err;
  auto r = reach(t, &err);
  if (!r) return err;
  struct stat s;
  if (sc().getFunctionStat(r->ctx)(r->ctx, r->url.c_str(), &s) != 0) {
    err = errno;
    if (!staleConnection(*r, err)) return settle(t, *r, err);
    r = reach(t, &err);
    if (!r) return err;
    if (sc().getFunctionStat(r->ctx)(r->ctx, r->url.c_str(), &s) != 0) return settle(t, *r, errno);
  }
  // libsmbclient gives a read-only file no write bits; the other DOS attributes come with
  // the listing's records only.
  unsigned attrs = S_ISDIR(s.st_mode) ? kAttrDirectory : 0;
  if (!(s.st_mode & S_IWUSR)) attrs |= kAttrReadOnly;
  fill(st, attrs, static_cast<double>(s.st_size), s.st_mtim, s.st_ctim, s.st_atim);
  st->id = static_cast<uint64_t>(s.st_ino);
  return 0;
}

int makeFolder(const Target& t) {
  NoSigpipe quiet;
  int err;
  auto r = reach(t, &err);
  if (!r) return err;
  if (sc().getFunctionMkdir(r->ctx)(r->ctx, r->url.c_str(), 0777) == 0) return 0;
  return settle(t, *r, errno);
}

int removeFolder(const Target& t) {
  NoSigpipe quiet;
  int err;
  auto r = reach(t, &err);
  if (!r) return err;
  if (sc().getFunctionRmdir(r->ctx)(r->ctx, r->url.c_str()) == 0) return 0;
  return settle(t, *r, errno);
}

int unlinkFile(const Target& t) {
  NoSigpipe quiet;
  int err;
  auto r = reach(t, &err);
  if (!r) return err;
  if (sc().getFunctionUnlink(r->ctx)(r->ctx, r->url.c_str()) == 0) return 0;
  return settle(t, *r, busyAsAgain(errno));
}

std::optional<std::string> readFile(const Target& t) {
  NoSigpipe quiet;
  Stat st;
  if (stat(t, &st) != 0 || st.folder) return std::nullopt;
  int err;
  auto r = reach(t, &err);
  if (!r) return std::nullopt;
  SMBCFILE* f = sc().getFunctionOpen(r->ctx)(r->ctx, r->url.c_str(), O_RDONLY, 0);
  if (!f) {
    settle(t, *r, errno);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = sc().getFunctionRead(r->ctx)(r->ctx, f, buf, sizeof buf);
    if (n < 0) {
      err = errno;
      ok = false;
      break;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  sc().getFunctionClose(r->ctx)(r->ctx, f);
  if (!ok) {
    settle(t, *r, err);
    return std::nullopt;
  }
  return out;
}

bool writeFile(const Target& t, std::string_view bytes, const timespec* modified) {
  NoSigpipe quiet;
  if (t.isRoot()) return false;
  Stat st;
  int there = stat(t, &st);
  if (there == 0 && st.folder) return false;
  int err;
  auto r = reach(t, &err);
  if (!r) return false;
  // A name that is not there yet (the fs layer's own temporary) is written in place; a
  // file that is there gets a new one beside it first.
  const Target tmp = there == ENOENT ? t : child(parent(t), tempName());
  auto tr = reach(tmp, &err);
  if (!tr) return false;
  SMBCCTX* c = r->ctx;
  SMBCFILE* f =
      sc().getFunctionOpen(c)(c, tr->url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, 0666);
  if (!f) {
    settle(t, *r, errno);
    return false;
  }
  bool ok = true;
  while (ok && !bytes.empty()) {
    ssize_t n = sc().getFunctionWrite(c)(c, f, bytes.data(), bytes.size());
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // The server has the data once the close is answered.
  if (sc().getFunctionClose(c)(c, f) != 0 && ok) {
    err = errno;
    ok = false;
  }
  if (ok && modified) {
    timeval tv[2] = {{modified->tv_sec, modified->tv_nsec / 1000},
                     {modified->tv_sec, modified->tv_nsec / 1000}};
    if (sc().getFunctionUtimes(c)(c, tr->url.c_str(), tv) != 0) {
      err = errno;
      ok = false;
    }
  }
  if (ok && tmp.parts != t.parts &&
      sc().getFunctionRename(c)(c, tr->url.c_str(), c, r->url.c_str()) != 0) {
    err = errno;
    ok = false;
  }
  if (!ok) {
    if (!connectionLost(err)) sc().getFunctionUnlink(c)(c, tr->url.c_str());
    settle(t, *r, err);
  }
  return ok;
}

std::optional<std::vector<Item>> listFolder(const Target& t, const Progress& progress) {
  NoSigpipe quiet;
  int err;
  auto r = reach(t, &err);
  if (!r) return std::nullopt;
  SMBCCTX* c = r->ctx;
  SMBCFILE* d = sc().getFunctionOpendir(c)(c, r->url.c_str());
  if (!d && staleConnection(*r, errno)) {
    r = reach(t, &err);
    if (!r) return std::nullopt;
    c = r->ctx;
    d = sc().getFunctionOpendir(c)(c, r->url.c_str());
  }
  if (!d) {
    settle(t, *r, errno);
    return std::nullopt;
  }
  std::vector<Item> out;
  errno = 0;
  while (const libsmb_file_info* f = sc().getFunctionReaddirPlus(c)(c, d)) {
    if (!f->name) continue;
    Item it;
    it.name = f->name;
    fill(&it, f->attrs, static_cast<double>(f->size), f->mtime_ts, f->btime_ts, f->atime_ts);
    out.push_back(std::move(it));
    if (progress) progress(out.size());
  }
  err = errno;
  sc().getFunctionClosedir(c)(c, d);
  if (connectionLost(err)) {
    settle(t, *r, err);
    return std::nullopt;
  }
  return out;
}

namespace {

// A listing of more folders than this is spread over more connections, up to
// kConnections in all: each new connection costs the server a process and the client a
// login, which a few folders do not repay.
constexpr size_t kFoldersPerConnection = 16;
constexpr size_t kConnections = 5;

// What a helper process sends back for each folder it has read.
struct Tallied {
  uint32_t index;
  uint32_t read;  // 1 when the folder was read
  uint64_t files;
  double bytes;
};

bool tallyOne(const Target& dir, const std::string& name, FileTally* out) {
  auto items = listFolder(child(dir, name));
  if (!items) return false;
  for (const auto& it : *items) {
    if (it.folder || it.hidden || it.name.empty() || it.name[0] == '.') continue;
    ++out->files;
    out->bytes += it.size;
  }
  return true;
}

// In a helper process: a connection of its own (the parent's context and its socket are
// the parent's, never used here), the folders it takes from the counter, a record each.
// A server that is lost ends the work; the parent reads what is left itself.
[[noreturn]] void helpTally(const Target& dir, const std::vector<std::string>& names,
                            std::atomic<uint32_t>* next, int to) {
  try {
    servers()[txt::upper(dir.server)].abandonContext();
    for (size_t i; (i = next->fetch_add(1)) < names.size();) {
      FileTally t;
      if (!tallyOne(dir, names[i], &t) && servers()[txt::upper(dir.server)].downIn == rt::turn())
        break;
      Tallied rec{static_cast<uint32_t>(i), 1, t.files, t.bytes};
      if (write(to, &rec, sizeof rec) != static_cast<ssize_t>(sizeof rec)) break;
    }
  } catch (...) {
  }
  _exit(0);
}

struct Helper {
  pid_t pid = -1;
  int from = -1;
  std::string pending;  // a record read in part
};

}  // namespace

void tallyFolders(const Target& dir, const std::vector<std::string>& names,
                  std::vector<FileTally>* out, const Progress& progress) {
  NoSigpipe quiet;
  const size_t n = names.size();
  out->assign(n, FileTally{});
  std::vector<bool> have(n, false);
  size_t done = 0;
  auto take = [&](size_t i, const FileTally& t) {
    if (i >= n || have[i]) return;
    (*out)[i] = t;
    have[i] = true;
    if (progress) progress(++done);
  };
  int err;
  if (!reach(dir, &err)) {  // nothing there to read: every folder holds nothing
    done = n;
    if (progress && n) progress(n);
    return;
  }

  const size_t helpers =
      n <= kFoldersPerConnection ? 0 : std::min(kConnections - 1, (n - 1) / kFoldersPerConnection);
  // The folders are taken one at a time from a counter that the helpers share with us, so
  // that a connection that is made sooner, or answers faster, reads more of them.
  void* shared = helpers == 0 ? MAP_FAILED
                              : mmap(nullptr, sizeof(std::atomic<uint32_t>), PROT_READ | PROT_WRITE,
                                     MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  std::atomic<uint32_t> own{0};
  auto* next = shared == MAP_FAILED ? &own : new (shared) std::atomic<uint32_t>(0);
  std::vector<Helper> team;
  for (size_t h = 1; h <= helpers; ++h) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) break;
    pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      for (auto& other : team) close(other.from);
      helpTally(dir, names, next, p[1]);
    }
    close(p[1]);
    if (pid < 0) {
      close(p[0]);
      break;
    }
    fcntl(p[0], F_SETFL, O_NONBLOCK);
    team.push_back(Helper{pid, p[0], {}});
  }
  // Records that have come, without waiting; false once the helper has ended.
  auto drain = [&](Helper& h) {
    char buf[4096];
    for (;;) {
      ssize_t got = read(h.from, buf, sizeof buf);
      if (got > 0) {
        h.pending.append(buf, static_cast<size_t>(got));
        while (h.pending.size() >= sizeof(Tallied)) {
          Tallied rec;
          std::memcpy(&rec, h.pending.data(), sizeof rec);
          h.pending.erase(0, sizeof rec);
          if (rec.read) take(rec.index, FileTally{static_cast<size_t>(rec.files), rec.bytes});
        }
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) return true;
      close(h.from);
      h.from = -1;
      return false;
    }
  };

  for (size_t i; (i = next->fetch_add(1)) < n;) {
    FileTally t;
    tallyOne(dir, names[i], &t);
    take(i, t);
    for (auto& h : team)
      if (h.from >= 0) drain(h);
  }
  // A helper that sends nothing for as long as a server may take to answer is stopped.
  for (;;) {
    std::vector<pollfd> wait;
    for (auto& h : team)
      if (h.from >= 0) wait.push_back(pollfd{h.from, POLLIN, 0});
    if (wait.empty()) break;
    int ready = poll(wait.data(), wait.size(), kProbeMs + kRequestMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      for (auto& h : team)
        if (h.from >= 0) {
          kill(h.pid, SIGKILL);
          close(h.from);
          h.from = -1;
        }
      break;
    }
    for (auto& h : team)
      if (h.from >= 0) drain(h);
  }
  for (auto& h : team) waitpid(h.pid, nullptr, 0);
  if (shared != MAP_FAILED) munmap(shared, sizeof(std::atomic<uint32_t>));
  // What no helper gave, this process reads itself.
  for (size_t i = 0; i < n; ++i)
    if (!have[i]) {
      FileTally t;
      tallyOne(dir, names[i], &t);
      take(i, t);
    }
}

namespace {
bool removeTreeCounted(const Target& t, size_t* done, const Progress& progress);
}

bool removeTree(const Target& t, const Progress& progress) {
  size_t done = 0;
  return removeTreeCounted(t, &done, progress);
}

namespace {
bool removeTreeCounted(const Target& t, size_t* done, const Progress& progress) {
  NoSigpipe quiet;
  if (t.isRoot()) return false;
  Stat st;
  int e = stat(t, &st);
  if (e == ENOENT) return true;
  if (e != 0 || !st.folder) return false;
  if (st.reparse) return removeFolder(t) == 0;
  auto items = listFolder(t);
  if (!items) return false;
  bool ok = true;
  for (const auto& it : *items) {
    if (it.name == "." || it.name == "..") continue;
    // A name the server gives is one component; anything else would lead elsewhere.
    if (it.name.empty() || it.name.find_first_of("/\\") != std::string::npos) {
      ok = false;
      continue;
    }
    const Target c = child(t, it.name);
    if (it.folder && !it.reparse) {
      ok = removeTreeCounted(c, done, progress) && ok;
      continue;
    }
    bool gone = (it.folder ? removeFolder(c) : unlinkFile(c)) == 0;
    ok = gone && ok;
    if (gone && progress && !it.folder) progress(++*done);  // files count, as in the year list
  }
  int rc = removeFolder(t);
  return ok && (rc == 0 || rc == ENOENT);
}
}  // namespace

int rename(const Target& from, const Target& to) {
  NoSigpipe quiet;
  int err;
  auto r = reach(from, &err);
  if (!r) return err;
  auto rt = reach(to, &err);
  if (!rt) return err;
  SMBCCTX* c = r->ctx;
  if (sc().getFunctionRename(c)(c, r->url.c_str(), c, rt->url.c_str()) == 0) return 0;
  return settle(from, *r, busyAsAgain(errno));
}

namespace {

// An open file on a share. Its handle belongs to the server's context: once that context
// is gone (the connection broke), every call fails as on a server that is not there.
class SmbFile : public File {
 public:
  SmbFile(Target t, Server* s, SMBCFILE* f) : t_(std::move(t)), s_(s), gen_(s->generation), f_(f) {}
  ~SmbFile() override {
    if (live()) {
      NoSigpipe quiet;
      sc().getFunctionClose(s_->ctx)(s_->ctx, f_);
    }
  }
  int read(void* buf, size_t n, uint64_t at) override {
    return transfer(static_cast<char*>(buf), n, at, false);
  }
  int write(const void* buf, size_t n, uint64_t at) override {
    return transfer(const_cast<char*>(static_cast<const char*>(buf)), n, at, true);
  }
  int size(uint64_t* out) override {
    struct stat st;
    if (int e = fstat(&st)) return e;
    *out = static_cast<uint64_t>(st.st_size);
    return 0;
  }
  int truncate(uint64_t size) override {
    if (!live()) return EHOSTUNREACH;
    NoSigpipe quiet;
    if (sc().getFunctionFtruncate(s_->ctx)(s_->ctx, f_, static_cast<off_t>(size)) == 0) return 0;
    return lost(errno);
  }
  int lock(bool, uint64_t, uint64_t) override { return ENOTSUP; }
  int unlock(uint64_t, uint64_t) override { return 0; }
  // The server has each write once it has answered it.
  int sync() override { return live() ? 0 : EHOSTUNREACH; }
  uint64_t id() override {
    struct stat st;
    return fstat(&st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
  }

 private:
  bool live() const { return s_->ctx && s_->generation == gen_; }
  int lost(int err) {
    if (!connectionLost(err)) return err;
    Reached r{s_, s_->ctx, "", false};
    return settle(t_, r, err);
  }
  int fstat(struct stat* st) {
    if (!live()) return EHOSTUNREACH;
    NoSigpipe quiet;
    if (sc().getFunctionFstat(s_->ctx)(s_->ctx, f_, st) == 0) return 0;
    return lost(errno);
  }
  int transfer(char* buf, size_t n, uint64_t at, bool writing) {
    if (!live()) return EHOSTUNREACH;
    NoSigpipe quiet;
    SMBCCTX* c = s_->ctx;
    if (sc().getFunctionLseek(c)(c, f_, static_cast<off_t>(at), SEEK_SET) < 0) return lost(errno);
    while (n > 0) {
      ssize_t r = writing ? sc().getFunctionWrite(c)(c, f_, buf, n)
                          : sc().getFunctionRead(c)(c, f_, buf, n);
      // The file is open, so a refusal now is a lock that another program holds on
      // the server (one there on its own disk, too): busy, not broken. libsmbclient has
      // no errno of its own for the server's "lock conflict" and gives EINVAL for it.
      if (r < 0 && (errno == EACCES || errno == EBUSY || errno == EAGAIN || errno == EINVAL))
        return EAGAIN;
      if (r < 0) return lost(errno);
      if (r == 0) return EIO;
      buf += r;
      n -= static_cast<size_t>(r);
    }
    return 0;
  }
  Target t_;
  Server* s_;
  uint64_t gen_;
  SMBCFILE* f_;
};

}  // namespace

int open(const Target& t, const OpenMode& mode, std::unique_ptr<File>* out) {
  NoSigpipe quiet;
  if (t.isRoot()) return EISDIR;
  Stat st;
  if (int e = stat(t, &st); e == 0 && st.folder)
    return EISDIR;
  else if (e != 0 && e != ENOENT)
    return e;
  else if (e == ENOENT && !mode.create && !mode.mustCreate)
    return ENOENT;
  int err;
  auto r = reach(t, &err);
  if (!r) return err;
  int flags = mode.write ? O_RDWR : O_RDONLY;
  if (mode.create) flags |= O_CREAT;
  if (mode.mustCreate) flags |= O_CREAT | O_EXCL;
  SMBCCTX* c = r->ctx;
  // The share mode is read at each open; every other open asks for none.
  sc().setOptionOpenShareMode(
      c, mode.share == OpenMode::kExclusive ? SMBC_SHAREMODE_DENY_ALL : SMBC_SHAREMODE_DENY_NONE);
  SMBCFILE* f = sc().getFunctionOpen(c)(c, r->url.c_str(), flags, 0666);
  err = errno;
  sc().setOptionOpenShareMode(c, SMBC_SHAREMODE_DENY_NONE);
  if (!f) {
    if (err == EBUSY || err == ETXTBSY) return EAGAIN;  // a sharing violation
    return settle(t, *r, err);
  }
  *out = std::make_unique<SmbFile>(t, r->server, f);
  return 0;
}

std::string problem(const std::string& server, const std::string& share) {
  auto& all = servers();
  auto it = all.find(txt::upper(server));
  if (it == all.end()) return "";
  auto sh = it->second.shares.find(txt::upper(share));
  return sh == it->second.shares.end() ? "" : sh->second.problem;
}

void forgetServers() { servers().clear(); }

}  // namespace kx::fs::smb
