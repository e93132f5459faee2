// The year list of the firm of the current data folder, the content summary of a
// year folder, the active year, the firm folder, and the check that a folder can be entered.
#include <algorithm>

#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/ui/browse.h"
#include "platform/ui/ui.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "years/years.h"

namespace kx::years {
namespace {

const std::string kCR = "\r";

std::string gdeSam() { return host::call("GDE_SAM").str(); }

// The firm folder: the current data folder before its last backslash. Without a
// backslash there is no firm folder, and "" would read as the root of the current drive.
std::string firmFolder() {
  std::string cSam = gdeSam();
  long nAt = txt::rat("\\", cSam);
  if (nAt <= 1) return "";
  return txt::alltrim(txt::left(cSam, nAt - 1));
}

// The content summary of a year folder: its file count and megabytes, or "slobodno".
Value summary(const fs::FileTally& t) {
  if (t.files == 0) return Value("slobodno");
  double nMb = t.bytes / 1024 / 1024 + 0.04;
  return Value("(" + std::to_string(t.files) + ") " + txt::alltrim(txt::str(nMb, 20, 1)) + " MB");
}

}  // namespace

std::string firmPrefix() {
  std::string cFolder = firmFolder();
  return cFolder.empty() ? "" : cFolder + "\\";
}

bool isEntryName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.back() == ' ' || name.back() == '.') return false;
  for (unsigned char c : name) {
    if (c < 32 || c == 127) return false;
    if (std::string_view("\\/<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  }
  return true;
}

void showYears(const Value& oBrowse, const Value& aList) {
  ui::Control* browse = ui::controlOf(oBrowse);
  ui::Dialog* dialog = ui::dialogOf(oBrowse);
  if (!browse || !dialog) return;
  // The highlight stays on the year it was on; when that year is gone it stays at the
  // same place, inside the shorter list.
  Value cWas = browse->data.isArray() ? browse->data.at(browse->row).at(1) : Value();
  size_t nRow = browse->row;
  if (cWas.isChar())
    for (size_t i = 1; i <= aList.len(); ++i)
      if (aList.at(i).at(1).isChar() && aList.at(i).at(1).str() == cWas.str()) nRow = i;
  browse->data = aList;
  ui::setRow(*browse, nRow == 0 ? 1 : nRow);
  dialog->refresh();
}

Value LISTA_GODINA_ARRAY() {
  rt::Frame frame;
  std::string cFolder = firmFolder();
  Value aGodine = Value::array();
  if (cFolder.empty()) return aGodine;

  // On a share the listing and the count of each year's files take their time: after
  // half a second a notice says how far they have come.
  ui::Progress progress(
      "Poslovne godine firme",
      [cFolder](size_t done, size_t total) {
        return total == 0 ? cFolder + "\r" + "Pročitano stavki: " + std::to_string(done)
                          : cFolder + "\r" + "Pregledano godina: " + std::to_string(done) + " od " +
                                std::to_string(total);
      },
      0, std::chrono::milliseconds(500));
  for (const auto& e : fs::list(cFolder + "\\*.*", "D", [&](size_t n) { progress.step(n); })) {
    // By name: a listing need not begin with the folder's own "." and "..".
    if (e.name == "." || e.name == "..") continue;
    aGodine.push(Value::array({Value(e.name), Value("")}));
  }
  auto& rows = *aGodine.elements();
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Value& a, const Value& b) { return a.at(1).str() > b.at(1).str(); });
  // Each year's summary is PROVERI_SADRZAJ's, the folders read together: on a share they
  // are read side by side instead of one after another.
  progress.restart(rows.size());
  std::vector<std::string> aNames;
  for (const auto& row : rows) aNames.push_back(row.at(1).str());
  auto aTallies = fs::tallyFolders(cFolder, aNames, [&](size_t n) { progress.step(n); });
  for (size_t i = 0; i < rows.size(); ++i) rows[i].ref(2) = summary(aTallies[i]);
  return aGodine;
}

Value PROVERI_SADRZAJ(Value cName, Value cFolder) {
  rt::Frame frame;
  if (!cName.isChar()) cName = Value("");
  if (!cFolder.isChar()) cFolder = Value("");
  return summary(fs::tallyFiles(cFolder.str() + "\\" + cName.str()));
}

Value OSVEZI_ARRAY(Value oBrowse, Value& aList, Value xUnused) {
  rt::Frame frame;
  aList = LISTA_GODINA_ARRAY();
  showYears(oBrowse, aList);
  return Value();
}

Value AKTIVNA_POSLOVNA_GODINA() {
  rt::Frame frame;
  std::string cSam = gdeSam();
  std::string cGodina = txt::substr(cSam, txt::rat("\\", cSam) + 1, 4);
  return Value(txt::strzero(txt::val(cGodina), 4));
}

Value FOLDER_BAZE_PODATAKA() {
  rt::Frame frame;
  return Value(firmFolder());
}

Value POSTOJI_LI_FOLDER(Value cFolder, Value lReport) {
  rt::Frame frame;
  if (cFolder.isNil()) cFolder = Value("C:\\KARDONEX");
  if (lReport.isNil()) lReport = Value(false);

  // An empty text would name the current folder itself, which exists.
  int nCode = cFolder.isChar() && !txt::alltrim(cFolder.str()).empty()
                  ? fs::changeFolder(cFolder.str())
                  : -3;
  fs::changeFolder(gdeSam());

  std::string cShown = cFolder.isChar() ? cFolder.str() : literal(cFolder);
  std::string cTitle = "Error " + std::to_string(nCode);
  if (nCode == 0) return Value(0);
  if (nCode == -3) {
    if (lReport.log())
      host::call("C_GRESKA",
                 {Value("Folder:" + kCR + cShown + kCR + "nije nađen u računaru"), Value(cTitle)});
    return Value(1);
  }
  if (lReport.log())
    host::call("C_GRESKA", {Value("Fajl:" + kCR + cShown + kCR + "nije folder poslovne godine"),
                            Value(cTitle)});
  return Value(2);
}

}  // namespace kx::years
