// The overlay of a dry run: what is changed above is seen above and never below, a file
// removed above is gone from every look, and a file another open holds stays held.
#include "platform/fs/overlay.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fs/volume.h"

namespace kx::fs {
namespace {

// Gives the text, or the error number in angle brackets, so one string comparison covers both
// outcomes: a missing file reads as "<2>" where ENOENT is 2. On failure the file is read a second
// time to get the code.
std::string read(Volume& v, const Parts& p) {
  std::string out;
  return v.readFile(p, &out) == 0 ? out : "<" + std::to_string(v.readFile(p, &out)) + ">";
}

// A failed listing gives an empty vector, which cannot be mistaken for an empty folder, since that
// still lists "." and "..".
std::vector<std::string> names(Volume& v, const Parts& p) {
  std::vector<Item> items;
  std::vector<std::string> out;
  if (v.list(p, &items, {}) == 0)
    for (const auto& i : items) out.push_back(i.name);
  return out;
}

TEST(Overlay, ChangesAreSeenAboveAndNeverBelow) {
  auto below = memoryVolume();
  ASSERT_EQ(below->makeFolder({"a"}), 0);
  ASSERT_EQ(below->replaceFile({"a", "F"}, "old", nullptr), 0);
  ASSERT_EQ(below->replaceFile({"a", "K"}, "kept", nullptr), 0);
  auto changes = std::make_shared<overlay::Changes>();
  // The test keeps its own pointer to the change list, so it can read at the end what the overlay
  // recorded along the way.
  auto above = overlay::wrap(below, changes);

  ASSERT_EQ(above->replaceFile({"a", "F"}, "new", nullptr), 0);
  ASSERT_EQ(above->makeFolder({"a", "b"}), 0);
  ASSERT_EQ(above->replaceFile({"a", "b", "G"}, "g", nullptr), 0);
  ASSERT_EQ(above->remove({"a", "K"}), 0);
  std::unique_ptr<File> f;
  OpenMode w;
  // N is on neither level yet, so the open needs create as well as write; the two show up as
  // separate entries in the change list.
  w.write = w.create = true;
  ASSERT_EQ(above->open({"a", "N"}, w, &f), 0);
  ASSERT_EQ(f->write("xy", 2, 0), 0);
  f.reset();

  // Each row gives what the same path reads as on the two levels. F differs, G and N are missing
  // below, and K is missing above while its text stays below.
  struct Case {
    Parts path;
    std::string above, below;
  } cases[] = {
      {{"a", "F"}, "new", "old"},
      {{"a", "b", "G"}, "g", "<" + std::to_string(ENOENT) + ">"},
      {{"a", "K"}, "<" + std::to_string(ENOENT) + ">", "kept"},
      {{"a", "N"}, "xy", "<" + std::to_string(ENOENT) + ">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.back());
    EXPECT_EQ(read(*above, c.path), c.above);
    EXPECT_EQ(read(*below, c.path), c.below);
  }
  EXPECT_EQ(names(*above, {"a"}), (std::vector<std::string>{".", "..", "F", "N", "b"}));
  EXPECT_EQ(names(*below, {"a"}), (std::vector<std::string>{".", "..", "F", "K"}));
  // K is still there below, so the removal must hold for a lookup in another letter case too;
  // otherwise "k" would find the lower file. A name that is found comes back in its stored
  // spelling, "n" as "N".
  EXPECT_FALSE(above->findEntry({"a"}, "k"));
  EXPECT_EQ(above->findEntry({"a"}, "n").value_or(""), "N");

  // A removed folder takes what lay below it along; made again, it is empty.
  ASSERT_EQ(above->removeTree({"a"}, {}), 0);
  Stat st;
  EXPECT_EQ(above->stat({"a", "F"}, &st), ENOENT);
  // F still lies below under the same path, so the new folder must keep hiding the old contents
  // rather than let them show through again.
  ASSERT_EQ(above->makeFolder({"a"}), 0);
  EXPECT_EQ(names(*above, {"a"}), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(read(*below, {"a", "F"}), "old");

  // Changes are recorded in the order they were made, one entry for each successful step, with the
  // path joined by backslashes. The reads and lookups in between add nothing.
  std::vector<std::string> ops;
  for (const auto& c : *changes) ops.push_back(c.op + " " + c.path);
  EXPECT_EQ(
      ops, (std::vector<std::string>{"replace a\\F", "mkdir a\\b", "replace a\\b\\G", "delete a\\K",
                                     "create a\\N", "write a\\N", "removetree a", "mkdir a"}));
}

// The overlay keeps writes to itself but not locks: an open above must respect a holder below, or
// a dry run would succeed where the real run is refused.
TEST(Overlay, AFileHeldBelowStaysHeldAbove) {
  auto below = memoryVolume();
  ASSERT_EQ(below->replaceFile({"T"}, "table", nullptr), 0);
  auto above = overlay::wrap(below, std::make_shared<overlay::Changes>());
  OpenMode excl;
  excl.write = true;
  excl.share = OpenMode::kExclusive;
  std::unique_ptr<File> holder, mine;
  ASSERT_EQ(below->open({"T"}, excl, &holder), 0);
  EXPECT_EQ(above->open({"T"}, excl, &mine), EAGAIN);
  holder.reset();
  ASSERT_EQ(above->open({"T"}, excl, &mine), 0);
  // The exclusive open was granted after the lower holder let go, yet the bytes written through it
  // stay above.
  ASSERT_EQ(mine->write("TABLE", 5, 0), 0);
  EXPECT_EQ(read(*below, {"T"}), "table");
  // Held above, the file is held for the other opens above too.
  std::unique_ptr<File> second;
  EXPECT_EQ(above->open({"T"}, excl, &second), EAGAIN);
}

}  // namespace
}  // namespace kx::fs
