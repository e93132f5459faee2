// The written form of boxes and dialogs: headers, text lines, button lines and
// control lines, shared by the script and the test backends.
#include "platform/ui/transcript.h"

#include "platform/ui/browse.h"
#include "runtime/text.h"

namespace kx::ui {
namespace {

// A title or caption stays on its line: a line end in it would start a false line.
std::string oneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

// Line ends are replaced before the literal is made, so a caption with a line end in it still
// takes one line.
std::string quoted(const std::string& s) { return literal(Value(oneLine(s))); }

// The switch has no default, so a compiler that warns about unhandled enumerators points at a
// newly added kind; until it gets a word it is written as "control".
const char* kindWord(ControlKind k) {
  switch (k) {
    case ControlKind::Frame:
      return "frame";
    case ControlKind::Box:
      return "box";
    case ControlKind::Picture:
      return "picture";
    case ControlKind::Display:
      return "display";
    case ControlKind::Button:
      return "button";
    case ControlKind::HiddenKey:
      return "hidden";
    case ControlKind::Entry:
      return "entry";
    case ControlKind::Browse:
      return "browse";
    case ControlKind::ToolBar:
      return "toolbar";
    case ControlKind::MessageLine:
      return "message";
  }
  return "control";
}

}  // namespace

std::vector<std::string> splitLines(const std::string& text, LineSep sep) {
  // Starts with one line, so an empty text gives one empty line, and a text that ends in a line
  // end gives an empty last one.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n' || (c == ';' && sep == LineSep::Semicolon)) {
      // Skips the LF of a CR LF pair, which would otherwise add an empty line. "a", CR LF, "b;c"
      // gives a and b;c, or a, b and c with LineSep::Semicolon.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

std::vector<std::string> Request::lines() const { return splitLines(text, sep); }

// NILs are dropped from the end alone. One between two other extras stays, so those after it keep
// their position.
std::string header(const std::string& op, const std::string& title, const Args& extras) {
  std::string h = "[" + op + "]";
  if (!title.empty()) h += " " + oneLine(title);
  size_t n = extras.size();
  while (n > 0 && extras[n - 1].isNil()) --n;
  if (n > 0) {
    h += " [";
    for (size_t i = 0; i < n; ++i) h += (i ? ", " : "") + literal(extras[i]);
    h += "]";
  }
  return h;
}

std::vector<std::string> block(const Request& r) {
  std::vector<std::string> out{header(r.op, r.title, r.extras)};
  // Without this test an empty text would still add a line of two blanks, since splitLines never
  // returns an empty list.
  if (!r.text.empty())
    for (const auto& line : r.lines()) out.push_back("  " + line);
  if (r.ask == Ask::Choice)
    for (size_t i = 0; i < r.buttons.size(); ++i)
      out.push_back("  button " + std::to_string(i + 1) + " " + quoted(r.buttons[i]));
  return out;
}

// The switch writes what is particular to the kind; key, read-only and disabled follow in that
// fixed order for whatever kind has them. A hidden key has no content, so it reads `hidden key
// F5`.
std::string controlLine(const Control& c, bool focused) {
  std::string line = focused ? "* " : "  ";
  line += kindWord(c.kind);
  switch (c.kind) {
    case ControlKind::Box:
    case ControlKind::HiddenKey:
      break;
    case ControlKind::Entry:
      // A hidden entry shows one star for each character of its trimmed content: "1234" is written
      // as "****". The length can be read from the transcript, the content cannot.
      line += " " + quoted(c.hidden ? std::string(txt::len(txt::trim(c.shown())), '*')
                                    : txt::trim(c.shown()));
      break;
    case ControlKind::Display:
      line += " " + quoted(txt::trim(c.shown()));
      break;
    case ControlKind::Browse:
      line += " " + std::to_string(rowCount(c)) + " rows, row " + std::to_string(c.row);
      for (const auto& col : c.columns) line += " " + quoted(col.heading);
      break;
    case ControlKind::ToolBar:
      for (size_t i = 0; i < c.tools.size(); ++i) {
        // Each tool's key stands right after its caption, before the comma: `toolbar "Novo" key
        // F2, "Upis"`.
        line += (i ? ", " : " ") + quoted(c.tools[i].caption);
        if (!c.tools[i].key.empty()) line += " key " + c.tools[i].key;
      }
      break;
    case ControlKind::MessageLine:
      // A status line follows the focus, which moves without a refresh.
      line += " " + quoted(c.caption());
      break;
    default:
      line += " " + quoted(c.shown());
  }
  if (!c.key.empty()) line += " key " + c.key;
  if (c.kind == ControlKind::Entry && c.readOnly) line += " read-only";
  if (!c.enabled) line += " disabled";
  return line;
}

std::vector<std::string> browseRows(const Control& c) {
  std::vector<std::string> out;
  for (size_t r = 1; r <= rowCount(c); ++r) {
    // Rows count from 1, as c.row and the answer `row N` do. Both prefixes are four characters
    // wide, so the current row's mark does not shift its number.
    std::string line = (r == c.row ? "  > " : "    ") + std::to_string(r);
    for (const auto& cell : cells(c, r)) line += " " + quoted(cell);
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> listing(const Dialog& d) {
  std::vector<std::string> out{header("DIALOG", d.title, {})};
  for (size_t i = 0; i < d.count(); ++i) {
    const Control& c = d.control(i);
    // The focus is found by address, so c has to stay a reference; a copy would never compare
    // equal and no control would be marked.
    out.push_back(controlLine(c, d.focused() == &c));
    if (c.kind == ControlKind::Browse)
      for (const auto& r : browseRows(c)) out.push_back(r);
  }
  return out;
}

}  // namespace kx::ui
