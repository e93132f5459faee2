// The address parser over DB_adresa and the host's current data folder, its two
// shortcuts, and the self-report shown in the long-text viewer.
#include "address/address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "address/procedures.h"
#include "machine_fixture.h"
#include "platform/host/host.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx::address {
namespace {

// Exercises the splitting of a data folder address into year, firm and parent folders, with the
// host procedures it relies on replaced by canned answers. Mode 1 takes the address from the
// public DB_adresa, while modes 2 and 3 take it from GDE_SAM, which here answers gdeSam_. The
// self-report goes through C__PROCITAJ, whose arguments are collected in shown_ so a test can take
// the text apart row by row. A test therefore sets DB_adresa or gdeSam_ first, calls the
// procedure, and then compares the returned text or the recorded call.
class AddressParser : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // The lambda reads the member when it is called, so a test that assigns gdeSam_ changes the
    // next answer without replacing the host procedure again.
    host::replace("GDE_SAM", [this](Args&) { return Value(gdeSam_); });
    host::replace("GDE_EXE", [](Args&) { return Value("C:\\KARDONEX"); });
    // The trailing blanks are deliberate: the report's first row expects marko\SERVER.DBF, so they
    // must be cut before the name becomes part of a path.
    host::replace("USER_NAME", [](Args&) { return Value("marko   "); });
    host::replace("C__PROCITAJ", [this](Args& a) {
      // Argument 0 is the report text and argument 1 its title; the list is copied because the
      // tests look at it after the call has returned.
      shown_.push_back(a);
      return Value();
    });
  }
  // Drive, firm and year differ from the C:, 07 and 2015 that most tests put in DB_adresa, so a
  // result shows which of the two sources was read.
  std::string gdeSam_ = "D:\\KARDONEX\\FIRME\\FIRMA-03\\2020";
  std::vector<Args> shown_;
};

// Addresses of millions of characters built to repeat what the parser cuts out: each
// element still takes one pass over the address.
TEST_F(AddressParser, VeryLongAddressesTakeOnePassEach) {
  // One repetition is 7 characters, so this comes to 1.4 million, and the doubled case below to
  // 2.8 million.
  std::string repeated;
  for (int i = 0; i < 200'000; ++i) repeated += "\\FIRMA-";
  const std::string cases[] = {repeated + "1\\2005", std::string(500'000, '\\'),
                               "C:" + std::string(2'000'000, 'a'), repeated + repeated};
  for (const std::string& address : cases) {
    // Declaring the public again replaces the previous address, which the two checks after the
    // loop also rely on.
    rt::declarePublic("DB_adresa", Value(address));
    for (const char* element : {"GODINA", "FIRMA", "DIRFIRMI", "DIRBAZE", "DIR", "DRAJV"})
      (void)FI_SERVER_PARSIRAJ(element, 1);
  }
  // This address ends in \FIRMA-1\2005 after 200,000 empty FIRMA- folders, so the right answers
  // prove that the last folder and the last firm folder are the ones used.
  rt::declarePublic("DB_adresa", Value(cases[0]));
  EXPECT_EQ(FI_SERVER_PARSIRAJ("GODINA", 1).str(), "2005");
  EXPECT_EQ(FI_SERVER_PARSIRAJ("FIRMA", 1).str(), "1");
}

// One row of the table below; element and mode are Values so that NIL can stand for an argument
// left out.
struct ParseCase {
  const char* what;
  // Three states matter here: nullopt leaves the public undeclared, Value() declares it as NIL,
  // and a text is an address to split. The first two must both give "*" in mode 1.
  std::optional<Value> dbAdresa;  // nullopt: DB_adresa not declared
  Value element;
  Value mode;
  std::string expected;
};

// Runs one call per row on fresh variables, so the rows do not depend on their order.
TEST_F(AddressParser, SplitsAnAddressIntoItsElements) {
  const std::string local = "c:\\kardonex\\firme\\firma-07\\2015";
  // On a share the two leading backslashes belong to the root, so DIR gives \\SERVER rather than a
  // drive, and DRAJV, the first character, is a single backslash.
  const std::string unc = "\\\\server\\kardonex\\firme\\firma-22\\2011";
  // The folder elements peel the address from the right: \2015 goes for DIRFIRME, then \FIRMA-07
  // for DIRFIRMI, \FIRME for DIRBAZE and \KARDONEX for DIR, which leaves C:. A keyword that is not
  // recognised, including one with a trailing blank or one that is no text, gives the whole
  // address in upper case. An empty address gives an empty text, but a DB_adresa that is missing,
  // NIL or a number gives "*".
  const ParseCase cases[] = {
      {"no arguments", local, Value(), Value(), "C:\\KARDONEX\\FIRME\\FIRMA-07\\2015"},
      {"keyword in lower case", local, "godina", 1, "2015"},
      {"unknown keyword", local, "ADRESA", 1, "C:\\KARDONEX\\FIRME\\FIRMA-07\\2015"},
      {"keyword with a blank", local, "GODINA ", 1, "C:\\KARDONEX\\FIRME\\FIRMA-07\\2015"},
      {"local year", local, "GODINA", 1, "2015"},
      {"local firm", local, "FIRMA", 1, "07"},
      {"local year folder", local, "DIRGODINE", 1, "C:\\KARDONEX\\FIRME\\FIRMA-07\\2015"},
      {"local firm folder", local, "DIRFIRME", 1, "C:\\KARDONEX\\FIRME\\FIRMA-07"},
      {"local folder of firms", local, "DIRFIRMI", 1, "C:\\KARDONEX\\FIRME"},
      {"local base folder", local, "DIRBAZE", 1, "C:\\KARDONEX"},
      {"local root", local, "DIR", 1, "C:"},
      {"local drive", local, "DRAJV", 1, "C"},
      {"share year", unc, "GODINA", 1, "2011"},
      {"share firm", unc, "FIRMA", 1, "22"},
      {"share firm folder", unc, "DIRFIRME", 1, "\\\\SERVER\\KARDONEX\\FIRME\\FIRMA-22"},
      {"share folder of firms", unc, "DIRFIRMI", 1, "\\\\SERVER\\KARDONEX\\FIRME"},
      {"share base folder", unc, "DIRBAZE", 1, "\\\\SERVER\\KARDONEX"},
      {"share root", unc, "DIR", 1, "\\\\SERVER"},
      {"share drive", unc, "DRAJV", 1, "\\"},
      {"year also earlier in the path", "C:\\2011\\KARDONEX\\FIRME\\FIRMA-01\\2011", "DIRFIRME", 1,
       "C:\\KARDONEX\\FIRME\\FIRMA-01"},
      {"trailing blanks stay in the year", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001  ", "GODINA", 1,
       "2001  "},
      {"trailing blanks stay in the address", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001  ", "DIRGODINE",
       1, "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001  "},
      {"trailing blanks leave the firm folder", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001  ", "DIRFIRME",
       1, "C:\\KARDONEX\\FIRME\\FIRMA-01"},
      {"Serbian letters upper-cased", "c:\\računi\\firme\\firma-01\\2001", "DIRBAZE", 1,
       "C:\\RAČUNI"},
      {"firm folder without FIRMA-", "C:\\KARDONEX\\FIRME\\FIRM07\\2015", "DIRFIRMI", 1,
       "C:\\KARDONEX\\FIRME\\FIRM07"},
      {"trailing backslash keeps the year", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001\\", "GODINA", 1,
       "2001"},
      {"trailing backslash keeps the folder of firms", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001\\",
       "DIRFIRMI", 1, "C:\\KARDONEX\\FIRME"},
      {"empty address", "", "DRAJV", 1, ""},
      {"element not a text", local, 5, 1, "C:\\KARDONEX\\FIRME\\FIRMA-07\\2015"},
      {"undefined DB_adresa", std::nullopt, "GODINA", 1, "*"},
      {"NIL DB_adresa", Value(), "GODINA", 1, "*"},
      {"numeric DB_adresa", Value(2015), "GODINA", Value(), "*"},
      {"mode 2 reads the data folder", local, "GODINA", 2, "2020"},
      {"mode 2 without DB_adresa", std::nullopt, "DIRFIRME", 2, "D:\\KARDONEX\\FIRME\\FIRMA-03"},
      {"mode 3 as mode 2", Value(), "FIRMA", 3, "03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the DB_adresa of the previous row would still be there, and the nullopt rows
    // would split it instead of answering "*".
    rt::resetVariables();
    if (c.dbAdresa) rt::declarePublic("DB_adresa", *c.dbAdresa);
    Value result = FI_SERVER_PARSIRAJ(c.element, c.mode);
    // Years and firm numbers come back as texts, which keeps the leading zero of "07"; a numeric
    // result has to stop the test before its text is compared.
    ASSERT_TRUE(result.isChar());
    EXPECT_EQ(result.str(), c.expected);
  }
}

// DB_adresa holds a valid address for another firm, so an answer taken from it by mistake would
// not match.
TEST_F(AddressParser, DataFolderIsUpperCasedAndReadAtEachCall) {
  rt::declarePublic("DB_adresa", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001");
  gdeSam_ = "\\\\srv\\kardonex1\\firme\\firma-12\\2019";
  EXPECT_EQ(FI_SERVER_PARSIRAJ("DIRBAZE", 2).str(), "\\\\SRV\\KARDONEX1");
  gdeSam_ = "e:\\kardonex\\firme\\firma-05\\2021";
  // A NIL element means the whole address in mode 2 as well, not just in mode 1.
  EXPECT_EQ(FI_SERVER_PARSIRAJ(Value(), 2).str(), "E:\\KARDONEX\\FIRME\\FIRMA-05\\2021");
}

// A NIL argument to the shortcuts reads DB_adresa like mode 1, and 2 reads the data folder.
TEST_F(AddressParser, YearAndFirmShortcuts) {
  rt::declarePublic("DB_adresa", "c:\\kardonex\\firme\\firma-07\\2015");
  EXPECT_EQ(FI_GODINA(Value()).str(), "2015");
  EXPECT_EQ(FI_FIRMA(Value()).str(), "07");
  EXPECT_EQ(FI_GODINA(2).str(), "2020");
  EXPECT_EQ(FI_FIRMA(2).str(), "03");
  // The public stays declared but holds NIL, which has to give "*" whether the mode is left out or
  // passed as 1.
  rt::set("DB_adresa", Value());
  EXPECT_EQ(FI_GODINA(Value()).str(), "*");
  EXPECT_EQ(FI_FIRMA(1).str(), "*");
}

// The order of the entries is part of the check, because the calls further down pick the first one
// by its index.
TEST_F(AddressParser, TableEntriesAndCallsByName) {
  std::vector<Procedure> table;
  addProcedures(table);
  const std::pair<std::string, int> expected[] = {{"FI_SERVER_PARSIRAJ", 2},
                                                  {"FI_GODINA", 1},
                                                  {"FI_FIRMA", 1},
                                                  {"TEST_FI_SERVER_PARSIRAJ", 0},
                                                  {"FLOKACIJA", 0}};
  // Has to stop the test on a mismatch, since the loop indexes both lists with the same counter.
  ASSERT_EQ(table.size(), std::size(expected));
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].name, expected[i].first);
    EXPECT_EQ(table[i].params, expected[i].second);
  }
  // A host that passes fewer arguments than the procedure has gets the defaults.
  rt::declarePublic("DB_adresa", "c:\\kardonex\\firme\\firma-07\\2015");
  Args none;
  EXPECT_EQ(table[0].invoke(none).str(), "C:\\KARDONEX\\FIRME\\FIRMA-07\\2015");
  // With the mode missing the call falls back to DB_adresa, hence firm 07 and not the 03 of the
  // data folder.
  Args justElement{"firma"};
  EXPECT_EQ(table[0].invoke(justElement).str(), "07");
}

// Builds a report line of 11 + 2 + 50 = 63 characters, the width of the separator; it suits values
// of up to 50 characters.
std::string row(const std::string& label, const std::string& value) {
  return txt::padr(label, 11) + "  " + txt::padr(value, 50);
}

const std::string kSeparator(63, '-');

// The 29 rows are a two-row head, 13 rows for DB_adresa, a separator and 13 rows for gde_sam(). A
// row of the second split therefore sits 14 below its counterpart: GODINA is row 6 and row 20,
// DRAJV row 13 and row 27.
TEST_F(AddressParser, ReportShowsBothSplits) {
  rt::declarePublic("DB_adresa", "c:\\kardonex\\firme\\firma-07\\2015");
  EXPECT_TRUE(TEST_FI_SERVER_PARSIRAJ().isNil());

  // Both size checks must hold before the recorded call is indexed.
  ASSERT_EQ(shown_.size(), 1u);
  ASSERT_GE(shown_[0].size(), 2u);
  EXPECT_EQ(shown_[0][1].str(), "Parsiranje adrese baze podataka: DB_adresa i gde_sam()");
  // The viewer text joins its lines with semicolons, so an added or lost line shifts the row
  // numbers used below.
  auto rows = txt::split(shown_[0][0].str(), ";");
  ASSERT_EQ(rows.size(), 29u);

  EXPECT_EQ(rows[0], row("SERVER.DBF", "C:\\KARDONEX\\marko\\SERVER.DBF"));
  EXPECT_EQ(rows[1], kSeparator);
  // The source address is shown as it was declared, in lower case, while the elements cut from it
  // are in upper case.
  EXPECT_EQ(rows[2], row("DB_adresa =", "c:\\kardonex\\firme\\firma-07\\2015"));
  EXPECT_EQ(rows[3], kSeparator);
  EXPECT_EQ(rows[4], "Funkcija:    Iz PUBLIC DB_adresa izdvajaju se elementi:");
  // The result after the arrow is the real answer for the current address, not a fixed sample: it
  // is 2015 here, 2020 in the second half, and "*" when DB_adresa is missing.
  EXPECT_EQ(rows[5], "Upotreba:    FI_Server_parsiraj(\"GODINA\",1) --> 2015");
  EXPECT_EQ(rows[6], row("GODINA", "2015"));
  EXPECT_EQ(rows[7], row("FIRMA", "07"));
  EXPECT_EQ(rows[8], row("DIRGODINE", "C:\\KARDONEX\\FIRME\\FIRMA-07\\2015"));
  EXPECT_EQ(rows[12], row("DIR", "C:"));
  EXPECT_EQ(rows[13], row("DRAJV", "C"));
  EXPECT_EQ(rows[14], std::string(63, ' '));
  EXPECT_EQ(rows[15], kSeparator);
  EXPECT_EQ(rows[16], row("gde_sam() =", "D:\\KARDONEX\\FIRME\\FIRMA-03\\2020"));
  EXPECT_EQ(rows[17], kSeparator);
  EXPECT_EQ(rows[18], "Funkcija:    Iz return gde_sam() izdvajaju se elementi:");
  EXPECT_EQ(rows[19], "Upotreba:    FI_Server_parsiraj(\"GODINA\",2) --> 2020");
  EXPECT_EQ(rows[20], row("GODINA", "2020"));
  EXPECT_EQ(rows[24], row("DIRFIRMI", "D:\\KARDONEX\\FIRME"));
  EXPECT_EQ(rows[25], row("DIRBAZE", "D:\\KARDONEX"));
  EXPECT_EQ(rows[27], row("DRAJV", "D"));
  EXPECT_EQ(rows[28], std::string(63, ' '));
}

TEST_F(AddressParser, ReportWithoutDbAdresaAndWithALongFolder) {
  // This folder is 58 characters long, 8 more than the value column.
  gdeSam_ = "\\\\RACUNOVODSTVO-GLAVNI-SERVER\\KARDONEX\\FIRME\\FIRMA-22\\2011";
  ASSERT_GT(gdeSam_.size(), 50u);
  TEST_FI_SERVER_PARSIRAJ();

  ASSERT_EQ(shown_.size(), 1u);
  auto rows = txt::split(shown_[0][0].str(), ";");
  ASSERT_EQ(rows.size(), 29u);
  EXPECT_EQ(rows[2], row("DB_adresa =", "NIL"));
  EXPECT_EQ(rows[5], "Upotreba:    FI_Server_parsiraj(\"GODINA\",1) --> *");
  // The eight element rows of the first split each hold "*" padded with blanks, so the last
  // character after trimming is enough to check.
  for (size_t i = 6; i <= 13; ++i) EXPECT_EQ(txt::trim(rows[i]).back(), '*') << rows[i];
  // A folder longer than the column is shown whole.
  EXPECT_EQ(rows[16], "gde_sam() =  " + gdeSam_);
  EXPECT_EQ(rows[22], "DIRGODINE    " + gdeSam_);
}

}  // namespace
}  // namespace kx::address
