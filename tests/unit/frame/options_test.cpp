// The option table against the places that name the options for users and packagers:
// the shell completion, the manual page, ./kx and the C header say what the table says.

#include "frame/options.h"

#include <gtest/gtest.h>

#include <fstream>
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

bool nameChar(char c) { return (c >= 'a' && c <= 'z') || c == '-'; }

// Every "--name" of a text; with `manual`, names written as the manual page writes a
// dash ("\-\-exe\-folder").
std::set<std::string> dashedNames(const std::string& text, bool manual = false) {
  const std::string dashes = manual ? "\\-\\-" : "--";
  std::set<std::string> out;
  for (size_t at = text.find(dashes); at != std::string::npos; at = text.find(dashes, at + 1)) {
    std::string name;
    size_t i = at + dashes.size();
    while (i < text.size()) {
      if (manual && text.compare(i, 2, "\\-") == 0) {
        name += '-';
        i += 2;
      } else if (text[i] >= 'a' && text[i] <= 'z') {
        name += text[i++];
      } else if (!manual && text[i] == '-') {
        name += text[i++];
      } else {
        break;
      }
    }
    if (!name.empty()) out.insert(name);
  }
  return out;
}

// A shell script without its comment lines.
std::string withoutComments(const std::string& script) {
  std::string out;
  std::stringstream lines(script);
  for (std::string line; std::getline(lines, line);)
    if (line.find_first_not_of(' ') == std::string::npos ||
        line[line.find_first_not_of(' ')] != '#')
      out += line + "\n";
  return out;
}

// The lines of a text that begin, after blanks, with a shell case pattern of option
// names: "--root|--snapshot) _filedir -d; return ;;" gives {"--root|--snapshot", "_filedir...").
std::vector<std::pair<std::string, std::string>> caseBranches(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t from = line.find_first_not_of(' ');
    const size_t paren = line.find(')', from == std::string::npos ? 0 : from);
    if (from == std::string::npos || paren == std::string::npos) continue;
    const std::string pattern = line.substr(from, paren - from);
    if (pattern.rfind("--", 0) != 0) continue;
    bool names = true;
    for (char c : pattern) names = names && (nameChar(c) || c == '|');
    if (names) out.emplace_back(pattern, line.substr(std::min(line.size(), paren + 2)));
  }
  return out;
}

std::set<std::string> namesOf(const std::string& pattern) {
  std::set<std::string> names;
  std::stringstream words(pattern);
  for (std::string w; std::getline(words, w, '|');) names.insert(w.substr(2));
  return names;
}

// The words in double quotes of a text: "root", "exe-folder".
std::set<std::string> quotedNames(const std::string& text) {
  std::set<std::string> out;
  for (size_t open = text.find('"'); open != std::string::npos;) {
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    const std::string word = text.substr(open + 1, close - open - 1);
    bool name = !word.empty();
    for (char c : word) name = name && nameChar(c);
    if (name) out.insert(word);
    open = text.find('"', close + 1);
  }
  return out;
}

std::set<std::string> optionsWhere(bool (*keep)(const OptionSpec&)) {
  std::set<std::string> out;
  for (const auto& o : optionTable())
    if (keep(o)) out.insert(o.name);
  return out;
}

bool onCommandLine(const OptionSpec& o) { return o.use & kCommandLine; }

// The names of the case branch of the completion that does `action`.
std::set<std::string> completionCase(const std::string& completion, const std::string& action) {
  for (const auto& [pattern, does] : caseBranches(completion))
    if (does == action) return namesOf(pattern);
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
  // The words offered after a dash are the table's, and no other option is named.
  const size_t list = completion.find("compgen -W \"--");
  ASSERT_NE(list, std::string::npos);
  const size_t from = list + std::string("compgen -W \"").size();
  const std::string words = completion.substr(from, completion.find('"', from) - from);
  EXPECT_EQ(dashedNames(words), optionsWhere(onCommandLine));
  EXPECT_EQ(dashedNames(withoutComments(completion)), optionsWhere(onCommandLine));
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
  EXPECT_EQ(dashedNames(section, /*manual=*/true), optionsWhere(onCommandLine));
  for (const auto& o : optionTable())
    if (*o.variable) {
      EXPECT_NE(page.find(o.variable), std::string::npos) << o.variable;
    }
}

TEST(OptionTable, KxSkipsTheValueOfEveryOptionThatTakesOne) {
  const std::string kx = readSource("kx");
  // The one case branch of ./kx run that steps over an option's value.
  std::vector<std::string> branches;
  for (const auto& [pattern, does] : caseBranches(kx))
    if (pattern.rfind("--root|", 0) == 0) branches.push_back(pattern);
  ASSERT_EQ(branches.size(), 1u);
  const std::set<std::string> skipped = namesOf(branches[0]);
  EXPECT_EQ(skipped, optionsWhere([](const OptionSpec& o) {
              return (o.use & kCommandLine) && o.value != OptionValue::None;
            }));
}

TEST(OptionTable, TheCHeaderNamesEveryOptionAHostCanSet) {
  const std::string header = readSource("src/frame/kardonex.h");
  const size_t at = header.find("int kx_set_option(");
  const size_t from = header.rfind("/*", at);
  std::set<std::string> named = quotedNames(header.substr(from, at - from));
  for (const auto& b : ui::backendNames()) named.erase(b);  // the values "ui" takes
  EXPECT_EQ(named, optionsWhere([](const OptionSpec& o) { return bool(o.use & kLibrary); }));
}

}  // namespace
}  // namespace kx
