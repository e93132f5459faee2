// A volume whose changes stay in memory: reads see the volume below with the changes
// laid over it, and nothing below is ever written. The dry run of the start stands on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/fs/volume.h"

namespace kx::fs::overlay {

// One change the volume below was spared: what (mkdir, rmdir, delete, rename, replace,
// write, truncate, create, removetree) and where, as the volume's own path ("drives\c\X").
struct Change {
  std::string op;
  std::string path;
};
using Changes = std::vector<Change>;

// The volume `below` with its changes kept in memory and noted in *changes. A file opened
// for writing is copied up first; while another process holds it, the open fails as the
// volume below would fail it (EAGAIN), so a busy table stays busy.
std::shared_ptr<Volume> wrap(std::shared_ptr<Volume> below, std::shared_ptr<Changes> changes);

}  // namespace kx::fs::overlay
