// The lean folder tally: one pass over the folder's entries with one stat of each file,
// and none of a folder whose entry type the directory already gives.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/fs.h"

namespace kx::fs {

FileTally tallyFiles(const std::string& winFolder) {
  FileTally t;
  auto host = toHost(winFolder);
  if (!host) {  // a share reached over SMB gives the sizes with its listing
    for (const auto& e : list(winFolder + "\\*.*", "")) {
      ++t.files;
      t.bytes += e.size;
    }
    return t;
  }
  int fd = open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return t;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return t;
  }
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;  // ".", ".." and the hidden entries
    if (e->d_type == DT_DIR || e->d_type == DT_FIFO || e->d_type == DT_SOCK ||
        e->d_type == DT_CHR || e->d_type == DT_BLK)
      continue;
    struct stat st;
    if (fstatat(fd, e->d_name, &st, 0) != 0) continue;  // a broken link, or gone meanwhile
    if (!S_ISREG(st.st_mode)) continue;
    ++t.files;
    t.bytes += static_cast<double>(st.st_size);
  }
  closedir(d);
  return t;
}

}  // namespace kx::fs
