// The address entry: what each way out returns, the read-only field, its help, and the
// two read-only views of the active and the passive address.
#include "dialogs/dialog_fixture.h"
#include "dialogs/dialogs.h"

namespace kx::dialogs {
namespace {

// Opens the address entry EEUPIS0 and the two views, VIDI_SERVER_DBF and VIDI_SERVER_NET, with the
// user's part queued in steps before each call. The entry gives back its field padded to 140
// letters, or an empty string when the user withdrew, so a caller can tell a blank address from
// none. The views are checked from both sides: what the field showed, and what the table or
// SERVER.NET holds afterwards.
const std::string kZero = "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001";

TEST_F(DlgTest, EntryReturnsTheFieldOrNothingByTheWayOut) {
  // Only Izlaz and Esc give up the text; the close control keeps it just as OK does. Nil text
  // comes back as 140 blanks, not as an empty string, and 150 letters are cut to 140. The address
  // with ŠĐČĆŽ has 8 letters in 13 bytes and is filled up with 132 blanks, so the width goes by
  // letters.
  struct Case {
    const char* name;
    Value text, title, editable;
    Step step;
    std::string expected;
  } cases[] = {
      {"defaults, OK", Value(), Value(), Value(), press("OK"), std::string(140, ' ')},
      {"typed, OK", "C:\\A", "T", Value(), typeAndPress("C:\\B"), txt::padr("C:\\B", 140)},
      {"typed, Enter", "C:\\A", "T", Value(true),
       [](ui::Dialog& d) {
         d.type("C:\\B");
         EXPECT_TRUE(d.key("Enter"));
       },
       txt::padr("C:\\B", 140)},
      {"typed, Izlaz", "C:\\A", "T", Value(), typeAndPress("C:\\B", "Izlaz"), ""},
      {"typed, Esc", "C:\\A", "T", Value(),
       [](ui::Dialog& d) {
         d.type("C:\\B");
         EXPECT_TRUE(d.key("Esc"));
       },
       ""},
      {"typed, close control", "C:\\A", "T", Value(),
       [](ui::Dialog& d) {
         d.type("C:\\B");
         d.close();
       },
       txt::padr("C:\\B", 140)},
      {"longer than the field", std::string(150, 'x'), "T", Value(), press("OK"),
       std::string(140, 'x')},
      {"letters beyond ASCII count once", "C:\\ŠĐČĆŽ", "T", Value(), press("OK"),
       txt::padr("C:\\ŠĐČĆŽ", 140)},
      {"read-only, typing refused", "C:\\A", "T", Value(false),
       [](ui::Dialog& d) {
         // The refusal leaves the field as it was, and OK still returns the original text.
         EXPECT_EQ(d.type("C:\\B"), ui::Dialog::Typed::ReadOnly);
         d.press("OK");
       },
       txt::padr("C:\\A", 140)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    steps = {c.step};
    Value r = EEUPIS0(c.text, c.title, c.editable);
    EXPECT_EQ(r.str(), c.expected);
    // This counts letters: the result with ŠĐČĆŽ is 140 letters long but takes 145 bytes.
    EXPECT_EQ(txt::len(r.str()), c.expected.empty() ? 0u : 140u);
  }
  // The first case passes a nil title, which opens the dialog with an empty one.
  EXPECT_EQ(titles[0], "");
}

TEST_F(DlgTest, EntryLayoutAndHelpPutTheFocusBackIntoTheField) {
  steps = {[](ui::Dialog& d) {
    ASSERT_EQ(d.count(), 4u);
    ui::Control& field = d.control(0);
    EXPECT_EQ(field.kind, ui::ControlKind::Entry);
    EXPECT_EQ(field.width, 50);
    // Only 50 columns are visible; the text scrolls within the 140 that EEUPIS0 returns.
    EXPECT_EQ(field.scroll, 140);
    EXPECT_EQ(d.focused(), &field);
    EXPECT_EQ(d.control(1).shown(), "Help");
    EXPECT_EQ(d.control(1).key, "F1");
    EXPECT_EQ(d.control(2).key, "Enter");
    EXPECT_EQ(d.control(3).key, "Esc");
    EXPECT_DOUBLE_EQ(d.control(3).at.col, 61);
    EXPECT_TRUE(d.key("F1"));
    EXPECT_EQ(d.focused(), &field);
    d.press("OK");
  }};
  // Compared as a difference, since the preparation may have counted refreshes already.
  int before = ui_->refreshes;
  EEUPIS0("C:\\A", "Naslov", Value());
  EXPECT_GT(ui_->refreshes, before);
  const ui::Request* help = ui_->last("C__PROCITAJ");
  ASSERT_TRUE(help);
  EXPECT_EQ(help->title, "Adresa Pasivne Radne Baze Podataka programa");
  EXPECT_EQ(literal(help->extras.at(1)), "\"H\"");
  EXPECT_EQ(literal(help->extras.at(2)), "\"B\"");
  auto l = help->lines();
  ASSERT_EQ(l.size(), 24u);  // 23 lines and the empty one after the closing ";"
  EXPECT_EQ(l[3], "  C:\\KARDONEX\\FIRME\\FIRMA-01\\2001,2002,2003...");
  EXPECT_EQ(l[5], "  \\\\SERVER\\KARDONEX\\FIRME\\FIRMA-01\\2001,2002...");
  EXPECT_EQ(l[13], std::string(14, ' '));
  EXPECT_EQ(l[16], "na disku računara ili nije nađen na disku zbog prekida ");
  EXPECT_EQ(l[22], "usled pada sistema i sličnih nasilnih prekida programa.");
  EXPECT_EQ(l[23], "");
}

TEST_F(DlgTest, ViewOfTheActiveAddressReloadsItAndCannotChangeIt) {
  activeAt("C:\\KARDONEX\\FIRME\\FIRMA-05\\2013");
  // Puts the variable out of step with the record: a view that trusted it would show this address
  // instead of the stored one.
  rt::set("DB_adresa", Value("C:\\STALE"));
  std::string shown;
  steps = {[&](ui::Dialog& d) {
    shown = d.control(0).shown();
    EXPECT_EQ(d.type("C:\\X"), ui::Dialog::Typed::ReadOnly);
    d.press("OK");
  }};
  VIDI_SERVER_DBF();
  EXPECT_EQ(titles.at(0), "Vidi Adresu Aktivne Baze Podataka programa");
  // The field is padded to its full width, so the blanks go before comparing.
  EXPECT_EQ(txt::trim(shown), "C:\\KARDONEX\\FIRME\\FIRMA-05\\2013");
  EXPECT_EQ(record()["DB_ADRESA_"], "C:\\KARDONEX\\FIRME\\FIRMA-05\\2013");
}

TEST_F(DlgTest, ViewOfThePassiveAddressMakesTheFileAndReadsItTrimmed) {
  fileserver::X_DB_PUT();
  std::string shown;
  auto look = [&](ui::Dialog& d) {
    shown = d.control(0).shown();
    EXPECT_TRUE(d.control(0).readOnly);
    d.press("OK");
  };
  steps = {look};
  VIDI_SERVER_NET();
  EXPECT_EQ(titles.at(0), "Vidi Adresu Pasivne Baze Podataka programa");
  EXPECT_EQ(readHost(serverNet()), kZero);  // the active address, no line end
  EXPECT_EQ(txt::trim(shown), kZero);

  // Saved by an editor: blanks, a line end and the end-of-file mark around the address,
  // and a letter of code page 1250.
  std::ofstream(serverNet(), std::ios::binary)
      << "  \\\\SRV\\KARDONEX\\FIRME\\FIRMA-0\x8a\\2014 \r\n\x1a";
  // The second view must read the file that is there and not write the active address over it. The
  // byte 8A is Š in code page 1250 and has to reach the field as UTF-8.
  steps = {look};
  VIDI_SERVER_NET();
  EXPECT_EQ(txt::trim(shown), "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-0Š\\2014");
}

}  // namespace
}  // namespace kx::dialogs
