// The text helpers count characters, never fail on odd arguments, and convert
// code page 1250 at the file boundary.
#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "runtime/text.h"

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

TEST_F(TextTest, UpperCaseCoversSerbianLetters) {
  EXPECT_EQ(upper("c:\\kardonex\\firme\\firma-07\\2015"), "C:\\KARDONEX\\FIRME\\FIRMA-07\\2015");
  EXPECT_EQ(upper("šđčćž"), "ŠĐČĆŽ");
  EXPECT_EQ(lower("ŠĐČĆŽ"), "šđčćž");
}

TEST_F(TextTest, NumericValueOfLeadingDigits) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"  42abc", 42}, {"-3.5", -3.5}, {"+7", 7}, {"abc", 0}, {"", 0}, {"2001", 2001},
               {"12.5.3", 12.5}, {"- 4", 0}};
  for (const auto& c : cases) EXPECT_EQ(val(c.text), c.value) << c.text;
}

TEST_F(TextTest, NumbersAsText) {
  EXPECT_EQ(strzero(7, 2), "07");
  EXPECT_EQ(strzero(2006, 4), "2006");
  EXPECT_EQ(str(5, 3), "  5");
  EXPECT_EQ(str(12345, 3), "***");
  EXPECT_EQ(numText(3), "3");
  EXPECT_EQ(numText(3.25), "3.25");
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
