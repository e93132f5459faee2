// The working-database administration dialogs: the address entry and its two views, the
// file-server menu with the zero-folder resets, and the help texts of the three windows.
#pragma once

#include "platform/ui/dialog.h"
#include "runtime/value.h"

namespace kx::dialogs {

// The address entry: the text padded or cut to 140 characters after OK, Enter or the
// close control; the empty text after Izlaz or Esc. Not editable when `editable` is .F.
// The main administration window; closing it ends the program for a restart. The
// hidden keys "." and "0" change its picture and its exit caption while it is open.
Value FI_SERVER_DBADRESA_MENI();
Value IZMENA_SLIKE();
Value IZMENA_CRTE();
// The focus handlers of the main window's buttons: the focused one is shown bold.
Value GOT(ui::Dialog& dialog, ui::Control& control);
Value LOS(ui::Dialog& dialog, ui::Control& control);

Value EEUPIS0(Value text, Value title, Value editable);
// The active address (reloaded from SERVER.DBF) and the passive one, read-only.
Value VIDI_SERVER_DBF();
Value VIDI_SERVER_NET();

// The file-server menu and the resets of the active address to a zero data folder.
Value FI_SERVER_SERVERDBF_MENI();
Value KONEKTUJ_DBASE_NULTIFOLDER_KLIJENTA();
Value KONEKTUJ_DBASE_NULTIFOLDER_SERVERA();
// NIL means the zero data folder under the base folder.
Value KONEKTUJ_DBASE_NULTIFOLDER(Value folder);

// The user guides behind the Help buttons; each is built at the call and shown at once.
Value HELP_PROGRAMA();  // of the main administration window
Value HELPTXT();        // of the address entry

// The file-server menu's own help and focus handlers, namesakes of the main window's.
namespace meni {
Value HELP_PROGRAMA();
Value GOT(ui::Dialog& dialog, ui::Control& control);
Value LOS(ui::Dialog& dialog, ui::Control& control);
}  // namespace meni

}  // namespace kx::dialogs
