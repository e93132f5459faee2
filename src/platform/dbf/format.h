// The bytes of a DBF file: header and field descriptors, their checks, and the text,
// number, logical and date forms that fields hold. No file access here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "runtime/value.h"

namespace kx::dbf {

// The header length is a 16-bit number, so no header is longer than this.
inline constexpr size_t kMaxHeader = 65535;
inline constexpr unsigned char kVersion = 0x03;
inline constexpr unsigned char kCodePage1250 = 0xC8;
inline constexpr size_t kMaxCreateFields = 255;

struct Layout {
  std::vector<Field> fields;
  std::vector<uint32_t> offsets;  // of each field inside a record; the flag is byte 0
  uint32_t headerLen = 0;
  uint32_t recordLen = 0;

  uint64_t recordOffset(uint64_t recNo) const { return headerLen + (recNo - 1) * recordLen; }
  std::string blankRecord() const { return std::string(recordLen, ' '); }
  // The header of an empty table, dated with the three date bytes given.
  std::string headerBytes(const char date[3]) const;
};

uint32_t le32(const char* p);
uint16_t le16(const char* p);
void putLe32(char* p, uint32_t v);
void putLe16(char* p, uint16_t v);

// Checks a header read from the start of a file of fileSize bytes (header holds the
// first bytes of the file, all of them when it is shorter than kMaxHeader). On failure
// why says what is wrong.
bool parseHeader(const std::string& header, uint64_t fileSize, Layout& out, uint32_t& count,
                 std::string& why);
bool fitsRecords(const Layout& layout, uint32_t count, uint64_t fileSize);

// A layout for create; names become upper case.
bool makeLayout(const std::vector<Field>& fields, Layout& out, std::string& why);

// A field's stored bytes (code page 1250) as a value, and a value as exactly width bytes.
Value decodeField(const Field& f, const std::string& bytes);
bool encodeField(const Field& f, const Value& v, std::string& out, std::string& why);
// The bytes a field of another table becomes in field `to` when records are appended
// by field name; blank when the two types do not meet.
std::string convertField(const Field& from, const std::string& bytes, const Field& to);

}  // namespace kx::dbf
