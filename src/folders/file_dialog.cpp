// Adopting a business-year folder as the passive address in SERVER.NET, and the
// system's file-open dialog around a start file or folder.
#include <optional>
#include <string>
#include <vector>

#include "fileserver/network.h"
#include "folders/folders.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "platform/ui/window.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::folders {
namespace {

// Takes a business-year folder from the browser through a chain of checks and stores it in
// SERVER.NET. The start share is probed first, then the picked name must be a year, the user must
// agree, and the folder must still exist before the write. The file is read back afterwards and
// compared. A step that does not pass ends the procedure with NIL, so nothing is written before
// the user has confirmed. FAJL_DIALOGBOX stands apart from this chain and just returns a file's
// path.
std::string text(const Value& v) { return v.isChar() ? v.str() : ""; }

// Puts ";" between the lines, none at the ends; an empty element keeps its place, so {"a", "",
// "b"} gives "a;;b".
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? ";" : "") + lines[i];
  return out;
}

// Lines 6 to 13 of both texts.
const std::vector<std::string>& closingLines() {
  static const std::vector<std::string> k{
      "     [ Zadaj Radnu Bazu podataka ]",
      "može pregledati i izmeniti, a koja se zatim iz operacije",
      "     [ Konektuj se na Radnu Bazu podataka ]",
      "može postaviti kao Radna baza podataka sa kojom program radi",
      " ",
      "Zadata baza podataka čuva se u Rezervnom spisku: SERVER.NET",
      "Radna baza podataka upisana je u Radni spisak SERVER.DBF",
      " ",
  };
  return k;
}

// Builds the 13-line text used both for the question and for the final message: five lines here
// with the path third, then the eight closing ones. Only the first, third and fifth differ.
std::string adoptionText(const std::string& first, const std::string& path,
                         const std::string& fifth) {
  std::vector<std::string> lines{first, "", path, "", fifth};
  for (const auto& l : closingLines()) lines.push_back(l);
  return joined(lines);
}

}  // namespace

Value FI_SERVER_FILEDIALOG(Value side) {
  rt::Frame frame;
  // Just the number 1 means the client; NIL, text or another number falls to the server.
  const bool lKlijent = side.isNum() && side.num() == 1;
  startup::SERVER_DRIVE();
  // With "K:" in the variable this gives "K:\FIRME\FIRMA-01".
  std::string cStart =
      text(rt::peek(lKlijent ? "Klijent_DRIVE" : "Server_DRIVE")) + "\\FIRME\\FIRMA-01";
  std::optional<fileserver::ShareFault> fault;
  {
    // The notice lives only inside this block, so it is gone before a fault message or the browser
    // opens.
    host::NoticeGuard notice(lKlijent ? "Da li je klijent na vezi..."
                                      : "Da li je server na vezi...");
    // The share is examined only when the folder is missing. If the share answers and just the
    // folder is absent, fault stays empty and the browser still opens.
    if (!fs::folderExists(cStart)) fault = fileserver::shareFault(cStart);
  }
  // A server that cannot be reached would show as a firm without years.
  if (fault) {
    fileserver::showShareFault(*fault, cStart, false);
    return Value();
  }

  Value aIzbor = DIRECTORYBROWSER(Value(cStart));
  std::string cFolderPath = text(aIzbor.at(1));
  std::string cFolderName = text(aIzbor.at(2));
  // An empty name means the user cancelled or never rested on a folder; that ends quietly, without
  // a message.
  if (cFolderName.empty()) return Value();

  double nGodina = txt::val(txt::alltrim(cFolderName));
  // Both bounds are allowed: 2001 and 2999 pass, 2000 and 3000 are refused.
  if (nGodina < 2001 || nGodina > 2999) {
    host::call("C__GRESKA", {Value("Može se preuzeti samo folder poslovne godine" +
                                   std::string(";") + "iz knjigovodstvene Baze Podataka ove Firme"),
                             Value("Stop"), Value(13), Value("R")});
    return Value();
  }

  // cPicked keeps the path as the browser gave it, for the message about a vanished folder. From
  // the next line on cFolderPath is in stored form, and it has to be converted before the write so
  // that the comparison after reading back is like with like.
  const std::string cPicked = cFolderPath;
  cFolderPath = fileserver::storedForm(cFolderPath);
  std::string cText1 =
      adoptionText("Izabrani folder poslovne godine, ili Zadata Baza podataka", cFolderPath,
                   "prihvata se kao Zadata Baza podataka koja se iz operacije");
  if (!host::call("C__NEDA", {Value(cText1), Value("Izaberi Radnu Bazu podataka"), Value(), Value(),
                              Value("R")})
           .log())
    return Value();

  // The browser showed the folder a while ago: the server may have gone, or another
  // program may have removed the folder since.
  if (!fs::folderExists(cFolderPath)) {
    // Tells the two causes apart: a share fault gets its own message, and without one the folder
    // itself has gone.
    if (auto gone = fileserver::shareFault(cFolderPath)) {
      fileserver::showShareFault(*gone, cFolderPath, false);
    } else {
      host::call("C__GRESKA",
                 {Value(joined({"Izabrani folder poslovne godine više ne postoji:", "", cPicked, "",
                                "SERVER.NET je ostao nepromenjen.", " "})),
                  Value("Stop"), Value(13), Value("R")});
    }
    return Value();
  }
  // A write that fails has told the user already that SERVER.NET stayed as it was.
  if (!fileserver::writeServerNet(cFolderPath)) return Value();
  // The text is read again from SERVER.NET, so success is reported from what the file holds and
  // not from what was meant to be written.
  std::string cProcitano = fileserver::readServerNet();
  if (cProcitano != cFolderPath) {
    host::call("C__GRESKA",
               {Value(joined({"Izabrani folder poslovne godine nije upisan u fajl SERVER.NET:", "",
                              cFolderPath, "", "SERVER.NET sada sadrži:", "", cProcitano, " "})),
                Value("SERVER.NET :: upis nije uspeo"), Value(13), Value("R")});
    return Value();
  }
  std::string cText2 =
      adoptionText("Izabrani folder poslovne godine, izabrana Baza podataka", cProcitano,
                   "upisana je kao Zadata Baza podataka koja se iz operacije");
  host::call("C__PORUKA", {Value(cText2), Value("Izabrana je nova Radna Baza podataka:"), Value(),
                           Value(), Value("B")});
  return Value();
}

Value FAJL_DIALOGBOX(Value start) {
  rt::Frame frame;
  ui::FileDialogRequest r;
  r.title = "Izaberi folder poslovne godine a u njemu izaberi bilo koji fajl i klikni na: Open";
  r.start = text(start);
  r.readOnly = true;
  r.restoreDir = true;
  auto cFile = ui::fileDialog(r);
  // A cancelled dialog gives an empty optional, which becomes NIL, so callers can tell it from a
  // path.
  return cFile ? Value(*cFile) : Value();
}

}  // namespace kx::folders
