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
// volume below would fail it (EAGAIN), so a busy table stays busy. A volume named "" is
// the machine root, which the host makes when it is missing: a root that is not there is
// an empty folder above. Any other name goes before the paths noted ("share:FIRME").
std::shared_ptr<Volume> wrap(std::shared_ptr<Volume> below, std::shared_ptr<Changes> changes,
                             const std::string& name = "");

}  // namespace kx::fs::overlay
