// Faults on purpose: the wrapper's plan, and the table engine reaching each of its error
// sub-codes when the volume under it fails, with the table on disk left as it was.
#include "platform/fs/fault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine_fixture.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "runtime/error.h"
#include "runtime/settings.h"

namespace kx {
namespace {

namespace sfs = std::filesystem;
using fs::fault::Op;

class FaultPlan : public test::MachineTest {};
// GoogleTest runs suites whose names end in DeathTest ahead of the others, so the test that forks
// starts before other tests have had a chance to leave threads running. Renaming the suite would
// lose that order.
class FaultPlanDeathTest : public test::MachineTest {};

TEST_F(FaultPlan, TheNthCallFailsAndTheOthersPass) {
  auto v = fs::fault::wrap(fs::memoryVolume());
  // Armed for one call: the second replacement gets ENOSPC and the third goes through without a
  // disarm in between. The failed call still counts, so the total is 3, and reads are counted
  // although no fault was armed for them.
  fs::fault::arm(Op::kReplaceFile, 2, ENOSPC);
  EXPECT_EQ(v->replaceFile({"a"}, "1", nullptr), 0);
  EXPECT_EQ(v->replaceFile({"a"}, "2", nullptr), ENOSPC);
  EXPECT_EQ(v->replaceFile({"a"}, "3", nullptr), 0);
  std::string out;
  EXPECT_EQ(v->readFile({"a"}, &out), 0);
  EXPECT_EQ(out, "3");
  EXPECT_EQ(fs::fault::calls(Op::kReplaceFile), 3);
  EXPECT_EQ(fs::fault::calls(Op::kReadFile), 1);

  // Every change counts together: the third one here is the folder.
  fs::fault::arm(Op::kAnyChange, 3, EACCES);
  std::unique_ptr<fs::File> f;
  fs::OpenMode m;
  m.write = m.create = true;
  // Opening is not a change, even with write and create set. Counting starts at the arm call, so
  // the write is 1, the sync 2, the refused folder 3 and the repeated one 4; the three
  // replacements above are left out.
  ASSERT_EQ(v->open({"b"}, m, &f), 0);
  EXPECT_EQ(f->write("x", 1, 0), 0);
  EXPECT_EQ(f->sync(), 0);
  EXPECT_EQ(v->makeFolder({"d"}), EACCES);
  EXPECT_EQ(v->makeFolder({"d"}), 0);
  EXPECT_EQ(fs::fault::calls(Op::kAnyChange), 4);
  fs::fault::disarm();
}

// Every operation of the wrapper, armed in turn: its call through the wrapper fails, and
// "anychange" reaches exactly the calls that change what is stored.
TEST_F(FaultPlan, EveryOperationCanBeArmed) {
  using Call = std::function<int(fs::Volume&, fs::File&)>;
  struct Case {
    Op op;
    // Whether the operation counts towards kAnyChange. Opening, locking and unlocking do not;
    // syncing a file or a folder does.
    bool changes;
    Call call;
  } cases[] = {
      {Op::kStat, false,
       [](fs::Volume& v, fs::File&) {
         fs::Stat st;
         return v.stat({"f"}, &st);
       }},
      {Op::kMakeFolder, true, [](fs::Volume& v, fs::File&) { return v.makeFolder({"d2"}); }},
      {Op::kRemoveFolder, true, [](fs::Volume& v, fs::File&) { return v.removeFolder({"d"}); }},
      {Op::kRemove, true, [](fs::Volume& v, fs::File&) { return v.remove({"g"}); }},
      {Op::kRename, true, [](fs::Volume& v, fs::File&) { return v.rename({"g"}, {"h"}); }},
      {Op::kReadFile, false,
       [](fs::Volume& v, fs::File&) {
         std::string out;
         return v.readFile({"g"}, &out);
       }},
      {Op::kReplaceFile, true,
       [](fs::Volume& v, fs::File&) { return v.replaceFile({"g"}, "new", nullptr); }},
      {Op::kList, false,
       [](fs::Volume& v, fs::File&) {
         std::vector<fs::Item> out;
         return v.list({}, &out, {});
       }},
      {Op::kRemoveTree, true, [](fs::Volume& v, fs::File&) { return v.removeTree({"d"}, {}); }},
      {Op::kOpen, false,
       [](fs::Volume& v, fs::File&) {
         std::unique_ptr<fs::File> f;
         return v.open({"g"}, fs::OpenMode{}, &f);
       }},
      {Op::kRead, false,
       [](fs::Volume&, fs::File& f) {
         char c;
         return f.read(&c, 1, 0);
       }},
      {Op::kWrite, true, [](fs::Volume&, fs::File& f) { return f.write("y", 1, 0); }},
      {Op::kSize, false,
       [](fs::Volume&, fs::File& f) {
         uint64_t n;
         return f.size(&n);
       }},
      {Op::kTruncate, true, [](fs::Volume&, fs::File& f) { return f.truncate(1); }},
      {Op::kLock, false, [](fs::Volume&, fs::File& f) { return f.lock(true, 0, 1); }},
      {Op::kUnlock, false, [](fs::Volume&, fs::File& f) { return f.unlock(0, 1); }},
      {Op::kSync, true, [](fs::Volume&, fs::File& f) { return f.sync(); }},
      {Op::kSyncFolder, true, [](fs::Volume& v, fs::File&) { return v.syncFolder({}); }},
  };
  // The table needs one row for each operation in the order of the enum, with kAnyChange as its
  // last value. A new operation without a row stops the test here, and a row out of place stops it
  // at the index check below.
  ASSERT_EQ(std::size(cases), static_cast<size_t>(fs::fault::kOpCount - 1));  // all but anychange
  for (int i = 0; i < fs::fault::kOpCount - 1; ++i) {
    const Case& c = cases[i];
    ASSERT_EQ(static_cast<int>(c.op), i);
    SCOPED_TRACE(fs::fault::name(c.op));
    EXPECT_EQ(fs::fault::opNamed(fs::fault::name(c.op)), c.op);
    // Two rounds for each operation. For kStat, arming kStat gives EXDEV while arming kAnyChange
    // lets the call pass; for kRemove both rounds give EXDEV.
    for (Op armed : {c.op, Op::kAnyChange}) {
      // A kAnyChange plan that met a reading call has not fired yet. Left armed, it would fail the
      // first makeFolder of the next round's preparation.
      fs::fault::disarm();
      // Each round gets a new volume because the calls remove or rename the entries that later
      // rounds need.
      auto v = fs::fault::wrap(fs::memoryVolume());
      ASSERT_EQ(v->makeFolder({"d"}), 0);
      ASSERT_EQ(v->replaceFile({"g"}, "old", nullptr), 0);
      std::unique_ptr<fs::File> f;
      fs::OpenMode m;
      m.write = m.create = true;
      ASSERT_EQ(v->open({"f"}, m, &f), 0);
      // One byte is stored so that the read of one byte at offset 0 has something to return when
      // the fault is armed for something else.
      ASSERT_EQ(f->write("x", 1, 0), 0);
      // Armed after the preparation, since the folder, the replacement and the write above are
      // changes themselves and would use up the first call.
      fs::fault::arm(armed, 1, EXDEV);
      const bool fails = armed == c.op || c.changes;
      EXPECT_EQ(c.call(*v, *f), fails ? EXDEV : 0) << "armed " << fs::fault::name(armed);
      EXPECT_EQ(fs::fault::changes(c.op), c.changes);
    }
  }
  fs::fault::disarm();
}

TEST_F(FaultPlan, PlansAreReadFromText) {
  struct Case {
    // The form is operation:nth:error. Case does not matter in either name, and the error may be
    // an errno name, a plain number or "end". Counting begins at 1, so 0 is refused, as are
    // unknown names and a missing part.
    const char* text;
    // When false, the remaining fields are placeholders that the loop does not read.
    bool ok;
    Op op;
    long nth;
    int err;
  } cases[] = {
      {"write:3:EIO", true, Op::kWrite, 3, EIO},
      {"AnyChange:12:end", true, Op::kAnyChange, 12, fs::fault::kEnd},
      {"lock:1:eagain", true, Op::kLock, 1, EAGAIN},
      {"sync:2:28", true, Op::kSync, 2, 28},
      {"write:0:EIO", false, Op::kWrite, 0, 0},
      {"write:x:EIO", false, Op::kWrite, 0, 0},
      {"scribble:1:EIO", false, Op::kWrite, 0, 0},
      {"write:1:EWHAT", false, Op::kWrite, 0, 0},
      {"write:1", false, Op::kWrite, 0, 0},
  };
  for (const auto& c : cases) {
    fs::fault::disarm();
    ASSERT_EQ(fs::fault::armFromText(c.text), c.ok) << c.text;
    if (!c.ok) continue;
    auto v = fs::fault::wrap(fs::memoryVolume());
    // Calls up to the nth pass; the nth gives the error (or ends the process).
    if (c.err == fs::fault::kEnd) continue;
    std::unique_ptr<fs::File> f;
    fs::OpenMode m;
    m.write = m.create = true;
    ASSERT_EQ(v->open({"f"}, m, &f), 0);
    int got = 0;
    // For "write:3:EIO" writes 1 and 2 must return 0 and the third EIO. The open above does not
    // disturb the count, because it is a different operation.
    for (long i = 1; i <= c.nth; ++i) {
      switch (c.op) {
        case Op::kWrite:
          got = f->write("x", 1, 0);
          break;
        case Op::kLock:
          got = f->lock(true, 0, 1);
          break;
        case Op::kSync:
          got = f->sync();
          break;
        // An operation without a branch leaves got at 0, so a new row that lacks one fails the
        // comparison after the loop instead of passing unnoticed.
        default:
          break;
      }
      if (i < c.nth) {
        EXPECT_EQ(got, 0) << c.text << " call " << i;
      }
    }
    EXPECT_EQ(got, c.err) << c.text;
  }
  fs::fault::disarm();
}

TEST_F(FaultPlanDeathTest, AnEndLeavesTheProcessAtThatCall) {
  // In this style the child process runs the test binary again up to this statement instead of
  // continuing straight from the fork, which is more dependable when threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in the child, and both its exit status and its stderr text are checked. The
  // exit with 0 at its end is reached if the rename returns, which tells a plan that did not fire
  // from one that did.
  EXPECT_EXIT(
      {
        auto v = fs::fault::wrap(fs::memoryVolume());
        fs::fault::arm(Op::kRename, 1, fs::fault::kEnd);
        v->replaceFile({"a"}, "1", nullptr);
        v->rename({"a"}, {"b"});
        std::exit(0);
      },
      ::testing::ExitedWithCode(fs::fault::kExitStatus), "ended on purpose at rename call 1");
}

// The table engine over a real machine root whose volumes all go through the plan.
class DbfFaultTest : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    base_ = machineRoot();
    // Must come before setRoot, which builds the volumes; those built earlier would bypass the
    // plan.
    fs::setVolumeWrapper(fs::fault::wrap);
    fs::setRoot(base_);  // its volumes anew, through the plan
    ASSERT_TRUE(fs::ensureRoot());
    // Collects each error and answers false, so a failing table call returns to the test, which
    // can then look at the sub-code.
    rt::setErrorBlock(Value::block([this](Args& a) {
      errors_.push_back(a[0].as<rt::Error>());
      return Value(false);
    }));
    ASSERT_TRUE(dbf::create(kTable, {{"NAME", 'C', 10, 0}}, "",
                            {{{"NAME", Value("old")}}, {{"NAME", Value("second")}}}));
    original_ = bytes();
  }
  // The plan goes first so that closing the tables cannot run into a fault still armed, as after
  // an assertion that left a case early. The tables close before the machine root under them goes.
  void TearDown() override {
    fs::fault::disarm();
    dbf::closeAll();
    MachineTest::TearDown();
  }
  // Reads the host's file directly, not through the wrapped volume, so the check neither meets a
  // fault nor adds to the counts.
  std::string bytes() const {
    std::ifstream in(base_ + "/drives/c/T.DBF", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Files left in the table's folder besides the table itself.
  std::vector<std::string> strays() const {
    std::vector<std::string> out;
    for (const auto& e : sfs::directory_iterator(base_ + "/drives/c"))
      if (e.path().filename() != "T.DBF") out.push_back(e.path().filename());
    return out;
  }

  static constexpr const char* kTable = "C:\\T.DBF";
  std::string base_, original_;
  std::vector<std::shared_ptr<rt::Error>> errors_;
};

TEST_F(DbfFaultTest, EachFailureOfTheVolumeHasItsSubCodeAndLosesNothing) {
  // The order matters: the steps before kCreate, apart from the two opens, work on a table the
  // loop has already opened, and the loop tests this with a comparison against kCreate.
  enum Step { kOpenShared, kOpenExclusive, kRead, kPut, kCount, kCommit, kCreate, kRestructure };
  struct Case {
    const char* what;
    Step step;
    Op op;
    // Counted from the arm call, after any opening the step needed. In "date not written" the
    // first write of put succeeds and the second fails; in "create, no new file" the first open
    // passes and the second is refused.
    long nth;
    int err;
    // Depends on the errno as well as the operation: a failed open gives kOpenFailed for EIO but
    // kAccessDenied for EACCES, and a failed write during create gives kTooLarge for EFBIG but
    // kCreateFailed for ENOSPC.
    int subCode;
  } cases[] = {
      {"open error", kOpenShared, Op::kOpen, 1, EIO, dbf::kOpenFailed},
      {"access denied", kOpenShared, Op::kOpen, 1, EACCES, dbf::kAccessDenied},
      {"held elsewhere", kOpenExclusive, Op::kOpen, 1, EAGAIN, dbf::kLocked},
      {"no locks here", kOpenExclusive, Op::kOpen, 1, ENOLCK, dbf::kLockFailed},
      {"header unreadable", kOpenExclusive, Op::kRead, 1, EIO, dbf::kReadFailed},
      {"record unreadable", kRead, Op::kRead, 1, EIO, dbf::kReadFailed},
      {"record not written", kPut, Op::kWrite, 1, ENOSPC, dbf::kWriteFailed},
      {"date not written", kPut, Op::kWrite, 2, EIO, dbf::kWriteFailed},
      {"lock refused", kCount, Op::kLock, 1, ENOLCK, dbf::kLockFailed},
      {"commit", kCommit, Op::kSync, 1, EIO, dbf::kWriteFailed},
      {"create, table held", kCreate, Op::kOpen, 1, EAGAIN, dbf::kLocked},
      {"create, no new file", kCreate, Op::kOpen, 2, EACCES, dbf::kAccessDenied},
      {"create, disk full", kCreate, Op::kWrite, 1, ENOSPC, dbf::kCreateFailed},
      {"create, too large", kCreate, Op::kWrite, 1, EFBIG, dbf::kTooLarge},
      {"create, not durable", kCreate, Op::kSync, 1, EIO, dbf::kCreateFailed},
      {"create, no rename", kCreate, Op::kRename, 1, EIO, dbf::kCreateFailed},
      {"restructure, disk full", kRestructure, Op::kWrite, 1, ENOSPC, dbf::kCreateFailed},
      {"restructure, no rename", kRestructure, Op::kRename, 1, EIO, dbf::kCreateFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.clear();
    int area = 0;
    // Counting needs a shared area, since its case expects recCount to ask for a lock that the
    // plan can refuse.
    bool shared = c.step == kOpenShared || c.step == kCount;
    if (c.step != kOpenShared && c.step != kOpenExclusive && c.step < kCreate) {
      area = dbf::use(kTable, "", shared);
      ASSERT_GT(area, 0);
    }
    // Arming after the preparatory open keeps its own reads and locks out of the count, so the nth
    // call belongs to the step under test.
    fs::fault::arm(c.op, c.nth, c.err);
    bool ok = true;
    switch (c.step) {
      case kOpenShared:
      case kOpenExclusive:
        ok = dbf::use(kTable, "", shared) != 0;
        break;
      case kRead:
        // Record 2 is not the one the open left current, so moving there has to read from the
        // volume. Ending at eof counts as failure too.
        ok = dbf::goTo(2) && !dbf::eof();
        break;
      case kPut:
        ok = dbf::put("NAME", Value("new"));
        break;
      case kCount:
        // The count returned cannot show a failure, so the collected errors decide.
        dbf::recCount();
        ok = errors_.empty();
        break;
      case kCommit:
        ok = dbf::commit();
        break;
      case kCreate:
        // Another structure and no records: had the failed create replaced the table after all,
        // the comparison of bytes would show it.
        ok = dbf::create(kTable, {{"OTHER", 'C', 5, 0}});
        break;
      case kRestructure:
        ok = dbf::restructure(kTable, {{"NAME", 'C', 20, 0}});
        break;
    }
    fs::fault::disarm();
    EXPECT_FALSE(ok);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0]->subCode, c.subCode);
    dbf::closeAll();
    // What failed to be written changed nothing that was there.
    if (c.step != kPut || c.nth == 1) {
      // Put's second write follows a first that succeeded, so that case may have changed the file
      // and is left out of the comparison.
      EXPECT_EQ(bytes(), original_);
    }
    // A create or restructure that fails midway must also remove whatever working file it had
    // begun.
    EXPECT_EQ(strays(), std::vector<std::string>{});
    ASSERT_TRUE(dbf::create(kTable, {{"NAME", 'C', 10, 0}}, "",
                            {{{"NAME", Value("old")}}, {{"NAME", Value("second")}}}));
    // Taken again for each case, because a DBF header carries the date of its last update and the
    // new table need not match the earlier bytes.
    original_ = bytes();
  }
}

}  // namespace
}  // namespace kx
