// The user guides of the three administration windows: the working-database model of
// the main window, the file server and zero folders of the menu, the address entry.
#include <string>
#include <vector>

#include "dialogs/dialogs.h"
#include "fileserver/fileserver.h"
#include "platform/host/host.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "startup/startup.h"

namespace kx::dialogs {
namespace {

// The host's viewer breaks its lines at ";".
std::string lines(const std::vector<std::string>& aLines) {
  std::string out;
  // The separator goes before each line except the first, so "a" and "b" give "a;b" with no break
  // at either end, and an empty list gives an empty text. A ";" inside a line would break it in
  // the viewer too, so the guides' lines must not contain one.
  for (size_t i = 0; i < aLines.size(); ++i) out += (i ? ";" : "") + aLines[i];
  return out;
}

// The way to the viewer shared by the three guides: they differ only in text and title, and the
// host's answer is not used.
void show(const std::string& text, const std::string& title) {
  host::call("C__PROCITAJ", {Value(text), Value(title), Value(), Value("H"), Value("B")});
}

// Text variables come through unchanged; a value of any other kind becomes an empty string. A
// guide can therefore still be built when a root or an address is not set to text, with that part
// of the line left blank.
std::string var(const char* name) {
  Value v = rt::peek(name);
  return v.isChar() ? v.str() : "";
}

}  // namespace

// The text is fixed and its paths are examples, not this computer's roots; only the title depends
// on the running program. With APLIKACIJA holding "ADS" it reads "ADS | Fajl server | Baza
// podataka", the same caption the main window builds for itself.
Value HELP_PROGRAMA() {
  rt::Frame frame;
  // Neighbouring literals without a comma between them form one displayed line; the comma ends it.
  // Dropping a comma silently merges two lines, and adding one splits a sentence. Paths stand in
  // raw literals because in an ordinary one "\2001" would be read as the octal escape \200
  // followed by "1".
  std::string text = lines({
      "Operacija: [ Vidi Aktivnu Radnu Bazu Podataka ]",
      "Baza podataka programa KARDONEX™ formira se u računaru Klijentu ( lokalni računar ) u "
      "fiksnom folderu:",
      R"(C:\KARDONEX\FIRME a na mrežnom računaru Serveru u fiksnom folderu \\SERVER\KARDONEX\FIRME)",
      "Baza podataka programa sastoji se od mogućih posebnih 99 baza podataka za 99 firmi gde "
      "svaka firma ima",
      "svoju bazu podataka u folderu FIRMA-01, FIRMA-02, FIRMA-03... FIRMA-99 a baza podataka "
      "svake firme",
      "sastoji se iz mogućih posebnih 99 baza podataka za 99 poslovnih godina firme, gde svaka "
      "poslovna godina",
      R"(ima svoju bazu podataka u folderu FIRMA-01\2001, FIRMA-01\2002, FIRMA-01\2003... FIRMA-01\2099)",
      " ",
      "Od mogućih 99x99 baza podataka Aplikacija istovremeno radi sa dve baze podataka:",
      "- Aktivna Radna Baza Podataka - sa adresom upisanom u fajl SERVER.DBF sa kojom aplikacija "
      "aktivno radi",
      "- Pasivna Radna Baza Podataka - sa adresom upisanom u fajl SERVER.NET sa kojom aplikacija "
      "ne radi",
      "* Aktivna Radna Baza Podataka programa je jedna od mogućih 99 x 99 baza podataka koju "
      "korisnik izabere",
      R"(i aktivira u aplikaciji preko njene adrese, na primer: \\SERVER\KARDONEX\FIRME\FIRMA-22\2011)",
      "* Pasivna Radna Baza Podataka programa je ista kao i Aktivna Baza Podataka i služi da "
      "zapamti i povrati",
      "adresu radne baze podataka u Aktivnu Radnu Bazu Podataka, kada odatle se ta adresa ošteti "
      "ili izgubi.",
      "Takođe, adresa Pasivne Radne Baze Podataka može se menjati Usvajanjem iz spiska ili Unosom "
      "(ručni upis)",
      "dok se adresa Aktivne Radne Baze Podataka može menjati samo preuzimanjem adrese Pasivne "
      "Radne Baze Podataka",
      " ",
      "Operacija: [ Usvoji Pasivnu Radnu Bazu Podataka ]",
      "Usvajanje Pasivne Radne Baze Podataka, odnosno usvajanje foldera poslovne godine neke od "
      "postojećih firmi,",
      "vrši se iz Folder-Dialoga za izbor foldera. Iz folder dialoga može se usvojiti samo folder "
      "poslovne godine.",
      " ",
      "Operacija: [ Unesi Pasivnu Radnu Bazu Podataka ]",
      "Ručnim upisom, sa tastature, upisuje se i menja se adresa Pasivne Radne Baze podataka",
      "  ",
      "Operacija: [ Aktiviraj Pasivnu Radnu Bazu Podataka ]",
      "Proverava se adresa i postojanje foldera Pasivne Radne Baze Podataka. Ako se taj folder "
      "pronađe u računaru,",
      "tada se Adresa Aktivne Radne Baze Podataka zameni sa adresom Pasivne Radne Baze Podataka i "
      "program na dalje",
      "radi sa Aktivnom Bazom Podataka na ovoj novoj adresi",
      "  ",
      "Operacije: [ Podaci ], [ Firma ], [ Godina ]",
      "Operacije za pregled i postavljanje oznaka firme čija je Aktivna Baza Podataka, za "
      "promenu poslovne godine",
      "firme, kojima se ujedno postavlja i nova Aktivna Radna Baza Podataka programa.",
      "  ",
      "Operacija: [ Fajl SERVER.DBF ]",
      "File-Server programskog paketa KARDONEX™ je fajl SERVER.DBF koji čuva adresu Aktivne "
      "Radne Baze Podataka",
      "Operacija vrši rekonstrukciju SERVER.DBF kao i direktan ručni upis adrese Aktivne Radne "
      "Baze Podataka",
      "u SERVER.DBF, ali samo u slučaju havarijskog nepovratnog oštećenja fajla SERVER.DBF.",
  });
  show(text, var("APLIKACIJA") + " | Fajl server | Baza podataka");
  return Value();
}

// Opened from the Help button of the address entry, which then refreshes itself and puts the focus
// back into the text field. Nothing here reads or changes the address being typed, so the entry's
// buffer is untouched by a look at the guide.
Value HELPTXT() {
  rt::Frame frame;
  // Fourteen blanks make a line that looks empty and sets the sections of the guide apart.
  const std::string cFourteen(14, ' ');
  // Joining puts breaks only between lines, so the ";" appended after the call is what gives this
  // guide a break after its last line; the other two guides end without one.
  std::string text = lines({
                         "Pregled ili Upis adrese Pasivne Radne Baze podataka,",
                         "odnosno foldera Baze podataka poslovne godine firme,",
                         "koji se fizički nalazi ili na disku lokalnog računara",
                         R"(  C:\KARDONEX\FIRME\FIRMA-01\2001,2002,2003...)",
                         "ili na disku udaljenog umreženog računara: na serveru",
                         R"(  \\SERVER\KARDONEX\FIRME\FIRMA-01\2001,2002...)",
                         " ",
                         "[Izlaz] ili [Esc] taster na tastaturi",
                         "je izlaz iz dijalog boksa posle pregleda adrese foldera",
                         "[Ok] ili [Enter] taster na tastaturi",
                         "je potvrda novoupisane adrese i izlaz iz dijalog boksa",
                         "sa kontrolom fizičkog postojanja foldera na novoupisanoj",
                         "adresi i sa izdavanjem poruke o ne/postojanju foldera.",
                         cFourteen,
                         "Upisana adresa Radne baze podataka čuva se kao takva,",
                         "bez obzira što folder sa tom adresom fizički ne postoji",
                         "na disku računara ili nije nađen na disku zbog prekida ",
                         "mreže ili drugih problema na mreži.",
                         cFourteen,
                         "Ova zaštićena adresa Pasivne Radne Baze podataka koristi",
                         "se za novo konektovanje na Aktivnu Radnu Bazu Podataka,",
                         "posle pada mreže ili gubitka adrese ove baze podataka,",
                         "usled pada sistema i sličnih nasilnih prekida programa.",
                     }) +
                     ";";
  show(text, "Adresa Pasivne Radne Baze Podataka programa");
  return Value();
}

namespace meni {

// Unlike the main window's guide, this one is built from the current variables and so shows the
// paths of this installation. It also has a side effect, since it brings the roots up to date on
// the way. Inside this namespace the unqualified name means this function; the main window's needs
// kx::dialogs in front of it.
Value HELP_PROGRAMA() {
  rt::Frame frame;
  // The user name is a folder level in the table's path: with the root C:\KARDONEX and the user U1
  // the guide shows C:\KARDONEX\U1\SERVER.DBF.
  const std::string cUser = fileserver::userName();
  // The table's path is shown as this computer's client root had it before the roots
  // are brought up to date.
  const std::string cServerDbf = var("Klijent_DRIVE") + "\\" + cUser + "\\" + "SERVER.DBF";
  // Called for its effect on the variables; the returned root is not used. The order matters on
  // both sides: the table's path above takes the client root before this call, the two zero
  // folders below take both roots after it. Moving the call changes which paths the user sees.
  startup::SERVER_DRIVE();
  // With the client root C:\KARDONEX this gives C:\KARDONEX\FIRME\FIRMA-01\2001. If the root is
  // not text, the path shown starts at "\FIRME".
  const std::string cKlijent = var("Klijent_DRIVE") + "\\FIRME\\FIRMA-01\\2001";
  // The tail is the one ADS_X_OPEN_KARDONEX appends when it falls back to a zero data folder. If
  // it changes there, it has to change here as well, or the guide will name a folder the program
  // does not use.
  const std::string cServer = var("Server_DRIVE") + "\\FIRME\\FIRMA-01\\2001";
  // Indents the inserted paths so that they stand out from the sentences around them.
  const std::string cTen(10, ' ');

  // A snapshot: DB_adresa is read while the list is built, after the roots were updated, and later
  // changes do not reach a guide already shown. The address goes in as it stands, without trimming
  // or a check that the folder exists.
  std::string text = lines({
      "1. Rekonstrukcija fajl servera server.dbf ",
      "   ",
      "FajlServer programa je fajl koji čuva adresu lokacije Baze podataka a nalazi se u "
      "folderu:",
      cTen + cServerDbf,
      "u lokalnom računaru u kome je instalirana i aktivna aplikacija. Aplikacija na svom startu "
      "prvo ",
      "učitava iz FajlServera lokaciju Baze podataka i na dalje radi sa Bazom podataka na toj "
      "lokaciji:",
      cTen + var("DB_adresa"),
      "Oštećenje FajlServera SERVER.DBF je moguće i tada se vrši ova operacija Rekonstrukcije "
      "Fajl Servera. ",
      "Takođe, direktan upis adrese baze podataka u FajlServer SERVER.DBF vrši se jedino iz ove "
      "operacije.",
      " ",
      "2. Konektuj se na Nulti folder Klijenta",
      "  ",
      "Računar Klijent je lokalni računar u kome se nalazi aplikacija kao i Baza podataka "
      "programa. Aplikacija",
      "startovana u lokalnom računaru odmah automatski formira i koristi Nultu Bazu podataka na "
      "lokaciji:",
      cTen + cKlijent,
      "pa se ovaj folder u lokalnom računaru naziva Nulti folder Klijenta. Ako je aplikacija "
      "startovana i radi,",
      "tada Nulti folder Klijenta obavezno postoji. Pored Nultog foldera postoje folderi "
      "poslovnih godina:",
      "2002, 2003, 2004... 2099 odnosno posebne Baze podataka poslovnih godina jedne firme. Ako "
      "dođe do greške",
      "u radu sa bazom podataka ili do nasilnog prekida programa, aplikacija se uvek pozicionira "
      "u Nulti folder.",
      "  ",
      "3. Konektuj se na Nulti folder Servera",
      "  ",
      "Računar Server je mrežni udaljeni računar u kome se ne nalazi aplikacija već samo Baza "
      "podataka programa.",
      "Aplikacija startovana u računaru Klijentu automatski se locira na Nultu Bazu podataka na "
      "serveru na lokaciji:",
      cTen + cServer,
      "pa se ovaj folder u Server računaru naziva Nulti folder Servera. Ako je Klijentska "
      "aplikacija startovana",
      "i radi sa bazom podataka na serveru, tada Nulti folder Servera mora da postoji, jer on "
      "služi da se posle pada",
      "sistema ili mreže, Klijentska aplikacija konektuje na njega a iz njega dalje na ostale "
      "poslovne godine firme.",
      "  ",
  });
  show(text, "Uputstvo");
  return Value();
}

}  // namespace meni
}  // namespace kx::dialogs
