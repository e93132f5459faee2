// Windows paths read against the current drive and folder: "X:\...", "\\SRV\SHARE\...",
// "X:rest", "\rest" and relative paths, with "." and ".." resolved so that none climbs
// above its drive or share, and the names Windows would refuse to create.
#include "platform/fs/win_path.h"

#include <cstring>
#include <string_view>

#include "runtime/settings.h"

namespace kx::fs {
namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }
char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::vector<std::string> splitSeps(std::string_view s) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (isSep(c))
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// Adds the components of a relative text to parts. Every component loses its trailing
// blanks and dots, as Windows drops them ("a.\b" is "a\b"); "." and ".." stay relative
// components.
void applyComponents(std::vector<std::string>& parts, std::string_view rest) {
  auto tokens = splitSeps(rest);
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string t = tokens[i];
    if (t != "." && t != "..") t = trimBlanksDots(t);
    if (t.empty() || t == ".") continue;
    if (t == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(t);
  }
}

// "\\SRV\SHARE" and what follows it; nullopt when either name is missing or is a
// relative component.
std::optional<WinPath> parseShare(std::string_view afterSlashes, std::string_view* rest) {
  size_t a = 0;
  while (a < afterSlashes.size() && !isSep(afterSlashes[a])) ++a;
  size_t b = a < afterSlashes.size() ? a + 1 : a;
  size_t e = b;
  while (e < afterSlashes.size() && !isSep(afterSlashes[e])) ++e;
  WinPath w;
  w.server = std::string(afterSlashes.substr(0, a));
  w.share = std::string(afterSlashes.substr(b, e - b));
  *rest = afterSlashes.substr(e);
  if (w.share != "." && w.share != "..") w.share = trimBlanksDots(w.share);
  for (const auto* n : {&w.server, &w.share})
    if (n->empty() || *n == "." || *n == "..") return std::nullopt;
  return w;
}

}  // namespace

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string trimBlanksDots(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

WinPath currentPath() {
  const auto& s = rt::settings();
  WinPath w;
  const std::string& d = s.currentDrive;
  if (d.size() >= 2 && isSep(d[0]) && isSep(d[1])) {
    std::string_view rest;
    if (auto share = parseShare(std::string_view(d).substr(2), &rest)) w = *share;
  } else if (!d.empty() && isLetter(d[0])) {
    w.drive = upperLetter(d[0]);
  }
  if (!w.drive && w.server.empty()) w.drive = 'C';
  applyComponents(w.parts, s.currentFolder);
  return w;
}

std::optional<WinPath> parse(const std::string& in) {
  if (in.find('\0') != std::string::npos) return std::nullopt;
  std::string_view s(in);
  WinPath cur = currentPath();
  WinPath w;
  std::string_view rest;
  if (s.size() >= 2 && isSep(s[0]) && isSep(s[1])) {
    auto share = parseShare(s.substr(2), &rest);
    if (!share) return std::nullopt;
    w = *share;
  } else if (s.size() >= 2 && isLetter(s[0]) && s[1] == ':') {
    w.drive = upperLetter(s[0]);
    rest = s.substr(2);
    if ((rest.empty() || !isSep(rest[0])) && cur.drive == w.drive) w.parts = cur.parts;
  } else {
    w = cur;
    rest = s;
    if (!rest.empty() && isSep(rest[0])) w.parts.clear();
  }
  applyComponents(w.parts, rest);
  return w;
}

bool badNewName(const WinPath& w) {
  if (w.parts.empty()) return true;
  for (unsigned char ch : w.parts.back())
    if (ch < 32 || std::strchr("<>:\"|?*", ch)) return true;
  return false;
}

}  // namespace kx::fs
