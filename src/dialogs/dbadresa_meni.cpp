// The main administration window of the working database: what the program works with,
// one button for each operation on the active and passive address, the firm, the year,
// the file server and the help; closing it always ends the program for a restart.
#include <memory>
#include <string>

#include "dialogs/dialogs.h"
#include "fileserver/fileserver.h"
#include "fileserver/network.h"
#include "folders/folders.h"
#include "platform/host/host.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "years/years.h"

namespace kx::dialogs {
namespace {

constexpr const char* kPointer = "KOVRA.DLL#60";

std::string var(const char* name) {
  Value v = rt::peek(name);
  return v.isChar() ? v.str() : "";
}

Value bitmap(int number) {
  auto b = std::make_shared<ui::Bitmap>();
  b->library = "KOVRA.DLL";
  b->number = number;
  b->file = ui::resourceFile("KOVRA.DLL", number);
  return Value(std::shared_ptr<Object>(b));
}

std::string pictureName(const Value& v) {
  auto b = v.as<ui::Bitmap>();
  return b ? b->name() : "";
}

}  // namespace

Value GOT(ui::Dialog& dialog, ui::Control& control) {
  rt::Frame frame;
  control.font = "8.Helv Bold";
  dialog.refresh();
  return Value();
}

Value LOS(ui::Dialog& dialog, ui::Control& control) {
  rt::Frame frame;
  control.font = "8.Helv";
  dialog.refresh();
  return Value();
}

Value FI_SERVER_DBADRESA_MENI() {
  rt::Frame frame;
  const double nStep = 1.3;

  rt::set("oSlika", bitmap(11011));
  rt::set("uSlika", bitmap(11000));
  rt::set("xSlika", rt::get("oSlika"));
  rt::declarePublic("dozvola", Value(0));
  rt::declarePublic("crta", Value(false));
  rt::declarePublic("brojac", Value(0));

  ui::Dialog oDlg(var("APLIKACIJA") + " | Fajl server | Baza podataka", {0, 0, 40, 19});
  ui::Control* oFokus = nullptr;

  auto add = [&oDlg](ui::Control c) -> ui::Control& {
    c.pointer = kPointer;
    c.font = "8.Helv";
    c.onGotFocus = [](ui::Dialog& d, ui::Control& b) { GOT(d, b); };
    c.onLostFocus = [](ui::Dialog& d, ui::Control& b) { LOS(d, b); };
    return oDlg.add(std::move(c));
  };
  // Each operation gives the focus back to its button; `refresh` says whether the
  // window reads its contents anew right after it.
  auto operation = [&add](std::string caption, ui::Rect at, std::string tooltip,
                          std::function<void()> fn, bool refresh) -> ui::Control& {
    ui::Control& b = add(ui::button(std::move(caption), at, {}));
    b.tooltip = std::move(tooltip);
    b.action = [fn, refresh, &b](ui::Dialog& d) {
      fn();
      if (refresh) d.refresh();
      d.setFocus(b);
    };
    return b;
  };

  oDlg.add(ui::frame([] { return var("f_i"); }, {0, 0, 280, 80, ui::Unit::Pixels}));
  oDlg.add(ui::box({15, 12, 256, 58, ui::Unit::Pixels}));
  oDlg.add(ui::picture([] { return pictureName(rt::peek("xSlika")); },
                       {16, 13, 256, 54, ui::Unit::Pixels}));

  double nRow = 3;
  nRow += nStep;
  // A long firm name is shortened, never the business year after it.
  oDlg.add(ui::display(
               [] {
                 return var("DB_firma") + " - " + txt::alltrim(var("DB_naziv")) + " - " +
                        var("DB_godina");
               },
               {nRow, 0, 40, 1}))
      .keepEnd = 3 + 4;  // " - yyyy"
  nRow += 1;
  oDlg.add(ui::display([] { return var("DB_adresa"); }, {nRow, 0, 40, 1}));

  nRow += nStep;
  oFokus = &operation(
      "Vidi &Aktivnu Radnu Bazu Podataka", {nRow, 0, 40, 1.2},
      " Sa kojom bazom podataka program trenutno radi ",
      [] {
        VIDI_SERVER_DBF();
        host::call("LOKACIJA_PROGRAMA_DATABASE");
      },
      false);
  nRow += nStep;
  operation(
      "Unesi Aktivnu Radnu Bazu Podataka ", {nRow, 0, 40, 1.2},
      " Ručni upis adrese Aktivne Radne Baze Podataka ",
      [] { fileserver::ZADAJ_DBASE_MREZNUADRESU(Value("SERVER.DBF")); }, true);
  nRow += nStep + 1;
  operation(
      "Vidi &Pasivnu Radnu Bazu Podataka", {nRow, 0, 40, 1.2},
      " Koja baza podataka se može prevesti u Aktivnu  ", [] { VIDI_SERVER_NET(); }, false);
  nRow += nStep;
  operation(
      "Unesi Pasivnu Radnu Bazu Podataka ", {nRow, 0, 40, 1.2},
      " Ručni upis adrese Pasivne Radne Baze Podataka ",
      [] { fileserver::ZADAJ_DBASE_MREZNUADRESU(Value("SERVER.NET")); }, true);
  nRow += nStep;
  operation(
      "Usvoji Pasivnu Radnu Bazu Podataka", {nRow, 0, 40, 1.2},
      " Preuzimanje adrese Pasivne Radne Baze Podataka ",
      [] { folders::FI_SERVER_FILEDIALOG(Value()); }, false);
  nRow += nStep;
  operation(
      "Aktiviraj Pasivnu Radnu Bazu Podataka", {nRow, 0, 40, 1.2},
      " Prenos adrese Pasivne Radne Baze Podataka ; u adresu Aktivne Radne Baze Podataka "
      "; -- Promena Aktivne Radne Baze Podataka -- ",
      [] { fileserver::KONEKTUJ_DBASE_MREZNUADRESU(); }, true);

  nRow += nStep + 0.6;
  operation(
      "Podaci", {nRow, 10, 10, 1.2}, "FIRMA - čija je Aktivna Radna Baza podataka",
      [] { host::call("XC_KVIDI"); }, true);
  operation(
      "Firma", {nRow, 20, 10, 1.2}, "FIRMA - Izmena oznaka firme",
      [] {
        // With the server gone there is neither a firm table to edit nor a database to
        // prepare again: one box says so, and the window stays for when it is back.
        const std::string cAdresa = txt::alltrim(var("DB_adresa"));
        if (auto fault = fileserver::shareFault(cAdresa)) {
          fileserver::showShareFault(*fault, cAdresa, false);
          return;
        }
        host::call("XC_KEDIT");
        fileserver::SREDI_SERVER(Value(), Value());
      },
      true);
  operation(
      "Godina", {nRow, 30, 10, 1.2}, "FIRMA - Promena Poslovne godine",
      [] { years::PROMENI_GODINU(); }, true);

  nRow += nStep;
  operation(
      "Fajl SERVER.DBF", {nRow, 0, 20, 1.2}, "Promena Aktivne Radne Baze Podataka",
      [] { FI_SERVER_SERVERDBF_MENI(); }, true);
  operation(
      "Help", {nRow, 20, 10, 1.2}, "Pomoć [F1]", [] { HELP_PROGRAMA(); }, true)
      .key = "F1";
  rt::set("Kraj", Value("Kraj"));
  ui::Control& oKraj = add(ui::button([] { return var("Kraj"); }, {nRow, 30, 10, 1.2},
                                      [](ui::Dialog& d) { d.end(); }, "Esc"));
  oKraj.tooltip = "Kraj [Esc]";

  // The focus handlers refresh the window only when the focus moves; when it is on the
  // first button already, the change would stay unseen, so the keys refresh themselves.
  oDlg.add(ui::hiddenKey(".", [&oFokus](ui::Dialog& d) {
    IZMENA_SLIKE();
    d.setFocus(*oFokus);
    d.refresh();
  }));
  oDlg.add(ui::hiddenKey("0", [&oFokus](ui::Dialog& d) {
    IZMENA_CRTE();
    d.setFocus(*oFokus);
    d.refresh();
  }));

  oDlg.startFocus(*oFokus);
  ui::run(oDlg);

  // Closing: by the exit button, Esc or the window's own close control alike.
  oDlg.clear();
  host::call("TRICRTE0");
  host::call("C__GRESKA", {Value("RESTART PROGRAMA"), Value("RESTART"), Value(13), Value("CB")});
  host::call("QUIT_QUIT");
  return Value();
}

// Both hidden keys work on the pictures of the open window; without the window their
// variables are not there and nothing happens.
Value IZMENA_SLIKE() {
  rt::Frame frame;
  if (!rt::exists("xSlika") || !rt::exists("oSlika") || !rt::exists("uSlika")) return Value();
  if (rt::get("xSlika").same(rt::get("oSlika")))
    rt::set("xSlika", rt::get("uSlika"));
  else
    rt::set("xSlika", rt::get("oSlika"));
  rt::set("brojac", Value(rt::peek("brojac").num() + 1));
  return Value();
}

Value IZMENA_CRTE() {
  rt::Frame frame;
  if (!rt::exists("xSlika") || !rt::exists("uSlika")) return Value();
  if (!rt::get("xSlika").same(rt::get("uSlika"))) return Value();
  Value lCrta = host::call("TRICRTE2");
  if (!(lCrta.isLog() && lCrta.log())) {
    host::call("TRICRTE1");
    rt::set("crta", Value(true));
    rt::set("Kraj", Value("KRAJ"));
  }
  return Value();
}

}  // namespace kx::dialogs
