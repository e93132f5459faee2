// The progress notice: shown at once or only after its delay, told of the steps no
// oftener than every tenth of a second, always ending on its last state, and written in
// the transcript as one block of its first state and its last.
#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "platform/ui/test/test_ui.h"
#include "platform/ui/ui.h"
#include "script_fixture.h"

namespace kx::ui {
namespace {

using std::chrono::milliseconds;

// Replaces the clock of Progress by one that the tests move by hand, so delays and intervals come
// out the same on each run and no test has to wait.
class UiProgress : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    Progress::setClock([this] { return std::chrono::steady_clock::time_point(now_); });
  }
  void TearDown() override {
    // The clock function holds a pointer to this fixture, so it has to go before the fixture does.
    Progress::setClock({});
    MachineTest::TearDown();
  }
  // Steps 1..n, the clock moving `every` before each.
  void walk(Progress& p, size_t n, milliseconds every) {
    for (size_t i = 1; i <= n; ++i) {
      now_ += every;
      p.step(i);
    }
  }
  // A total of 0 stands for an unknown one and leaves out the "od" part: 5 of 0 reads "5", 0 of 20
  // reads "0 od 20".
  static std::string count(size_t done, size_t total) {
    return std::to_string(done) + (total ? " od " + std::to_string(total) : "");
  }
  milliseconds now_{1000};
};

// With 100 ms a step and a delay of 500, the fifth step is the first one shown, so the block
// starts at 5. Forty steps of 10 ms take 400 ms and end before that delay, so nothing is written.
// With no step at all, first and last state are the same and stand once.
TEST_F(UiProgress, TranscriptShowsTheFirstStateAndTheLast) {
  struct Case {
    const char* name;
    size_t total;
    milliseconds after, every;
    size_t steps;
    const char* transcript;
  } cases[] = {
      {"at once", 20, milliseconds(0), milliseconds(1), 20,
       "[PROGRESS] Brisanje\n  0 od 20\n  20 od 20\n"},
      {"over before its delay", 0, milliseconds(500), milliseconds(10), 40, ""},
      {"past its delay", 0, milliseconds(500), milliseconds(100), 9,
       "[PROGRESS] Brisanje\n  5\n  9\n"},
      {"one state only", 0, milliseconds(0), milliseconds(1), 0, "[PROGRESS] Brisanje\n  0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    {
      // The inner scope ends the notice before the transcript is read, as its last state is
      // written when it is destroyed.
      Progress p("Brisanje", count, c.total, c.after);
      walk(p, c.steps, c.every);
    }
    EXPECT_EQ(s.out(), c.transcript);
  }
}

// A thousand steps of 1 ms fill one second, which leaves room for about ten reports. The opening
// and the end come on top, hence the bounds of 10 and 13 and not an exact count.
TEST_F(UiProgress, BackendHearsOfStepsAtMostEveryTenthOfASecondAndOfTheEnd) {
  TestUi& t = useTest();
  {
    Progress p("Brisanje", count, 1000);
    walk(p, 1000, milliseconds(1));  // one second in all
  }
  ASSERT_GE(t.requests.size(), 10u);
  EXPECT_LE(t.requests.size(), 13u);
  EXPECT_EQ(t.requests.front().text, "0 od 1000");
  EXPECT_EQ(t.requests.back().ask, Ask::ProgressEnd);
  EXPECT_EQ(t.requests.back().done, 1000u);
  EXPECT_EQ(t.requests.back().text, "1000 od 1000");
  useBackend(nullptr);
}

// The box must not land between the first and last state of one block. The open block is closed
// with the state so far, 2, and the next step opens a new one that starts at 3.
TEST_F(UiProgress, ABoxDuringTheWorkComesAfterTheStateSoFar) {
  Script s;
  {
    Progress p("Brisanje", count, 4);
    walk(p, 2, milliseconds(200));
    message("C_GRESKA", "Greška", "", {}, LineSep::LineEnd);
    now_ += milliseconds(200);
    p.step(3);
    now_ += milliseconds(200);
    p.step(4);
  }
  EXPECT_EQ(s.out(),
            "[PROGRESS] Brisanje\n  0 od 4\n  2 od 4\n"
            "[C_GRESKA]\n  Greška\n"
            "[PROGRESS] Brisanje\n  3 od 4\n  4 od 4\n");
}

// A notice counts as current from its construction, even while its delay still hides it, and its
// end hands the place back to the one around it.
TEST_F(UiProgress, TheInnermostIsCurrentUntilItGoes) {
  Script s;
  EXPECT_EQ(Progress::current(), nullptr);
  {
    Progress outer("A", count);
    EXPECT_EQ(Progress::current(), &outer);
    {
      Progress inner("B", count, 0, milliseconds(500));
      EXPECT_EQ(Progress::current(), &inner);
      EXPECT_FALSE(inner.shown());
    }
    EXPECT_EQ(Progress::current(), &outer);
  }
  EXPECT_EQ(Progress::current(), nullptr);
}

}  // namespace
}  // namespace kx::ui
