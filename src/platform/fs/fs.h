// Windows paths on this host. The machine root maps drive X: to ROOT/drives/x and the
// share \\SERVER\SHARE to ROOT/unc/server/share; only this layer knows host paths.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/volume.h"
#include "runtime/value.h"

namespace kx::fs {

// The machine root (a host folder). Until setRoot is called it is defaultRoot().
// ensureRoot makes it, with drives/c, when missing, and reports false (with the reason
// in *why) when it cannot be made. Each drive or share may be a folder, a link or a
// mount point: links the administrator put under the root are followed.
void setRoot(const std::string& hostDir);
const std::string& root();
bool ensureRoot(std::string* why = nullptr);
// $XDG_DATA_HOME/kardonex, else ~/.local/share/kardonex.
std::string defaultRoot();

// Windows paths take "\" or "/" as separators. "X:\..." names drive X, "\\SRV\SHARE\..."
// a share, "X:rest" is taken against the current folder when X is the current drive
// (else against X's root), "\rest" against the current drive's root, and any other
// path against the current drive and folder. ".." never climbs above the drive or
// share, so no Windows path reaches outside the machine root. As Win32 does, trailing
// blanks and dots of the last component are ignored.

// A share that is not mapped under ROOT/unc is reached over SMB: ROOT/servers.ini says
// where each server is and who we are to it (see servers.h). Every operation below works
// there too, except toHost, which has no host path to give. A server that cannot be
// reached within a few seconds, or that refuses us, holds nothing, as an unmapped share.

// The host path a Windows path names, looked up case-insensitively per component
// (exact name first, then the entry that matches ignoring case, Serbian letters
// included; a component that does not exist yet keeps its spelling). nullopt when the
// drive or share is not mapped or the path cannot name anything ("\\SRV" alone).
std::optional<std::string> toHost(const std::string& winPath);

// The absolute Windows path with "." and ".." resolved, as spelled by the caller:
// "C:\" for a drive root, otherwise no trailing "\" ("C:\KARDONEX", "\\SRV\SHARE",
// "\\SRV\SHARE\FIRME"). Empty when the path cannot name anything.
std::string absolute(const std::string& winPath);

// Links are followed; an unmapped drive or share holds nothing.
bool exists(const std::string& winPath);  // file or folder
bool fileExists(const std::string& winPath);
bool folderExists(const std::string& winPath);

// Result codes as the system gives them: 0 done, otherwise an errno value (ENOENT for
// an unmapped drive or a missing parent, EEXIST, ENOTEMPTY, EACCES for a drive or
// share root, which is never removed, EINVAL for a name Windows would refuse: one with
// < > : " | ? * or a control character). Files are not created under such names either.
int makeFolder(const std::string& winPath);
int removeFolder(const std::string& winPath);  // an empty folder only
// A file (or a link, which alone goes); false for a folder or a missing file.
bool deleteFile(const std::string& winPath);
// Replaces the target whole (a copy that fails leaves the old target as it was) and
// keeps the source's time of last change, as Windows does.
bool copyFile(const std::string& from, const std::string& to);

// Whole text files, code page 1250 on disk, UTF-8 in the library. Reading drops one
// end-of-file mark (character 26) at the very end. A write goes to a new file that
// then takes the old one's place, so a failed write loses nothing.
std::optional<std::string> readText(const std::string& winPath);
bool writeText(const std::string& winPath, const std::string& utf8);
// Raw bytes, for the few callers that need them.
std::optional<std::string> readBytes(const std::string& winPath);
bool writeBytes(const std::string& winPath, const std::string& bytes);

// Long work reports how far it has come: the entries handled so far (for a removal, the
// files removed; for a listing, the entries read).
using Progress = std::function<void(std::size_t done)>;

// Removes the folder with everything under it; never follows a link (a link met
// inside, or given itself, is unlinked and its target left alone), never enters
// another file system mounted inside it, and never leaves the folder it was given.
// A drive or share root is refused. True when the folder is gone (or was not there),
// false when something could not be removed. `progress` is called after each file removed.
bool removeTree(const std::string& winPath, const Progress& progress = {});

// One entry of a folder listing, as the host runtime's DIRECTORY() gives it:
// {name, size, date, time, attributes, ea size, creation date, creation time,
//  access date, access time}. Attributes hold "D" for a folder and "A" for a file
// ("R" before it when the file cannot be written, "H" when listed hidden).
struct Entry {
  std::string name;
  double size = 0;
  Date date;
  std::string time;  // "hh:mm:ss"
  std::string attributes;
  Date created;  // the birth time where the host file system keeps one, else the change date
  std::string createdTime;
  Date accessed;
  std::string accessedTime;
  Value toValue() const&;  // the ten-element array; the ea size is always 0
  Value toValue() &&;      // the same, with the texts moved into it
};
// The entries matching a mask at the end of the path ("C:\X\*.*", "2???", "*.DBF"; a
// path ending in "\" or a bare drive lists "*.*"); the mask ignores case and follows
// Win32 ("*.*" and "X.*" also match names without a dot). "." and ".." are included
// for a non-root folder (first, then the rest by name), hidden entries (names that
// begin with ".") are left out, and so are sockets, devices and broken links.
// attributes: "D" includes folders, "H" hidden entries. A folder that cannot be read
// lists nothing. `progress` is called after each entry read.
std::vector<Entry> list(const std::string& winPathWithMask, const std::string& attributes = "D",
                        const Progress& progress = {});
// The same listing as an array of the entries' ten-element arrays, built as the folder is
// read: a folder of any size is held once, and the texts its entries repeat only once.
Value listing(const std::string& winPathWithMask, const std::string& attributes = "D",
              const Progress& progress = {});

// The current drive and folder, and changing the folder: 0 done, -3 not found (an
// unmapped drive or share too), -5 access denied, -267 a file and not a folder.
// changeFolder changes the drive as well, as the process's current directory does on
// Windows. While the current folder lies on a share, rt::settings().currentDrive holds
// the share root ("\\SRV\KARDONEX"), currentDrive() gives "" and currentFolder() the
// full path ("\\SRV\KARDONEX\FIRME"): a caller that starts from "" when there is no drive
// letter and appends the folder and "\" gets the share path.
std::string currentDrive();   // "C"
std::string currentFolder();  // without drive, leading "\" or trailing "\"
int changeFolder(const std::string& winPath);

// Why the share a path lies on could not be reached at the last attempt, in words for
// the user (the server does not answer, its name is unknown, it refuses our credentials,
// it has no such share, servers.ini or the password file is refused); empty for a path
// on a drive or a mapped share, and when the last attempt succeeded. Never a password.
std::string shareProblem(const std::string& winPath);

// Files by Windows path, for the table engine: 0 or an errno value (ENOENT for an
// unmapped drive, EINVAL for a new name Windows would refuse). A rename stays on one
// volume (EXDEV otherwise) and replaces a file at `to`.
int stat(const std::string& winPath, Stat* out);
int open(const std::string& winPath, const OpenMode& mode, std::unique_ptr<File>* out);
int rename(const std::string& from, const std::string& to);
// Whether a rename onto the file at the path takes its place in one step (see
// Volume::renamesOver); where not, rename() does it in three recoverable steps, and no
// open of the file, ours included, may stand in their way.
bool renamesOver(const std::string& winPath);

// For tests and fault runs: the volume that stands for the machine root (its drives/ and
// unc/ folders; nullptr gives back the host folder root()), and a wrapper put around every
// volume handed out from now on. A run with KARDONEX_FAULT set (see fault.h) wraps every
// volume in the fault plan it names.
void setMachineVolume(std::shared_ptr<Volume> v);
// The volume setMachineVolume set (as wrapped then); null when the host folder root() serves.
std::shared_ptr<Volume> machineVolume();
using Wrapper = std::function<std::shared_ptr<Volume>(std::shared_ptr<Volume>)>;
void setVolumeWrapper(Wrapper w);

}  // namespace kx::fs

namespace kx::fs {

// What the plain files directly in a folder add up to, counted as list(folder + "\*.*",
// "") counts them (hidden entries, folders, sockets, devices and broken links left out,
// links to files followed), without building a record for each. A folder that cannot be
// read holds nothing. For summaries that are rebuilt often (the year list).
FileTally tallyFiles(const std::string& winFolder);
// The same for the folders `names` of one folder, in their order, as tallyFiles would give
// each; on a share they are read side by side. `progress` gets the folders done so far.
std::vector<FileTally> tallyFolders(const std::string& winFolder,
                                    const std::vector<std::string>& names,
                                    const Progress& progress = {});

}  // namespace kx::fs
