// The option table against the places that name the options for users and packagers:
// the shell completion, the manual page, ./kx and the C header say what the table says.
// GCC 12 warns inside <regex> itself when the sanitizers are on (its own false
// positive about std::function); the build treats warnings as errors.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "frame/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/ui/backends.h"

namespace kx {
namespace {

std::string readSource(const std::string& path) {
  std::ifstream in(std::string(KX_SOURCE_DIR) + "/" + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> matches(const std::string& text, const std::string& pattern) {
  std::set<std::string> out;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    out.insert((*it)[1]);
  return out;
}

std::set<std::string> optionsWhere(bool (*keep)(const OptionSpec&)) {
  std::set<std::string> out;
  for (const auto& o : optionTable())
    if (keep(o)) out.insert(o.name);
  return out;
}

bool onCommandLine(const OptionSpec& o) { return o.use & kCommandLine; }

// The words of one case branch of the completion: "--root|--snapshot) _filedir -d".
std::set<std::string> completionCase(const std::string& completion, const std::string& action) {
  for (const auto& line : matches(completion, R"(\n *([-a-z|]+\) [^\n]*))")) {
    const size_t paren = line.find(") ");
    if (line.substr(paren + 2) != action) continue;
    std::set<std::string> names;
    std::stringstream words(line.substr(0, paren));
    for (std::string w; std::getline(words, w, '|');) names.insert(w.substr(2));
    return names;
  }
  return {};
}

TEST(OptionTable, NamesAreUniqueAndEveryValueGoesSomewhere) {
  std::set<std::string> names, variables;
  for (const auto& o : optionTable()) {
    EXPECT_TRUE(names.insert(o.name).second) << o.name;
    if (*o.variable) {
      EXPECT_TRUE(variables.insert(o.variable).second) << o.variable;
    }
    EXPECT_EQ(findOption(o.name), &o);
    // The host's own options (--set, --help) are acted on by the program; every other
    // option lands in a field, and one that is neither given nor read is not an option.
    if (o.use & kLibrary) {
      EXPECT_NE(o.field, nullptr) << o.name;
    }
    if (o.use == 0) {
      EXPECT_TRUE(*o.variable && o.field) << o.name;
    }
    EXPECT_EQ(o.value == OptionValue::None, !*o.metavar) << o.name;
  }
  EXPECT_EQ(findOption("colour"), nullptr);
}

TEST(OptionTable, TheCompletionOffersEveryOptionAndCompletesEachValueByItsKind) {
  const std::string completion = readSource("packaging/kardonex.bash-completion");
  std::set<std::string> offered;
  for (const auto& w : matches(completion, R"(--([a-z-]+)=?[ "\n])")) offered.insert(w);
  // The words offered after a dash, and the names of the case branches: all the table's.
  EXPECT_EQ(offered, optionsWhere(onCommandLine));
  struct Row {
    OptionValue value;
    std::string action;
  };
  const Row rows[] = {
      {OptionValue::Folder, "_filedir -d; return ;;"},
      {OptionValue::File, "_filedir; return ;;"},
      {OptionValue::Text, "return ;;"},
  };
  for (const auto& row : rows) {
    std::set<std::string> want;
    for (const auto& o : optionTable())
      if ((o.use & kCommandLine) && o.value == row.value) want.insert(o.name);
    EXPECT_EQ(completionCase(completion, row.action), want) << row.action;
  }
  std::string backends;
  for (const auto& b : ui::backendNames()) backends += (backends.empty() ? "" : " ") + b;
  EXPECT_NE(completion.find("--ui) COMPREPLY=($(compgen -W \"" + backends + "\""),
            std::string::npos);
}

TEST(OptionTable, TheManualPageDescribesEveryOptionAndVariable) {
  const std::string page = readSource("packaging/kardonex.1.in");
  const size_t options = page.find(".SH OPTIONS"), expressions = page.find(".SH EXPRESSIONS");
  ASSERT_NE(options, std::string::npos);
  const std::string section = page.substr(options, expressions - options);
  std::set<std::string> described = matches(section, R"(\\-\\-((?:[a-z]|\\-)+))");
  std::set<std::string> named;
  for (auto n : described) named.insert(std::regex_replace(n, std::regex(R"(\\-)"), "-"));
  EXPECT_EQ(named, optionsWhere(onCommandLine));
  for (const auto& o : optionTable())
    if (*o.variable) {
      EXPECT_NE(page.find(o.variable), std::string::npos) << o.variable;
    }
}

TEST(OptionTable, KxSkipsTheValueOfEveryOptionThatTakesOne) {
  const std::string kx = readSource("kx");
  // The one case branch of ./kx run that steps over an option's value.
  const auto branches = matches(kx, R"(\n *(--root\|[-a-z|]+)\))");
  ASSERT_EQ(branches.size(), 1u);
  std::set<std::string> skipped;
  std::stringstream words(*branches.begin());
  for (std::string w; std::getline(words, w, '|');) skipped.insert(w.substr(2));
  EXPECT_EQ(skipped, optionsWhere([](const OptionSpec& o) {
              return (o.use & kCommandLine) && o.value != OptionValue::None;
            }));
}

TEST(OptionTable, TheCHeaderNamesEveryOptionAHostCanSet) {
  const std::string header = readSource("src/frame/kardonex.h");
  const size_t at = header.find("int kx_set_option(");
  const size_t from = header.rfind("/*", at);
  std::set<std::string> named = matches(header.substr(from, at - from), R"lit("([a-z-]+)")lit");
  for (const auto& b : ui::backendNames()) named.erase(b);  // the values "ui" takes
  EXPECT_EQ(named, optionsWhere([](const OptionSpec& o) { return bool(o.use & kLibrary); }));
}

}  // namespace
}  // namespace kx
