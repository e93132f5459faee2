// The script transcript of every kind of box, and the answers: what each waiting box
// takes, comments and blank lines, answers running out, answers that do not fit.
#include <gtest/gtest.h>

#include <sstream>

#include "machine_fixture.h"
#include "platform/host/host.h"
#include "platform/script_fixture.h"
#include "platform/ui/script/script.h"
#include "platform/ui/ui.h"
#include "runtime/error.h"
#include "runtime/vars.h"

namespace kx {
namespace {

Value arr(std::vector<Value> v) { return Value::array(std::move(v)); }

// The script backend over an answers text and a transcript in memory.
struct BoxCase {
  const char* name;
  const char* op;
  Args args;
  const char* transcript;
};

class UiTranscript : public test::MachineTest {};

// Each row is one call and the exact text it leaves. The header holds the operation, the title and
// the remaining arguments in brackets, with strings quoted. Which argument is the text and which
// the title depends on the operation: C__PORUKA has them first and second, ALERTBOX second and
// fifth, and F_ND has its title fourth.
TEST_F(UiTranscript, EveryKindOfBox) {
  const BoxCase cases[] = {
      {"error box with style and options",
       "C__GRESKA",
       {"Prvi red;Drugi red", "STOP|Greška", 11, "VB"},
       "[C__GRESKA] STOP|Greška [11, \"VB\"]\n  Prvi red\n  Drugi red\n"},
      {"a NIL between options stays, trailing NILs go",
       "C__GRESKA",
       {"a;b", "STOP", Value(), "H", "R", Value()},
       "[C__GRESKA] STOP [NIL, \"H\", \"R\"]\n  a\n  b\n"},
      {"information box without options",
       "C__PORUKA",
       {"Jedan red", "Naslov"},
       "[C__PORUKA] Naslov\n  Jedan red\n"},
      {"no title", "C__PORUKA", {"x"}, "[C__PORUKA]\n  x\n"},
      {"a line end in a title stays on the header",
       "C__PORUKA",
       {"x", "A\rB"},
       "[C__PORUKA] A B\n  x\n"},
      {"short box splits at CR only", "C_PORUKA", {"a\rb;c", "T"}, "[C_PORUKA] T\n  a\n  b;c\n"},
      {"CR LF is one line end", "C_GRESKA", {"a\r\nb\r\n", "T"}, "[C_GRESKA] T\n  a\n  b\n  \n"},
      {"viewer keeps empty lines",
       "C__PROCITAJ",
       {"x;;y", "Help", Value(), "H", "B"},
       "[C__PROCITAJ] Help [NIL, \"H\", \"B\"]\n  x\n  \n  y\n"},
      {"numeric text is shown as a number", "C__PORUKA", {12, "N"}, "[C__PORUKA] N\n  12\n"},
      {"progress notice", "EC_P", {"Kontrola adrese..."}, "[EC_P]\n  Kontrola adrese...\n"},
      {"sound", "TON_GRESKE", {}, "[TON_GRESKE]\n"},
      {"question with no answer",
       "C__NEDA",
       {"Da li;želite?", "Pitanje"},
       "[C__NEDA] Pitanje\n  Da li\n  želite?\n> (no answer)\n"},
      {"confirmation with CR lines",
       "F_ND",
       {"Dodavanje\rna listu.", "", "?", "Dodavanje Godine"},
       "[F_ND] Dodavanje Godine [\"\", \"?\"]\n  Dodavanje\n  na listu.\n> (no answer)\n"},
      {"choice lists its buttons",
       "ALERTBOX",
       {Value(), "Izaberi;opciju", arr({"Da", "Ne"}), 11, "Izbor", "A", "B"},
       "[ALERTBOX] Izbor [11, \"A\", \"B\"]\n  Izaberi\n  opciju\n  button 1 \"Da\"\n"
       "  button 2 \"Ne\"\n> (no answer)\n"},
      {"number entry",
       "EUPIS",
       {0, 4, "DODAJ GODINU"},
       "[EUPIS] DODAJ GODINU [0, 4]\n> (no answer)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No answers are given, so a box that waits for one ends its block with "(no answer)", while a
    // plain message ends after its text.
    Script s;
    host::call(c.op, c.args);
    EXPECT_EQ(s.out(), c.transcript);
  }
}

// The boxes raised by direct calls and not by an operation name share the same layout. Removing a
// notice writes a block only if one is up, so the first EC_K leaves no trace and the second shows
// its closing text.
TEST_F(UiTranscript, RuntimeBoxesAndNoticeEnd) {
  Script s;
  ui::confirmBox("8999: OŠTEĆEN\r8034: ZAUZET", "Greška: 1012", 0, 16);
  ui::systemBox("Directory cannot be changed", "Stop");
  host::call("EC_K");  // nothing shown: nothing to remove
  host::call("EC_P", {"Formira se..."});
  host::call("EC_K", {"Gotovo"});
  EXPECT_EQ(s.out(),
            "[CONFIRMBOX] Greška: 1012 [0, 16]\n  8999: OŠTEĆEN\n  8034: ZAUZET\n"
            "[MSGBOX] Stop\n  Directory cannot be changed\n"
            "[EC_P]\n  Formira se...\n"
            "[EC_K]\n  Gotovo\n");
  EXPECT_FALSE(ui::noticeShown());
}

class UiAnswers : public test::MachineTest {};

// Case and outer blanks do not matter for the word, and a trailing CR is dropped. After "text" one
// blank is taken off and the rest is kept as it is, whereas a button name loses its trailing
// blanks. A bare "text" is a valid empty value, but a bare "press" names nothing and counts as
// Other.
TEST_F(UiAnswers, ParseAnswerLines) {
  struct Case {
    const char* line;
    ui::Answer::Kind kind;
    const char* arg;
  } cases[] = {
      {"yes", ui::Answer::Yes, ""},
      {"  NO \r", ui::Answer::No, ""},
      {"2005", ui::Answer::Number, ""},
      {"text  two blanks ", ui::Answer::Text, " two blanks "},
      {"text", ui::Answer::Text, ""},
      {"press Vidi &Aktivnu Radnu Bazu Podataka ", ui::Answer::Press,
       "Vidi &Aktivnu Radnu Bazu Podataka"},
      {"key Alt+1", ui::Answer::Key, "Alt+1"},
      {"row 3", ui::Answer::Row, ""},
      {"close", ui::Answer::Close, ""},
      {"press", ui::Answer::Other, ""},
      {"yes please", ui::Answer::Other, ""},
      {"12abc", ui::Answer::Other, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ui::Answer a = ui::parseAnswer(c.line);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.arg, c.arg);
  }
}

// An answer that does not fit is noted and the next one is tried. A choice takes a button's number
// or its name without the & or ~ mark. When answers run out, the choice gives button 1 and the
// number entry keeps the value it was opened with, 7 in the last row. A choice without a button
// list gets a single OK.
TEST_F(UiAnswers, QuestionsAndChoices) {
  struct Case {
    const char* answers;
    const char* op;
    Args args;
    Value result;
    // Only the end is compared, because the header and text lines of each box are covered by the
    // transcript tests.
    const char* tail;  // what the transcript ends with
  } cases[] = {
      {"yes\n", "C__NEDA", {"?", "T"}, true, "> yes\n"},
      {"no\n", "C__NEDA", {"?", "T"}, false, "> no\n"},
      {"# first a comment\n\n   yes  \n", "C__NEDA", {"?", "T"}, true, "> yes\n"},
      {"press Foo\nyes\n",
       "F_ND",
       {"?", "", "X", "T"},
       true,
       "> (answer not understood: press Foo)\n> yes\n"},
      {"2\n", "ALERTBOX", {Value(), "?", arr({"Da", "Ne"}), 1, "T"}, 2, "> 2\n"},
      {"press Ne\n", "ALERTBOX", {Value(), "?", arr({"&Da", "~Ne"}), 1, "T"}, 2, "> press Ne\n"},
      {"3\nyes\n1\n",
       "ALERTBOX",
       {Value(), "?", arr({"Da", "Ne"}), 1, "T"},
       1,
       "> (answer not understood: 3)\n> (answer not understood: yes)\n> 1\n"},
      // numbers no button has, however large, and no number at all
      {"99999999999\n1e400\ninf\nnan\n2\n",
       "ALERTBOX",
       {Value(), "?", arr({"Da", "Ne"}), 1, "T"},
       2,
       "> (answer not understood: 99999999999)\n> (answer not understood: 1e400)\n"
       "> (answer not understood: inf)\n> (answer not understood: nan)\n> 2\n"},
      {"", "ALERTBOX", {Value(), "?", arr({"Da", "Ne"}), 1, "T"}, 1, "> (no answer)\n"},
      {"", "ALERTBOX", {Value(), "?", Value(), 1, "T"}, 1, "  button 1 \"OK\"\n> (no answer)\n"},
      {"2005\n", "EUPIS", {0, 4, "T"}, 2005, "> 2005\n"},
      {"12345\n-1\n20.5\n2005\n",
       "EUPIS",
       {0, 4, "T"},
       2005,
       "> (answer not understood: 12345)\n> (answer not understood: -1)\n"
       "> (answer not understood: 20.5)\n> 2005\n"},
      {"key Esc\n", "EUPIS", {0, 4, "T"}, 0, "> key Esc\n"},
      {"key Enter\n", "EUPIS", {7, 4, "T"}, 7, "> key Enter\n"},
      {"", "EUPIS", {7, 4, "T"}, 7, "> (no answer)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " with answers: " + c.answers);
    Script s(c.answers);
    Value got = host::call(c.op, c.args);
    EXPECT_TRUE(got.same(c.result)) << literal(got);
    std::string out = s.out();
    // Guards the subtraction below: sizes are unsigned, so a transcript shorter than the tail
    // would give a huge start position and substr would throw.
    ASSERT_GE(out.size(), std::string(c.tail).size()) << out;
    EXPECT_EQ(out.substr(out.size() - std::string(c.tail).size()), c.tail) << out;
  }
}

// There is a single answer and it is meant for the question at the end. If one of the boxes before
// it took an answer, none would be left for the question.
TEST_F(UiAnswers, BoxesWithNothingToChooseTakeNoAnswer) {
  Script s("yes\n");
  host::call("C__PORUKA", {"info", "T"});
  host::call("C__PROCITAJ", {"dugi tekst", "T"});
  host::call("TON_PORUKE");
  host::call("EC_P", {"radim"});
  ui::confirmBox("ok", "T");
  EXPECT_TRUE(host::call("C__NEDA", {"?", "T"}).log());
}

// The question refuses "text tajna1" and takes "no", and the third line is left for the hidden
// input. The refusal shows only the word "text", since a value given to the wrong box may still be
// a code.
TEST_F(UiAnswers, HiddenInputIsNeverEchoed) {
  Script s("text tajna1\nno\ntext tajna2\n");
  // A misplaced text answer and the real one: neither value reaches the transcript.
  EXPECT_FALSE(ui::question("C__NEDA", "?", "T"));
  // The 0 sets no limit on the length: all six characters come back.
  auto code = ui::input("C__SIFRA", "Šifra", "Unesite šifru", "", 0, true);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, "tajna2");
  std::string out = s.out();
  EXPECT_EQ(out.find("tajna"), std::string::npos) << out;
  EXPECT_NE(out.find("> (answer not understood: text ...)"), std::string::npos) << out;
  EXPECT_NE(out.find("> text (hidden)"), std::string::npos) << out;
}

// A leading "text " is taken off, and any other line is the code as a whole. Even "key Esc" and
// "close" are returned as values here and do not cancel, unlike in a visible input.
TEST_F(UiAnswers, HiddenInputTakesEveryLineAsTheCode) {
  // Whatever the line looks like, it is the code, and only "(hidden)" is shown.
  const std::pair<const char*, const char*> cases[] = {
      {"text tajna 1", "tajna 1"},
      {"tajna1", "tajna1"},
      {"press tajna", "press tajna"},
      {"row 7", "row 7"},
      {"menu 2", "menu 2"},
      {"key Esc", "key Esc"},
      {"yes", "yes"},
      {"12345", "12345"},
      {"close", "close"},
  };
  for (auto [answer, code] : cases) {
    Script s(std::string(answer) + "\n");
    auto got = ui::input("C__SIFRA", "Šifra", "Unesite šifru", "", 0, true);
    ASSERT_TRUE(got.has_value()) << answer;
    EXPECT_EQ(*got, code);
    std::string out = s.out();
    EXPECT_NE(out.find("> text (hidden)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(code), std::string::npos) << out;
  }
}

// Three ways for a visible input to end: Esc gives no value, running out of answers keeps the
// starting text, and a longer answer is cut, with a limit of 3 making "abc" of "abcdef".
TEST_F(UiAnswers, InputCancelKeepAndCut) {
  {
    Script s("key Esc\n");
    EXPECT_FALSE(ui::input("X", "T", "p", "staro").has_value());
  }
  {
    Script s("");
    EXPECT_EQ(ui::input("X", "T", "p", "staro"), "staro");
  }
  {
    Script s("text abcdef\n");
    EXPECT_EQ(ui::input("X", "T", "p", "", 3), "abc");
  }
}

}  // namespace
}  // namespace kx
