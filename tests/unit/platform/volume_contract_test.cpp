// One contract for every volume: the host's file system, memory, the fault wrapper with no
// fault armed, the overlay of a dry run over memory and over the host (which it must leave
// as it was), and a share of the tests' own Samba server over SMB.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "machine_fixture.h"
#include "platform/fs/fault.h"
#include "platform/fs/fs.h"
#include "platform/fs/overlay.h"
#include "platform/fs/smb.h"
#include "platform/fs/volume.h"
#include "test_samba.h"

namespace kx {
namespace {

namespace sfs = std::filesystem;
using fs::OpenMode;
using fs::Parts;

enum class Kind { kLocal, kMemory, kFault, kOverlayMemory, kOverlayLocal, kSmb };

std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
  switch (info.param) {
    case Kind::kLocal:
      return "Local";
    case Kind::kMemory:
      return "Memory";
    case Kind::kFault:
      return "FaultWrapperUnarmed";
    case Kind::kOverlayMemory:
      return "OverlayOnMemory";
    case Kind::kOverlayLocal:
      return "OverlayOnLocal";
    case Kind::kSmb:
      return "Smb";
  }
  return "";
}

class VolumeContract : public test::MachineTest, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    base_ = machineRoot();
    switch (GetParam()) {
      case Kind::kLocal:
        vol_ = fs::localVolume(base_);
        break;
      case Kind::kMemory:
        vol_ = fs::memoryVolume();
        break;
      case Kind::kFault:
        vol_ = fs::fault::wrap(fs::memoryVolume());
        break;
      case Kind::kOverlayMemory:
        vol_ = fs::overlay::wrap(fs::memoryVolume(), changes_);
        break;
      case Kind::kOverlayLocal:
        vol_ = fs::overlay::wrap(fs::localVolume(base_), changes_);
        hostBefore_ = hostTree();
        break;
      case Kind::kSmb: {
        auto& samba = test::TestSamba::get();
        if (!samba.running()) GTEST_SKIP() << samba.skipReason();
        samba.configure(base_);
        fs::smb::forgetServers();
        vol_ = fs::smbVolume("SRV", "KARDONEX");
        break;
      }
    }
    ASSERT_EQ(vol_->makeFolder({"t"}), 0) << vol_->problem();
  }
  void TearDown() override {
    vol_.reset();
    // Whatever the test did through the overlay, the host's folder is as it was.
    if (GetParam() == Kind::kOverlayLocal) {
      EXPECT_EQ(hostTree(), hostBefore_);
      EXPECT_FALSE(changes_->empty());
    }
    MachineTest::TearDown();
  }

  std::vector<std::string> hostTree() const {
    std::vector<std::string> out;
    for (const auto& e : sfs::recursive_directory_iterator(base_))
      out.push_back(e.path().string() + " " +
                    std::to_string(e.is_regular_file() ? e.file_size() : 0));
    std::sort(out.begin(), out.end());
    return out;
  }

  std::unique_ptr<fs::File> open(const Parts& p, bool write, OpenMode::Share share,
                                 bool create = false, int* err = nullptr) {
    OpenMode m;
    m.write = write;
    m.create = create;
    m.share = share;
    std::unique_ptr<fs::File> f;
    int e = vol_->open(p, m, &f);
    if (err) *err = e;
    return f;
  }

  std::string base_;
  std::shared_ptr<fs::Volume> vol_;
  std::shared_ptr<fs::overlay::Changes> changes_ = std::make_shared<fs::overlay::Changes>();
  std::vector<std::string> hostBefore_;
};

TEST_P(VolumeContract, FoldersAreMadeOnceAndRemovedOnlyWhenEmpty) {
  EXPECT_EQ(vol_->makeFolder({"t", "a"}), 0);
  EXPECT_EQ(vol_->makeFolder({"t", "a"}), EEXIST);
  EXPECT_EQ(vol_->makeFolder({"t", "missing", "b"}), ENOENT);
  fs::Stat st;
  ASSERT_EQ(vol_->stat({"t", "a"}, &st), 0);
  EXPECT_TRUE(st.folder);
  ASSERT_EQ(vol_->replaceFile({"t", "a", "f.txt"}, "x", nullptr), 0);
  EXPECT_EQ(vol_->removeFolder({"t", "a"}), ENOTEMPTY);
  EXPECT_EQ(vol_->remove({"t", "a"}), EISDIR);
  EXPECT_EQ(vol_->remove({"t", "a", "f.txt"}), 0);
  EXPECT_EQ(vol_->remove({"t", "a", "f.txt"}), ENOENT);
  EXPECT_EQ(vol_->removeFolder({"t", "a"}), 0);
  EXPECT_EQ(vol_->stat({"t", "a"}, &st), ENOENT);
}

TEST_P(VolumeContract, WholeFilesAreReplacedAndRenamedOver) {
  std::string out;
  EXPECT_EQ(vol_->readFile({"t", "none"}, &out), ENOENT);
  const timespec when{1'000'000'000, 0};
  ASSERT_EQ(vol_->replaceFile({"t", "a.txt"}, "first", nullptr), 0);
  ASSERT_EQ(vol_->replaceFile({"t", "a.txt"}, std::string("sec\0nd", 6), &when), 0);
  ASSERT_EQ(vol_->readFile({"t", "a.txt"}, &out), 0);
  EXPECT_EQ(out, std::string("sec\0nd", 6));
  fs::Stat st;
  ASSERT_EQ(vol_->stat({"t", "a.txt"}, &st), 0);
  EXPECT_FALSE(st.folder);
  EXPECT_EQ(st.size, 6);
  EXPECT_EQ(st.modified.tv_sec, when.tv_sec);

  ASSERT_EQ(vol_->replaceFile({"t", "b.txt"}, "other", nullptr), 0);
  ASSERT_EQ(vol_->rename({"t", "b.txt"}, {"t", "a.txt"}), 0);
  ASSERT_EQ(vol_->readFile({"t", "a.txt"}, &out), 0);
  EXPECT_EQ(out, "other");
  EXPECT_EQ(vol_->stat({"t", "b.txt"}, &st), ENOENT);
  // Nothing but the file itself is left behind by the replacements.
  std::vector<fs::Item> items;
  ASSERT_EQ(vol_->list({"t"}, &items, {}), 0);
  size_t files = 0;
  for (const auto& it : items) files += it.name != "." && it.name != "..";
  EXPECT_EQ(files, 1u);
}

TEST_P(VolumeContract, ListingsAndTreeRemovalReportProgress) {
  ASSERT_EQ(vol_->makeFolder({"t", "d"}), 0);
  ASSERT_EQ(vol_->makeFolder({"t", "d", "sub"}), 0);
  for (const char* n : {"one", "two"}) ASSERT_EQ(vol_->replaceFile({"t", "d", n}, n, nullptr), 0);
  ASSERT_EQ(vol_->replaceFile({"t", "d", "sub", "three"}, "3", nullptr), 0);

  std::vector<fs::Item> items;
  size_t listed = 0;
  ASSERT_EQ(vol_->list({"t", "d"}, &items, [&](size_t n) { listed = n; }), 0);
  EXPECT_EQ(listed, items.size());
  std::map<std::string, bool> seen;
  for (const auto& it : items)
    if (it.name != "." && it.name != "..") seen[it.name] = it.folder;
  EXPECT_EQ(seen, (std::map<std::string, bool>{{"one", false}, {"sub", true}, {"two", false}}));

  size_t removed = 0;
  ASSERT_EQ(vol_->removeTree({"t", "d"}, [&](size_t n) { removed = n; }), 0);
  EXPECT_EQ(removed, 3u);  // the files; folders do not count
  fs::Stat st;
  EXPECT_EQ(vol_->stat({"t", "d"}, &st), ENOENT);
  EXPECT_EQ(vol_->removeTree({"t", "d"}, {}), 0);
  EXPECT_EQ(vol_->list({"t", "d"}, &items, {}), ENOENT);
}

TEST_P(VolumeContract, FindEntryGivesASpellingThatIsThere) {
  ASSERT_EQ(vol_->replaceFile({"t", "Mixed.Dbf"}, "x", nullptr), 0);
  for (const char* asked : {"Mixed.Dbf", "MIXED.DBF", "mixed.dbf"}) {
    auto found = vol_->findEntry({"t"}, asked);
    ASSERT_TRUE(found) << asked;
    fs::Stat st;
    EXPECT_EQ(vol_->stat({"t", *found}, &st), 0) << asked;
  }
}

TEST_P(VolumeContract, OpenFilesReadAndWriteAtOffsets) {
  int err = 0;
  auto f = open({"t", "data"}, true, OpenMode::kNone, /*create=*/false, &err);
  EXPECT_EQ(err, ENOENT);
  f = open({"t", "data"}, true, OpenMode::kNone, /*create=*/true, &err);
  ASSERT_TRUE(f) << err;
  ASSERT_EQ(f->write("hello world", 11, 0), 0);
  ASSERT_EQ(f->write("W", 1, 6), 0);
  char buf[11];
  ASSERT_EQ(f->read(buf, 11, 0), 0);
  EXPECT_EQ(std::string(buf, 11), "hello World");
  EXPECT_EQ(f->read(buf, 2, 10), EIO);  // past the end
  ASSERT_EQ(f->truncate(5), 0);
  uint64_t size = 0;
  ASSERT_EQ(f->size(&size), 0);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(f->sync(), 0);
  f.reset();
  std::string out;
  ASSERT_EQ(vol_->readFile({"t", "data"}, &out), 0);
  EXPECT_EQ(out, "hello");
  OpenMode exclusiveNew;
  exclusiveNew.write = exclusiveNew.mustCreate = true;
  EXPECT_EQ(vol_->open({"t", "data"}, exclusiveNew, &f), EEXIST);
  ASSERT_EQ(vol_->makeFolder({"t", "dir"}), 0);
  EXPECT_EQ(vol_->open({"t", "dir"}, OpenMode{}, &f), EISDIR);
}

// What other opens meet while one open of a file is held: shared opens meet each other,
// an exclusive one meets nobody, in this process as in any other.
TEST_P(VolumeContract, SharesOfOpensMeetAsTheyShould) {
  ASSERT_EQ(vol_->replaceFile({"t", "T.DBF"}, "table", nullptr), 0);
  const Parts p = {"t", "T.DBF"};
  struct Case {
    OpenMode::Share first, second;
    bool secondWrites;
    int want;
    bool firstWrites = true;
  } cases[] = {
      {OpenMode::kShared, OpenMode::kShared, true, 0},
      {OpenMode::kShared, OpenMode::kExclusive, true, EAGAIN},
      {OpenMode::kExclusive, OpenMode::kShared, false, EAGAIN},
      {OpenMode::kExclusive, OpenMode::kExclusive, true, EAGAIN},
      // A reader that only reads keeps a writer out all the same.
      {OpenMode::kShared, OpenMode::kExclusive, true, EAGAIN, /*firstWrites=*/false},
      {OpenMode::kShared, OpenMode::kShared, true, 0, /*firstWrites=*/false},
  };
  for (const auto& c : cases) {
    auto a = open(p, c.firstWrites, c.first);
    ASSERT_TRUE(a);
    int err = -1;
    auto b = open(p, c.secondWrites, c.second, false, &err);
    EXPECT_EQ(err, c.want) << c.first << " then " << c.second;
    b.reset();
    a.reset();
    // Closing lets go of the file.
    auto again = open(p, true, OpenMode::kExclusive, false, &err);
    EXPECT_EQ(err, 0);
  }
}

TEST_P(VolumeContract, ByteRangeLocksMeetOrAreNotOffered) {
  ASSERT_EQ(vol_->replaceFile({"t", "L"}, "0123456789", nullptr), 0);
  // Above what the shares of the opens cover, as the table engine's record lock is.
  const uint64_t at = uint64_t(1) << 62;
  auto a = open({"t", "L"}, true, OpenMode::kShared);
  auto b = open({"t", "L"}, true, OpenMode::kShared);
  ASSERT_TRUE(a && b);
  int first = a->lock(true, at, 1);
  if (first == ENOTSUP) {
    // Such a volume keeps each write whole and says so for every range.
    EXPECT_EQ(b->lock(false, at, 1), ENOTSUP);
    return;
  }
  ASSERT_EQ(first, 0);
  EXPECT_EQ(b->lock(false, at, 1), EAGAIN);
  EXPECT_EQ(b->lock(true, at + 1, 1), 0);  // a range beside it is free
  EXPECT_EQ(a->lock(false, at, 1), 0);     // asking again changes the kind
  EXPECT_EQ(b->lock(false, at, 1), 0);     // and two read locks meet
  EXPECT_EQ(a->unlock(at, 1), 0);
  EXPECT_EQ(b->lock(true, at, 1), 0);
}

// A wait for a lock or a share ends when the other lets go, or at its deadline with
// EAGAIN. Only where the other can let go from a thread of its own: the local volume.
TEST_P(VolumeContract, AWaitForALockEndsWhenItGoesOrAtItsDeadline) {
  if (GetParam() != Kind::kLocal) GTEST_SKIP() << "one thread only";
  ASSERT_EQ(vol_->replaceFile({"t", "W"}, "0123456789", nullptr), 0);
  const uint64_t at = uint64_t(1) << 62;
  auto a = open({"t", "W"}, true, OpenMode::kShared);
  auto b = open({"t", "W"}, true, OpenMode::kShared);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->lock(true, at, 1), 0);
  EXPECT_EQ(b->lockWait(true, at, 1, 30), EAGAIN);  // held throughout
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    a->unlock(at, 1);
  });
  EXPECT_EQ(b->lockWait(true, at, 1, 20000), 0);
  letGo.join();
  a.reset();
  b.reset();

  // The share of an exclusive open, waited for by the next open.
  auto x = open({"t", "W"}, true, OpenMode::kExclusive);
  ASSERT_TRUE(x);
  OpenMode m;
  m.share = OpenMode::kShared;
  m.waitMs = 30;
  std::unique_ptr<fs::File> y;
  EXPECT_EQ(vol_->open({"t", "W"}, m, &y), EAGAIN);
  std::thread close([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    x.reset();
  });
  m.waitMs = 20000;
  EXPECT_EQ(vol_->open({"t", "W"}, m, &y), 0);
  close.join();
}

TEST_P(VolumeContract, AFileReplacedByARenameHasAnotherIdentity) {
  ASSERT_EQ(vol_->replaceFile({"t", "S"}, "old", nullptr), 0);
  auto held = open({"t", "S"}, false, OpenMode::kNone);
  ASSERT_TRUE(held);
  fs::Stat st;
  ASSERT_EQ(vol_->stat({"t", "S"}, &st), 0);
  if (held->id() == 0 || st.id == 0) GTEST_SKIP() << "this volume gives no file identity";
  EXPECT_EQ(held->id(), st.id);
  const uint64_t old = held->id();
  // Made while the old file still exists, so it cannot take the old one's number.
  ASSERT_EQ(vol_->replaceFile({"t", "S.new"}, "new", nullptr), 0);
  held.reset();  // a server refuses to rename over a file that is open
  ASSERT_EQ(vol_->rename({"t", "S.new"}, {"t", "S"}), 0);
  ASSERT_EQ(vol_->stat({"t", "S"}, &st), 0);
  EXPECT_NE(old, st.id);  // the one held is not the one at the path any more
  auto now = open({"t", "S"}, false, OpenMode::kNone);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->id(), st.id);
}

TEST_P(VolumeContract, FoldersTalliedTogetherCountAsEachAlone) {
  // More folders than one connection of a share reads alone, each with its own count of
  // files; a hidden file and a sub-folder do not count, a missing folder holds nothing.
  std::vector<std::string> names;
  std::vector<fs::FileTally> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string name = std::to_string(2001 + i);
    ASSERT_EQ(vol_->makeFolder({"t", name}), 0) << vol_->problem();
    fs::FileTally t;
    for (int k = 0; k < i % 4; ++k) {
      const std::string bytes(static_cast<size_t>(i * 10 + k), 'x');
      ASSERT_EQ(vol_->replaceFile({"t", name, "F" + std::to_string(k) + ".DBF"}, bytes, nullptr),
                0);
      ++t.files;
      t.bytes += static_cast<double>(bytes.size());
    }
    if (i % 7 == 0) {
      ASSERT_EQ(vol_->replaceFile({"t", name, ".skriven"}, "hidden", nullptr), 0);
      ASSERT_EQ(vol_->makeFolder({"t", name, "ARHIVA"}), 0);
    }
    names.push_back(name);
    expected.push_back(t);
  }
  names.push_back("2099");
  expected.push_back({});

  std::vector<fs::FileTally> got;
  size_t reported = 0;
  vol_->tallyFolders({"t"}, names, &got, [&](size_t n) { reported = n; });
  ASSERT_EQ(got.size(), names.size());
  EXPECT_EQ(reported, names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    fs::FileTally alone;
    vol_->tallyFiles({"t", names[i]}, &alone);
    EXPECT_EQ(got[i].files, expected[i].files) << names[i];
    EXPECT_EQ(got[i].bytes, expected[i].bytes) << names[i];
    EXPECT_EQ(alone.files, got[i].files) << names[i];
    EXPECT_EQ(alone.bytes, got[i].bytes) << names[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeContract,
                         ::testing::Values(Kind::kLocal, Kind::kMemory, Kind::kFault,
                                           Kind::kOverlayMemory, Kind::kOverlayLocal, Kind::kSmb),
                         kindName);

}  // namespace
}  // namespace kx
