// Text helpers over UTF-8 that count characters, and the code page 1250 conversion
// used at the boundary of the files shared with the suite.
#include "runtime/text.h"

#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kx::txt {
namespace {

size_t charLen(std::string_view s, size_t i) { return decodeAt(s, i).len; }

// Byte offset of character position pos (0-based); s.size() when past the end.
size_t offsetOf(std::string_view s, size_t pos) {
  size_t i = 0;
  while (pos > 0 && i < s.size()) {
    i += charLen(s, i);
    --pos;
  }
  return i;
}

void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Latin letters of code page 1250 and around it: ASCII, Latin-1 and Latin Extended-A.
char32_t toUpper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~1u;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
  if (c == 0xFF) return 0x178;
  return c;
}
char32_t toLower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1u;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  return c;
}

template <class F>
std::string mapChars(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {  // most names are plain ASCII: no decoding for them
      const char32_t m = f(b);
      if (m < 0x80)
        out += static_cast<char>(m);
      else
        encode(m, out);
      ++i;
      continue;
    }
    const Utf8Char c = decodeAt(s, i);
    if (c.valid)
      encode(f(c.cp), out);
    else
      out += s[i];  // a byte that is no character stays as it was
    i += c.len;
  }
  return out;
}

// Code page 1250 and UTF-8 agree on 0x00 to 0x7F: a plain ASCII text needs no
// converter, and the converter's module is loaded only when a text needs it.
bool plainAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

std::string convert(std::string_view in, const char* to, const char* from, bool fromUtf8) {
  if (plainAscii(in)) return std::string(in);
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  std::string buf(in);
  char* src = buf.data();
  size_t left = buf.size();
  char chunk[4096];
  while (left > 0) {
    char* dst = chunk;
    size_t room = sizeof chunk;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(chunk, dst - chunk);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // A character with no place in the target: one "?" for it, then go on.
      size_t skip = fromUtf8 ? charLen(std::string_view(src, left), 0) : 1;
      out += '?';
      src += skip;
      left -= skip;
    }
  }
  iconv_close(cd);
  return out;
}

// Where needle first occurs in hay at or after `from`, npos when nowhere. A short needle
// goes to the library's search; a long one to Knuth-Morris-Pratt, so that no text and
// needle, however they repeat, make a search slower than one pass over both.
class Finder {
 public:
  explicit Finder(std::string_view needle) : n_(needle) {
    if (n_.size() <= kShort) return;
    fail_.assign(n_.size(), 0);
    for (size_t i = 1, k = 0; i < n_.size(); ++i) {
      while (k > 0 && n_[i] != n_[k]) k = fail_[k - 1];
      if (n_[i] == n_[k]) ++k;
      fail_[i] = k;
    }
  }

  size_t find(std::string_view hay, size_t from) const {
    if (n_.size() <= kShort) return hay.find(n_, from);
    for (size_t i = from, k = 0; i < hay.size(); ++i) {
      while (k > 0 && hay[i] != n_[k]) k = fail_[k - 1];
      if (hay[i] == n_[k] && ++k == n_.size()) return i + 1 - n_.size();
    }
    return std::string_view::npos;
  }

  // The last occurrence: one pass that remembers every match, overlapping ones too.
  size_t findLast(std::string_view hay) const {
    if (n_.size() <= kShort) return hay.rfind(n_);
    size_t last = std::string_view::npos;
    for (size_t i = 0, k = 0; i < hay.size(); ++i) {
      while (k > 0 && hay[i] != n_[k]) k = fail_[k - 1];
      if (hay[i] == n_[k] && ++k == n_.size()) {
        last = i + 1 - n_.size();
        k = fail_[k - 1];
      }
    }
    return last;
  }

 private:
  static constexpr size_t kShort = 16;  // the naive search costs at most this much per byte
  std::string_view n_;
  std::vector<size_t> fail_;
};

}  // namespace

size_t len(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += charLen(s, i)) ++n;
  return n;
}

Utf8Char decodeAt(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1, true};
  const size_t extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 0;
  const Utf8Char stray{b, 1, false};
  if (extra == 0 || i + extra >= s.size()) return stray;
  char32_t c = b & (0x3F >> extra);
  for (size_t k = 1; k <= extra; ++k) {
    const auto n = static_cast<unsigned char>(s[i + k]);
    if ((n & 0xC0) != 0x80) return stray;
    c = (c << 6) | (n & 0x3F);
  }
  static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return stray;
  return {c, extra + 1, true};
}

std::string substr(std::string_view s, long start, std::optional<long> count) {
  if (start < 1) start = 1;
  if (count && *count <= 0) return "";
  size_t b = offsetOf(s, static_cast<size_t>(start - 1));
  if (b >= s.size()) return "";
  if (!count) return std::string(s.substr(b));
  size_t e = b + offsetOf(s.substr(b), static_cast<size_t>(*count));
  return std::string(s.substr(b, e - b));
}

std::string left(std::string_view s, long count) { return count <= 0 ? "" : substr(s, 1, count); }

std::string right(std::string_view s, long count) {
  long n = static_cast<long>(len(s));
  if (count <= 0) return "";
  if (count >= n) return std::string(s);
  return substr(s, n - count + 1);
}

std::string padr(std::string_view s, long width, char fill) {
  if (width <= 0) return "";
  long n = static_cast<long>(len(s));
  if (n >= width) return left(s, width);
  return std::string(s) + std::string(width - n, fill);
}

std::string padl(std::string_view s, long width, char fill) {
  if (width <= 0) return "";
  long n = static_cast<long>(len(s));
  if (n >= width) return left(s, width);
  return std::string(width - n, fill) + std::string(s);
}

std::string replicate(std::string_view s, long times) {
  std::string out;
  for (long i = 0; i < times; ++i) out += s;
  return out;
}

std::string space(long n) { return n > 0 ? std::string(n, ' ') : ""; }

std::string trim(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? "" : std::string(s.substr(0, e + 1));
}

std::string ltrim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? "" : std::string(s.substr(b));
}

std::string alltrim(std::string_view s) { return ltrim(trim(s)); }

std::string upper(std::string_view s) { return mapChars(s, toUpper); }
std::string lower(std::string_view s) { return mapChars(s, toLower); }

long at(std::string_view needle, std::string_view hay) {
  if (needle.empty()) return 0;
  size_t p = Finder(needle).find(hay, 0);
  return p == std::string_view::npos ? 0 : static_cast<long>(len(hay.substr(0, p))) + 1;
}

long rat(std::string_view needle, std::string_view hay) {
  if (needle.empty()) return 0;
  size_t p = Finder(needle).findLast(hay);
  return p == std::string_view::npos ? 0 : static_cast<long>(len(hay.substr(0, p))) + 1;
}

std::string strtran(std::string_view s, std::string_view find, std::string_view with) {
  if (find.empty()) return std::string(s);
  std::string out;
  Finder finder(find);
  size_t i = 0;
  for (size_t p; (p = finder.find(s, i)) != std::string_view::npos; i = p + find.size()) {
    out += s.substr(i, p - i);
    out += with;
  }
  out += s.substr(i);
  return out;
}

bool exactlyEqual(std::string_view a, std::string_view b) { return a == b; }

double val(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  size_t b = i;
  bool any = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9')
      any = true;
    else if (s[i] == '.' && !point)
      point = true;
    else
      break;
  }
  if (!any) return 0;
  // Correctly rounded, so that the digits a number is printed with read back as the
  // same number; past the range it is the largest number there is, below it zero.
  double v = 0;
  auto r = std::from_chars(s.data() + b, s.data() + i, v, std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) {
    bool large = false;
    for (size_t k = b; k < i && s[k] != '.'; ++k) large = large || s[k] != '0';
    v = large ? std::numeric_limits<double>::max() : 0;
  } else if (r.ec != std::errc()) {
    v = 0;
  }
  return neg && v != 0 ? -v : v;
}

std::string str(double n, int width, int decimals) {
  // As long as the number needs: a large one is not cut to a buffer's size.
  if (decimals < 0) decimals = 0;
  int size = snprintf(nullptr, 0, "%*.*f", width, decimals, n);
  std::string s(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  snprintf(s.data(), s.size() + 1, "%*.*f", width, decimals, n);
  if (width > 0 && static_cast<int>(s.size()) > width) return std::string(width, '*');
  return s;
}

std::string strzero(double n, int width, int decimals) {
  std::string s = str(n, width, decimals);
  bool neg = s.find('-') != std::string::npos;
  for (char& c : s)
    if (c == ' ' || c == '-') c = '0';
  if (neg && !s.empty()) s[0] = '-';
  return s;
}

std::string numText(double n) {
  // Plain digits with a point, never an exponent, "inf" or "-0": the form the
  // expression reader and VAL read back as the same number.
  if (std::isnan(n) || n == 0) return "0";
  if (std::isinf(n)) n = std::copysign(std::numeric_limits<double>::max(), n);
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string join(const std::vector<std::string>& lines, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += sep;
    out += lines[i];
  }
  return out;
}

std::vector<std::string> split(std::string_view s, std::string_view delim) {
  std::vector<std::string> out;
  if (delim.empty()) {
    out.emplace_back(s);
    return out;
  }
  Finder finder(delim);
  size_t i = 0;
  for (size_t p; (p = finder.find(s, i)) != std::string_view::npos; i = p + delim.size())
    out.emplace_back(s.substr(i, p - i));
  out.emplace_back(s.substr(i));
  return out;
}

std::string lastToken(std::string_view s, std::string_view delim) {
  if (delim.empty()) return std::string(s);
  size_t p = Finder(delim).findLast(s);
  return p == std::string_view::npos ? std::string(s) : std::string(s.substr(p + delim.size()));
}

std::string toCp1250(std::string_view utf8) { return convert(utf8, "CP1250", "UTF-8", true); }
std::string fromCp1250(std::string_view bytes) { return convert(bytes, "UTF-8", "CP1250", false); }

}  // namespace kx::txt
