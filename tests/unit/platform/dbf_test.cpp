// The table engine over a real temporary machine root: the bytes it writes, damaged
// files, locks within and between processes, append by field name, zap, the guards.
#include "platform/dbf/dbf.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine_fixture.h"
#include "platform/fs/fault.h"
#include "platform/fs/fs.h"
#include "runtime/error.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace kx {
namespace {

namespace sfs = std::filesystem;
using dbf::Field;

// The widths add up to 360, so a record is 361 bytes with its deletion flag, and the header is 32
// + 7 * 32 + 1 = 257. The format and damage tests use these numbers directly; a changed field
// means changing them too.
const std::vector<Field> kServerFields = {
    {"DB_ADRESA_", 'C', 140, 0}, {"DB_FIRMA_", 'C', 2, 0},  {"DB_GODINA_", 'C', 4, 0},
    {"DB_NAZIV_", 'C', 140, 0},  {"DB_OBJEKT_", 'C', 2, 0}, {"DB_OBJEKO_", 'C', 70, 0},
    {"DB_ZEMO_", 'C', 2, 0},
};

// Puts a second temporary root over the one from MachineTest and installs an error block that
// records what the engine raises. A test steers the block through answer_ and onError_, and reads
// the outcome from errors_.
class DbfTest : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // mkdtemp writes the final name into the template, so it has to be a writable array.
    char tmpl[] = "/tmp/kx-dbf-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    // Separate from the private member of the same name in MachineTest. This one holds the root
    // that MachineTest::SetUp has just set, so the two TearDowns unwind one root each.
    savedRoot_ = fs::root();
    fs::setRoot(base_ + "/root");
    ASSERT_TRUE(fs::ensureRoot());
    // The tests keep their tables in C:\T, and create does not make a missing folder.
    sfs::create_directories(host("T"));
    rt::resetSettings();
    dbf::closeAll();
    // The error is recorded before onError_ runs, so errors raised inside that hook come after it
    // in errors_. The block holds this fixture's address and must be taken out before the fixture
    // goes.
    rt::setErrorBlock(Value::block([this](Args& a) {
      errors_.push_back(a[0].as<rt::Error>());
      if (onError_) onError_();
      return answer_;
    }));
  }
  void TearDown() override {
    // Tables close while their files still exist, and the error block goes while the object it
    // points to is alive. MachineTest::TearDown comes last, as its header asks.
    dbf::closeAll();
    dbf::setDefaultEngine(dbf::kDbfNtx);
    rt::setErrorBlock(Value());
    rt::resetSettings();
    fs::setRoot(savedRoot_);
    std::error_code ec;
    // With an error code given, a folder that cannot be removed does not throw out of the
    // teardown.
    sfs::remove_all(base_, ec);
    MachineTest::TearDown();
  }

  // The host path of a file under drive C.
  std::string host(const std::string& rel) const { return base_ + "/root/drives/c/" + rel; }
  static std::string bytesOf(const std::string& path) {
    // Binary mode keeps bytes such as 0x0D and 0x1A as they are. A file that cannot be opened
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void writeRaw(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Gives 0 when nothing was raised or the newest entry is null, so a check for a subcode fails
  // instead of crashing.
  int lastSubCode() const {
    return errors_.empty() || !errors_.back() ? 0 : errors_.back()->subCode;
  }

  // A table with one field per entry of `fields` and the given rows, closed again.
  void makeTable(const std::string& win, const std::vector<Field>& fields,
                 const std::vector<std::vector<std::string>>& rows) {
    // A failing ASSERT leaves this helper only; the calling test goes on.
    ASSERT_TRUE(dbf::create(win, fields));
    // Opened exclusively, so it fails while another area holds the same file.
    int area = dbf::use(win, "MAKE", false);
    ASSERT_GT(area, 0);
    for (const auto& row : rows) {
      ASSERT_TRUE(dbf::appendBlank());
      // A row may be shorter than the field list, and the fields left out keep the blanks from
      // appendBlank. It must not be longer, as i also indexes fields.
      for (size_t i = 0; i < row.size(); ++i) ASSERT_TRUE(dbf::put(fields[i].name, Value(row[i])));
    }
    dbf::closeArea(area);
  }

  std::string base_, savedRoot_;
  // In the order raised, the newest last. Tests clear it between cases to count the errors of one
  // operation.
  std::vector<std::shared_ptr<rt::Error>> errors_;
  // What the block returns to the engine: true asks for another try, false and NIL do not.
  Value answer_ = Value(false);
  // Runs inside the error block, before the answer goes back, and may call the engine itself.
  std::function<void()> onError_;
};

TEST_F(DbfTest, ServerTableRoundTripWritesTheFormatOtherReadersExpect) {
  const std::string win = "C:\\T\\SERVER.DBF";
  ASSERT_TRUE(dbf::create(win, kServerFields, dbf::kDbfNtx));
  ASSERT_GT(dbf::use(win, "SERVER", false), 0);
  EXPECT_EQ(dbf::recCount(), 0);
  ASSERT_TRUE(dbf::appendBlank());
  ASSERT_TRUE(dbf::put("DB_ADRESA_", Value("C:\\KARDONEX\\FIRME\\FIRMA-01\\2001")));
  // Given in lower case to show that field names match without regard to case.
  ASSERT_TRUE(dbf::put("db_naziv_", Value("DEMO FIRMA ZA PROBNI RAD")));
  ASSERT_TRUE(dbf::put("DB_FIRMA_", Value("01")));
  ASSERT_TRUE(dbf::put("DB_GODINA_", Value("2001")));
  ASSERT_TRUE(dbf::put("DB_OBJEKT_", Value("00")));
  ASSERT_TRUE(dbf::put("DB_OBJEKO_", Value("Centralni šifarnik artikala")));
  ASSERT_TRUE(dbf::put("DB_ZEMO_", Value("00")));
  dbf::close();
  ASSERT_TRUE(errors_.empty()) << errors_[0]->message();

  std::string b = bytesOf(host("T/SERVER.DBF"));
  // A header of 257 bytes, one record of 361 and the end mark: 619 in all.
  ASSERT_EQ(b.size(), 257u + 361u + 1u);
  auto u8 = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  EXPECT_EQ(u8(0), 0x03);
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  // The header keeps the local date of the last change as years since 1900, month from 1 and day.
  // For 2024 the year byte is 124, and tm_mon needs the + 1 because it counts from 0.
  EXPECT_EQ(u8(1), lt.tm_year);
  EXPECT_EQ(u8(2), lt.tm_mon + 1);
  EXPECT_EQ(u8(3), lt.tm_mday);
  // The count takes four bytes and the two lengths below take two each, low byte first. The length
  // 257 is thus stored as 0x01, 0x01.
  EXPECT_EQ(u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24, 1);
  EXPECT_EQ(u8(8) | u8(9) << 8, 257);
  EXPECT_EQ(u8(10) | u8(11) << 8, 361);
  EXPECT_EQ(u8(29), 0xC8);
  for (size_t i = 0; i < kServerFields.size(); ++i) {
    // Descriptors are 32 bytes each and follow the 32-byte main header, so the second starts at
    // 64. The name fills 11 bytes padded with zeros, then come the type at 11, the width at 16 and
    // the decimals at 17.
    std::string d = b.substr(32 + 32 * i, 32);
    std::string name = kServerFields[i].name;
    EXPECT_EQ(d.substr(0, 11), name + std::string(11 - name.size(), '\0'));
    EXPECT_EQ(d[11], 'C');
    EXPECT_EQ(static_cast<unsigned char>(d[16]), kServerFields[i].width);
    EXPECT_EQ(d[17], 0);
  }
  EXPECT_EQ(u8(256), 0x0D);
  EXPECT_EQ(b[257], ' ');  // not deleted
  // DB_OBJEKO_ starts after the flag and 140 + 2 + 4 + 140 + 2 bytes; š is 0x9A in 1250.
  std::string objeko =
      "Centralni \x9A"
      "ifarnik artikala";
  // In the file š is one byte, so 70 bytes are also 70 characters here; the UTF-8 text in memory
  // is one byte longer.
  objeko.resize(70, ' ');
  EXPECT_EQ(b.substr(257 + 1 + 288, 70), objeko);
  EXPECT_EQ(b.back(), '\x1A');

  // Opened again as shared and read-only, so what follows comes from the file and not from the
  // area that wrote it.
  ASSERT_GT(dbf::use(win, "SERVER", true, true), 0);
  EXPECT_EQ(dbf::alias(), "SERVER");
  EXPECT_EQ(dbf::fieldCount(), 7);
  EXPECT_EQ(dbf::fieldNames()[6], "DB_ZEMO_");
  EXPECT_EQ(dbf::recCount(), 1);
  EXPECT_FALSE(dbf::eof());
  Value read = dbf::get("DB_OBJEKO_");
  EXPECT_EQ(read.str(), txt::padr("Centralni šifarnik artikala", 70));
  // Length counts characters: the padded text is 70 long although š takes two bytes in memory.
  EXPECT_EQ(txt::len(read.str()), 70u);
  EXPECT_EQ(txt::alltrim(dbf::get("DB_ADRESA_").str()), "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001");
  EXPECT_EQ(dbf::get("DB_ZEMO_").str(), "00");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(DbfTest, AssignmentCutsAndPadsToTheWidthInCharacters) {
  // One blank record is enough, as each case overwrites it.
  makeTable("C:\\T\\W.DBF", {{"TXT", 'C', 5, 0}}, {{""}});
  ASSERT_GT(dbf::use("C:\\T\\W.DBF", "", false), 0);
  struct Case {
    const char* given;
    const char* stored;
  } cases[] = {
      {"ab", "ab   "},  {"šđčćžŠĐČĆŽ", "šđčćž"}, {"toolongtext", "toolo"},
      {"a😀b", "a?b  "}, {"", "     "},
  };
  // Each value is checked right after the assignment and again after goTop. Ten accented letters
  // are cut to five letters, not to five bytes, and a character that the table's code page lacks
  // is stored as one question mark.
  for (const auto& k : cases) {
    ASSERT_TRUE(dbf::put("TXT", Value(k.given)));
    EXPECT_EQ(dbf::get("TXT").str(), k.stored) << k.given;
    ASSERT_TRUE(dbf::goTop());
    EXPECT_EQ(dbf::get("TXT").str(), k.stored) << k.given << " (read back)";
  }
  // The sum is 72 bytes, with 6 for the flag and the five characters. A larger file would mean
  // that an assignment had added a record.
  EXPECT_EQ(bytesOf(host("T/W.DBF")).size(), 32u + 32u + 1u + 6u + 1u);
}

TEST_F(DbfTest, NumberLogicalAndDateFieldsRoundTrip) {
  ASSERT_TRUE(dbf::create("C:\\T\\K.DBF", {{"N", 'N', 6, 2}, {"L", 'L', 1, 0}, {"D", 'D', 8, 0}}));
  ASSERT_GT(dbf::use("C:\\T\\K.DBF", "", false), 0);
  ASSERT_TRUE(dbf::appendBlank());
  // A record fresh from appendBlank reads as 0, false and the empty date, without an error.
  EXPECT_EQ(dbf::get("N").num(), 0);
  EXPECT_FALSE(dbf::get("L").log());
  EXPECT_TRUE(dbf::get("D").date().empty());
  ASSERT_TRUE(dbf::put("N", Value(12.5)));
  ASSERT_TRUE(dbf::put("L", Value(true)));
  ASSERT_TRUE(dbf::put("D", Value(Date::fromYmd(2024, 2, 29))));
  dbf::close();
  std::string b = bytesOf(host("T/K.DBF"));
  // The header is 32 + 3 * 32 + 1 = 129 bytes and the flag one more, so the fields start at 130.
  // The number is right-aligned in its six places, followed by the one-byte logical and the date
  // as eight digits.
  EXPECT_EQ(b.substr(32 * 4 + 2, 15), " 12.50T20240229");
  ASSERT_GT(dbf::use("C:\\T\\K.DBF"), 0);
  EXPECT_EQ(dbf::get("N").num(), 12.5);
  EXPECT_TRUE(dbf::get("L").log());
  EXPECT_EQ(dbf::get("D").date(), Date::fromYmd(2024, 2, 29));
  dbf::close();
  ASSERT_GT(dbf::use("C:\\T\\K.DBF", "", false), 0);
  // The text 12345.00 needs eight places. The assignment still succeeds, and the asterisks stand
  // in the file before the table is closed.
  ASSERT_TRUE(dbf::put("N", Value(12345.0)));  // wider than 6,2: asterisks, as dBASE stores it
  EXPECT_EQ(bytesOf(host("T/K.DBF")).substr(32 * 4 + 2, 6), "******");
}

TEST_F(DbfTest, NavigationReachesTheEndAndEmptyTablesReadBlank) {
  makeTable("C:\\T\\NAV.DBF", {{"A", 'C', 3, 0}}, {{"one"}, {"two"}, {"thr"}});
  ASSERT_GT(dbf::use("C:\\T\\NAV.DBF"), 0);
  std::vector<std::string> seen;
  for (dbf::goTop(); !dbf::eof(); dbf::skip()) seen.push_back(dbf::get("A").str());
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "thr"}));
  // Past the last record the number is the count plus one, and the fields read as blanks of their
  // width.
  EXPECT_EQ(dbf::recNo(), 4);
  EXPECT_EQ(dbf::get("A").str(), "   ");
  // Going back ten from position 4 stops on record 1 and sets bof, so the first record can still
  // be read.
  dbf::skip(-10);
  EXPECT_TRUE(dbf::bof());
  EXPECT_EQ(dbf::get("A").str(), "one");
  dbf::close();

  makeTable("C:\\T\\EMPTY.DBF", {{"A", 'C', 3, 0}}, {});
  ASSERT_GT(dbf::use("C:\\T\\EMPTY.DBF"), 0);
  // Moving in an empty table is no error: goTop succeeds and both ends are reported at once.
  EXPECT_TRUE(dbf::goTop());
  EXPECT_TRUE(dbf::eof());
  EXPECT_TRUE(dbf::bof());
  EXPECT_EQ(dbf::get("A").str(), "   ");
  EXPECT_TRUE(errors_.empty());
}

// ---- damaged files ----

struct Damage {
  const char* what;
  // Edits a copy of the good table's bytes in place and may change their number.
  std::function<void(std::string&)> apply;
};

// Stores the low byte first: 289 becomes 0x21, 0x01. Both at and at + 1 must lie inside the
// string.
void setLe16(std::string& b, size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
// The same order over four bytes, so a count of 2 becomes 02 00 00 00.
void setLe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST_F(DbfTest, DamagedFilesRaiseCorruptionAndAreLeftAlone) {
  makeTable("C:\\T\\GOOD.DBF", kServerFields, {{"C:\\X", "01"}});
  const std::string good = bytesOf(host("T/GOOD.DBF"));
  ASSERT_EQ(good.size(), 257u + 361u + 1u);
  // Each case spoils one thing in a table whose header is 257 bytes and whose record is 361. The
  // header lengths 289 and 225 are off by one 32-byte descriptor, and the record lengths 360 and
  // 362 by one byte.
  const Damage cases[] = {
      {"zero bytes", [](std::string& b) { b.clear(); }},
      {"ten bytes", [](std::string& b) { b.resize(10); }},
      {"header cut inside the descriptors", [](std::string& b) { b.resize(100); }},
      {"plain text",
       [](std::string& b) {
         // At 700 bytes this is longer than the good table's 619, so it has to be refused for its
         // content and not for being short.
         b = std::string(700, 'x');
         b.replace(0, 30, "This is a letter, not a table");
       }},
      {"another format's version byte", [](std::string& b) { b[0] = 0x30; }},
      {"header length too small", [](std::string& b) { setLe16(b, 8, 32); }},
      {"header length past the fields", [](std::string& b) { setLe16(b, 8, 289); }},
      {"header length before the terminator", [](std::string& b) { setLe16(b, 8, 225); }},
      {"header length past the file", [](std::string& b) { setLe16(b, 8, 40000); }},
      {"record length short", [](std::string& b) { setLe16(b, 10, 360); }},
      {"record length long", [](std::string& b) { setLe16(b, 10, 362); }},
      {"two records counted, one there", [](std::string& b) { setLe32(b, 4, 2); }},
      {"count that overflows", [](std::string& b) { setLe32(b, 4, 0xFFFFFFFFu); }},
      {"record cut short", [](std::string& b) { b.resize(257 + 100); }},
      {"no terminator", [](std::string& b) { b[256] = 'X'; }},
      {"field of width 0", [](std::string& b) { b[32 + 16] = 0; }},
      {"field without a name", [](std::string& b) { b[32] = '\0'; }},
      {"name of 11 characters", [](std::string& b) { b[32 + 10] = 'X'; }},
      {"field twice", [](std::string& b) { b.replace(64, 11, b.substr(32, 11)); }},
      {"no fields",
       [](std::string& b) {
         // The terminator moves to the place of the first descriptor and the header length becomes
         // 32 + 1. The two agree, which leaves the missing fields as the thing to refuse.
         b[32] = '\x0D';
         setLe16(b, 8, 33);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::string bytes = good;
    k.apply(bytes);
    writeRaw(host("T/BAD.DBF"), bytes);
    errors_.clear();
    // errors_ is not cleared between the shared and the exclusive try, so the count goes from 1 to
    // 2.
    for (bool shared : {true, false}) {
      EXPECT_EQ(dbf::use("C:\\T\\BAD.DBF", "SERVER", shared), 0);
      ASSERT_EQ(errors_.size(), shared ? 1u : 2u);
      EXPECT_EQ(errors_.back()->genCode, rt::EG_CORRUPTION);
      EXPECT_EQ(errors_.back()->subCode, dbf::kCorrupt);
      // Reading the same bytes again would end the same way, so no retry is offered.
      EXPECT_FALSE(errors_.back()->canRetry);
      EXPECT_EQ(dbf::alias(), "");
      EXPECT_FALSE(dbf::used());
    }
    // The exclusive open could have written to the file; a refused one must leave it byte for byte
    // as it was.
    EXPECT_EQ(bytesOf(host("T/BAD.DBF")), bytes);
  }
  // Still usable afterwards: nothing is left open or locked by the failures.
  EXPECT_GT(dbf::use("C:\\T\\GOOD.DBF", "SERVER", false), 0);
}

// Every byte of the header, and of the first record, set to 0x00 and to 0xFF in turn:
// the table either opens and reads whole, or is refused as damaged (run under the
// sanitizer build, this is what shows a read past the data).
TEST_F(DbfTest, NoSingleDamagedByteIsReadPast) {
  makeTable("C:\\T\\GOOD.DBF", {{"A", 'C', 3, 0}, {"N", 'N', 4, 1}, {"D", 'D', 8, 0}},
            {{"abc"}, {"def"}});
  const std::string good = bytesOf(host("T/GOOD.DBF"));
  // This gives 129. A record takes 1 + 3 + 4 + 8 = 16 bytes, so the loop ends with the last byte
  // of the first record, at 144.
  const size_t headerLen = 32 + 3 * 32 + 1;
  for (size_t at = 0; at < headerLen + 16; ++at) {
    for (char value : {'\x00', '\xFF'}) {
      std::string bytes = good;
      bytes[at] = value;
      writeRaw(host("T/BAD.DBF"), bytes);
      // One open per damaged copy, so the refusal below must leave exactly one error.
      errors_.clear();
      if (dbf::use("C:\\T\\BAD.DBF", "BAD") > 0) {
        // Reads each field of each record, so offsets that come from a damaged descriptor are
        // really used. A table that opened must then read without raising anything.
        for (dbf::goTop(); !dbf::eof(); dbf::skip())
          for (const std::string& name : dbf::fieldNames()) dbf::get(name);
        dbf::close();
        EXPECT_TRUE(errors_.empty()) << "byte " << at;
      } else {
        ASSERT_EQ(errors_.size(), 1u) << "byte " << at;
        EXPECT_EQ(errors_[0]->subCode, dbf::kCorrupt) << "byte " << at;
      }
    }
  }
}

TEST_F(DbfTest, DataBeyondTheCountIsAnAppendThatDidNotFinish) {
  makeTable("C:\\T\\A.DBF", {{"A", 'C', 3, 0}}, {{"one"}, {"two"}});
  std::string b = bytesOf(host("T/A.DBF"));
  // The bytes of "two" stay in the file behind the one record that the header still counts.
  setLe32(b, 4, 1);  // a crash after the record was written, before the count
  writeRaw(host("T/A.DBF"), b);
  ASSERT_GT(dbf::use("C:\\T\\A.DBF", "", false), 0);
  EXPECT_EQ(dbf::recCount(), 1);
  // The new record takes position 2, over the uncounted bytes, so the table ends with a count of 2
  // and "new" where "two" was.
  ASSERT_TRUE(dbf::appendBlank());
  ASSERT_TRUE(dbf::put("A", Value("new")));
  dbf::close();
  ASSERT_GT(dbf::use("C:\\T\\A.DBF"), 0);
  EXPECT_EQ(dbf::recCount(), 2);
  dbf::goTo(2);
  EXPECT_EQ(dbf::get("A").str(), "new");
}

// ---- locks ----

TEST_F(DbfTest, ExclusiveKeepsEveryOtherOpenOutWithinTheProcess) {
  makeTable("C:\\T\\L.DBF", {{"A", 'C', 3, 0}}, {{"abc"}});
  struct Case {
    bool firstShared, secondShared, secondOpens;
  } cases[] = {
      {true, true, true},
      {true, false, false},
      {false, true, false},
      {false, false, false},
  };
  // Two opens go together only when both are shared. Each case closes everything at its end, so no
  // lock carries over to the next.
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message()
                 << "first shared " << k.firstShared << ", second shared " << k.secondShared);
    errors_.clear();
    int first = dbf::use("C:\\T\\L.DBF", "FIRST", k.firstShared);
    ASSERT_GT(first, 0);
    // Spelled in lower case on purpose: the lock has to belong to the file and not to the text of
    // its path.
    int second = dbf::use("c:\\t\\l.dbf", "SECOND", k.secondShared);
    EXPECT_EQ(second > 0, k.secondOpens);
    if (!k.secondOpens) {
      ASSERT_EQ(errors_.size(), 1u);
      EXPECT_EQ(errors_[0]->genCode, rt::EG_LOCK);
      EXPECT_EQ(errors_[0]->subCode, dbf::kLocked);
      EXPECT_NE(errors_[0]->osCode, 0);
      // Unlike damage, a lock can go away, so this error offers a retry.
      EXPECT_TRUE(errors_[0]->canRetry);
      EXPECT_EQ(dbf::alias(), "");
    }
    // A table held elsewhere is not truncated by create either.
    EXPECT_FALSE(dbf::create("C:\\T\\L.DBF", {{"B", 'C', 1, 0}}));
    EXPECT_EQ(lastSubCode(), dbf::kLocked);
    dbf::closeAll();
    // Closing gives the lock back.
    ASSERT_GT(dbf::use("C:\\T\\L.DBF", "", false), 0);
    EXPECT_EQ(dbf::get("A").str(), "abc");
    dbf::closeAll();
  }
}

// Runs `body` in a child process and gives its exit status.
int inChild(const std::function<int()>& body) {
  pid_t pid = fork();
  // _exit ends the child at once, without running the exit handlers or flushing the stream buffers
  // it inherited, and keeps it from returning into the test runner.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // 100 stands for a child that did not exit by itself, for example one killed by a signal. The
  // tests' own bodies do not use that code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(DbfTest, ExclusiveKeepsOtherProcessesOutAndSharedOpensMeet) {
  makeTable("C:\\T\\P.DBF", {{"A", 'C', 3, 0}}, {{"abc"}});
  // Child exit codes: 0 opened, 3 refused as locked, anything else a fault.
  auto childOpens = [&](bool shared) {
    return inChild([&] {
      // The child works on its own copy of errors_, so the parent learns the outcome from the exit
      // status alone.
      errors_.clear();
      if (dbf::use("C:\\T\\P.DBF", "CHILD", shared) > 0) return 0;
      return errors_.size() == 1 && errors_[0]->subCode == dbf::kLocked ? 3 : 1;
    });
  };
  struct Case {
    bool parentShared, childShared;
    int want;
  } cases[] = {
      {true, true, 0},
      {true, false, 3},
      {false, true, 3},
      {false, false, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message()
                 << "parent shared " << k.parentShared << ", child shared " << k.childShared);
    int area = dbf::use("C:\\T\\P.DBF", "PARENT", k.parentShared);
    ASSERT_GT(area, 0);
    EXPECT_EQ(childOpens(k.childShared), k.want);
    dbf::closeArea(area);
  }
  // With the parent's area closed, even an exclusive open gets in: the last case has left no lock
  // behind.
  EXPECT_EQ(childOpens(false), 0);
}

// A table kept after its area is closed (the start's check keeps it for the loading): no
// writer of another process gets in meanwhile, and an area opened on it again stands on the
// record its open read, with nothing read again. Let go, it takes a writer at once.
TEST_F(DbfTest, AKeptTableKeepsWritersOutAndOpensAgainWithoutReading) {
  makeTable("C:\\T\\K.DBF", {{"A", 'C', 3, 0}}, {{"abc"}, {"def"}});
  auto writerGetsIn = [&] {
    // The same exit codes as in the test above: 0 got in, 3 refused as locked, 1 anything else.
    return inChild([&] {
      errors_.clear();
      if (dbf::use("C:\\T\\K.DBF", "WRITER", /*shared=*/false) > 0) return 0;
      return lastSubCode() == dbf::kLocked ? 3 : 1;
    });
  };
  using fs::fault::Op;
  // Put in after makeTable and before the open, so the reads counted below are those of this open.
  fs::setVolumeWrapper(fs::fault::wrap);
  fs::fault::disarm();
  int area = dbf::use("C:\\T\\K.DBF", "CHECK", /*shared=*/true, /*readOnly=*/true);
  ASSERT_GT(area, 0);
  // A small table comes whole with its header: the open stands on its first record.
  EXPECT_EQ(fs::fault::calls(Op::kRead), 1);
  EXPECT_EQ(dbf::knownCount(), 2);
  EXPECT_EQ(dbf::get("A").str(), "abc");
  // The handle is taken while the area is still open. After the close it alone holds the shared
  // lock, and the writer is refused with 3.
  dbf::Kept kept = dbf::keep();
  dbf::close();
  EXPECT_EQ(writerGetsIn(), 3);

  // A baseline for the read counter: neither useKept nor the get after it may raise it.
  const long reads = fs::fault::calls(Op::kRead);
  int again = dbf::useKept(kept, "LOAD");
  ASSERT_GT(again, 0);
  EXPECT_EQ(dbf::selected(), again);
  EXPECT_EQ(dbf::alias(), "LOAD");
  EXPECT_EQ(dbf::recNo(), 1);
  EXPECT_EQ(dbf::get("A").str(), "abc");
  EXPECT_EQ(fs::fault::calls(Op::kRead), reads);
  // keep() here makes a temporary handle that is gone when the statement ends, so it cannot hold
  // the table beyond kept.reset() below.
  EXPECT_EQ(dbf::useKept(dbf::keep(), "LOAD"), 0);  // the alias is taken
  EXPECT_EQ(lastSubCode(), dbf::kAliasInUse);
  // An empty handle gives 0, like a failed open.
  EXPECT_EQ(dbf::useKept(nullptr, "NONE"), 0);
  // A refused open can leave an area without a table selected, so the LOAD area is chosen again
  // before the close.
  dbf::select(again);
  dbf::close();
  EXPECT_EQ(writerGetsIn(), 3);  // the handle still keeps it
  // The last holder goes, and the writer is let in without any further call.
  kept.reset();
  EXPECT_EQ(writerGetsIn(), 0);
  fs::setVolumeWrapper(nullptr);
}

TEST_F(DbfTest, SharedAreasAppendWithoutLosingRecords) {
  makeTable("C:\\T\\S.DBF", {{"A", 'C', 3, 0}}, {});
  int a = dbf::use("C:\\T\\S.DBF", "A", true);
  int b = dbf::use("C:\\T\\S.DBF", "B", true);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  dbf::select(a);
  ASSERT_TRUE(dbf::appendBlank());
  ASSERT_TRUE(dbf::put("A", Value("aaa")));
  dbf::select(b);
  ASSERT_TRUE(dbf::appendBlank());  // b opened before a's record existed
  ASSERT_TRUE(dbf::put("A", Value("bbb")));
  // Area b read the header while the table was empty. Its append must take position 2 and not
  // write over the record from a.
  EXPECT_EQ(dbf::recCount(), 2);
  dbf::select(a);
  // Area a sees the record that b added after it, so the count is not the one from its own last
  // append.
  EXPECT_EQ(dbf::recCount(), 2);
  dbf::goTo(2);
  EXPECT_EQ(dbf::get("A").str(), "bbb");
  dbf::goTo(1);
  EXPECT_EQ(dbf::get("A").str(), "aaa");
}

TEST_F(DbfTest, ProcessesAppendingToASharedTableLoseNoRecord) {
  makeTable("C:\\T\\MANY.DBF", {{"WHO", 'C', 1, 0}, {"N", 'C', 3, 0}}, {});
  const int kWriters = 4, kEach = 50;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    // Forked before any open, so each writer has its own handle and lock and shares none with the
    // parent.
    pid_t pid = fork();
    if (pid == 0) {
      if (dbf::use("C:\\T\\MANY.DBF", "W", true) == 0) _exit(1);
      for (int i = 0; i < kEach; ++i) {
        // Each record carries the writer's letter and a running number, 000 to 049, so the parent
        // can tell a lost record from a mixed one.
        if (!dbf::appendBlank() || !dbf::put("WHO", Value(std::string(1, 'a' + w))) ||
            !dbf::put("N", Value(txt::strzero(i, 3))))
          _exit(2);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  // All writers have to finish before the table is counted. An exit status of 1 means the open
  // failed, 2 an append or an assignment.
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_GT(dbf::use("C:\\T\\MANY.DBF"), 0);
  EXPECT_EQ(dbf::recCount(), kWriters * kEach);
  // Each writer's records are all there, whole and in its own order.
  std::vector<int> next(kWriters, 0);
  // Writers may interleave freely: a000, b000, a001 is fine. next[w] holds the number due from
  // writer w, so a gap, a repeat or a swap within one writer shows at once.
  for (dbf::goTop(); !dbf::eof(); dbf::skip()) {
    int w = dbf::get("WHO").str()[0] - 'a';
    // Checked before w is used as an index; a blank or torn record would give a letter out of
    // range.
    ASSERT_TRUE(w >= 0 && w < kWriters) << "record " << dbf::recNo();
    EXPECT_EQ(dbf::get("N").str(), txt::strzero(next[w]++, 3)) << "record " << dbf::recNo();
  }
  EXPECT_EQ(next, std::vector<int>(kWriters, kEach));
}

// ---- whole-table operations ----

TEST_F(DbfTest, AppendFromTakesTheFieldsBothTablesHave) {
  // Differs from the target in two ways: DB_FIRMA_ is 4 wide instead of 2, and DB_OBJEKO_ and
  // DB_ZEMO_ do not exist.
  const std::vector<Field> old = {
      {"DB_ADRESA_", 'C', 140, 0}, {"DB_FIRMA_", 'C', 4, 0},  {"DB_GODINA_", 'C', 4, 0},
      {"DB_NAZIV_", 'C', 140, 0},  {"DB_OBJEKT_", 'C', 2, 0},
  };
  makeTable("C:\\T\\server_stari.dbf", old,
            {{"C:\\A\\FIRME\\FIRMA-07\\2020", "0799", "2020", "Firma š", "03"},
             {"D:\\B", " 1", "2021", "Druga", "04"}});
  makeTable("C:\\T\\SERVER.DBF", kServerFields, {{"default"}});
  ASSERT_GT(dbf::use("C:\\T\\SERVER.DBF", "SERVER", false), 0);
  // Removes the "default" row first, so the count of 2 below comes from the appended rows alone.
  ASSERT_TRUE(dbf::zap());
  ASSERT_TRUE(dbf::commitAll());
  ASSERT_TRUE(dbf::appendFrom("C:\\T\\server_stari.dbf"));
  ASSERT_TRUE(dbf::commitAll());
  EXPECT_EQ(dbf::recCount(), 2);
  dbf::goTop();
  EXPECT_EQ(txt::trim(dbf::get("DB_ADRESA_").str()), "C:\\A\\FIRME\\FIRMA-07\\2020");
  EXPECT_EQ(dbf::get("DB_FIRMA_").str(), "07");  // cut to the narrower field
  EXPECT_EQ(dbf::get("DB_GODINA_").str(), "2020");
  EXPECT_EQ(txt::trim(dbf::get("DB_NAZIV_").str()), "Firma š");
  EXPECT_EQ(dbf::get("DB_OBJEKT_").str(), "03");
  // A field that the source lacks stays blank in each appended record.
  EXPECT_EQ(dbf::get("DB_OBJEKO_").str(), std::string(70, ' '));
  EXPECT_EQ(dbf::get("DB_ZEMO_").str(), "  ");
  dbf::skip();
  // The leading space survives: values are cut on the right and not trimmed.
  EXPECT_EQ(dbf::get("DB_FIRMA_").str(), " 1");
  EXPECT_EQ(dbf::get("DB_OBJEKT_").str(), "04");
  EXPECT_TRUE(errors_.empty());

  // A missing source is an open error; nothing is added.
  EXPECT_FALSE(dbf::appendFrom("C:\\T\\NONE.DBF"));
  EXPECT_EQ(lastSubCode(), dbf::kOpenFailed);
  EXPECT_EQ(dbf::recCount(), 2);
}

TEST_F(DbfTest, ZapEmptiesAnExclusiveTableOnly) {
  makeTable("C:\\T\\Z.DBF", {{"A", 'C', 3, 0}}, {{"one"}, {"two"}, {"thr"}});
  // With no sharing argument the table opens shared, which is why zap is refused here.
  ASSERT_GT(dbf::use("C:\\T\\Z.DBF"), 0);
  EXPECT_FALSE(dbf::zap());
  EXPECT_EQ(lastSubCode(), dbf::kExclusiveNeeded);
  EXPECT_EQ(dbf::recCount(), 3);
  dbf::close();

  ASSERT_GT(dbf::use("C:\\T\\Z.DBF", "", false), 0);
  ASSERT_TRUE(dbf::zap());
  EXPECT_EQ(dbf::recCount(), 0);
  EXPECT_TRUE(dbf::eof());
  std::string b = bytesOf(host("T/Z.DBF"));
  // The header of 65 bytes and the end mark are all that stays: the records are cut from the file,
  // not just left out of the count.
  EXPECT_EQ(b.size(), 32u + 32u + 1u + 1u);
  EXPECT_EQ(b.back(), '\x1A');
  EXPECT_EQ(b[4], 0);
  // The emptied table must take records again, starting from number 1.
  ASSERT_TRUE(dbf::appendBlank());
  ASSERT_TRUE(dbf::put("A", Value("new")));
  dbf::close();
  ASSERT_GT(dbf::use("C:\\T\\Z.DBF"), 0);
  EXPECT_EQ(dbf::recCount(), 1);
  EXPECT_EQ(dbf::get("A").str(), "new");
}

// ---- errors and the handler ----

TEST_F(DbfTest, FailedOpenRaisesOnceAndFailsBackWithNoAliasSelected) {
  int before = dbf::use("C:\\T\\NONE.DBF", "SERVER", false);
  // An area number is above 0, so 0 can stand for failure.
  EXPECT_EQ(before, 0);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0]->subCode, dbf::kOpenFailed);
  EXPECT_EQ(errors_[0]->genCode, rt::EG_OPEN);
  EXPECT_EQ(errors_[0]->osCode, ENOENT);
  EXPECT_EQ(errors_[0]->filename, "C:\\T\\NONE.DBF");
  EXPECT_EQ(dbf::alias(), "");

  struct Case {
    const char* file;
    int subCode;
  } cases[] = {
      {"Q:\\UNMAPPED\\X.DBF", dbf::kOpenFailed},
      {"C:\\T", dbf::kOpenFailed},  // a folder
      {"\\\\NOSERVER\\SHARE\\X.DBF", dbf::kOpenFailed},
  };
  for (const auto& k : cases) {
    errors_.clear();
    // The loop covers a drive with no mapping, a folder in place of a file and an unknown server.
    // Each has to give a single error, which also shows that NIL did not start another try.
    answer_ = Value();  // NIL is no request to retry either
    EXPECT_EQ(dbf::use(k.file, "X"), 0) << k.file;
    ASSERT_EQ(errors_.size(), 1u) << k.file;
    EXPECT_EQ(errors_[0]->subCode, k.subCode) << k.file;
  }
}

TEST_F(DbfTest, HandlerAnsweringTrueRetriesTheOpen) {
  answer_ = Value(true);
  // The first try finds no file, the hook creates it, and the answer true sends the engine back to
  // open it. One recorded error and a valid area show exactly one retry.
  onError_ = [&] { makeTable("C:\\T\\LATE.DBF", {{"A", 'C', 1, 0}}, {{"x"}}); };
  int area = dbf::use("C:\\T\\LATE.DBF", "LATE", false);
  EXPECT_GT(area, 0);
  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_EQ(dbf::alias(), "LATE");
  // The hook opened and closed an area of its own meanwhile; the retried one must still end up
  // selected.
  EXPECT_EQ(dbf::selected(), area);

  // Errors that a retry cannot mend are not retried even when asked.
  errors_.clear();
  onError_ = nullptr;
  // answer_ is still true here, so a second entry in errors_ would mean that the bad field type
  // had been tried again.
  EXPECT_FALSE(dbf::create("C:\\T\\X.DBF", {{"A", 'X', 1, 0}}));
  EXPECT_EQ(errors_.size(), 1u);

  // While the handler runs, the damaged table is no longer held: it can be replaced.
  writeRaw(host("T/DAMAGED.DBF"), "");
  errors_.clear();
  answer_ = Value(false);
  bool replaced = false, inHandler = false;
  onError_ = [&] {
    if (inHandler) return;  // the create's own error, if any, is not answered again
    inHandler = true;
    // This succeeds only if the failed open has let go of its file before calling the block.
    replaced = dbf::create("C:\\T\\DAMAGED.DBF", {{"A", 'C', 1, 0}});
  };
  // The file is good by now, but the answer was false, so the open still reports failure.
  EXPECT_EQ(dbf::use("C:\\T\\DAMAGED.DBF", "", false), 0);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(DbfTest, MisuseRaisesItsOwnSubCodeAndChangesNothing) {
  makeTable("C:\\T\\M.DBF", {{"A", 'C', 3, 0}}, {{"abc"}});
  struct Case {
    const char* what;
    // Returns true if the misuse got through. The read case has no success flag, so it tests for a
    // value other than NIL.
    std::function<bool()> op;
    int subCode;
  } cases[] = {
      {"unknown field read", [] { return !dbf::get("NOPE").isNil(); }, dbf::kNoField},
      {"unknown field write", [] { return dbf::put("NOPE", Value("x")); }, dbf::kNoField},
      {"number into text", [] { return dbf::put("A", Value(5)); }, dbf::kBadValue},
      {"NIL into text", [] { return dbf::put("A", Value()); }, dbf::kBadValue},
      {"write at the end",
       [] {
         // One skip from the single record stands at the end, where there is no record to write.
         // goTop then puts the area back on a record.
         dbf::skip();
         bool r = dbf::put("A", Value("zzz"));
         dbf::goTop();
         return r;
       },
       dbf::kNoRecord},
      {"same alias twice", [] { return dbf::use("C:\\T\\M.DBF", "M") > 0; }, dbf::kAliasInUse},
      {"unknown driver open", [] { return dbf::use("C:\\T\\M.DBF", "M2", true, false, "FOO") > 0; },
       dbf::kUnknownDriver},
  };
  for (const auto& k : cases) {
    ASSERT_GT(dbf::use("C:\\T\\M.DBF", "M", false), 0);
    errors_.clear();
    EXPECT_FALSE(k.op()) << k.what;
    EXPECT_EQ(lastSubCode(), k.subCode) << k.what;
    dbf::closeAll();
    // Opening again after closeAll reads the file itself, so a change that had reached the disk
    // would show.
    ASSERT_GT(dbf::use("C:\\T\\M.DBF"), 0);
    EXPECT_EQ(dbf::recCount(), 1) << k.what;
    EXPECT_EQ(dbf::get("A").str(), "abc") << k.what;
    dbf::closeAll();
  }

  // Shared and read-only: writing and appending are refused by the area before the file is
  // touched.
  ASSERT_GT(dbf::use("C:\\T\\M.DBF", "", true, true), 0);
  EXPECT_FALSE(dbf::put("A", Value("new")));
  EXPECT_EQ(lastSubCode(), dbf::kReadOnly);
  EXPECT_FALSE(dbf::appendBlank());
  EXPECT_EQ(lastSubCode(), dbf::kReadOnly);
  dbf::closeAll();
  // With no table open, moving fails, and get gives NIL and not a blank text.
  EXPECT_FALSE(dbf::goTop());
  EXPECT_EQ(lastSubCode(), dbf::kNoTable);
  EXPECT_EQ(dbf::get("A").kind(), Kind::Nil);
}

TEST_F(DbfTest, CreateRefusesStructuresItCannotWrite) {
  // Names must be 1 to 10 characters, not start with a digit, hold no hyphen and differ by more
  // than case. The numeric 5,4 is refused because four decimals, a point and one digit need six
  // places.
  const std::vector<std::vector<Field>> bad = {
      {},
      {{"", 'C', 1, 0}},
      {{"ELEVENCHARS", 'C', 1, 0}},
      {{"1ST", 'C', 1, 0}},
      {{"DB-FIRMA", 'C', 1, 0}},
      {{"A", 'C', 1, 0}, {"a", 'C', 1, 0}},
      {{"A", 'C', 0, 0}},
      {{"A", 'C', 255, 0}},
      {{"A", 'N', 5, 4}},
      {{"A", 'L', 2, 0}},
      {{"A", 'M', 10, 0}},
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    errors_.clear();
    EXPECT_FALSE(dbf::create("C:\\T\\BADSTRUCT.DBF", bad[i])) << i;
    EXPECT_EQ(lastSubCode(), dbf::kBadStructure) << i;
    // The structure is checked before the file is made, so a refusal leaves nothing on the disk.
    EXPECT_FALSE(sfs::exists(host("T/BADSTRUCT.DBF"))) << i;
  }
  EXPECT_FALSE(dbf::create("C:\\T\\DRV.DBF", {{"A", 'C', 1, 0}}, "FOO"));
  EXPECT_EQ(lastSubCode(), dbf::kUnknownDriver);
  EXPECT_FALSE(sfs::exists(host("T/DRV.DBF")));
  // The structure is fine here and the folder is missing, hence a different subcode from the cases
  // above.
  EXPECT_FALSE(dbf::create("C:\\NOFOLDER\\X.DBF", {{"A", 'C', 1, 0}}));
  EXPECT_EQ(lastSubCode(), dbf::kCreateFailed);
}

TEST_F(DbfTest, EnginesSwitchAndSwitchBack) {
  EXPECT_EQ(dbf::defaultEngine(), "DBFNTX");
  {
    // Remembers the engine in force and puts it back at the end of the block, also if an ASSERT
    // returns early.
    dbf::EngineGuard keep;
    EXPECT_TRUE(dbf::setDefaultEngine("adsdbe"));
    EXPECT_EQ(dbf::defaultEngine(), "ADSDBE");
    // An unknown name is refused and leaves the engine chosen before it in force.
    EXPECT_FALSE(dbf::setDefaultEngine("DBFCDX"));
    EXPECT_EQ(lastSubCode(), dbf::kUnknownDriver);
    EXPECT_EQ(dbf::defaultEngine(), "ADSDBE");
    makeTable("C:\\T\\E.DBF", {{"A", 'C', 1, 0}}, {{"x"}});
    ASSERT_GT(dbf::use("C:\\T\\E.DBF"), 0);
    // An area takes the default engine at the time it opens. The same file reports DBFNTX below,
    // after the guard has put that engine back.
    EXPECT_EQ(dbf::driver(), "ADSDBE");
    dbf::close();
  }
  EXPECT_EQ(dbf::defaultEngine(), "DBFNTX");
  ASSERT_GT(dbf::use("C:\\T\\E.DBF"), 0);
  EXPECT_EQ(dbf::driver(), "DBFNTX");
}

TEST_F(DbfTest, BareNamesUseTheDefaultFolderAndTheSearchPath) {
  sfs::create_directories(host("DEF"));
  sfs::create_directories(host("PATH2"));
  rt::settings().defaultFolder = "C:\\DEF";
  // A name without folder or extension lands in the default folder as NEW.DBF.
  ASSERT_TRUE(dbf::create("NEW", {{"A", 'C', 1, 0}}));
  EXPECT_TRUE(sfs::exists(host("DEF/NEW.DBF")));
  makeTable("C:\\PATH2\\FAR.DBF", {{"A", 'C', 1, 0}}, {{"f"}});
  // Entries are parted by semicolons, a space after one does no harm, and the missing first folder
  // is passed over.
  rt::settings().searchPath = "C:\\NOWHERE; C:\\PATH2";
  ASSERT_GT(dbf::use("far.dbf"), 0);
  EXPECT_EQ(dbf::alias(), "FAR");
  // The found path keeps the case that the caller typed, while the alias comes out in upper case.
  EXPECT_EQ(dbf::fileName(), "C:\\PATH2\\far.dbf");
  EXPECT_EQ(dbf::get("A").str(), "f");
}

// ---- guards ----

TEST_F(DbfTest, GuardsRestoreTheSelectionAndCloseOnEveryWayOut) {
  makeTable("C:\\T\\G.DBF", {{"A", 'C', 1, 0}}, {{"x"}});
  int mine = dbf::use("C:\\T\\G.DBF", "MINE");
  ASSERT_EQ(mine, 1);
  int opened = 0;
  try {
    // Declared before the area guard and so destroyed after it: the area closes first, and then
    // MINE is selected again.
    dbf::SelectGuard keep;
    dbf::AreaGuard area(dbf::use("C:\\T\\G.DBF", "OTHER"));
    // Copied out because the guard is gone when isOpen is asked below.
    opened = area.area();
    EXPECT_EQ(dbf::selected(), opened);
    // Leaves by an exception, so the guards have to work during unwinding and not just at a normal
    // end of the block.
    throw rt::ProgramEnd("test");
  } catch (const rt::ProgramEnd&) {
  }
  EXPECT_EQ(dbf::selected(), mine);
  EXPECT_EQ(dbf::alias(), "MINE");
  EXPECT_FALSE(dbf::isOpen(opened));

  // An area closed early and reused by another table is not the guard's to close.
  {
    dbf::AreaGuard area(dbf::use("C:\\T\\G.DBF", "FIRST"));
    dbf::closeArea(area.area());
    // The freed number is handed out again, so the guard now holds the number of a table it did
    // not open. Going by the number alone, it would close REUSED.
    EXPECT_EQ(dbf::use("C:\\T\\G.DBF", "REUSED"), area.area());
  }
  EXPECT_EQ(dbf::select("REUSED"), 2);
  // A failed open guards nothing.
  {
    dbf::AreaGuard area(dbf::use("C:\\T\\NONE.DBF", "NONE"));
    // The failed open gave 0, so the guard tests false, and the two open areas must outlive it.
    EXPECT_FALSE(area);
  }
  EXPECT_TRUE(dbf::isOpen(1));
  EXPECT_TRUE(dbf::isOpen(2));
}

}  // namespace
}  // namespace kx
