// What every volume and file does unless it does it better itself: waiting for a lock,
// and tallying the plain files of folders from their listings.
#include "platform/fs/volume.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace kx::fs {

// In steps that grow from a millisecond to a few: a lock held for one record write goes
// within the first of them.
int File::lockWait(bool exclusive, uint64_t start, uint64_t len, int waitMs) {
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += waitMs / 1000;
  end.tv_nsec += (waitMs % 1000) * 1'000'000L;
  if (end.tv_nsec >= 1'000'000'000L) end.tv_sec += 1, end.tv_nsec -= 1'000'000'000L;
  long stepNs = 500'000;
  for (;;) {
    int e = lock(exclusive, start, len);
    if (e != EAGAIN) return e;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec >= end.tv_nsec))
      return EAGAIN;
    timespec pause{0, stepNs};
    nanosleep(&pause, nullptr);
    stepNs = std::min(stepNs * 2, 4'000'000L);
  }
}

int Volume::tallyFiles(const Parts& path, FileTally* out) {
  std::vector<Item> items;
  if (int e = list(path, &items, {})) return e;
  for (const auto& it : items) {
    if (it.folder || !it.regular || it.hidden || it.name.empty() || it.name[0] == '.') continue;
    ++out->files;
    out->bytes += it.size;
  }
  return 0;
}

void Volume::tallyFolders(const Parts& dir, const std::vector<std::string>& names,
                          std::vector<FileTally>* out, const Progress& progress) {
  out->assign(names.size(), FileTally{});
  for (size_t i = 0; i < names.size(); ++i) {
    Parts p = dir;
    p.push_back(names[i]);
    tallyFiles(p, &(*out)[i]);
    if (progress) progress(i + 1);
  }
}

}  // namespace kx::fs
