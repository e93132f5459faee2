// The administration location check over a temporary machine root: the refusal on
// the clients' X: drive, the refusal of a tree without its zero data folder, and sistem.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "address/address.h"
#include "machine_fixture.h"
#include "platform/fs/fs.h"
#include "platform/host/host.h"
#include "runtime/vars.h"

namespace kx::address {
namespace {

namespace stdfs = std::filesystem;

// Runs FLOKACIJA against folder trees made under a temporary root, where drives/c stands for C:
// and unc/server for \\SERVER. A test sets gdeSam_, calls FLOKACIJA, and compares the returned
// folder of firms, the public sistem and the messages. TON_GRESKE and C_GRESKA are replaced by
// recorders that append to the same list, so shown_ also proves that the tone comes before the
// box.
class AddressLokacija : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    root_ = machineRoot();
    stdfs::create_directories(root_ / "drives/c/KARDONEX/FIRME/FIRMA-01/2001");
    stdfs::create_directories(root_ / "drives/c/KARDONEX/FIRME/FIRMA-02/2015");
    stdfs::create_directories(root_ / "drives/c/ZEMO2000/FIRME/FIRMA-01/2001");
    // This tree lacks FIRMA-01/2001, so it is refused even though the data folder being asked
    // about does exist.
    stdfs::create_directories(root_ / "drives/c/NULA/FIRME/FIRMA-02/2015");
    // The tree on X: is complete, so a refusal there can come from the drive letter alone.
    stdfs::create_directories(root_ / "drives/x/KARDONEX/FIRME/FIRMA-01/2001");
    stdfs::create_directories(root_ / "unc/server/kardonex/FIRME/FIRMA-01/2001");

    host::replace("GDE_SAM", [this](Args&) { return Value(gdeSam_); });
    host::replace("TON_GRESKE", [this](Args&) {
      shown_.push_back("TON_GRESKE");
      return Value();
    });
    host::replace("C_GRESKA", [this](Args& a) {
      // Argument 1 comes first, then a line break and argument 0; the expected texts below follow
      // that order.
      shown_.push_back("C_GRESKA " + a.at(1).str() + "\n" + a.at(0).str());
      return Value();
    });
  }
  stdfs::path root_;
  std::string gdeSam_;
  std::vector<std::string> shown_;
};

TEST_F(AddressLokacija, RemoteDriveIsRefusedVerbatim) {
  // A refusal has to overwrite this value with an empty text, or later code would read a stale
  // answer.
  rt::declarePublic("sistem", "EXTERNI");  // left from an earlier check
  gdeSam_ = "X:\\KARDONEX\\FIRME\\FIRMA-02\\2015";
  Value result = FLOKACIJA();
  EXPECT_EQ(result.str(), "");
  // Refusal is an empty text and not NIL.
  EXPECT_TRUE(result.isChar());
  EXPECT_EQ(rt::get("sistem").str(), "");
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0], "TON_GRESKE");
  EXPECT_EQ(shown_[1],
            "C_GRESKA STOP|Greška\n"
            "Administracija baze podataka knjigovodstva\r"
            "koja se nalazi u udaljenom mrežnom računaru\r"
            "na adresi: X:\\KARDONEX\\FIRME\r"
            "nije dozvoljena iz ovog računara klijenta.\r"
            "Dozvoljena je samo iz mrežnog računara.");
}

TEST_F(AddressLokacija, ClassifiesOrRefusesTheDataFolder) {
  struct Case {
    const char* gdeSam;
    std::string result;
    std::string sistem;
    std::string box;  // empty: nothing shown
  };
  // FIRMA-01\2003 and \2005 are not created, yet their rows are accepted: what has to exist is
  // FIRMA-01\2001 under the same folder of firms. KARDONEX as the base folder gives INTERNI,
  // ZEMO2000 gives EXTERNI, and D: has no tree at all.
  const Case cases[] = {
      {"C:\\KARDONEX\\FIRME\\FIRMA-02\\2015", "C:\\KARDONEX\\FIRME", "INTERNI", ""},
      {"c:\\kardonex\\firme\\firma-02\\2015", "C:\\KARDONEX\\FIRME", "INTERNI", ""},
      {"C:\\ZEMO2000\\FIRME\\FIRMA-01\\2003", "C:\\ZEMO2000\\FIRME", "EXTERNI", ""},
      // The drive test looks at the root's first character only.
      {"\\\\SERVER\\KARDONEX\\FIRME\\FIRMA-01\\2005", "\\\\SERVER\\KARDONEX\\FIRME", "INTERNI", ""},
      {"x:\\kardonex\\firme\\firma-01\\2001", "", "",
       "C_GRESKA STOP|Greška\nAdministracija baze podataka knjigovodstva\r"
       "koja se nalazi u udaljenom mrežnom računaru\rna adresi: X:\\KARDONEX\\FIRME\r"
       "nije dozvoljena iz ovog računara klijenta.\rDozvoljena je samo iz mrežnog računara."},
      {"C:\\NULA\\FIRME\\FIRMA-02\\2015", "", "",
       "C_GRESKA STOP|Greška\nSistem organizacije DBF baze podataka\r"
       "računovodstva nije ispravan na lokaciji\rC:\\NULA\\FIRME"},
      {"D:\\KARDONEX\\FIRME\\FIRMA-01\\2001", "", "",
       "C_GRESKA STOP|Greška\nSistem organizacije DBF baze podataka\r"
       "računovodstva nije ispravan na lokaciji\rD:\\KARDONEX\\FIRME"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gdeSam);
    // The list grows over the whole test, so it is emptied for each row before its messages are
    // counted.
    shown_.clear();
    gdeSam_ = c.gdeSam;
    EXPECT_EQ(FLOKACIJA().str(), c.result);
    // Nothing in this test declares sistem before the first row, so FLOKACIJA must make the public
    // itself.
    ASSERT_TRUE(rt::isPublic("sistem"));
    EXPECT_EQ(rt::get("sistem").str(), c.sistem);
    if (c.box.empty()) {
      EXPECT_TRUE(shown_.empty());
    } else {
      ASSERT_EQ(shown_.size(), 2u);
      EXPECT_EQ(shown_[0], "TON_GRESKE");
      EXPECT_EQ(shown_[1], c.box);
    }
  }
}

}  // namespace
}  // namespace kx::address
