// SERVER.DBF through its procedures: preparation at start, the record write and its
// refusals, loading the DB_ variables, recovery of a damaged, empty or busy table,
// the upgrade of an old table, and the repair after a change of address.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "fileserver_fixture.h"
#include "platform/fs/fault.h"

namespace kx::fileserver {
namespace {

// The address of the default record, and the one the start falls back to. It is a Windows path as
// the program stores it; checks on the disk go through host() instead, which puts the same folder
// under root_/drives/c.
const char* kZero = "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001";

// SetUp makes only the KARDONEX folder, so each folder checked below, and the table itself, comes
// from this one call of X_DB_PUT.
TEST_F(FileServerTest, FirstStartMakesTheTreeAndTheDefaultRecordSilently) {
  X_DB_PUT();
  for (const char* f : {"tester", "DBF", "FIRME", "FIRME/FIRMA-01", "FIRME/FIRMA-01/2001", "HLP",
                        "TXT", "ZIP", "REPORT"})
    EXPECT_TRUE(std::filesystem::is_directory(host("KARDONEX/") + f)) << f;
  EXPECT_TRUE(ui_->requests.empty());
  auto r = record();
  EXPECT_EQ(r["#records"], "1");
  EXPECT_EQ(r["DB_ADRESA_"], kZero);
  EXPECT_EQ(r["DB_FIRMA_"], "01");
  EXPECT_EQ(r["DB_GODINA_"], "2001");
  EXPECT_EQ(r["DB_NAZIV_"], "DEMO FIRMA ZA PROBNI RAD");
  EXPECT_EQ(r["DB_OBJEKT_"], "00");
  EXPECT_EQ(r["DB_OBJEKO_"], "Centralni šifarnik artikala");
  EXPECT_EQ(r["DB_ZEMO_"], "00");
  // The start also loads the record into the public variables: the field DB_ADRESA_ becomes the
  // variable DB_adresa, and the default folder of the settings follows the same address.
  EXPECT_EQ(rt::get("DB_adresa").str(), kZero);
  EXPECT_EQ(rt::settings().defaultFolder, kZero);
  EXPECT_EQ(rt::settings().dateFormat, "DD.MM.YYYY");

  // A second preparation changes nothing and shows nothing.
  auto before = record();
  X_DB_PUT();
  EXPECT_TRUE(ui_->requests.empty());
  // The map carries the record count under "#records" too, so a second record appended by the
  // second start would fail here just as a changed field would.
  EXPECT_EQ(record(), before);
  EXPECT_EQ(rt::settings().dateFormat, "DD.MM.YYYY");
}

TEST_F(FileServerTest, AnyFolderOfTheTreeThatIsGoneIsMadeAgain) {
  const char* const kTree[] = {"tester", "DBF", "FIRME", "FIRME/FIRMA-01", "FIRME/FIRMA-01/2001",
                               "HLP",    "TXT", "ZIP",   "REPORT"};
  X_DB_PUT();
  // Removing "tester" takes SERVER.DBF with it and removing "FIRME" takes both folders below it,
  // so after each removal the whole tree is checked, not only the folder that was removed.
  for (const char* gone : kTree) {
    std::filesystem::remove_all(host("KARDONEX/") + gone);
    X_DB_PUT();
    for (const char* f : kTree)
      EXPECT_TRUE(std::filesystem::is_directory(host("KARDONEX/") + f)) << gone << ": " << f;
  }
}

TEST_F(FileServerTest, APlainFileWhereTheUserFolderBelongsIsReplaced) {
  std::filesystem::create_directories(host("KARDONEX"));
  // The file is put there before the first preparation, so the start meets a name that exists but
  // cannot hold SERVER.DBF.
  std::ofstream(host("KARDONEX/tester")) << "x";
  X_DB_PUT();
  EXPECT_TRUE(std::filesystem::is_directory(host("KARDONEX/tester")));
  EXPECT_TRUE(std::filesystem::exists(host("KARDONEX/tester/SERVER.DBF")));
}

TEST_F(FileServerTest, AnAddressThatIsGoneFallsBackToTheZeroDataFolder) {
  X_DB_PUT();
  // The record write accepts an address inside the tree whose folder does not exist; FIRMA-22\2011
  // is not made here. It is the next start that looks for the folder and falls back.
  X_CREATE_SERVER_UPIS(Value("C:\\KARDONEX\\FIRME\\FIRMA-22\\2011"), Value("22"), Value("Firma"),
                       Value("2011"), Value(), Value(), Value(), Value());
  // A leftover in the zero folder: the fallback must remove it, as the last check of this test
  // shows.
  std::ofstream(host("KARDONEX/FIRME/FIRMA-01/2001/XZemo.SYS")) << "x";
  X_DB_PUT();
  const ui::Request* box = ui_->last("C__GRESKA");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "Baza podataka :: Nulti Data folder:");
  std::vector<std::string> lines = box->lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "Nemoguć pristup podacima firme");
  EXPECT_EQ(lines[2], "C:\\KARDONEX\\FIRME\\FIRMA-22\\2011");
  EXPECT_EQ(lines[7], kZero);
  // The fallback rewrites the table itself, not just the variables, so the next start finds the
  // zero address and firm 01 already stored.
  EXPECT_EQ(record()["DB_ADRESA_"], kZero);
  EXPECT_EQ(record()["DB_FIRMA_"], "01");
  EXPECT_EQ(rt::get("DB_adresa").str(), kZero);
  EXPECT_EQ(rt::get("DB_firma").str(), "22");  // loaded before the rewrite
  EXPECT_EQ(rt::get("DB_naziv").str(), "Firma");
  EXPECT_FALSE(std::filesystem::exists(host("KARDONEX/FIRME/FIRMA-01/2001/XZemo.SYS")));
}

// The start checks the table and then loads it: one open serves both, and the table is
// let go before __DB_PUT returns, so a writer gets it at once.
TEST_F(FileServerTest, TheStartChecksAndLoadsTheTableWithOneOpen) {
  X_DB_PUT();
  // These values differ from what the first start loaded (firm 01), so reading "07" and "Sedma"
  // afterwards proves that the second start took them from the table and not from variables still
  // set.
  storeRecord({{"DB_FIRMA_", Value(" 7")}, {"DB_NAZIV_", Value("  Sedma  ")}});
  // No fault is armed; the wrapper is installed only for its count of the opens.
  fs::setVolumeWrapper(fs::fault::wrap);
  fs::fault::disarm();
  X_DB_PUT();
  EXPECT_EQ(fs::fault::calls(fs::fault::Op::kOpen), 1);
  fs::setVolumeWrapper(nullptr);
  EXPECT_EQ(rt::get("DB_adresa").str(), kZero);
  EXPECT_EQ(rt::get("DB_firma").str(), "07");
  EXPECT_EQ(rt::get("DB_naziv").str(), "Sedma");
  EXPECT_TRUE(ui_->requests.empty());
  dbf::SelectGuard keep;
  // An exclusive open is refused while another area has the table, even a shared one, so getting
  // an area here shows that the start let it go.
  int area = dbf::use(table(), "WRITER", /*shared=*/false);
  EXPECT_NE(area, 0);
  dbf::closeArea(area);
}

TEST_F(FileServerTest, RecordWriteKeepsOneRecordAndFillsDefaults) {
  X_DB_PUT();
  // The arguments left nil take the defaults of the record, and a second write replaces the record
  // instead of adding one.
  X_CREATE_SERVER_UPIS(Value("C:\\KARDONEX\\FIRME\\FIRMA-02\\2002"), Value(), Value("Prva"),
                       Value(), Value(), Value(), Value(), Value());
  X_CREATE_SERVER_UPIS(Value("C:\\KARDONEX\\FIRME\\FIRMA-03\\2003"), Value(), Value("Druga"),
                       Value(), Value(), Value(), Value(), Value());
  auto r = record();
  EXPECT_EQ(r["#records"], "1");
  EXPECT_EQ(r["DB_ADRESA_"], "C:\\KARDONEX\\FIRME\\FIRMA-03\\2003");
  EXPECT_EQ(r["DB_NAZIV_"], "Druga");
  // The address names FIRMA-03\2003, yet firm and year are the defaults 01 and 2001: the record
  // write does not derive them from the address. That is the work of SREDI_SERVER, tested with
  // RepairTest below.
  EXPECT_EQ(r["DB_FIRMA_"], "01");
  EXPECT_EQ(r["DB_GODINA_"], "2001");
  EXPECT_EQ(r["DB_OBJEKO_"], "Centralni šifarnik artikala");
}

// Whoever writes the record, the address is stored as the next start reads it, or the
// write is refused with the entries' box and the record kept.
TEST_F(FileServerTest, RecordWriteStoresOnlyWhatTheNextStartAccepts) {
  X_DB_PUT();
  // The folder is spelled "Firma-05" on the disk, so a stored address with that spelling shows
  // that the case was taken from the disk and not from what was typed or from plain upper-casing.
  std::filesystem::create_directories(host("KARDONEX/FIRME/Firma-05/2015"));
  // Length is judged without trailing blanks: the address padded to 150 characters is stored
  // trimmed, while the one with 140 letters after the 18 characters of "C:\KARDONEX\FIRME\" makes
  // 158 and is refused. FIRMA-07 is not on the disk, so it keeps its typed spelling.
  const struct {
    std::string typed;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {"c:\\kardonex\\firme\\firma-05\\2015", "C:\\KARDONEX\\FIRME\\Firma-05\\2015"},
      {"C:\\KARDONEX\\FIRME\\FIRMA-09\\..\\FIRMA-05\\.\\2015",
       "C:\\KARDONEX\\FIRME\\Firma-05\\2015"},
      {txt::padr("C:\\KARDONEX\\FIRME\\FIRMA-07\\2016", 150),
       "C:\\KARDONEX\\FIRME\\FIRMA-07\\2016"},
      {"D:\\DATA\\X", nullptr},
      {"C:\\OTHER\\FIRME\\FIRMA-01\\2001", nullptr},
      {"   ", nullptr},
      {"C:\\KARDONEX\\FIRME\\" + std::string(140, 'A'), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case starts from the zero address, written past the checks, so that a refusal can be
    // told by the record still holding kZero and not the address of the case before.
    storeRecord({{"DB_ADRESA_", Value(kZero)}});
    ui_->requests.clear();
    Value r = X_CREATE_SERVER_UPIS(Value(c.typed), Value(), Value(), Value(), Value(), Value(),
                                   Value(), Value());
    // The result is nil whether the address was stored or refused; only the box and the record
    // tell the two apart.
    EXPECT_TRUE(r.isNil());
    EXPECT_EQ(record()["DB_ADRESA_"], c.stored ? c.stored : kZero);
    const ui::Request* box = ui_->last("C__GRESKA");
    EXPECT_EQ(box != nullptr, c.stored == nullptr);
    if (box) {
      EXPECT_EQ(box->title, "SERVER.DBF :: adresa nije upisana");
    }
  }
}

TEST_F(FileServerTest, RecordWriteOnABusyTableSaysSoAndWritesNothing) {
  X_DB_PUT();
  // A shared open by someone else is enough to refuse the write, because the write needs the table
  // for itself.
  int other = dbf::use(table(), "OTHER", /*shared=*/true);
  ASSERT_NE(other, 0);
  dbf::select(0);
  // The area current before the call is noted, since a refused write must leave the caller's
  // selection as it was.
  const int mine = dbf::selected();
  EXPECT_FALSE(writeServerRecord(Value("C:\\KARDONEX\\FIRME\\FIRMA-02\\2002"), Value(), Value(),
                                 Value(), Value(), Value(), Value(), Value()));
  EXPECT_EQ(dbf::selected(), mine);
  const ui::Request* box = ui_->last("C__GRESKA");
  ASSERT_TRUE(box);
  EXPECT_NE(box->text.find(table()), std::string::npos);
  dbf::closeArea(other);
  EXPECT_EQ(record()["DB_ADRESA_"], kZero);
}

TEST_F(FileServerTest, CreateWritesTheDefaultRecordIntoTheNewTable) {
  X_DB_PUT();
  // The live table is moved off the default address first. Otherwise a default record written into
  // the wrong table would look the same as no write at all.
  X_CREATE_SERVER_UPIS(Value("C:\\KARDONEX\\FIRME\\LIVE"), Value(), Value(), Value(), Value(),
                       Value(), Value(), Value());
  X_CREATE_SERVER(Value("C:\\KARDONEX\\DBF\\OTHER.DBF"));
  EXPECT_EQ(record("C:\\KARDONEX\\DBF\\OTHER.DBF")["#records"], "1");
  EXPECT_EQ(record()["DB_ADRESA_"], "C:\\KARDONEX\\FIRME\\LIVE");  // the live table untouched
}

TEST_F(FileServerTest, LoadingNormalisesTheCodes) {
  X_DB_PUT();
  // storeRecord goes past the checks of the record write, which would refuse a blank address; a
  // table from elsewhere may still hold one.
  storeRecord({{"DB_ADRESA_", Value("   ")},
               {"DB_FIRMA_", Value(" 7")},
               {"DB_NAZIV_", Value("  Firma d.o.o.  ")},
               {"DB_GODINA_", Value("2025")},
               {"DB_OBJEKT_", Value("")},
               {"DB_OBJEKO_", Value(" Objekat ")},
               {"DB_ZEMO_", Value("1 ")}});
  X_CREATE_SERVER_VARIJABLE(Value());
  EXPECT_EQ(rt::get("DB_adresa").str(), kZero);
  EXPECT_EQ(rt::get("FI_adresa").str(), kZero);
  EXPECT_EQ(record()["DB_ADRESA_"], "");  // the table keeps its blank address
  // The firm code is trimmed and filled with zeros to two places: " 7" becomes "07". The blank
  // object code above becomes "00" in the same way.
  EXPECT_EQ(rt::get("DB_firma").str(), "07");
  EXPECT_EQ(rt::get("DB_naziv").str(), "Firma d.o.o.");
  EXPECT_EQ(rt::get("DB_godina").str(), "2025");
  EXPECT_EQ(rt::get("DB_objekt").str(), "00");
  EXPECT_EQ(rt::get("DB_objeko").str(), "Objekat");
  // Unlike the firm and object codes, this value is loaded as stored, with its trailing blank and
  // without a leading zero.
  EXPECT_EQ(rt::get("DB_zemo").str(), "1 ");

  // A code is its leading digits: a sign or a letter first is no code, so the zero one.
  const struct {
    const char *firma, *godina, *objekt;
    // What loading must give for the three stored codes. Leading blanks are skipped and digits are
    // taken up to the first other character, then filled with zeros: the year " 20" gives "0020"
    // and the object "2.9" gives "02". "-005" starts with a sign, so it gives "0000", not "0005".
    const char *lFirma, *lGodina, *lObjekt;
  } codes[] = {
      {"-5", "-005", "+1", "00", "0000", "00"},
      {"x1", " 20", "2.9", "00", "0020", "02"},
  };
  for (const auto& c : codes) {
    SCOPED_TRACE(c.firma);
    storeRecord({{"DB_FIRMA_", Value(c.firma)},
                 {"DB_GODINA_", Value(c.godina)},
                 {"DB_OBJEKT_", Value(c.objekt)}});
    X_CREATE_SERVER_VARIJABLE(Value());
    EXPECT_EQ(rt::get("DB_firma").str(), c.lFirma);
    EXPECT_EQ(rt::get("DB_godina").str(), c.lGodina);
    EXPECT_EQ(rt::get("DB_objekt").str(), c.lObjekt);
  }
}

TEST_F(FileServerTest, ContentViewShowsTheStoredValues) {
  X_DB_PUT();
  X_CREATE_SERVER_SADRZAJ(Value());
  const ui::Request* view = ui_->last("C__PROCITAJ");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->title, "SADRŽAJ SERVERSKOG FAJLA :: SERVER.DBF");
  std::vector<std::string> lines = view->lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "SERVER: " + table());
  EXPECT_EQ(lines[3], "Šifra firme klijenta  : 01");
  EXPECT_EQ(lines[8], "Tip objekta firme     : 00");
}

TEST_F(FileServerTest, ASoundTableIsLeftAsItIs) {
  X_DB_PUT();
  ui_->requests.clear();
  // An area other than the one the check would use is selected, to show that the procedure
  // restores the selection on its normal way out; the next test shows the same when the program
  // ends.
  dbf::select(3);
  X_P_SERVER(Value());
  EXPECT_EQ(dbf::selected(), 3);
  EXPECT_TRUE(ui_->requests.empty());
  EXPECT_EQ(record()["#records"], "1");
}

TEST_F(FileServerTest, UnusableTablesAreDeletedAndTheProgramEnds) {
  struct Case {
    const char* name;
    std::string bytes;  // empty: a valid table without records
    std::vector<std::string> boxes;
  } cases[] = {
      {"zero bytes", "\x01", {"Greška: ", "SERVER JE REPARIRAN"}},
      {"not a table",
       "plain text, not a table at all.............................",
       {"Greška: ", "SERVER JE REPARIRAN"}},
      {"no records", "", {"SERVER JE REKONSTRUISAN"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before left no table behind, so a sound one is made again before it is spoiled.
    X_DB_PUT();
    // An empty string already means a valid table without records, so the file of zero bytes is
    // marked by "\x01" and turned back into no bytes when it is written.
    if (c.bytes.empty()) {
      dbf::create(table(), serverFields(), dbf::kDbfNtx);
    } else {
      std::ofstream(host("KARDONEX/tester/SERVER.DBF"), std::ios::trunc)
          << (c.bytes == "\x01" ? std::string() : c.bytes);
    }
    ui_->requests.clear();
    const std::string engine = dbf::defaultEngine();
    dbf::select(2);
    std::string was;
    {
      std::ifstream in(host("KARDONEX/tester/SERVER.DBF"), std::ios::binary);
      // The whole file is kept as raw bytes, to be compared with the copy that must remain after
      // the table is deleted.
      was.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_TRUE(ends([] { X_P_SERVER(Value()); }));
    EXPECT_FALSE(std::filesystem::exists(host("KARDONEX/tester/SERVER.DBF")));
    // What it held stays beside it, for support: SERVER.DBF.damaged-YYYYMMDD-HHMMSS.
    int copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(host("KARDONEX/tester"))) {
      const std::string n = e.path().filename().string();
      // The folder may hold other files; only names that begin with this prefix are copies of the
      // damaged table.
      if (n.rfind("SERVER.DBF.damaged-", 0) != 0) continue;
      ++copies;
      // The time in the name changes with each run, so only the length of the name is compared
      // with a sample.
      EXPECT_EQ(n.size(), std::string("SERVER.DBF.damaged-20260101-120000").size()) << n;
      std::ifstream in(e.path(), std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), was);
      // The copy is removed so that the next case again counts exactly one.
      std::filesystem::remove(e.path());
    }
    EXPECT_EQ(copies, 1);
    ASSERT_EQ(ui_->requests.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(ui_->requests[i].op, "CONFIRMBOX");
      // Only the start of the title is compared, because an error title goes on after "Greška: "
      // with text that depends on the error.
      EXPECT_EQ(ui_->requests[i].title.rfind(c.boxes[i], 0), 0u) << ui_->requests[i].title;
    }
    // The way out restores what the procedure changed.
    EXPECT_EQ(dbf::selected(), 2);
    EXPECT_EQ(dbf::defaultEngine(), engine);
  }
}

TEST_F(FileServerTest, ABusyTableIsKeptAndTheProgramEnds) {
  X_DB_PUT();
  // A writer holds it: the check, which only reads, waits for it and then gives up.
  int other = dbf::use(table(), "OTHER", /*shared=*/false);
  ASSERT_NE(other, 0);
  dbf::select(0);
  ui_->requests.clear();
  // The check waits for lockWaitMs(), set to 200 ms by the fixture, before it gives up. The table
  // must then stay: busy is not damaged.
  EXPECT_TRUE(ends([] { X_P_SERVER(Value()); }));
  dbf::closeArea(other);
  EXPECT_TRUE(std::filesystem::exists(host("KARDONEX/tester/SERVER.DBF")));
  ASSERT_EQ(ui_->requests.size(), 1u);
  EXPECT_EQ(ui_->requests[0].title, "Greška: " + std::to_string(dbf::kLocked));
  EXPECT_EQ(record()["#records"], "1");
}

// Only a table read and found malformed is damaged: a fault of the moment at the check's
// open, read or lock is a box that names it and the end of the program, the table kept.
TEST_F(FileServerTest, APassingFaultAtTheCheckKeepsTheTable) {
  X_DB_PUT();
  const auto before = record();
  struct Case {
    fs::fault::Op op;
    int err;
    const char* title;  // of the box; nullptr for none and no end
  } cases[] = {
      {fs::fault::Op::kOpen, EMFILE, "SERVER.DBF :: greška 1001"},
      {fs::fault::Op::kOpen, ENFILE, "SERVER.DBF :: greška 1001"},
      {fs::fault::Op::kOpen, ENOMEM, "SERVER.DBF :: greška 1001"},
      {fs::fault::Op::kOpen, EINTR, "SERVER.DBF :: greška 1001"},
      {fs::fault::Op::kOpen, EIO, "SERVER.DBF :: greška 1001"},
      {fs::fault::Op::kRead, EIO, "SERVER.DBF :: greška 1005"},
      {fs::fault::Op::kRead, EINTR, "SERVER.DBF :: greška 1005"},
      {fs::fault::Op::kRead, ENOMEM, "SERVER.DBF :: greška 1005"},
      {fs::fault::Op::kLock, EINTR, "SERVER.DBF :: greška 1009"},
      {fs::fault::Op::kLock, EDEADLK, "SERVER.DBF :: greška 1009"},
      // Busy for a moment, as a lock held elsewhere: waited for, and then read.
      {fs::fault::Op::kRead, EAGAIN, nullptr},
  };
  fs::setVolumeWrapper(fs::fault::wrap);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(fs::fault::name(c.op)) + " " + std::strerror(c.err));
    ui_->requests.clear();
    fs::fault::arm(c.op, 1, c.err);
    // One comparison covers both outcomes: a case with a title must end the program, and the one
    // without must return normally.
    EXPECT_EQ(ends([] { X_P_SERVER(Value()); }), c.title != nullptr);
    // The fault is disarmed before record() reads the table below, so that the test's own open and
    // reads are not the ones that fail.
    fs::fault::disarm();
    if (c.title) {
      ASSERT_EQ(ui_->requests.size(), 1u);
      // The number in the title tells which operation failed, 1001 for the open, 1005 for the read
      // and 1009 for the lock, while the system's message in the text tells why.
      EXPECT_EQ(ui_->requests[0].title, c.title);
      EXPECT_NE(ui_->requests[0].text.find(std::strerror(c.err)), std::string::npos);
    } else {
      EXPECT_TRUE(ui_->requests.empty());
    }
    // Equal maps mean that the table is still there, readable and unchanged; a deleted or rebuilt
    // table would differ or come back empty.
    EXPECT_EQ(record(), before);
  }
  fs::setVolumeWrapper(nullptr);
}

TEST_F(FileServerTest, AnOldFiveFieldTableIsUpgradedKeepingItsValues) {
  X_DB_PUT();
  // The first five fields of the present layout make the old one; DB_OBJEKO_ and DB_ZEMO_ are the
  // two the upgrade has to add.
  std::vector<dbf::Field> five(serverFields().begin(), serverFields().begin() + 5);
  ASSERT_TRUE(dbf::create(table(), five, dbf::kDbfNtx));
  {
    int a = dbf::use(table(), "OLD", false);
    // The guard closes the table at the end of this block; it was opened exclusively, so the
    // upgrade could not have it otherwise.
    dbf::AreaGuard close(a);
    dbf::appendBlank();
    dbf::put("DB_ADRESA_", Value("C:\\KARDONEX\\FIRME\\FIRMA-03\\2009"));
    dbf::put("DB_FIRMA_", Value("03"));
    dbf::put("DB_GODINA_", Value("2009"));
    dbf::put("DB_NAZIV_", Value("Stara firma"));
    dbf::put("DB_OBJEKT_", Value("02"));
  }
  std::filesystem::create_directories(host("WORK"));
  // The current folder differs from both the default folder and the search path set below, so the
  // place where server_stari.dbf turns up shows which of them the copy follows.
  fs::changeFolder("C:\\WORK");
  rt::settings().defaultFolder = "C:\\KARDONEX";  // the copy must not follow these
  rt::settings().searchPath = "C:\\KARDONEX\\DBF";
  ui_->requests.clear();
  X_CREATE_SERVER_IZMENI(Value());
  auto r = record();
  EXPECT_EQ(r["#records"], "1");
  EXPECT_EQ(r["DB_ADRESA_"], "C:\\KARDONEX\\FIRME\\FIRMA-03\\2009");
  EXPECT_EQ(r["DB_NAZIV_"], "Stara firma");
  EXPECT_EQ(r["DB_OBJEKT_"], "02");
  // The added fields stay blank: the upgrade carries values over but does not fill in the defaults
  // of a new record.
  EXPECT_EQ(r["DB_OBJEKO_"], "");
  EXPECT_EQ(r["DB_ZEMO_"], "");
  EXPECT_TRUE(std::filesystem::exists(host("WORK/server_stari.dbf")));
  ASSERT_EQ(ui_->requests.size(), 1u);
  EXPECT_EQ(ui_->requests[0].text, "SERVER.DBF IZMENJEN");

  ui_->requests.clear();
  X_CREATE_SERVER_IZMENI(Value());  // seven fields now: nothing to do
  EXPECT_TRUE(ui_->requests.empty());
}

TEST_F(FileServerTest, EngineSwitchesNest) {
  dbf::EngineGuard keep;  // the tests that follow find the engine they started with
  // The starting engine must differ from the one DBE_STARI switches to, or a restore could not be
  // told from no change.
  dbf::setDefaultEngine(dbf::kAdsDbe);
  host::call("DBE_STARI", {Value(1)});
  host::call("DBE_STARI", {Value(1)});
  host::call("DBE_STARI", {Value(0)});
  EXPECT_EQ(dbf::defaultEngine(), dbf::kDbfNtx);  // the inner 0 restores the inner 1
  host::call("DBE_STARI", {Value(0)});
  EXPECT_EQ(dbf::defaultEngine(), dbf::kAdsDbe);
  host::call("DBE_STARI", {Value(0)});  // one too many changes nothing
  EXPECT_EQ(dbf::defaultEngine(), dbf::kAdsDbe);
}

class RepairTest : public FileServerTest {
 protected:
  void SetUp() override {
    FileServerTest::SetUp();
    host::replace("BAZA", [this](Args&) {
      ++bazaCalls_;
      rt::set("P_NAZIV", Value("Firma iz baze"));
      return Value(true);
    });
    X_DB_PUT();
  }
  void writeAddress(const std::string& folder) {
    std::filesystem::create_directories(host("KARDONEX/FIRME/" + folder));
    // All other values are wrong on purpose, so any right one found later was set by the repair.
    // The folder comes with a slash for the disk and is turned round for the record:
    // "FIRMA-22/2011" is stored as C:\KARDONEX\FIRME\FIRMA-22\2011.
    X_CREATE_SERVER_UPIS(Value("C:\\KARDONEX\\FIRME\\" + txt::strtran(folder, "/", "\\")),
                         Value("99"), Value("x"), Value("1999"), Value("05"), Value("y"),
                         Value("07"), Value());
  }
  int bazaCalls_ = 0;
};

TEST_F(RepairTest, FirmAndYearFollowTheAddress) {
  // Codes read from the folder names are kept when usable, as 22 and 2011 or 05 and 2100; firm 00
  // and year 1999 are not, and give way to the defaults 01 and 2001.
  struct Case {
    const char* folder;
    const char* firm;
    const char* year;
  } cases[] = {
      {"FIRMA-22/2011", "22", "2011"},
      {"FIRMA-00/1999", "01", "2001"},
      {"FIRMA-05/2100", "05", "2100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    writeAddress(c.folder);
    SREDI_SERVER(Value(), Value());
    auto r = record();
    EXPECT_EQ(r["DB_FIRMA_"], c.firm);
    EXPECT_EQ(r["DB_GODINA_"], c.year);
    // The name comes from the database by way of P_NAZIV, not from the address, so it is the same
    // in each case.
    EXPECT_EQ(r["DB_NAZIV_"], "Firma iz baze");
    EXPECT_EQ(r["DB_OBJEKT_"], "00");
    EXPECT_EQ(r["DB_OBJEKO_"], "Centralni šifarnik artikala");
    EXPECT_EQ(r["DB_ZEMO_"], "00");
    // The repair must also reload the variables, or the running program would go on with the old
    // firm.
    EXPECT_EQ(rt::get("DB_firma").str(), c.firm);
  }
  EXPECT_FALSE(ui_->last("C__PROCITAJ"));
}

TEST_F(RepairTest, ShowOneEndsWithTheVariables) {
  writeAddress("FIRMA-22/2011");
  X_X_SERVER(Value());
  EXPECT_FALSE(ui_->last("C__PROCITAJ"));
  // The 1 as second argument asks for the view of the variables; with nil, as in the test above,
  // the repair ends without it.
  SREDI_SERVER(Value(), Value(1));
  const ui::Request* view = ui_->last("C__PROCITAJ");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->title, "SERVER.DBF PUBLIC DB_variable");
  std::vector<std::string> lines = view->lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "DB_adresa  C:\\KARDONEX\\FIRME\\FIRMA-22\\2011");
  EXPECT_EQ(lines[7], "DB_server  " + table());
}

TEST_F(RepairTest, AMissingTableIsOnlyReported) {
  std::filesystem::remove(host("KARDONEX/tester/SERVER.DBF"));
  // The count is cleared after SetUp, so that only a call made by the repair itself would show.
  bazaCalls_ = 0;
  SREDI_SERVER(Value(), Value());
  ASSERT_EQ(ui_->requests.size(), 1u);
  EXPECT_EQ(ui_->requests[0].op, "C_GRESKA");
  EXPECT_EQ(ui_->requests[0].title, "Nema fajla:");
  EXPECT_EQ(bazaCalls_, 0);
}

}  // namespace
}  // namespace kx::fileserver

namespace kx::fileserver {
namespace {

// A writer in another process holds the table for holdMs from the moment this returns.
pid_t holdElsewhere(const std::string& table, int holdMs) {
  // The pipe carries one byte from the child once it has tried to open the table. The parent waits
  // for it, so the holding time starts with the table really held and not at some moment after the
  // fork.
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // The child inherits the parent's open areas; it drops them so that the only table it holds is
    // the one opened next.
    dbf::closeAll();
    char c = dbf::use(table, "HOLD", /*shared=*/false) ? '1' : '0';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    usleep(holdMs * 1000);
    // _exit ends the child at once, without running the exit handlers copied from the test program
    // or going on with its tests. The end of the process also releases the table.
    _exit(0);
  }
  char c = 0;
  if (read(ready[0], &c, 1) != 1 || c != '1') return -1;
  close(ready[0]);
  close(ready[1]);
  return pid;
}

TEST_F(FileServerTest, AReaderWaitsForAWriterAMomentThenSaysSo) {
  X_DB_PUT();
  // An address that no start would load by default, so finding it in DB_adresa proves that the
  // record was read after the wait.
  storeRecord({{"DB_ADRESA_", Value("C:\\LIVE")}});
  // Held for less than the wait: the reader gets the record.
  pid_t pid = holdElsewhere(table(), lockWaitMs() / 2);
  // With the fixture's wait of 200 ms the child holds the table for 100 ms here and for 600 ms in
  // the second round, well to either side of the limit.
  ASSERT_GT(pid, 0);
  X_CREATE_SERVER_VARIJABLE(Value());
  EXPECT_EQ(rt::get("DB_adresa").str(), "C:\\LIVE");
  EXPECT_EQ(ui_->last("C__GRESKA"), nullptr);
  // Waiting for the child to end also makes sure that its hold is over before the second one is
  // started.
  waitpid(pid, nullptr, 0);

  // Held for longer: the error goes to the handler, which shows it and ends the program.
  pid = holdElsewhere(table(), lockWaitMs() * 3);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(ends([] { X_CREATE_SERVER_VARIJABLE(Value()); }));
  waitpid(pid, nullptr, 0);
  ASSERT_FALSE(ui_->requests.empty());
  // The last box is examined, and its text must carry the number 1003, the error for a table that
  // could not be had in time.
  EXPECT_NE(ui_->requests.back().text.find("1003"), std::string::npos) << ui_->requests.back().text;
}

}  // namespace
}  // namespace kx::fileserver
