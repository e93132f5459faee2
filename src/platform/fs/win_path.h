// A Windows path taken apart: a drive letter or a share, and the components below it,
// read against the current drive and folder. Nothing here looks at a volume.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kx::fs {

// A drive letter or a share, and the components below it with "." and ".." already
// resolved, so no component ever climbs.
struct WinPath {
  char drive = 0;  // upper case; 0 for a share
  std::string server, share;
  std::vector<std::string> parts;

  bool isRoot() const { return parts.empty(); }
  std::string text() const {
    std::string out = drive ? std::string(1, drive) + ":" : "\\\\" + server + "\\" + share;
    for (const auto& p : parts) out += "\\" + p;
    if (drive && parts.empty()) out += "\\";
    return out;
  }
};

bool isLetter(char c);
// The text without its trailing blanks and dots, as Windows drops them from a name.
std::string trimBlanksDots(std::string s);

// The current drive and folder as a WinPath; a damaged setting falls back to C:\.
WinPath currentPath();
// The path read against the current drive and folder; nullopt when it cannot name
// anything (a NUL inside, "\\SRV" alone).
std::optional<WinPath> parse(const std::string& in);

// A name Windows would refuse to create; lookups of such names simply find nothing.
bool badNewName(const WinPath& w);

}  // namespace kx::fs
