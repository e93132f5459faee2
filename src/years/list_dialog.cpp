// The year list dialog: the firm's years with their summaries, add, remove, help and
// take, and the dialog's help text.
#include "fileserver/network.h"
#include "platform/host/host.h"
#include "platform/ui/browse.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "years/years.h"

namespace kx::years {
namespace {

const std::string kCR = "\r";
constexpr ui::Colour kAccent = ui::rgb(223, 78, 31);
constexpr ui::Colour kText = ui::rgb(0, 0, 0);
constexpr ui::Colour kTakeBack = ui::rgb(0, 160, 0);
constexpr ui::Colour kSummaryText = ui::rgb(128, 128, 128);
const char* kPointer = "USER32.DLL:114";

}  // namespace

void HELP11(Value cTitle) {
  rt::Frame frame;
  if (cTitle.isNil()) cTitle = Value("Uputstvo");
  static const char* const kLines[] = {
      "Lista poslovnih godina firme sadrži obavezno godinu 2001",
      "koja mora postojati i ne sme se brisati, a zatim sadrži",
      "i sve ostale poslovne godine firme koje su dodate na listu.",
      "",
      "Poslovna godina firme je folder u kome su knjigovodstveni",
      "podaci, odnosno baza podataka firme za tu poslovnu godinu.",
      "Lokacija tog foldera može se videti aktiviranjem opcije:",
      "[Lokacija baze podataka]. U koloni [Baza podataka] nalazi",
      "se u zagradi prikazan broj fajlova baze podataka, a zatim",
      "i veličina baze podataka u megabajtima.",
      "",
      "Poslovne godine se na listu mogu dodati, i mogu se sa liste",
      "obrisati, čime se briše i baza podataka koja pripada godini",
      "koja je obrisana, pa pre brisanja treba arhivirati podatke.",
      "",
      "Poslovna godina se može na listi izabrati ili selektovati",
      "a zatim tasterom [Enter] može se izabrana godina aktivirati",
      "tako da program na dalje radi sa tom poslovnom godinom,",
      "koristeći bazu podataka koja pripada toj poslovnoj godini.",
  };
  std::string cText;
  // Each line gets its own CR LF, the empty ones too, so an empty string in kLines comes out as a
  // blank line between paragraphs.
  for (const char* line : kLines) cText += std::string(line) + "\r\n";
  host::call("C__PROCITAJ",
             {Value(cText), Value("LISTA POSLOVNIH GODINA FIRME"), Value(), Value("H")});
  // Keys typed in the viewer are the viewer's: an Enter left over would take the
  // highlighted year.
  ui::clearTypeahead();
}

// Returns the name of the taken year, or "*" when nothing is taken, which PROMENI_GODINU reads as
// no change. The dialog only chooses: the handlers set lUzmi and end it, and the checks on the
// chosen row follow after ui::run.
Value LISTA_GODINA() {
  rt::Frame frame;
  std::string cIzbor = "*";
  bool lUzmi = false;
  Value oFont =
      host::call("FONT_CODEPAGE", {Value(12), Value("Archivo Narrow"), Value(238), Value(true)});
  std::string cFont = oFont.isChar() ? oFont.str() : "";

  Value aGodine = LISTA_GODINA_ARRAY();
  // A firm on a server that cannot be reached has its years all the same: an empty list
  // would say it has none.
  if (aGodine.len() == 0) {
    const std::string cFirma = FOLDER_BAZE_PODATAKA().str();
    // An empty list without a share fault goes on to the dialog, which then opens with no rows.
    if (auto fault = fileserver::shareFault(cFirma)) {
      fileserver::showShareFault(*fault, cFirma, false);
      return Value("*");
    }
  }
  std::string cAktivna = AKTIVNA_POSLOVNA_GODINA().str();
  size_t nRow = 1;
  // Counting down leaves nRow on the first matching row, and on 1 when none matches or the list is
  // empty. With 2008, 2007 and 2001 listed and 2007 active, nRow is 2.
  for (size_t i = aGodine.len(); i >= 1; --i)
    if (aGodine.at(i).at(1).str() == cAktivna) nRow = i;

  ui::Dialog dlg("POSLOVNE GODINE", {0, 0, 40, 20});
  // The handlers capture pBrowse and oBrowse by reference before the browse exists; both must be
  // set before ui::run lets a handler run.
  ui::Control* pBrowse = nullptr;
  Value oBrowse;
  auto backToBrowse = [&](ui::Dialog& d) {
    d.setFocus(*pBrowse);
    d.refresh();
  };
  // Shared by the browse and the first tool, so both ways of taking end the same. The row is read
  // only after the dialog has ended.
  auto take = [&](ui::Dialog& d) {
    lUzmi = true;
    d.end();
  };

  ui::Control header = ui::button("POSLOVNE GODINE FIRME", {1, 0, 40, 3}, [&](ui::Dialog& d) {
    Value cNaziv = rt::peek("P_NAZIV");
    host::call("C__PROCITAJ",
               {Value((cNaziv.isChar() ? cNaziv.str() : "") + ";" + host::call("GDE_SAM").str()),
                Value("Lokacija (folder) baze podataka"), Value(), Value("VB"), Value("R")});
    backToBrowse(d);
  });
  header.font = cFont;
  header.fg = kText;
  header.bg = kAccent;
  header.status = "Naziv Firme i Folder u kome je baza podataka";
  header.pointer = kPointer;
  dlg.add(std::move(header));

  std::vector<ui::BrowseColumn> columns{
      ui::column("Godina", 9, 1, "Poslovna godina Firme"),
      ui::column("Baza podataka  ", 10, 2, "Broj fajlova i veličina baze podataka u MB")};
  // The vector counts from 0, so this is the summary column, while the rows' own at() counts from
  // 1.
  columns[1].fg = kSummaryText;
  // This reference is used after further controls are added, so it relies on the dialog keeping
  // its controls in place.
  ui::Control& browse = dlg.add(ui::browse(aGodine, {4.5, 0, 40, 10.5}, columns, take));
  browse.font = cFont;
  ui::setRow(browse, nRow);
  pBrowse = &browse;
  // showYears finds both the browse and its dialog through this handle when a year is added or
  // removed.
  oBrowse = ui::handle(dlg, browse);

  std::vector<ui::ToolButton> tools{
      ui::tool("Uzmi;Godinu", "Enter", "[Enter] Aktiviraj poslovnu godinu kao radnu", take),
      ui::tool("Dodaj;Godinu", "+", "[ + ] Dodaj Novu poslovnu godinu na listu",
               [&](ui::Dialog& d) {
                 // A refused or cancelled addition leaves aGodine as it was, so the result needs
                 // no check here.
                 GDODAJ(oBrowse, aGodine);
                 backToBrowse(d);
               }),
      ui::tool("Ukloni;Godinu", "-", "[ - ] Ukloni poslovnu godinu sa liste",
               [&](ui::Dialog& d) {
                 // The row is read at the moment of the key; GUKLONI itself turns away a row
                 // outside 1 to the list's length.
                 GUKLONI(oBrowse, aGodine, Value(static_cast<double>(pBrowse->row)));
                 backToBrowse(d);
               }),
      ui::tool("Help", "F1", "[ F1 ] help",
               [&](ui::Dialog& d) {
                 HELP11(Value());
                 backToBrowse(d);
               }),
      ui::tool("Exit", "Esc", "[ Esc ] izlaz",
               [&](ui::Dialog& d) {
                 lUzmi = false;
                 d.end();
               }),
  };
  for (auto& t : tools) {
    t.fg = kText;
    t.bg = kAccent;
  }
  // Set after the loop, which would otherwise paint it over with kAccent, and before tools is
  // moved into the bar.
  tools[0].bg = kTakeBack;
  ui::Control bar = ui::toolBar({15.5, 0, 40, 3}, std::move(tools));
  bar.font = cFont;
  bar.pointer = kPointer;
  dlg.add(std::move(bar));

  ui::Control line = ui::statusLine(dlg, {19, 0, 40, 1});
  line.font = "9.Helv Bold";
  dlg.add(std::move(line));

  dlg.startFocus(browse);
  ui::run(dlg);
  // Row and data are taken together, before dlg.clear(), from the browse itself, so the row
  // belongs to the list last shown.
  size_t nTaken = browse.row;
  Value aShown = browse.data;
  dlg.clear();

  // Taking on an empty list has no row to take.
  if (!lUzmi || nTaken < 1 || nTaken > aShown.len()) return Value("*");
  Value cName = aShown.at(nTaken).at(1);
  if (!cName.isChar()) return Value("*");
  cIzbor = cName.str();
  std::string cFolder = FOLDER_BAZE_PODATAKA().str() + "\\" + cIzbor;
  // A name that is not its own entry ("...", "a\b") would make another folder the database.
  if (!isEntryName(cIzbor)) {
    host::call("C_GRESKA", {Value("Fajl:" + kCR + cFolder + kCR + "nije folder poslovne godine"),
                            Value("STOP")});
    return Value("*");
  }
  // The list is built without looking at attributes, so the entry may not be a folder. The check
  // enters it and goes back to GDE_SAM(); the true has it show why an entry is refused.
  if (POSTOJI_LI_FOLDER(Value(cFolder), Value(true)).num() != 0) return Value("*");
  host::call("C__PORUKA", {Value("Aktivirana je poslovna godina " + cIzbor), Value(cIzbor), Value(),
                           Value("VB")});
  // Only the name goes back; PROMENI_GODINU builds the address from it and stores it.
  return Value(cIzbor);
}

}  // namespace kx::years
