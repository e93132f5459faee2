// Header and field bytes of DBF files: every length and offset is checked before it is
// used, so a damaged file is refused here instead of read past its end.
#include "platform/dbf/format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/text.h"

namespace kx::dbf {
namespace {

// ASCII ranges are compared directly, so the locale has no say. "A1_" passes, while "1A" and "_A"
// fail on their first character. makeLayout applies this rule to new tables; parseHeader takes a
// wider set of characters in names it reads.
bool isNameChar(unsigned char c, bool first) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return !first && ((c >= '0' && c <= '9') || c == '_');
}

// Cutting drops the right end even when rightAlign is set. A number cut that way would lose its
// last digits, which is why numberBytes checks the length before it calls this.
std::string fit(std::string s, size_t width, bool rightAlign = false) {
  if (s.size() > width) s.resize(width);
  if (s.size() < width) {
    std::string pad(width - s.size(), ' ');
    s = rightAlign ? pad + s : s + pad;
  }
  return s;
}

// Right-aligned in the width with the field's decimals; asterisks when it does not fit.
std::string numberBytes(double n, const Field& f) {
  const size_t w = static_cast<size_t>(f.width);
  // NaN and infinity would print as short words that could fit the width and be stored as if they
  // were digits.
  if (!std::isfinite(n)) return std::string(w, '*');
  int decimals = std::min(f.decimals, f.width);
  char buf[512];  // wider than any field: a longer text does not fit anyway
  int need = snprintf(buf, sizeof buf, "%.*f", decimals, n);
  // snprintf returns the length the full text needs, even when the buffer cut it, so this also
  // catches texts longer than buf. With width 6 and 2 decimals, 3.14159 becomes "  3.14", while
  // 12345.67 needs 8 characters and becomes "******".
  if (need < 0 || static_cast<size_t>(need) >= sizeof buf || static_cast<size_t>(need) > w)
    return std::string(w, '*');
  return fit(buf, w, true);
}

// An empty date is stored as eight blanks, which dateOf turns back into an empty date because a
// blank is not a digit.
std::string dateBytes(Date d) {
  if (d.empty()) return std::string(8, ' ');
  int y, m, dd;
  d.toYmd(y, m, dd);
  char buf[16];
  snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, dd);
  return buf;
}

Date dateOf(const std::string& bytes) {
  if (bytes.size() < 8) return Date{};
  // The digit check has to come before std::stoi, which throws on text that does not start with a
  // number.
  for (size_t i = 0; i < 8; ++i)
    if (bytes[i] < '0' || bytes[i] > '9') return Date{};
  int y = std::stoi(bytes.substr(0, 4));
  int m = std::stoi(bytes.substr(4, 2));
  int d = std::stoi(bytes.substr(6, 2));
  return Date::fromYmd(y, m, d);
}

bool isNumeric(char type) { return type == 'N' || type == 'F'; }

}  // namespace

uint32_t le32(const char* p) {
  // Plain char may be signed, and a byte from 0x80 up would then spread its sign over the higher
  // bits. The bytes 2C 01 00 00 give 300.
  auto b = reinterpret_cast<const unsigned char*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
uint16_t le16(const char* p) {
  auto b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
void putLe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putLe16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}

bool fitsRecords(const Layout& layout, uint32_t count, uint64_t fileSize) {
  // The product is taken in 64 bits because a damaged count could wrap a 32-bit one and pass. A
  // header of 65 bytes and 3 records of 11 need 98 bytes; a longer file is accepted.
  return uint64_t{layout.headerLen} + uint64_t{count} * layout.recordLen <= fileSize;
}

// h must hold the whole header, since its length is checked against h.size(). On failure why names
// the reason and out is untouched, but count may already have been overwritten.
bool parseHeader(const std::string& h, uint64_t fileSize, Layout& out, uint32_t& count,
                 std::string& why) {
  if (h.size() < 32) {
    why = fileSize == 0 ? "empty file" : "file too short for a header";
    return false;
  }
  // dBASE III and its later forms keep 3 in the low bits; others lay out differently.
  if ((static_cast<unsigned char>(h[0]) & 0x07) != 3) {
    why = "not a DBF table";
    return false;
  }
  Layout l;
  count = le32(&h[4]);
  l.headerLen = le16(&h[8]);
  l.recordLen = le16(&h[10]);
  // The smallest header is 65 bytes: the fixed 32, one field descriptor of 32 and the terminator.
  if (l.headerLen < 32 + 32 + 1) {
    why = "header length too small";
    return false;
  }
  if (l.headerLen > h.size()) {
    why = "header longer than the file";
    return false;
  }
  // Byte 0 of a record is the deletion mark, so fields start at offset 1. Fields of widths 10 and
  // 5 get offsets 1 and 11, and the record length must be 16.
  uint32_t sum = 1;
  for (size_t pos = 32;; pos += 32) {
    if (pos >= l.headerLen) {
      why = "no header terminator";
      return false;
    }
    if (h[pos] == '\x0D') break;
    // The whole descriptor must lie inside the header before its bytes are read through d.
    if (pos + 32 > l.headerLen) {
      why = "no header terminator";
      return false;
    }
    const char* d = &h[pos];
    // The name has 11 bytes including its closing NUL. Without a NUL strnlen gives 11, which is
    // refused below.
    size_t nameLen = strnlen(d, 11);
    if (nameLen == 0 || nameLen > 10) {
      why = "bad field name";
      return false;
    }
    Field f;
    for (size_t i = 0; i < nameLen; ++i) {
      unsigned char c = static_cast<unsigned char>(d[i]);
      if (c <= 0x20 || c >= 0x7F) {
        why = "bad field name";
        return false;
      }
      // Upper case is stored so that the comparison for duplicates below ignores case.
      f.name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    unsigned char type = static_cast<unsigned char>(d[11]);
    if (type <= 0x20 || type >= 0x7F) {
      why = "bad type of field " + f.name;
      return false;
    }
    f.type = static_cast<char>(type >= 'a' && type <= 'z' ? type - 'a' + 'A' : type);
    // Read as unsigned, or a width above 127 could turn negative.
    f.width = static_cast<unsigned char>(d[16]);
    f.decimals = static_cast<unsigned char>(d[17]);
    if (f.width == 0) {
      why = "field " + f.name + " of width 0";
      return false;
    }
    for (const Field& other : l.fields) {
      if (other.name == f.name) {
        why = "field " + f.name + " twice";
        return false;
      }
    }
    l.offsets.push_back(sum);
    sum += static_cast<uint32_t>(f.width);
    l.fields.push_back(f);
  }
  if (l.fields.empty()) {
    why = "no fields";
    return false;
  }
  // Some writers leave one more byte after the terminator; anything else is damage.
  uint32_t expected = 32 + 32 * static_cast<uint32_t>(l.fields.size()) + 1;
  if (l.headerLen != expected && l.headerLen != expected + 1) {
    why = "header length does not match the fields";
    return false;
  }
  if (l.recordLen != sum) {
    why = "record length does not match the fields";
    return false;
  }
  if (!fitsRecords(l, count, fileSize)) {
    why = "more records than the file holds";
    return false;
  }
  out = std::move(l);
  return true;
}

// Stricter than parseHeader, since it decides what gets written. Out is set only on success, with
// names and types in upper case.
bool makeLayout(const std::vector<Field>& fields, Layout& out, std::string& why) {
  if (fields.empty()) {
    why = "no fields";
    return false;
  }
  if (fields.size() > kMaxCreateFields) {
    why = "more than " + std::to_string(kMaxCreateFields) + " fields";
    return false;
  }
  Layout l;
  uint32_t sum = 1;
  for (const Field& given : fields) {
    Field f = given;
    if (f.name.empty() || f.name.size() > 10) {
      why = "field name \"" + f.name + "\" not 1 to 10 characters";
      return false;
    }
    for (size_t i = 0; i < f.name.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(f.name[i]);
      if (!isNameChar(c, i == 0)) {
        why = "field name \"" + given.name + "\" not a name";
        return false;
      }
      if (c >= 'a' && c <= 'z') f.name[i] = static_cast<char>(c - 'a' + 'A');
    }
    for (const Field& other : l.fields) {
      if (other.name == f.name) {
        why = "field " + f.name + " twice";
        return false;
      }
    }
    if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 'a' + 'A');
    bool ok = false;
    switch (f.type) {
      case 'C':
        ok = f.width >= 1 && f.width <= 254 && f.decimals == 0;
        break;
      case 'N':
        // Decimals need room for the point and one digit before it: width 5 allows up to 3, as in
        // "1.234".
        ok = f.width >= 1 && f.width <= 20 && f.decimals >= 0 &&
             (f.decimals == 0 || f.decimals <= f.width - 2);
        break;
      case 'L':
        ok = f.width == 1 && f.decimals == 0;
        break;
      case 'D':
        ok = f.width == 8 && f.decimals == 0;
        break;
      default:
        why = "field " + f.name + " of type " + std::string(1, f.type) + " cannot be made";
        return false;
    }
    if (!ok) {
      why = "field " + f.name + " of width " + std::to_string(f.width) + "," +
            std::to_string(f.decimals);
      return false;
    }
    l.offsets.push_back(sum);
    sum += static_cast<uint32_t>(f.width);
    l.fields.push_back(f);
  }
  l.headerLen = 32 + 32 * static_cast<uint32_t>(l.fields.size()) + 1;
  l.recordLen = sum;
  out = std::move(l);
  return true;
}

std::string Layout::headerBytes(const char date[3]) const {
  std::string h(headerLen, '\0');
  h[0] = static_cast<char>(kVersion);
  std::memcpy(&h[1], date, 3);
  // The count is written as 0 whatever the table will hold; a caller with records must set it at
  // offset 4 itself.
  putLe32(&h[4], 0);
  putLe16(&h[8], static_cast<uint16_t>(headerLen));
  putLe16(&h[10], static_cast<uint16_t>(recordLen));
  h[29] = static_cast<char>(kCodePage1250);
  for (size_t i = 0; i < fields.size(); ++i) {
    char* d = &h[32 + 32 * i];
    // Names of at most 10 characters leave the eleventh byte NUL, which parseHeader needs to find
    // the end.
    std::memcpy(d, fields[i].name.data(), fields[i].name.size());
    d[11] = fields[i].type;
    d[16] = static_cast<char>(fields[i].width);
    d[17] = static_cast<char>(fields[i].decimals);
  }
  h[headerLen - 1] = '\x0D';
  return h;
}

Value decodeField(const Field& f, const std::string& bytes) {
  switch (f.type) {
    case 'N':
    case 'F': {
      std::string t = txt::alltrim(bytes);
      return Value(t.empty() ? 0.0 : txt::val(t));
    }
    case 'L':
      // strchr also matches the closing NUL of "TtYy", so the last test keeps a zero byte from
      // reading as true.
      return Value(!bytes.empty() && std::strchr("TtYy", bytes[0]) != nullptr && bytes[0]);
    case 'D':
      return Value(dateOf(bytes));
    default: {
      // Some writers fill text fields with NULs; a reader expects blanks there.
      std::string b = bytes;
      for (char& c : b)
        if (c == '\0') c = ' ';
      return Value(txt::fromCp1250(b));
    }
  }
}

// A value of the wrong kind breaks out of the switch to the message at the end; out is then left
// unchanged.
bool encodeField(const Field& f, const Value& v, std::string& out, std::string& why) {
  const size_t w = static_cast<size_t>(f.width);
  switch (f.type) {
    case 'C':
      if (!v.isChar()) break;
      // Code page 1250 has one byte per character, so cutting bytes cuts characters.
      out = fit(txt::toCp1250(v.str()), w);
      return true;
    case 'N':
    case 'F':
      if (!v.isNum()) break;
      out = numberBytes(v.num(), f);
      return true;
    case 'L':
      if (!v.isLog()) break;
      out = fit(v.log() ? "T" : "F", w);
      return true;
    case 'D':
      if (!v.isDate()) break;
      out = fit(dateBytes(v.date()), w);
      return true;
    default:
      why = "field " + f.name + " of type " + std::string(1, f.type) + " cannot be written";
      return false;
  }
  why = "field " + f.name + " of type " + std::string(1, f.type) + " given a value of type " +
        std::string(1, v.typeLetter());
  return false;
}

// Works on stored bytes and never fails: pairs without a conversion give blanks. "  12.50" becomes
// "  12" in a text field of width 4.
std::string convertField(const Field& from, const std::string& bytes, const Field& to) {
  const size_t w = static_cast<size_t>(to.width);
  if (to.type == 'C') return fit(bytes, w);
  if (isNumeric(to.type) && isNumeric(from.type)) {
    // Equal formats are copied byte for byte, so asterisks survive.
    if (from.width == to.width && from.decimals == to.decimals) return bytes;
    std::string t = txt::alltrim(bytes);
    // A blank number stays blank instead of becoming 0.
    return t.empty() ? std::string(w, ' ') : numberBytes(txt::val(t), to);
  }
  if ((to.type == 'L' || to.type == 'D') && from.type == to.type) return fit(bytes, w);
  return std::string(w, ' ');
}

}  // namespace kx::dbf
