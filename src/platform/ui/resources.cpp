// Where the bitmaps a window shows lie: the configured folder, else share/kardonex found
// from the file that holds this code, as installed or in the build tree.
#include <vector>

#include "platform/os/os.h"
#include "platform/ui/bitmap.h"

#ifndef KX_DATA_FROM_BIN
#define KX_DATA_FROM_BIN "../share/kardonex"
#endif
#ifndef KX_DATA_FROM_LIB
#define KX_DATA_FROM_LIB "../../share/kardonex"
#endif

namespace kx::ui {
namespace {

std::string& configured() {
  static std::string folder;
  return folder;
}

// The folders the bitmaps may lie in, found from the file that holds this code (the
// program, or the library a host loaded): installed, share/kardonex below the prefix; in
// the build tree, share/kardonex beside the program.
std::vector<std::string> resourceFolders() {
  if (!configured().empty()) return {configured()};
  static const std::vector<std::string> folders = [] {
    std::vector<std::string> out;
    const std::string dir = os::codeFolder(reinterpret_cast<const void*>(&resourceFolders));
    if (dir.empty()) return out;
    for (const char* rel : {KX_DATA_FROM_BIN, KX_DATA_FROM_LIB, "share/kardonex"})
      out.push_back(dir + "/" + rel);
    return out;
  }();
  return folders;
}

}  // namespace

void setResourceFolder(const std::string& folder) { configured() = folder; }

std::string resourceFile(const std::string& library, int number) {
  (void)library;  // every bitmap of the base library lies in one folder here
  for (const std::string& dir : resourceFolders()) {
    const std::string path = dir + "/bitmaps/" + std::to_string(number) + ".bmp";
    if (os::isFile(path)) return path;
  }
  return "";
}

}  // namespace kx::ui
