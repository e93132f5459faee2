// The address parser with its two shortcuts and its self-report: every element of a
// database address is cut out of the upper-cased address by removing known parts.
#include "address/address.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx::address {
namespace {

// The last token at the delimiter, empty tokens skipped: a doubled or trailing "\"
// must not make the year empty, for "\" + an empty year would strip every "\".
std::string lastToken(std::string_view s, std::string_view delim) {
  auto tokens = txt::split(s, delim);
  for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
    if (!it->empty()) return *it;
  }
  // Reached when the text is empty or holds nothing but delimiters.
  return "";
}

// Order matters twice: each keyword's index picks the element at the same place in aElementi, and
// the self-report prints its rows in this sequence.
constexpr const char* kKeywords[] = {"GODINA",   "FIRMA",   "DIRGODINE", "DIRFIRME",
                                     "DIRFIRMI", "DIRBAZE", "DIR",       "DRAJV"};

// A row of the report; a long value is shown whole rather than cut at 50.
std::string row(std::string_view label, std::string_view value) {
  std::string cValue(value);
  if (txt::len(cValue) < 50) cValue += txt::space(50 - txt::len(cValue));
  return txt::padr(label, 11) + "  " + cValue;
}

// Its three pieces, 11 + 2 + 50 characters, match the label, gap and value columns that row() lays
// out.
std::string separator() { return "-----------" + std::string("--") + txt::replicate("-", 50); }

}  // namespace

// Works from the right end inwards, each step using the text the previous one left, so the steps
// can't be reordered. From C:\KARDONEX\FIRME\FIRMA-01\2001 it takes year 2001, then firm 01 after
// the last "-", leaving C:\KARDONEX\FIRME; dropping FIRME gives C:\KARDONEX, dropping KARDONEX
// gives C:, and its first character is the drive, C.
Value FI_SERVER_PARSIRAJ(Value element, Value mode) {
  rt::Frame frame;
  if (element.isNil()) element = "DIRGODINE";
  if (mode.isNil()) mode = 1;

  Value adresa = rt::peek("DB_adresa");
  bool lMode1 = mode.isNum() && mode.num() == 1;
  // Only mode 1 can give "*"; any other mode, a non-numeric one included, ignores DB_adresa and
  // asks the host.
  if (lMode1 && !adresa.isChar()) return "*";

  std::string cAdresa = lMode1 ? adresa.str() : host::call("GDE_SAM").str();
  // The "\FIRMA-" removed below is upper case, so a folder spelled "Firma-01" is cut only after
  // this conversion; results are upper case too.
  cAdresa = txt::upper(cAdresa);

  std::string cGodina = lastToken(cAdresa, "\\");
  std::string cDirFirme = txt::strtran(cAdresa, "\\" + cGodina);
  std::string cFirma = lastToken(cDirFirme, "-");
  std::string cDirFirmi = txt::strtran(cDirFirme, "\\FIRMA-" + cFirma);
  std::string cBaza = lastToken(cDirFirmi, "\\");
  std::string cDirBaze = txt::strtran(cDirFirmi, "\\" + cBaza);
  std::string cIme = lastToken(cDirBaze, "\\");
  std::string cDir = txt::strtran(cDirBaze, "\\" + cIme);
  std::string cDrajv = txt::left(cDir, 1);

  // Points at the locals above, whose text is copied into the returned Value before they go out of
  // scope.
  const std::string* aElementi[] = {&cGodina,   &cFirma,   &cAdresa, &cDirFirme,
                                    &cDirFirmi, &cDirBaze, &cDir,    &cDrajv};
  std::string cElement = txt::upper(element.str());
  for (size_t i = 0; i < std::size(kKeywords); ++i) {
    if (txt::exactlyEqual(cElement, kKeywords[i])) return *aElementi[i];
  }
  // An unknown element gives the whole upper-cased address, the same answer as DIRGODINE.
  return cAdresa;
}

Value FI_GODINA(Value mode) {
  rt::Frame frame;
  if (mode.isNil()) mode = 1;
  return FI_SERVER_PARSIRAJ("GODINA", mode);
}

Value FI_FIRMA(Value mode) {
  rt::Frame frame;
  if (mode.isNil()) mode = 1;
  return FI_SERVER_PARSIRAJ("FIRMA", mode);
}

// Gathers the rows for both modes first, parsing afresh for each keyword, then hands them to the
// viewer as one text.
Value TEST_FI_SERVER_PARSIRAJ() {
  rt::Frame frame;
  std::string cUser = txt::alltrim(host::call("USER_NAME").str());
  std::string cServerDbf = host::call("GDE_EXE").str() + "\\" + cUser + "\\SERVER.DBF";
  Value adresa = rt::peek("DB_adresa");
  // A DB_adresa that is not text is shown in literal form, while the mode 1 rows below show "*".
  std::string cAdresa = adresa.isChar() ? adresa.str() : literal(adresa);
  std::string cGdeSam = host::call("GDE_SAM").str();

  std::vector<std::string> aRows;
  auto add = [&aRows](std::string line) { aRows.push_back(std::move(line)); };
  add(row("SERVER.DBF", cServerDbf));
  add(separator());
  add(row("DB_adresa =", cAdresa));
  add(separator());
  add("Funkcija:    Iz PUBLIC DB_adresa izdvajaju se elementi:");
  add("Upotreba:    FI_Server_parsiraj(\"GODINA\",1) --> " + FI_SERVER_PARSIRAJ("GODINA", 1).str());
  for (const char* cKey : kKeywords) add(row(cKey, FI_SERVER_PARSIRAJ(cKey, 1).str()));
  add(row("", ""));
  add(separator());
  add(row("gde_sam() =", cGdeSam));
  add(separator());
  add("Funkcija:    Iz return gde_sam() izdvajaju se elementi:");
  add("Upotreba:    FI_Server_parsiraj(\"GODINA\",2) --> " + FI_SERVER_PARSIRAJ("GODINA", 2).str());
  for (const char* cKey : kKeywords) add(row(cKey, FI_SERVER_PARSIRAJ(cKey, 2).str()));
  add(row("", ""));

  std::string cText;
  // The ";" goes between rows only, none before the first.
  for (size_t i = 0; i < aRows.size(); ++i) cText += (i ? ";" : "") + aRows[i];
  host::call("C__PROCITAJ", {cText, "Parsiranje adrese baze podataka: DB_adresa i gde_sam()"});
  return Value();
}

}  // namespace kx::address
