// The host calls that are not about Windows paths: the password and administrator code
// files, the client library and the desktop module, the standard descriptors and the
// terminal, the program's own folder. Every one of them is here, and errno is read here.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace kx::os {

// What went wrong with a host call, mapped from errno in one place.
enum class Fault {
  None,
  NotFound,   // the file or a folder on its way is not there
  Denied,     // the rights refuse it
  Exists,     // the name is taken
  NotFolder,  // a part of the path is not a folder
  IsFolder,   // a file was wanted
  Busy,       // out of descriptors or memory, interrupted, locked: it may work later
  NoSpace,    // the disk or the quota is full
  Other,
};

struct Error {
  int code = 0;  // errno; 0 when the call did not fail in the host
  Fault fault() const;
  std::string text() const;  // the host's own words for it
};

// errno as it stands now.
Error lastError();

// A descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now; false when the close itself failed (an unflushed write lost).
  bool close(Error* err = nullptr);

 private:
  int fd_ = -1;
};

// Why a file was not opened as the caller needs it.
enum class Refusal {
  None,
  Missing,             // there is no such file
  Unreachable,         // the host refused to look (rights, a folder in the way): Error says why
  NotRegular,          // a folder, a device, a pipe, a kernel file of /proc or /sys
  OtherOwner,          // someone else owns it
  OpenToOthers,        // others may read it (a secret) or change it (code)
  FolderOpenToOthers,  // the folder that holds it may be changed by others
  Swapped,             // a link was put in its place while it was checked
};

struct Opened {
  Fd fd;
  Refusal refusal = Refusal::None;
  Error error;           // for Unreachable
  unsigned mode = 0;     // the file's permission bits, for a message
  std::string resolved;  // the path opened, links resolved (also for a folder refused)
  explicit operator bool() const { return static_cast<bool>(fd); }
};

// Opens a secret for reading (a password, the administrator code): found without
// opening it (a device is never opened), a regular file on a real file system, owned by
// this process's user and readable by nobody else; checked through the descriptor that
// is read, so what is checked is what is read. A link as the last part is followed only
// when `followLink`: a file the program itself wrote is never a link.
Opened openOwnerOnly(const std::string& path, bool followLink = true);

// Opens code for loading (a client library): links the administrator made are followed,
// then the folder is held and checked and the file opened in it without following a
// link; file and folder belong to this user or root, and nobody else may change them.
Opened openTrusted(const std::string& path);

// Reads what the descriptor holds from where it stands, at most `limit` bytes; a file
// longer than that reads as `limit + 1` bytes, so the caller can tell. False on a read error.
bool readAll(int fd, std::string* out, size_t limit, Error* err = nullptr);

// Reads a whole small file. Missing is Fault::NotFound.
bool readFile(const std::string& path, std::string* out, size_t limit, Error* err = nullptr);

// Replaces a file whole and durably: the new text is written beside it with the given
// rights (0600: its owner alone), made durable, renamed over the old one, and the
// folder synced, so a crash leaves the old file or the new one, never a part.
bool replaceFile(const std::string& path, const std::string& data, unsigned mode,
                 Error* err = nullptr);

// Wipes a buffer that held a secret, in a way the compiler keeps.
void wipe(void* data, size_t n);

// What a host path is.
bool isFolder(const std::string& path);
bool isFile(const std::string& path);  // a regular file
bool exists(const std::string& path);  // anything, a dangling link included

// Makes a folder and those above it.
bool makeFolders(const std::string& path, Error* err = nullptr);

// A file opened for reading as a stream (an answers file), or null with the reason:
// a folder is refused by name, as it would read as an empty file.
std::unique_ptr<std::istream> openInput(const std::string& path, std::string* why);

// The folder of the running program, from the kernel: never the current folder.
std::string programFolder();
// The folder of the file (the program, or a library a host loaded) that holds the code at
// `address`, links resolved; "" when it is not known.
std::string codeFolder(const void* address);

// A shared object loaded into the process. It stays loaded when kept: a backend's or a
// client's code lives there for the rest of the process.
class Library {
 public:
  Library() = default;
  ~Library();
  Library(Library&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Library& operator=(Library&& o) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // How the libraries an object brings bind their calls: all at once, or each on its
  // first call as a program's do. An object linked to bind at once (-z now) has all its
  // own names found at load either way, and a missing one still fails the load.
  enum class Bind { Now, Lazy };
  // Where the object and the libraries it brings look for a name first: in the process, as
  // any library does, or among themselves. A toolkit loaded late makes thousands of
  // look-ups at load, and among themselves each skips the program's own libraries, which
  // hold none of its names. The process still comes first whenever something stands in
  // front of the system's own calls (nothingStandsInFront is false).
  enum class Lookup { ProcessFirst, OwnFirst };
  // Nothing is preloaded, no sanitizer runs, and the allocator is the C library's.
  static bool nothingStandsInFront();
  // Loads the object at path, its names kept to itself; null with the loader's words.
  static Library open(const std::string& path, std::string* why, Bind bind = Bind::Now,
                      Lookup lookup = Lookup::ProcessFirst);
  // Loads the object a descriptor from openTrusted holds, through that very descriptor,
  // so that the file loaded is the file checked; `shown` is the name the user knows.
  static Library openDescriptor(Fd& fd, const std::string& shown, std::string* why);

  void* symbol(const char* name) const;
  explicit operator bool() const { return handle_ != nullptr; }
  // The object stays loaded after this goes.
  void keep() { handle_ = nullptr; }

 private:
  void* handle_ = nullptr;
};

// The standard descriptors.
bool isTerminal(int fd);
bool onTerminal();  // standard input and output are both a terminal
// A closed standard descriptor would be taken by the next file opened (a table, say)
// and the transcript written into it: each closed one is held by /dev/null. False when
// that failed; *outputClosed tells whether standard output was closed.
bool holdStandardDescriptors(bool* outputClosed);
// std::cin, std::cout and std::cerr, set up on first use: a process that never reads or
// writes them does not build the C++ locale at its start. Every use goes through these.
std::istream& standardInput();
std::ostream& standardOutput();
std::ostream& standardError();
// Whether one of them has been asked for: until then nothing of theirs needs a flush.
bool standardStreamsUsed();
// One line of standard input; on a terminal the prompt goes to standard error and
// nothing typed is echoed.
bool readSecretLine(const char* prompt, std::string& line);

// Who and where this process is.
std::string hostName();                     // "" when the host does not say
std::string accountName();                  // the login name, else the account this process runs as
std::string environment(const char* name);  // "" when unset
long processId();

// Appends bytes to a regular file in one write (O_APPEND keeps the lines of several
// processes whole and in order), moving it to path + ".1" first once it has reached
// rotateAt bytes; false when nothing was written. A link at the path is not followed.
bool appendLine(const std::string& path, const std::string& bytes, size_t rotateAt);

}  // namespace kx::os
