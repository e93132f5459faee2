// Text helpers that behave as the host runtime's: they count characters (UTF-8
// inside the library), positions count from 1, and odd arguments never fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::txt {

// One character of a UTF-8 text: its code point and its length in bytes. A byte that
// begins no well-formed character (a stray continuation, a cut sequence, an overlong form,
// a surrogate, a value past U+10FFFF) is a character of its own, one byte long and not
// valid. The one rule for every count of characters: lengths, masks, terminal cells.
struct Utf8Char {
  char32_t cp = 0;
  size_t len = 1;
  bool valid = true;
};
Utf8Char decodeAt(std::string_view s, size_t i);

size_t len(std::string_view s);  // characters
// count characters from start (from 1); without a count, to the end. A count of zero
// or below is the empty text, also when it was computed.
std::string substr(std::string_view s, long start, std::optional<long> count = std::nullopt);
std::string left(std::string_view s, long count);
std::string right(std::string_view s, long count);
std::string padr(std::string_view s, long width, char fill = ' ');  // cut or filled to width
std::string padl(std::string_view s, long width, char fill = ' ');
std::string replicate(std::string_view s, long times);
std::string space(long n);
std::string trim(std::string_view s);   // trailing blanks
std::string ltrim(std::string_view s);  // leading blanks
std::string alltrim(std::string_view s);
std::string upper(std::string_view s);  // Serbian letters included: š đ č ć ž -> Š Đ Č Ć Ž
std::string lower(std::string_view s);
long at(std::string_view needle, std::string_view hay);   // 0 when not found
long rat(std::string_view needle, std::string_view hay);  // last occurrence
std::string strtran(std::string_view s, std::string_view find, std::string_view with = "");
bool exactlyEqual(std::string_view a, std::string_view b);

// Leading blanks, a sign, digits with one decimal point; 0 when no number begins the text.
double val(std::string_view s);
// The number in a field of width characters (right-aligned, "*" filled on overflow).
std::string str(double n, int width = 10, int decimals = 0);
// The number zero-padded to width characters: strzero(7, 2) == "07".
std::string strzero(double n, int width, int decimals = 0);
// A number as the host runtime writes it with no width: whole numbers without decimals.
std::string numText(double n);

// The lines joined with the separator between them.
std::string join(const std::vector<std::string>& lines, std::string_view sep = ";");

// Split at a delimiter; empty tokens are kept ("a\\\\b" gives "a", "", "b").
std::vector<std::string> split(std::string_view s, std::string_view delim);
// The part after the last delimiter; a text without it is its own last token.
std::string lastToken(std::string_view s, std::string_view delim);

// Code page 1250 at the boundary of the files shared with the suite. Characters
// that have no place in code page 1250 become "?".
std::string toCp1250(std::string_view utf8);
std::string fromCp1250(std::string_view bytes);

}  // namespace kx::txt
