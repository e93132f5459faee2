// The volume under every file operation: what the library does with files, as one
// interface with a local, an SMB, an in-memory and a fault-injecting implementation.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::fs {

// Entries handled so far, after each entry removed or listed.
using Progress = std::function<void(std::size_t done)>;

// A path inside a volume: its components, already resolved ("." and ".." gone), each
// spelled as it is (or is to be) on the volume. Empty is the volume's root.
using Parts = std::vector<std::string>;

struct Stat {
  bool folder = false;
  bool readOnly = false;  // the file cannot be written
  bool hidden = false;    // hidden by the volume's own rule (a leading "." or the DOS bit)
  bool regular = true;    // a plain file or a folder (not a socket, device or fifo)
  double size = 0;
  timespec modified{}, created{}, accessed{};  // created is modified where none is kept
  uint64_t id = 0;  // tells two files at one path apart; 0 where the volume has none
};

struct Item : Stat {
  std::string name;
};

// What the plain files directly in a folder add up to (see fs::tallyFiles).
struct FileTally {
  size_t files = 0;
  double bytes = 0;
};

// How a file is opened. Share says what other opens of the same file, in this process or
// any other, may do meanwhile: kShared opens meet each other, an kExclusive one meets
// none. An open that the share of another refuses fails with EAGAIN.
struct OpenMode {
  enum Share { kNone, kShared, kExclusive };
  bool write = false;
  bool create = false;      // make the file when it is missing
  bool mustCreate = false;  // fail with EEXIST when it is there
  Share share = kNone;
  // An open that another's share refuses waits up to this long for it to go (blocking
  // where the volume can, else in short steps); 0 does not wait.
  int waitMs = 0;
};

// One open file. Every call gives 0 or an errno value; reads and writes move every byte
// or fail (a read past the end fails with EIO).
class File {
 public:
  virtual ~File() = default;
  virtual int read(void* buf, size_t n, uint64_t at) = 0;
  virtual int write(const void* buf, size_t n, uint64_t at) = 0;
  virtual int size(uint64_t* out) = 0;
  virtual int truncate(uint64_t size) = 0;
  // Byte-range locks that other opens of the file meet; asking again for a range one
  // holds changes its kind. EAGAIN when another open holds a lock that conflicts;
  // ENOTSUP where the volume has no byte-range locks (each write there is whole).
  virtual int lock(bool exclusive, uint64_t start, uint64_t len) = 0;
  virtual int unlock(uint64_t start, uint64_t len) = 0;
  // lock(), waiting up to waitMs for a conflicting lock to go; EAGAIN when it stays.
  virtual int lockWait(bool exclusive, uint64_t start, uint64_t len, int waitMs);
  virtual int sync() = 0;
  // The identity of the file as Stat::id gives it.
  virtual uint64_t id() = 0;
};

// A file tree: a folder of the host, a share on a server, or memory. Paths are Parts
// below the volume's root. Calls that give an int give 0 or an errno value.
class Volume {
 public:
  virtual ~Volume() = default;

  // The entry of `name` in folder `dir`: the exact spelling when there is one, else the
  // first (by byte order) that matches it ignoring case, Serbian letters included;
  // nullopt when there is neither.
  virtual std::optional<std::string> findEntry(const Parts& dir, const std::string& name) = 0;

  // Links are followed.
  virtual int stat(const Parts& path, Stat* out) = 0;
  // Whether we may enter a folder that stat found; asked only on a change of folder.
  virtual bool canEnter(const Parts& path) { return true; }
  virtual int makeFolder(const Parts& path) = 0;
  virtual int removeFolder(const Parts& path) = 0;  // an empty folder, never a link
  virtual int remove(const Parts& path) = 0;        // a file or a link, never a folder
  // Takes `to`'s place, replacing a file there: in one step where renamesOver(), else by
  // removing that file first. Durable once syncFolder of the folder has returned.
  virtual int rename(const Parts& from, const Parts& to) = 0;
  // Whether a rename onto a file takes its place in one step. A volume that says no (SMB
  // through libsmbclient removes the target first) has its files replaced by the fs
  // layer in three steps that can each be recovered: the old file to a kept name, the
  // new one to the name, the kept one removed.
  virtual bool renamesOver() { return true; }
  // Makes the entries of a folder (files made, renamed or removed there) survive a power
  // cut; 0 where the volume has nothing to do for it.
  virtual int syncFolder(const Parts& dir) { return 0; }
  virtual int readFile(const Parts& path, std::string* out) = 0;
  // A new file beside the target, made durable, then renamed over it: a failure at any
  // point leaves the old file whole. The time of last change is set when given.
  virtual int replaceFile(const Parts& path, const std::string& bytes,
                          const timespec* modified) = 0;
  // The entries as the volume gives them, "." and ".." included where it has them.
  virtual int list(const Parts& path, std::vector<Item>* out, const Progress& progress) = 0;
  // The folder with everything under it; links are removed, never followed, and nothing
  // outside the folder is touched. 0 also when it was not there.
  virtual int removeTree(const Parts& path, const Progress& progress) = 0;
  virtual int open(const Parts& path, const OpenMode& mode, std::unique_ptr<File>* out) = 0;

  // The plain files directly in a folder (hidden ones, folders, devices and broken links
  // left out); a volume that can count them faster than list() says so here.
  virtual int tallyFiles(const Parts& path, FileTally* out);
  // The same for several folders of one folder, in the order of `names`, a folder that
  // cannot be read holding nothing; a volume that can count them side by side says so
  // here. `progress` is called with the folders done so far.
  virtual void tallyFolders(const Parts& dir, const std::vector<std::string>& names,
                            std::vector<FileTally>* out, const Progress& progress);

  // Why the last call failed, in words for the user; empty when there is nothing to add
  // to the errno value. Never a password.
  virtual std::string problem() { return ""; }
  // The host path of a path on the volume, where it has one.
  virtual std::optional<std::string> hostPath(const Parts& path) { return std::nullopt; }
};

// The host's own file system, below a host folder (the machine root).
std::shared_ptr<Volume> localVolume(const std::string& hostRoot);
// An empty tree in memory, for tests. Its opens meet each other's shares and locks as
// opens of a real file do. renamesOver false makes it rename as an SMB share does.
std::shared_ptr<Volume> memoryVolume(bool renamesOver = true);
// What a power cut would leave of a memory volume now, as a new memory volume: the data a
// file had at its last sync, and the entries a folder had at its last syncFolder (a whole
// replaceFile counts as both); nothing of what was neither. Every open and lock is gone.
std::shared_ptr<Volume> memoryCrashImage(const std::shared_ptr<Volume>& memory);
// Makes everything a memory volume holds now durable, as a test's starting point.
void memoryCheckpoint(const std::shared_ptr<Volume>& memory);
// The share \\server\share over SMB.
std::shared_ptr<Volume> smbVolume(const std::string& server, const std::string& share);

// The machine's folders on the host: the root and ensureRoot's making of it.
namespace host {
std::string currentDirectory();
std::string homeDirectory();
// Makes the folder and its parents; false with the reason when it cannot.
bool makeFolders(const std::string& hostPath, std::string* why);
// The host path with every link resolved; nullopt when it does not exist.
std::optional<std::string> realPath(const std::string& hostPath);
}  // namespace host

}  // namespace kx::fs
