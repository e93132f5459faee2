// The text helpers count characters, never fail on odd arguments, and convert
// code page 1250 at the file boundary.
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "machine_fixture.h"

namespace kx::txt {
namespace {

class TextTest : public test::MachineTest {};

TEST_F(TextTest, CountsCharactersNotBytes) {
  EXPECT_EQ(len("šđčćž"), 5u);
  EXPECT_EQ(padr("Šifra", 7), "Šifra  ");
  EXPECT_EQ(padr("Šifra", 3), "Šif");
  EXPECT_EQ(padl("7", 3, '0'), "007");
  EXPECT_EQ(substr("čačak", 2, 3), "ača");
  EXPECT_EQ(right("godišnje", 4), "šnje");
  EXPECT_EQ(at("ć", "kuća"), 3);
}

TEST_F(TextTest, OddArgumentsGiveTheEmptyTextOrZero) {
  EXPECT_EQ(substr("abc", 9, 2), "");
  EXPECT_EQ(substr("abc", 2, 0), "");
  EXPECT_EQ(substr("abc", 2, -4), "");
  EXPECT_EQ(left("abc", -1), "");
  EXPECT_EQ(padr("abc", 0), "");
  EXPECT_EQ(at("x", "abc"), 0);
  EXPECT_EQ(at("", "abc"), 0);
}

TEST_F(TextTest, ALengthComputedBelowZeroIsTheEmptyTextAndNoneMeansToTheEnd) {
  const std::string s = "godina";
  for (long count : {-1L, -2L, -100L}) EXPECT_EQ(substr(s, 3, count), "") << count;
  EXPECT_EQ(substr(s, 3), "dina");
  EXPECT_EQ(substr(s, 3, std::nullopt), "dina");
}

// One rule for every count of characters: a byte that begins no well-formed character
// is one character, whatever follows it.
TEST_F(TextTest, MalformedUtf8CountsOneCharacterAByte) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t chars;
    bool firstValid;
  };
  const Case cases[] = {
      {"two-byte letter", "\xC4\x8D", 1, true},  // č
      {"four-byte character", "\xF0\x9F\x98\x80", 1, true},
      {"stray continuation", "\x80", 1, false},
      {"cut sequence", "\xE2\x82", 2, false},
      {"lead before ASCII",
       "\xC4"
       "a",
       2, false},
      {"overlong slash", "\xC0\xAF", 2, false},
      {"surrogate", "\xED\xA0\x80", 3, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 4, false},
      {"lead byte 0xFF", "\xFF", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(len(c.bytes), c.chars);
    EXPECT_EQ(decodeAt(c.bytes, 0).valid, c.firstValid);
    // Upper case keeps the bytes that are no character as they are.
    EXPECT_EQ(upper(c.bytes).size(), c.bytes.size());
  }
  EXPECT_EQ(decodeAt("\xC4\x8D", 0).cp, U'č');
}

TEST_F(TextTest, UpperCaseCoversSerbianLetters) {
  EXPECT_EQ(upper("c:\\kardonex\\firme\\firma-07\\2015"), "C:\\KARDONEX\\FIRME\\FIRMA-07\\2015");
  EXPECT_EQ(upper("šđčćž"), "ŠĐČĆŽ");
  EXPECT_EQ(lower("ŠĐČĆŽ"), "šđčćž");
}

TEST_F(TextTest, NumericValueOfLeadingDigits) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"  42abc", 42}, {"-3.5", -3.5}, {"+7", 7},        {"abc", 0},
               {"", 0},         {"2001", 2001}, {"12.5.3", 12.5}, {"- 4", 0}};
  for (const auto& c : cases) EXPECT_EQ(val(c.text), c.value) << c.text;
}

TEST_F(TextTest, NumbersAsText) {
  EXPECT_EQ(strzero(7, 2), "07");
  EXPECT_EQ(strzero(2006, 4), "2006");
  EXPECT_EQ(str(5, 3), "  5");
  EXPECT_EQ(str(12345, 3), "***");
  EXPECT_EQ(txt::len(str(1e80, 0)), 81u);  // never cut to a buffer
  EXPECT_EQ(str(1e80, 0).substr(0, 2), "10");
  EXPECT_EQ(numText(3), "3");
  EXPECT_EQ(numText(3.25), "3.25");
}

// Every number prints as plain digits that read back as the same number.
TEST_F(TextTest, NumbersPrintInAFormTheyAreReadBackFrom) {
  const double max = std::numeric_limits<double>::max();
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0.3, "0.3"},
               {-0.0, "0"},
               {1e20, "100000000000000000000"},
               {1e-5, "0.00001"},
               {-12.5, "-12.5"},
               {123456789012.25, "123456789012.25"},
               {std::numeric_limits<double>::quiet_NaN(), "0"}};
  for (const auto& c : cases) EXPECT_EQ(numText(c.value), c.text) << c.value;
  for (double v : {0.1, 0.3, 2.675, 1e300, 5e-324, -max, max, 1.0 / 3, 1e15 + 0.5}) {
    std::string t = numText(v);
    EXPECT_EQ(t.find_first_of("eEin"), std::string::npos) << t;
    EXPECT_EQ(val(t), v) << t;
  }
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(val(numText(inf)), max);
  EXPECT_EQ(val(numText(-inf)), -max);
  // Past the range a text reads as the largest number, below it as zero; never inf or -0.
  EXPECT_EQ(val("1" + std::string(400, '0')), max);
  EXPECT_EQ(val("-1" + std::string(400, '0') + ".5"), -max);
  EXPECT_EQ(val("0." + std::string(400, '0') + "1"), 0);
  EXPECT_FALSE(std::signbit(val("-0")));
  EXPECT_FALSE(std::signbit(val("-0." + std::string(400, '0') + "1")));
  EXPECT_EQ(val("5."), 5);
  EXPECT_EQ(val(".5"), 0.5);
  EXPECT_EQ(val("-.25x"), -0.25);
}

// Searches and splits over texts built to be worst cases for a naive search: each would
// take hours if any helper went back over the text for every position.
TEST_F(TextTest, SearchesTakeOnePassOverLongTexts) {
  const std::string hay(10'000'000, 'a');
  const std::string needle = std::string(5'000'000, 'a') + "b";
  EXPECT_EQ(at(needle, hay), 0);
  EXPECT_EQ(rat(needle, hay), 0);
  EXPECT_EQ(strtran(hay, needle, "x"), hay);
  EXPECT_EQ(split(hay, needle).size(), 1u);
  EXPECT_EQ(lastToken(hay, needle), hay);
  const std::string tail = std::string(5'000'000, 'a');
  EXPECT_EQ(at(tail, hay), 1);
  EXPECT_EQ(rat(tail, hay), 5'000'001);
  EXPECT_EQ(strtran(hay, tail, "x"), "xx");
  EXPECT_EQ(at(std::string(20, 'a') + "b", std::string(30, 'a') + "b"), 11);
  EXPECT_EQ(rat("abab", "abababab"), 5);
  // Character positions, not bytes, in a long text of two-byte letters.
  std::string serbian;
  for (int i = 0; i < 1'000'000; ++i) serbian += "š";
  EXPECT_EQ(at("šđ" + std::string(20, 'x'), serbian + "šđ" + std::string(20, 'x')), 1'000'001);
  EXPECT_EQ(len(substr(serbian, 999'990, 100)), 11u);
}

TEST_F(TextTest, SplitKeepsEmptyTokens) {
  auto t = split("a\\\\b\\", "\\");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[1], "");
  EXPECT_EQ(t[3], "");
  EXPECT_EQ(lastToken("C:\\KARDONEX\\FIRME", "\\"), "FIRME");
  EXPECT_EQ(lastToken("FIRME", "\\"), "FIRME");
  EXPECT_EQ(strtran("\\2011\\X\\2011", "\\2011"), "\\X");
}

TEST_F(TextTest, TrimsBlanksOnly) {
  EXPECT_EQ(trim("  a b  "), "  a b");
  EXPECT_EQ(ltrim("  a b  "), "a b  ");
  EXPECT_EQ(alltrim("   "), "");
}

TEST_F(TextTest, CodePage1250RoundTrip) {
  const std::string text = "Centralni šifarnik artikala ČĆŽĐ";
  std::string bytes = toCp1250(text);
  EXPECT_EQ(bytes.size(), len(text));
  EXPECT_EQ(static_cast<unsigned char>(bytes[10]), 0x9A);  // š in code page 1250
  EXPECT_EQ(fromCp1250(bytes), text);
  EXPECT_EQ(toCp1250("日"), "?");  // no place in code page 1250
}

}  // namespace
}  // namespace kx::txt
