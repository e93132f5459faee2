// A power cut at each change of each writer of SERVER.DBF and SERVER.NET: what was synced
// survives and nothing else, and the next start finds the whole old record or the whole
// new one, and the new one once the writer has returned. On a disk and on a share.
#include "fileserver/fileserver_fixture.h"
#include "fileserver/network.h"
#include "platform/fs/fault.h"

namespace kx::fileserver {
namespace {

using Record = std::map<std::string, std::string>;

// The machine root in memory, each volume through the fault plan.
class CrashTest : public FileServerTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FileServerTest::SetUp();
    fs::setVolumeWrapper(fs::fault::wrap);
    vol_ = fs::memoryVolume(/*renamesOver=*/GetParam());
    for (const fs::Parts& p :
         {fs::Parts{"drives"}, fs::Parts{"drives", "c"}, fs::Parts{"drives", "c", "KARDONEX"}})
      ASSERT_EQ(vol_->makeFolder(p), 0);
    fs::setMachineVolume(vol_);
    X_DB_PUT();
    ASSERT_TRUE(fs::fileExists(table()));
    for (const char* f : {"FIRMA-05\\2013", "FIRMA-07\\2017"})
      for (std::string p = "C:\\KARDONEX\\FIRME\\"; const auto& c : txt::split(f, "\\"))
        fs::makeFolder(p += c), p += "\\";
    fs::memoryCheckpoint(vol_);
  }
  void TearDown() override {
    fs::fault::disarm();
    fs::setMachineVolume(nullptr);
    fs::setVolumeWrapper(nullptr);
    FileServerTest::TearDown();
  }
  void use(std::shared_ptr<fs::Volume> v) {
    current_ = v;
    fs::setMachineVolume(std::move(v));
  }
  Record stored() {
    Record r = record();
    r.erase("#records");
    return r;
  }
  std::string serverNet() { return fs::readText("C:\\KARDONEX\\DBF\\SERVER.NET").value_or("?"); }

  // Runs write on a copy of the volume as it stands, cut off by a power cut at its 1st,
  // 2nd, ... change; after each cut next() (the next start) runs on what survived without
  // a box, and look() gives what it sees, one of `allowed`. The uncut run must leave `last`, also
  // after a cut just after it returns. Gives the number of changes.
  long cutAtEveryChange(const std::function<void()>& write, const std::function<void()>& next,
                        const std::function<std::string()>& look,
                        const std::vector<std::string>& allowed, const std::string& last) {
    fs::memoryCheckpoint(vol_);
    const auto before = fs::memoryCrashImage(vol_);
    for (long n = 1;; ++n) {
      SCOPED_TRACE("change " + std::to_string(n));
      use(fs::memoryCrashImage(before));
      std::shared_ptr<fs::Volume> cut;
      fs::fault::armCall(fs::fault::Op::kAnyChange, n,
                         [&] { cut = fs::memoryCrashImage(current_); });
      write();
      fs::fault::disarm();
      if (!cut) {
        use(fs::memoryCrashImage(current_));  // the power goes just after it returned
        EXPECT_FALSE(ends(next));
        EXPECT_EQ(look(), last);
        return n - 1;
      }
      use(cut);
      ui_->requests.clear();
      EXPECT_FALSE(ends(next));
      for (const auto& r : ui_->requests) ADD_FAILURE() << r.op << " " << r.title;
      const std::string seen = look();
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), seen), allowed.end()) << seen;
      if (n > 200) return n;
    }
  }
  std::string recordText() {
    std::string out;
    for (const auto& [k, v] : stored()) out += k + "=" + v + ";";
    return out;
  }

  std::shared_ptr<fs::Volume> vol_, current_;
};

TEST_P(CrashTest, EachWriterOfTheTableKeepsTheOldRecordOrTheNew) {
  auto upis = [](const char* a, const char* firm, const char* name) {
    X_CREATE_SERVER_UPIS(Value(a), Value(firm), Value(name), Value("2013"), Value("01"),
                         Value("Objekat"), Value("02"), Value());
  };
  auto start = [] { X_DB_PUT(); };
  auto check = [] { X_P_SERVER(Value()); };  // an old structure is not loaded
  struct Case {
    const char* name;
    std::function<void()> before, write, next;
  } cases[] = {
      {"__CREATE_SERVER_UPIS", [&] { upis("C:\\KARDONEX\\FIRME\\FIRMA-07\\2017", "07", "STARA"); },
       [&] { upis("C:\\KARDONEX\\FIRME\\FIRMA-05\\2013", "05", "NOVA FIRMA"); }, start},
      {"__CREATE_SERVER", [&] { upis("C:\\KARDONEX\\FIRME\\FIRMA-07\\2017", "07", "STARA"); },
       [] { X_CREATE_SERVER(Value()); }, start},
      {"__CREATE_SERVER_IZMENI",
       [] {
         std::vector<dbf::Field> five(serverFields().begin(), serverFields().begin() + 5);
         ASSERT_TRUE(dbf::create(table(), five, dbf::kDbfNtx,
                                 {{{"DB_ADRESA_", Value("C:\\KARDONEX\\FIRME\\FIRMA-07\\2017")},
                                   {"DB_NAZIV_", Value("STARA")}}}));
       },
       [] { X_CREATE_SERVER_IZMENI(Value()); }, check},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    use(vol_);
    c.before();
    const std::string old = recordText();
    use(fs::memoryCrashImage(vol_));
    c.write();
    const std::string fresh = recordText();
    ASSERT_NE(old, fresh);
    use(vol_);
    EXPECT_GT(cutAtEveryChange(
                  c.write, c.next, [&] { return recordText(); }, {old, fresh}, fresh),
              0);
  }
}

TEST_P(CrashTest, ServerNetKeepsTheOldAddressOrTheNew) {
  use(vol_);
  ASSERT_TRUE(writeServerNet("C:\\KARDONEX\\FIRME\\FIRMA-07\\2017"));
  const std::string neu = "C:\\KARDONEX\\FIRME\\FIRMA-05\\2013";
  long changes = cutAtEveryChange([&] { writeServerNet(neu); }, [] { X_DB_PUT(); },
                                  [&] { return serverNet(); },
                                  {"C:\\KARDONEX\\FIRME\\FIRMA-07\\2017", neu}, neu);
  EXPECT_GT(changes, 0);
}

INSTANTIATE_TEST_SUITE_P(Volumes, CrashTest, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Disk" : "Share"; });

}  // namespace
}  // namespace kx::fileserver
