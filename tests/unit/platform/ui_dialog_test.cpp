// Modal dialogs: the listing, answers to buttons, keys, entry fields and the close
// control, refresh, focus handlers, nested dialogs, and the test backend.
#include <gtest/gtest.h>

#include <sstream>

#include "machine_fixture.h"
#include "platform/host/host.h"
#include "platform/script_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/test/test_ui.h"
#include "platform/ui/ui.h"
#include "runtime/error.h"
#include "runtime/text.h"

namespace kx {
namespace {

using ui::Dialog;

bool has(const std::string& out, const std::string& part) {
  return out.find(part) != std::string::npos;
}

// An address entry: a 140-character field, Help, OK and Izlaz, as the address
// dialogs use it.
struct AddressEntry {
  // Declared before d, and so built first and destroyed last: the entry in d is bound to this
  // value and reads and writes it for as long as the dialog exists.
  Value upis;
  // Tells Izlaz from OK. Closing by the close control or running out of answers runs neither
  // action, so it then keeps its starting false.
  bool lExit = false;
  int helps = 0;
  Dialog d{"Unos adrese"};

  // The button actions capture this, so an AddressEntry has to stay where it was built; the tests
  // keep it as a local and hand only a.d to the dialog loop. The value starts blank-filled to 140
  // characters, as a database field would hold it.
  explicit AddressEntry(bool editable = true) : upis(txt::padr("C:\\A", 140)) {
    // The last argument means read-only, hence the negation. 140 limits what can be typed, while
    // 50 is only the width of the field on the screen.
    auto& e = d.add(ui::entry(ui::bind(upis), {1, 1, 50, 1}, 50, 140, !editable));
    // Fills an edited value with blanks again: after typing the 4 characters of C:\B the value is
    // still 140 long, 136 of them blanks. Without it the length check in AnswersToAnEntryDialog
    // would fail for the edited cases.
    e.pad = true;
    d.add(ui::button(
        "Help", {2.4, 1, 12, 1.1},
        [this](Dialog& dlg) {
          // The viewer takes no answer from the script, so the answer after "press Help" goes to
          // this dialog again. The refresh is what makes the dialog list itself a second time.
          ++helps;
          ui::view("C__PROCITAJ", "pomoć", "Help");
          dlg.refresh();
        },
        "F1"));
    d.add(ui::button(
        "&OK", {2.4, 13, 12, 1.1},
        [this](Dialog& dlg) {
          lExit = false;
          dlg.end();
        },
        "Enter"));
    d.add(ui::button(
        "Izlaz", {2.4, 61, 12, 1.1},
        [this](Dialog& dlg) {
          lExit = true;
          dlg.end();
        },
        "Esc"));
  }
};

class UiDialog : public test::MachineTest {};

// The star marks the focus. It starts on the entry, the first control that can take it, and
// pressing Help moves it to that button, as the second listing shows. OK ends the dialog without a
// refresh, so no third listing follows.
TEST_F(UiDialog, ListingAndHelpRefresh) {
  Script s("press Help\npress OK\n");
  AddressEntry a;
  ui::run(a.d);
  EXPECT_EQ(s.out(),
            "[DIALOG] Unos adrese\n"
            "* entry \"C:\\A\"\n"
            "  button \"Help\" key F1\n"
            "  button \"&OK\" key Enter\n"
            "  button \"Izlaz\" key Esc\n"
            "> press Help\n"
            "[C__PROCITAJ] Help\n"
            "  pomoć\n"
            "[DIALOG] Unos adrese\n"
            "  entry \"C:\\A\"\n"
            "* button \"Help\" key F1\n"
            "  button \"&OK\" key Enter\n"
            "  button \"Izlaz\" key Esc\n"
            "> press OK\n");
}

// Runs one dialog per row against a fresh script. The rows cover a button named with and without
// its & mark, keys in either case, the close control, no answers at all, a read-only field and
// answers that fit nothing. A refused answer is noted in the transcript and the next one is read,
// so the dialog goes on.
TEST_F(UiDialog, AnswersToAnEntryDialog) {
  struct Case {
    const char* answers;
    bool editable;
    bool lExit;
    const char* upis;  // trimmed
    const char* seen;  // a line the transcript holds
  } cases[] = {
      {"text C:\\B\npress OK\n", true, false, "C:\\B", "> text C:\\B\n"},
      {"text C:\\B\npress &OK\n", true, false, "C:\\B", "> press &OK\n"},
      {"text C:\\B\nkey enter\n", true, false, "C:\\B", "> key enter\n"},
      {"text C:\\B\nkey Esc\n", true, true, "C:\\B", "> key Esc\n"},
      {"close\n", true, false, "C:\\A", "> close\n"},
      {"", true, false, "C:\\A", "> (no answer)\n"},
      {"text C:\\B\npress OK\n", false, false, "C:\\A", "> text C:\\B (read-only)\n"},
      {"press Foo\nkey F9\nyes\nrow 1\npress OK\n", true, false, "C:\\A",
       "> (answer not understood: press Foo)\n> (answer not understood: key F9)\n"
       "> (answer not understood: yes)\n> (answer not understood: row 1)\n> press OK\n"},
      // The focus is on a button: typed text has no field to go into.
      {"key Tab\ntext X\nclose\n", true, false, "C:\\A", "> (answer not understood: text ...)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    Script s(c.answers);
    AddressEntry a(c.editable);
    ui::run(a.d);
    EXPECT_EQ(a.lExit, c.lExit);
    // Holds for every row: an untouched or read-only value keeps its first padding, and an edited
    // one is padded again by the entry.
    EXPECT_EQ(txt::len(a.upis.str()), 140u);
    EXPECT_EQ(txt::trim(a.upis.str()), c.upis);
    EXPECT_TRUE(has(s.out(), c.seen)) << s.out();
  }
}

// Inside a dialog a hidden entry takes only the "text" form. The bare line tajna1 is therefore
// refused, but it could be a mistyped code, so the refusal shows "(hidden)" in place of the line.
TEST_F(UiDialog, AHiddenEntryNeverShowsALineItCannotUse) {
  Script s("tajna1\ntext tajna2\npress OK\n");
  std::string code;
  Dialog d("Šifra");
  // The add call returns the control it stored, so the flag lands on the dialog's own entry and
  // not on a copy.
  d.add(ui::entry(ui::bind(code), {1, 1, 20, 1}, 20, 20)).hidden = true;
  d.add(ui::button("OK", {3, 1, 10, 1}, [](Dialog& dlg) { dlg.end(); }));
  ui::run(d);
  EXPECT_EQ(txt::trim(code), "tajna2");
  std::string out = s.out();
  // The stem is common to both codes, so one search covers the refused line and the accepted one.
  EXPECT_FALSE(has(out, "tajna")) << out;
  EXPECT_TRUE(has(out, "> (answer not understood: (hidden))\n> text (hidden)\n")) << out;
}

// 150 characters go in and the first 140 stay. The field is then exactly full, so the comparison
// needs no trimming.
TEST_F(UiDialog, TextIsCutToTheFieldLength) {
  Script s("text " + std::string(150, 'x') + "\npress OK\n");
  AddressEntry a;
  ui::run(a.d);
  EXPECT_EQ(a.upis.str(), std::string(140, 'x'));
}

// The counter goes 0, 1, 2, 3 over the three keys, but the display is read at the opening and
// after each "." only. The listings hence show 0, 1 and 3, and the 2 made by key 0 is not seen
// anywhere.
TEST_F(UiDialog, ContentIsReadAtRefreshOnly) {
  Script s("key .\nkey 0\nkey .\n");
  int brojac = 0;
  Dialog d("Slike");
  // The reference is used after more controls have been added and after the run, so later adds
  // must leave it valid.
  auto& line =
      d.add(ui::display([&] { return "brojac " + std::to_string(brojac); }, {4.3, 0, 40, 1}));
  d.add(ui::button(
      "Kraj", {17.3, 30, 10, 1.2}, [](Dialog& dlg) { dlg.end(); }, "Esc"));
  d.add(ui::hiddenKey(".", [&](Dialog& dlg) {
    ++brojac;
    dlg.refresh();
  }));
  d.add(ui::hiddenKey("0", [&](Dialog&) { ++brojac; }));  // no refresh
  ui::run(d);
  EXPECT_EQ(brojac, 3);
  EXPECT_EQ(line.shown(), "brojac 3");
  std::string out = s.out();
  // The star is on the button although the display comes first: a display cannot take the focus.
  // Hidden keys are listed, but as keys and not as buttons.
  EXPECT_TRUE(has(
      out, "  display \"brojac 0\"\n* button \"Kraj\" key Esc\n  hidden key .\n  hidden key 0\n"))
      << out;
  EXPECT_TRUE(has(out, "> key .\n[DIALOG] Slike\n  display \"brojac 1\"\n")) << out;
  EXPECT_TRUE(has(out, "> key 0\n> key .\n[DIALOG] Slike\n  display \"brojac 3\"\n")) << out;
  EXPECT_FALSE(has(out, "brojac 2")) << out;
}

// Every focus handler asks for a refresh, yet the transcript holds one listing. A refresh only
// marks the dialog as due for listing, and the listing is written when the next answer is wanted.
TEST_F(UiDialog, FocusHandlersRunInOrderAndARefreshIsListedOnce) {
  Script s("press Drugi\n");
  std::vector<std::string> seen;
  Dialog d("Fokus");
  // These handlers live on after this helper has returned, so they touch only seen, which belongs
  // to the test, and the control they are handed.
  auto handlers = [&](ui::Control& ctl) {
    ctl.onGotFocus = [&](Dialog& dlg, ui::Control& c) {
      seen.push_back("got " + c.shown());
      c.font = "8.Helv Bold";
      dlg.refresh();
    };
    ctl.onLostFocus = [&](Dialog& dlg, ui::Control& c) {
      seen.push_back("lost " + c.shown());
      c.font = "8.Helv";
      dlg.refresh();
    };
  };
  auto& prvi = d.add(ui::button("Prvi", {}, [](Dialog&) {}));
  auto& drugi = d.add(ui::button("Drugi", {}, [&](Dialog& dlg) {
    seen.push_back("action");
    dlg.end();
  }));
  // Set before the run, so that the first focus, given at the opening, is reported too.
  handlers(prvi);
  handlers(drugi);
  ui::run(d);
  // Pressing a button moves the focus to it before its action runs. Ending the dialog sends no
  // "lost Drugi", which is also why drugi keeps the bold font below.
  EXPECT_EQ(seen, (std::vector<std::string>{"got Prvi", "lost Prvi", "got Drugi", "action"}));
  EXPECT_EQ(prvi.font, "8.Helv");
  EXPECT_EQ(drugi.font, "8.Helv Bold");
  // One listing at the opening; the two refreshes of the focus move end in the
  // dialog's end before anything else is written, so none is listed.
  std::string out = s.out();
  EXPECT_EQ(out, "[DIALOG] Fokus\n* button \"Prvi\"\n  button \"Drugi\"\n> press Drugi\n");
}

// A key is looked for on the focused control and on the dialog: F1 is found in the dialog's keys
// and leaves it open, and Esc is found in the entry's keys and ends it.
TEST_F(UiDialog, EntryKeysAndWindowKeys) {
  // An edit that ends its dialog on Enter and on Esc alike, under a window key F1.
  Script s("text  server01 \nkey F1\nkey Esc\n");
  std::string value;
  int f1 = 0;
  Dialog d(" © Zadaj:");
  auto& e = d.add(ui::entry(ui::bind(value), {2, 30, 208, 22, ui::Unit::Pixels}, 25, 25));
  // Both keys end the dialog in the same way, so the typed value stays in place after Esc as well;
  // nothing here puts the old one back.
  for (const char* k : {"Enter", "Esc"}) e.keys.push_back({k, [](Dialog& dlg) { dlg.end(); }});
  d.add(ui::button(" OK ", {2, 2, 0, 0, ui::Unit::Pixels}, [](Dialog& dlg) { dlg.end(); }));
  d.keys.push_back({"F1", [&](Dialog&) { ++f1; }});
  ui::run(d);
  // One blank after "text" separates the word from its value and the others belong to the value.
  // With pad not set, the result is not filled up to the 25 characters of the field.
  EXPECT_EQ(value, " server01 ");
  EXPECT_EQ(f1, 1);
}

// The close handler does not end the dialog, so the first close is refused and another answer is
// wanted. With none left the handler is asked once more and the loop then ends regardless;
// otherwise the run would not return.
TEST_F(UiDialog, ADialogThatRefusesToCloseStillEndsWhenAnswersRunOut) {
  Script s("close\n");
  int closes = 0;
  Dialog d("Tvrdoglav");
  d.add(ui::button("Ostani", {}, [](Dialog&) {}));
  d.onClose = [&](Dialog&) { ++closes; };
  ui::run(d);
  EXPECT_EQ(closes, 2);  // once answered, once when nothing was left
  EXPECT_TRUE(d.ended());
  EXPECT_TRUE(has(s.out(), "> close\n> (no answer)\n"));
}

// Both dialogs read the same script. The inner run starts inside the outer button's action and
// takes the second and third answers, and the fourth goes to the outer dialog once the inner one
// has returned.
TEST_F(UiDialog, NestedDialogsTakeAnswersInOrder) {
  Script s("press Otvori\ntext unutra\npress OK\npress Kraj\n");
  std::string inner;
  Dialog outer("Spolja");
  outer.add(ui::button("Otvori", {}, [&](Dialog& o) {
    // A local of the action is enough, because the run returns only after the inner dialog has
    // ended. The typed value goes to a string outside, where it can be checked later.
    Dialog in("Unutra");
    in.add(ui::entry(ui::bind(inner), {}, 10, 10));
    in.add(ui::button("OK", {}, [](Dialog& dlg) { dlg.end(); }));
    ui::run(in);
    o.refresh();
  }));
  // The number given to end is what the run returns; the outer dialog's result is not touched by
  // the inner dialog's own end.
  outer.add(ui::button("Kraj", {}, [](Dialog& dlg) { dlg.end(7); }));
  EXPECT_EQ(ui::run(outer), 7);
  EXPECT_EQ(inner, "unutra");
  std::string out = s.out();
  EXPECT_TRUE(has(out, "> press OK\n[DIALOG] Spolja\n* button \"Otvori\"\n")) << out;
}

// quit leaves by an exception that passes through the action and the dialog loop. The run must let
// it through and still mark the dialog as not running.
TEST_F(UiDialog, AProgramEndInsideAnActionLeavesTheDialogClosed) {
  Script s("press Kraj\n");
  Dialog d("Kraj");
  d.add(ui::button("Kraj", {}, [](Dialog&) {
    // A named local, so that unwinding destroys it and takes the notice away. That gives the
    // [EC_K] block after [EC_P], although no statement after quit is reached.
    host::NoticeGuard notice("Radim...");
    rt::quit("RESTART PROGRAMA");
  }));
  EXPECT_THROW(ui::run(d), rt::ProgramEnd);
  EXPECT_FALSE(d.running());
  EXPECT_FALSE(ui::noticeShown());
  EXPECT_TRUE(has(s.out(), "[EC_P]\n  Radim...\n[EC_K]\n")) << s.out();
}

class UiTestBackend : public test::MachineTest {};

// The test backend calls a hook in place of reading answers, and the hook works the dialog through
// its own methods. The expectations inside the hook run while the dialog is open.
TEST_F(UiTestBackend, HookDrivesTheDialogAndRecordsBoxes) {
  host::resetOperations();
  auto& t = ui::useTest();
  // One reply for two questions: the one inside the hook uses it up and the one after the dialog
  // finds none.
  t.replies.push_back(ui::Reply::Yes());
  AddressEntry a;
  t.onDialog = [&](Dialog& dlg) {
    EXPECT_EQ(dlg.title, "Unos adrese");
    EXPECT_EQ(dlg.focused(), &dlg.control(0));
    // type, key and press report whether they found something to act on, so the caller can tell a
    // missing button, as with "Nema" below, from one that was pressed.
    EXPECT_EQ(dlg.type("C:\\NOVO"), Dialog::Typed::Taken);
    EXPECT_TRUE(dlg.key("F1"));
    EXPECT_TRUE(host::call("C__NEDA", {"Sigurno?", "T"}).log());
    EXPECT_FALSE(dlg.press("Nema"));
  };  // left open: closed as by its close control
  ui::run(a.d);
  EXPECT_EQ(a.helps, 1);
  EXPECT_FALSE(a.lExit);
  EXPECT_EQ(txt::trim(a.upis.str()), "C:\\NOVO");
  // Requests are kept in the order they were made: the dialog opens first, then F1 runs the Help
  // viewer, then the hook asks its question.
  EXPECT_EQ(t.ops(), (std::vector<std::string>{"DIALOG", "C__PROCITAJ", "C__NEDA"}));
  EXPECT_EQ(t.refreshes, 1);
  // Stops the test here on null, as the next line reads through the pointer.
  ASSERT_NE(t.last("C__NEDA"), nullptr);
  EXPECT_EQ(t.last("C__NEDA")->lines(), (std::vector<std::string>{"Sigurno?"}));
  // Without replies left a question answers no.
  EXPECT_FALSE(host::call("C__NEDA", {"Opet?", "T"}).log());
  ui::useBackend(nullptr);
}

}  // namespace
}  // namespace kx
