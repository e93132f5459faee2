// The administrator code behind C__SIFRA: refused while none is set, only a salted hash
// kept (owner-only), the code typed hidden, one try, and a damaged file counts as none.
#include "platform/host/admin_code.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "fileserver/fileserver_fixture.h"

namespace kx::host {
namespace {

// Runs the administrator code through setAdminCode, adminCodeSet, checkAdminCode and the C__SIFRA
// operation against one code file under root_. Answers are queued in ui_->replies and what the
// check showed is read back from ui_->requests, so a test clears the requests before a call whose
// boxes it counts. The file is judged from outside as well: by its mode, its bytes and its kind.
class DlgAdminCodeTest : public fileserver::FileServerTest {
 protected:
  Value sifra() { return call("C__SIFRA", {Value(3), Value("NEDOZVOLJENA ADRESA")}); }
  std::string file() const { return root_ + "/admin-code"; }
  std::string content() const {
    std::ifstream in(file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(DlgAdminCodeTest, WithoutACodeTheCheckRefusesAndSaysHowToSetOne) {
  for (const char* damaged :
       {"", "pbkdf2-sha256 0 00 00\n", "plain tajna\n", "pbkdf2-sha256 600000 zz 0011\n"}) {
    SCOPED_TRACE(damaged);
    // The empty entry writes nothing, so the first round runs with no file at all; each later one
    // overwrites the file of the round before.
    if (*damaged) std::ofstream(file()) << damaged;
    ui_->requests.clear();
    // An answer is queued although none should be taken: it matches the plain text entry, so a
    // check that accepted such a file would pass here.
    ui_->replies = {ui::Reply::Text("tajna")};
    EXPECT_FALSE(sifra().log());
    ASSERT_EQ(ui_->requests.size(), 1u);  // no code is asked for
    EXPECT_EQ(ui_->requests[0].op, "C__SIFRA");
    EXPECT_EQ(ui_->requests[0].ask, ui::Ask::Message);
    EXPECT_NE(ui_->requests[0].text.find("kardonex set-admin-code"), std::string::npos);
  }
}

TEST_F(DlgAdminCodeTest, OnlyASaltedHashIsKeptAndTheCodeIsTypedHidden) {
  std::string why;
  EXPECT_FALSE(setAdminCode("", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(adminCodeSet());

  ASSERT_TRUE(setAdminCode("tajna šifra", &why)) << why;
  struct stat st;
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string first = content();
  EXPECT_EQ(first.find("tajna"), std::string::npos);
  // Searching backwards from position 0 can match only there, so this means the content starts
  // with the scheme name.
  EXPECT_EQ(first.rfind("pbkdf2-sha256 ", 0), 0u);
  // The same code again gets a salt of its own.
  ASSERT_TRUE(setAdminCode("tajna šifra", &why));
  EXPECT_NE(content(), first);

  // The wrong code differs from the right one only by s for š, and only it brings a second box; an
  // empty or cancelled entry ends after the question.
  struct Case {
    const char* name;
    ui::Reply reply;
    bool passes;
    bool wrongBox;
  } cases[] = {
      {"right", ui::Reply::Text("tajna šifra"), true, false},
      {"wrong", ui::Reply::Text("tajna sifra"), false, true},
      {"empty", ui::Reply::Text(""), false, false},
      {"cancelled", ui::Reply::Cancel(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui_->requests.clear();
    ui_->transcript.clear();
    ui_->replies = {c.reply};
    EXPECT_EQ(sifra().log(), c.passes);
    const ui::Request& ask = ui_->requests.at(0);
    EXPECT_EQ(ask.ask, ui::Ask::Input);
    EXPECT_TRUE(ask.hidden);
    EXPECT_NE(ask.text.find("NEDOZVOLJENA ADRESA"), std::string::npos);
    EXPECT_EQ(ui_->requests.size(), c.wrongBox ? 2u : 1u);
    // Both the right and the wrong code contain this word, so one search covers what was typed in
    // either round.
    for (const auto& l : ui_->transcript) EXPECT_EQ(l.find("tajna"), std::string::npos) << l;
  }
  ui_->requests.clear();
  EXPECT_FALSE(sifra().log());  // no answer at all: the check does not pass
}

TEST_F(DlgAdminCodeTest, ACodeFileOthersCanReachCountsAsDamaged) {
  std::string why;
  ASSERT_TRUE(setAdminCode("tajna", &why)) << why;
  // The link below points to this valid content with mode 0600, so being a link is the one reason
  // left to refuse it.
  const std::string good = content();
  const std::string elsewhere = root_ + "/elsewhere";
  struct Case {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"readable by the group", [&] { chmod(file().c_str(), 0640); }},
      {"readable by others", [&] { chmod(file().c_str(), 0604); }},
      {"writable by all", [&] { chmod(file().c_str(), 0666); }},
      {"a link to an owner-only file",
       [&] {
         std::ofstream(elsewhere) << good;
         chmod(elsewhere.c_str(), 0600);
         unlink(file().c_str());
         symlink(elsewhere.c_str(), file().c_str());
       }},
      {"a folder",
       [&] {
         unlink(file().c_str());
         mkdir(file().c_str(), 0700);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The round before may have left a folder or a link; rmdir takes the one, unlink the other,
    // and the call that does not fit simply fails.
    rmdir(file().c_str());
    unlink(file().c_str());
    ASSERT_TRUE(setAdminCode("tajna", &why)) << why;
    ASSERT_TRUE(adminCodeSet());
    c.make();
    EXPECT_FALSE(adminCodeSet());
    EXPECT_FALSE(checkAdminCode("tajna"));
  }
}

TEST_F(DlgAdminCodeTest, TheRootAndTheCodeAreTheOwnersAloneWhateverTheUmask) {
  const std::string fresh = root_ + "/fresh/root";
  const std::string saved = fs::root();
  // With an empty mask the system takes no bits away, so the modes come from the code alone. The
  // mask and the root belong to the whole process and are put back before an assertion can leave
  // the test.
  mode_t mask = umask(0);
  fs::setRoot(fresh);
  std::string why;
  bool made = fs::ensureRoot(&why);
  bool set = made && setAdminCode("tajna", &why);
  umask(mask);
  struct stat r {
  }, f{};
  stat(fresh.c_str(), &r);
  stat((fresh + "/admin-code").c_str(), &f);
  fs::setRoot(saved);
  ASSERT_TRUE(made && set) << why;
  EXPECT_EQ(r.st_mode & 07777, 0700u);
  EXPECT_EQ(f.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace kx::host
