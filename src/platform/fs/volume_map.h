// Which volume serves a Windows path, and where on it the path lies.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/fs/volume.h"
#include "platform/fs/win_path.h"

namespace kx::fs {

// A Windows path on its volume: the volume and the path's components on it, spelled as
// they are there (a component that does not exist yet as the caller spelled it).
struct Resolved {
  WinPath win;
  std::shared_ptr<Volume> vol;
  Parts parts;
  bool remote = false;        // a share reached over SMB
  std::optional<Stat> known;  // what the lookup already found there
  bool missing = false;       // the lookup on this machine found nothing there
};

// nullopt when the path names nothing or its drive is not mapped.
std::optional<Resolved> locate(const WinPath& w);
std::optional<Resolved> resolve(const std::string& winPath);

}  // namespace kx::fs
