// The address entry dialog, used wherever a user looks at or types a database address,
// and its two read-only uses for the active and the passive address.
#include "dialogs/dialogs.h"
#include "fileserver/fileserver.h"
#include "fileserver/network.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx::dialogs {
namespace {

constexpr const char* kPointer = "KOVRA.DLL#60";
constexpr long kUpisWidth = 140;

}  // namespace

Value EEUPIS0(Value text, Value title, Value editable) {
  rt::Frame frame;
  if (text.isNil()) text = Value(txt::space(10));
  if (title.isNil()) title = Value("");
  if (editable.isNil()) editable = Value(true);

  // The entry edits this buffer in place, so it is brought to full width first: a 37-character
  // address gets 103 trailing blanks, which a caller has to trim. A value that is not text starts
  // as 140 blanks.
  std::string upis = txt::padr(text.isChar() ? text.str() : "", kUpisWidth);
  // NIL was turned into .T. above; from here on any value other than .T., a number for instance,
  // makes the entry read-only.
  const bool lmenjaj = editable.isLog() && editable.log();
  bool lExit = false;

  ui::Dialog oDlg(title.isChar() ? title.str() : "", {0, 0, 74, 4});
  ui::Control& oGet = oDlg.add(ui::entry(ui::bind(upis), {1, 1, 50, 1}, 50, kUpisWidth, !lmenjaj));
  oGet.pad = true;
  oGet.pointer = kPointer;
  ui::Control& oHelp = oDlg.add(ui::button(
      "Help", {2.4, 1, 12, 1.1},
      [&oGet](ui::Dialog& d) {
        HELPTXT();
        d.refresh();
        d.setFocus(oGet);
      },
      "F1"));
  ui::Control& oOk = oDlg.add(ui::button(
      "OK", {2.4, 13, 12, 1.1},
      [&lExit](ui::Dialog& d) {
        lExit = false;
        d.end();
      },
      "Enter"));
  ui::Control& oIzlaz = oDlg.add(ui::button(
      "Izlaz", {2.4, 61, 12, 1.1},
      [&lExit](ui::Dialog& d) {
        lExit = true;
        d.end();
      },
      "Esc"));
  for (ui::Control* c : {&oHelp, &oOk, &oIzlaz}) c->pointer = kPointer;

  oDlg.startFocus(oGet);
  ui::run(oDlg);
  oDlg.clear();

  // An empty result means the user backed out. An entry blanked and confirmed with OK comes back
  // as 140 spaces, so the length tells the two apart.
  if (lExit) upis = "";
  ui::clearTypeahead();
  return Value(upis);
}

Value VIDI_SERVER_DBF() {
  rt::Frame frame;
  // Has to precede the read of DB_adresa, or the window would show the address as it was before
  // the reload.
  fileserver::X_CREATE_SERVER_VARIJABLE(Value());
  EEUPIS0(rt::peek("DB_adresa"), "Vidi Adresu Aktivne Baze Podataka programa", Value(false));
  return Value();
}

Value VIDI_SERVER_NET() {
  rt::Frame frame;
  // Runs before the read in the next statement; the entry is read-only, so its result is dropped.
  fileserver::ensureServerNet();
  EEUPIS0(fileserver::readServerNet(), "Vidi Adresu Pasivne Baze Podataka programa", Value(false));
  return Value();
}

}  // namespace kx::dialogs
