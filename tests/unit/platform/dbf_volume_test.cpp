// The table engine on volumes other than the host's disk: a machine in memory, a share of
// the tests' own Samba server, and a table replaced while an open waited for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "machine_fixture.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/fs/smb.h"
#include "runtime/error.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "test_samba.h"

namespace kx {
namespace {

namespace sfs = std::filesystem;

const std::vector<dbf::Field> kFields = {{"ADRESA", 'C', 40, 0}, {"FIRMA", 'C', 2, 0}};

class DbfVolumeTest : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    base_ = machineRoot();
    rt::setErrorBlock(Value::block([this](Args& a) {
      errors_.push_back(a[0].as<rt::Error>());
      return Value(false);
    }));
  }
  void TearDown() override {
    dbf::closeAll();  // before the machine volume it may lie on goes
    MachineTest::TearDown();
  }

  // Writes a table with one record, reads it back, and checks that an exclusive open
  // keeps a second one out.
  void roundTrip(const std::string& win) {
    ASSERT_TRUE(
        dbf::create(win, kFields, "", {{{"ADRESA", Value("prva")}, {"FIRMA", Value("01")}}}))
        << (errors_.empty() ? "" : errors_.back()->message());
    int area = dbf::use(win, "A", /*shared=*/false);
    ASSERT_GT(area, 0);
    ASSERT_TRUE(dbf::putFields({{"ADRESA", Value("druga")}, {"FIRMA", Value("02")}}));
    ASSERT_TRUE(dbf::commit());
    EXPECT_EQ(dbf::use(win, "B", /*shared=*/true), 0);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0]->subCode, dbf::kLocked);
    dbf::closeArea(area);
    area = dbf::use(win, "C", /*shared=*/true);
    ASSERT_GT(area, 0);
    EXPECT_EQ(dbf::recCount(), 1);
    EXPECT_EQ(txt::alltrim(dbf::get("ADRESA").str()), "druga");
    EXPECT_EQ(dbf::get("FIRMA").str(), "02");
    dbf::closeArea(area);

    // Replaced whole, then given another structure with its record.
    ASSERT_TRUE(dbf::create(win, kFields, "", {{{"ADRESA", Value("treca")}}}))
        << errors_.back()->message() << " os " << errors_.back()->osCode;
    std::vector<dbf::Field> wider = kFields;
    wider.push_back({"GODINA", 'C', 4, 0});
    ASSERT_TRUE(dbf::restructure(win, wider)) << errors_.back()->message();
    area = dbf::use(win, "D", /*shared=*/true);
    ASSERT_GT(area, 0);
    EXPECT_EQ(dbf::fieldCount(), 3);
    EXPECT_EQ(dbf::recCount(), 1);
    EXPECT_EQ(txt::alltrim(dbf::get("ADRESA").str()), "treca");
    dbf::closeArea(area);
    EXPECT_EQ(errors_.size(), 1u);
  }

  std::string base_;
  std::vector<std::shared_ptr<rt::Error>> errors_;
};

TEST_F(DbfVolumeTest, TablesLiveOnAMachineInMemory) {
  fs::setMachineVolume(fs::memoryVolume());
  ASSERT_TRUE(fs::ensureRoot());
  roundTrip("C:\\T.DBF");
  EXPECT_FALSE(sfs::exists(base_ + "/drives/c/T.DBF")) << "nothing reached the disk";
}

TEST_F(DbfVolumeTest, TablesOnAShareOverSmbOpenLikeLocalOnes) {
  auto& samba = test::TestSamba::get();
  if (!samba.running()) GTEST_SKIP() << samba.skipReason();
  samba.configure(base_);
  roundTrip("\\\\SRV\\KARDONEX\\T.DBF");
  EXPECT_TRUE(sfs::is_regular_file(samba.shareFolder() + "/T.DBF"));
}

// The start's check opens the table shared and read-only and keeps it for the load: on a
// share the server itself must keep another writer out all that time, let readers in,
// and take the writer as soon as the kept table goes.
TEST_F(DbfVolumeTest, AKeptReadOnlyTableOnAShareKeepsWritersOutAndReadersIn) {
  auto& samba = test::TestSamba::get();
  if (!samba.running()) GTEST_SKIP() << samba.skipReason();
  samba.configure(base_);
  const std::string win = "\\\\SRV\\KARDONEX\\K.DBF";
  ASSERT_TRUE(dbf::create(win, kFields, "", {{{"ADRESA", Value("prva")}, {"FIRMA", Value("01")}}}));
  int area = dbf::use(win, "CHECK", /*shared=*/true, /*readOnly=*/true);
  ASSERT_GT(area, 0);
  dbf::Kept kept = dbf::keep();
  dbf::closeArea(area);

  struct Writer {
    const char* what;
    std::function<bool()> gets_in;
  };
  const Writer writers[] = {
      {"an exclusive open",
       [&] {
         int a = dbf::use(win, "W", /*shared=*/false);
         if (a) dbf::closeArea(a);
         return a != 0;
       }},
      {"a replacement",
       [&] {
         return dbf::create(win, kFields, "", {{{"ADRESA", Value("druga")}}});
       }},
  };
  for (const auto& w : writers) {
    errors_.clear();
    EXPECT_FALSE(w.gets_in()) << w.what;
    ASSERT_EQ(errors_.size(), 1u) << w.what;
    EXPECT_EQ(errors_[0]->subCode, dbf::kLocked) << w.what;
  }
  errors_.clear();
  int reader = dbf::use(win, "READER", /*shared=*/true, /*readOnly=*/true);
  EXPECT_GT(reader, 0);
  if (reader) dbf::closeArea(reader);

  area = dbf::useKept(kept, "LOAD");
  ASSERT_GT(area, 0);
  EXPECT_EQ(txt::alltrim(dbf::get("ADRESA").str()), "prva");
  dbf::closeArea(area);
  kept.reset();
  for (const auto& w : writers) EXPECT_TRUE(w.gets_in()) << w.what;
  EXPECT_TRUE(errors_.empty());
  area = dbf::use(win, "AFTER", /*shared=*/true);
  ASSERT_GT(area, 0);
  EXPECT_EQ(txt::alltrim(dbf::get("ADRESA").str()), "druga");
  dbf::closeArea(area);
}

// Forwards every call to the volume beneath it; a test's volume changes only the calls it
// watches.
class Forwarding : public fs::Volume {
 public:
  explicit Forwarding(std::shared_ptr<fs::Volume> v) : v_(std::move(v)) {}
  std::optional<std::string> findEntry(const fs::Parts& d, const std::string& n) override {
    return v_->findEntry(d, n);
  }
  int stat(const fs::Parts& p, fs::Stat* o) override { return v_->stat(p, o); }
  int makeFolder(const fs::Parts& p) override { return v_->makeFolder(p); }
  int removeFolder(const fs::Parts& p) override { return v_->removeFolder(p); }
  int remove(const fs::Parts& p) override { return v_->remove(p); }
  int rename(const fs::Parts& a, const fs::Parts& b) override { return v_->rename(a, b); }
  bool renamesOver() override { return v_->renamesOver(); }
  int readFile(const fs::Parts& p, std::string* o) override { return v_->readFile(p, o); }
  int replaceFile(const fs::Parts& p, const std::string& b, const timespec* m) override {
    return v_->replaceFile(p, b, m);
  }
  int list(const fs::Parts& p, std::vector<fs::Item>* o, const fs::Progress& g) override {
    return v_->list(p, o, g);
  }
  int removeTree(const fs::Parts& p, const fs::Progress& g) override {
    return v_->removeTree(p, g);
  }
  int open(const fs::Parts& p, const fs::OpenMode& m, std::unique_ptr<fs::File>* o) override {
    return v_->open(p, m, o);
  }

 protected:
  std::shared_ptr<fs::Volume> v_;
};

// Once, right after the first open of T.DBF, puts NEW.DBF in its place: as if another
// program had replaced the table while this one waited for it.
class ReplaceAfterOpen : public Forwarding {
 public:
  using Forwarding::Forwarding;
  int open(const fs::Parts& p, const fs::OpenMode& m, std::unique_ptr<fs::File>* o) override {
    int e = v_->open(p, m, o);
    if (e == 0 && armed && p.back() == "T.DBF") {
      armed = false;
      fs::Parts from = p;
      from.back() = "NEW.DBF";
      v_->rename(from, p);
    }
    return e;
  }
  bool armed = false;
};

TEST_F(DbfVolumeTest, AnOpenThatMetAReplacedTableTakesTheNewOne) {
  auto swap = std::make_shared<ReplaceAfterOpen>(fs::memoryVolume());
  fs::setMachineVolume(swap);
  ASSERT_TRUE(fs::ensureRoot());
  ASSERT_TRUE(dbf::create("C:\\T.DBF", kFields, "", {{{"ADRESA", Value("stara")}}}));
  ASSERT_TRUE(dbf::create("C:\\NEW.DBF", kFields, "", {{{"ADRESA", Value("nova")}}}));
  swap->armed = true;
  int area = dbf::use("C:\\T.DBF", "T", /*shared=*/false);
  ASSERT_GT(area, 0);
  EXPECT_FALSE(swap->armed);
  EXPECT_EQ(txt::alltrim(dbf::get("ADRESA").str()), "nova");
  // What this area writes lands in the table at the path, not in the one replaced.
  ASSERT_TRUE(dbf::put("FIRMA", Value("09")));
  dbf::closeArea(area);
  area = dbf::use("C:\\T.DBF", "T", /*shared=*/true);
  ASSERT_GT(area, 0);
  EXPECT_EQ(dbf::get("FIRMA").str(), "09");
  EXPECT_TRUE(errors_.empty());
}

// A share's volume (it cannot rename over a file) where another program replaces T.DBF
// twice, in its three steps and in its turn, between this program's looks: the first
// replacement is between its first two steps when the open begins, ends at the first look
// after it, and the second one takes all its steps around the next two looks.
class TwoReplacementsBetweenLooks : public Forwarding {
 public:
  TwoReplacementsBetweenLooks() : Forwarding(fs::memoryVolume(/*renamesOver=*/false)) {}
  int stat(const fs::Parts& p, fs::Stat* o) override {
    if (armed && p.back() == ".kx-T.DBF.kept") finish();
    if (armed && p.back() == "T.DBF" && stage_ == 1) begin();
    return v_->stat(p, o);
  }
  int open(const fs::Parts& p, const fs::OpenMode& m, std::unique_ptr<fs::File>* o) override {
    if (armed && p.back() == ".kx-T.DBF.lock") finish();  // the turn is asked for
    return v_->open(p, m, o);
  }

  // The other program's first replacement, between its first two steps, in its turn.
  void setUp(const fs::Parts& folder) {
    folder_ = folder;
    ASSERT_EQ(v_->replaceFile(at("T.DBF"), "old", nullptr), 0);
    ASSERT_TRUE(takeTurn());
    ASSERT_EQ(v_->rename(at("T.DBF"), at(".kx-T.DBF.kept")), 0);
    stage_ = 0;
    armed = true;
  }
  bool armed = false;

 private:
  fs::Parts at(const std::string& name) const {
    fs::Parts p = folder_;
    p.push_back(name);
    return p;
  }
  bool takeTurn() {
    fs::OpenMode m;
    m.write = m.create = true;
    m.share = fs::OpenMode::kExclusive;
    return v_->open(at(".kx-T.DBF.lock"), m, &turn_) == 0;
  }
  // The new table to the name, the kept copy removed, the turn over.
  void finish() {
    if (stage_ != 0 && stage_ != 2) return;
    v_->replaceFile(at("T.DBF"), stage_ == 0 ? "first" : "second", nullptr);
    v_->remove(at(".kx-T.DBF.kept"));
    turn_.reset();
    v_->remove(at(".kx-T.DBF.lock"));
    ++stage_;
  }
  // The next replacement's turn, when nobody holds it, and its first step.
  void begin() {
    if (!takeTurn()) return;
    v_->rename(at("T.DBF"), at(".kx-T.DBF.kept"));
    stage_ = 2;
  }
  fs::Parts folder_;
  std::unique_ptr<fs::File> turn_;
  int stage_ = -1;
};

TEST_F(DbfVolumeTest, AnOpenAmongAnotherProgramsReplacementsOnAShareFindsTheFile) {
  auto vol = std::make_shared<TwoReplacementsBetweenLooks>();
  fs::setMachineVolume(vol);
  ASSERT_TRUE(fs::ensureRoot());
  vol->setUp({"drives", "c"});
  std::unique_ptr<fs::File> f;
  fs::OpenMode m;
  m.share = fs::OpenMode::kShared;
  ASSERT_EQ(fs::open("C:\\T.DBF", m, &f), 0);
  uint64_t size = 0;
  ASSERT_EQ(f->size(&size), 0);
  std::string bytes(size, '\0');
  ASSERT_EQ(f->read(bytes.data(), size, 0), 0);
  EXPECT_TRUE(bytes == "first" || bytes == "second") << bytes;
}

}  // namespace
}  // namespace kx
