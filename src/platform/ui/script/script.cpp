// The script backend: blocks on the output stream, answers taken in order by whatever
// waits, and the defaults with "(no answer)" once the answers run out.
#include "platform/ui/script/script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>

#include "platform/os/os.h"
#include "platform/ui/browse.h"
#include "platform/ui/dialog.h"
#include "platform/ui/transcript.h"
#include "runtime/text.h"

namespace kx::ui {
namespace {

// Trims both ends; a string of blanks alone gives "", and the early return keeps npos out of the
// length arithmetic below.
std::string trimBlank(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// Accepts what strtod reads to the very end of s, so "2.5" and "1e3" pass as well; callers that
// need a whole number test for it themselves. On failure *out keeps its old value.
bool wholeNumber(const std::string& s, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // "inf", "nan" and numbers past any button or entry are no answer of ours.
  if (end == s.c_str() || *end != '\0' || !(std::fabs(v) < 1e15)) return false;
  *out = v;
  return true;
}

// Blanks around either caption do not count, and the two may agree as written or once withoutMarks
// has been applied to both. An empty caption matches nothing, so such a button can be chosen by
// its number alone.
bool matchesButton(const std::string& caption, const std::string& wanted) {
  std::string c = txt::alltrim(caption), w = txt::alltrim(wanted);
  return !c.empty() && (c == w || withoutMarks(c) == withoutMarks(w));
}

// An input echo never shows what was typed into a hidden field.
std::string echoOf(const Answer& a, bool hidden) {
  if (a.kind == Answer::Text && hidden) return "> text (hidden)";
  return "> " + a.raw;
}

}  // namespace

// A line that fits no form stays Other with its trimmed text in raw, which is how nextEvent still
// recognises `menu ITEM`. A word with a missing or surplus argument, such as `press` alone or `yes
// 1`, ends up there too.
Answer parseAnswer(const std::string& line) {
  std::string l = line;
  while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
  Answer a;
  size_t start = l.find_first_not_of(" \t");
  std::string body = start == std::string::npos ? "" : l.substr(start);
  a.raw = trimBlank(body);
  // The first blank ends the word, and a tab does not. For `text  12 ` the rest is " 12 ", one
  // blank before and one after, and a text answer keeps both.
  size_t blank = body.find(' ');
  std::string word = txt::lower(body.substr(0, blank));
  std::string rest = blank == std::string::npos ? "" : body.substr(blank + 1);
  word = trimBlank(word);
  if (word == "text") {
    a.kind = Answer::Text;
    a.arg = rest;  // blanks inside an entry's text count
    return a;
  }
  std::string arg = trimBlank(rest);
  if ((word == "yes" || word == "no") && arg.empty()) {
    a.kind = word == "yes" ? Answer::Yes : Answer::No;
  } else if (word == "press" && !arg.empty()) {
    a.kind = Answer::Press;
    a.arg = arg;
  } else if (word == "key" && !arg.empty()) {
    a.kind = Answer::Key;
    a.arg = arg;
  } else if (word == "row" && wholeNumber(arg, &a.number)) {
    a.kind = Answer::Row;
  } else if (word == "close" && arg.empty()) {
    a.kind = Answer::Close;
  } else if (arg.empty() && wholeNumber(word, &a.number)) {
    // A bare number is the whole line: `2` is a Number, while `2 3` has an argument and stays
    // Other.
    a.kind = Answer::Number;
  }
  return a;
}

std::istream& ScriptUi::answers() { return in_ ? *in_ : os::standardInput(); }
std::ostream& ScriptUi::transcript() { return out_ ? *out_ : os::standardOutput(); }

// Skips blank lines and comments, also indented ones, and gives nullopt once the stream ends.
// Boxes, dialogs and windows all draw from this one stream, so a nested box uses up lines its
// outer dialog would otherwise get.
std::optional<Answer> ScriptUi::next() {
  std::string l;
  while (std::getline(answers(), l)) {
    std::string t = trimBlank(l);
    if (t.empty() || t[0] == '#') continue;
    // The untrimmed line is passed on, since trimming here would cut blanks that belong to a text
    // answer.
    return parseAnswer(l);
  }
  return std::nullopt;
}

// A progress still held back happened before this line, so it is written first. The flush lets a
// reader at the other end see the line before the script waits for input.
void ScriptUi::line(const std::string& text) {
  flushProgress();
  transcript() << text << '\n' << std::flush;
}

// Writes to the stream directly, because line() and write() call this method themselves. Of a
// progress that went through "1 of 9" to "9 of 9" the first and the last state appear; if the two
// are equal, the text appears once.
void ScriptUi::flushProgress() {
  if (!progress_) return;
  ProgressState p = std::move(*progress_);
  // Moving from the optional leaves it engaged, so without the reset the next write would print an
  // emptied block.
  progress_.reset();
  transcript() << header("PROGRESS", p.title, {}) << '\n';
  for (const auto& l : splitLines(p.first, LineSep::LineEnd)) transcript() << "  " << l << '\n';
  if (p.last != p.first)
    for (const auto& l : splitLines(p.last, LineSep::LineEnd)) transcript() << "  " << l << '\n';
  transcript() << std::flush;
}

// What was held back goes out before the new block, so the transcript keeps the order in which
// things happened.
void ScriptUi::write(const std::vector<std::string>& lines) {
  flushProgress();
  flushListings();
  for (const auto& l : lines) transcript() << l << '\n';
  transcript() << std::flush;
}

// The list is taken over and emptied before anything is written, so each refreshed dialog is
// listed once, in its present state.
void ScriptUi::flushListings() {
  auto pending = std::move(pending_);
  pending_.clear();
  for (Dialog* d : pending) {
    // The pointer is looked up in open_ before it is followed: a dialog that is not running may no
    // longer exist, and one that has ended needs no listing.
    if (std::find(open_.begin(), open_.end(), d) == open_.end() || d->ended()) continue;
    for (const auto& l : listing(*d)) transcript() << l << '\n';
  }
  transcript() << std::flush;
}

void ScriptUi::notUnderstood(const Answer& a) {
  // A misplaced text answer may be meant for a hidden field: its value is not repeated.
  line("> (answer not understood: " + (a.kind == Answer::Text ? std::string("text ...") : a.raw) +
       ")");
}

// Notes the dialog and writes nothing yet, so several refreshes during one answer end in a single
// listing.
void ScriptUi::refreshed(Dialog& d) {
  if (std::find(pending_.begin(), pending_.end(), &d) == pending_.end()) pending_.push_back(&d);
}

// Writes the request's block, then reads answers until one fits. Those that do not fit are used up
// and reported; when the stream ends, an empty Reply leaves the choice of a default to the caller.
Reply ScriptUi::ask(const Request& r) {
  if (r.ask == Ask::Progress || r.ask == Ask::ProgressEnd) {
    // The first report fixes the title and the first state, and later ones replace just the last.
    // An end without an earlier report still gives a block, with its one text.
    if (!progress_) progress_ = ProgressState{r.title, r.text, r.text};
    progress_->last = r.text;
    if (r.ask == Ask::ProgressEnd) flushProgress();
    return {};
  }
  write(block(r));
  switch (r.ask) {
    case Ask::Question:
      while (auto a = next()) {
        if (a->kind == Answer::Yes || a->kind == Answer::No) {
          line(echoOf(*a, false));
          return a->kind == Answer::Yes ? Reply::Yes() : Reply::No();
        }
        notUnderstood(*a);
      }
      noAnswer();
      return {};
    case Ask::Choice:
      while (auto a = next()) {
        int n = static_cast<int>(r.buttons.size());
        // In range first: only then is the number sure to fit an int.
        if (a->kind == Answer::Number && a->number >= 1 && a->number <= n &&
            a->number == static_cast<int>(a->number)) {
          line(echoOf(*a, false));
          return Reply::Button(static_cast<int>(a->number));
        }
        if (a->kind == Answer::Press) {
          // Buttons are tried in order, so of two that match the same caption the first is taken.
          // Replies count from 1, hence i + 1.
          for (int i = 0; i < n; ++i)
            if (matchesButton(r.buttons[i], a->arg)) {
              line(echoOf(*a, false));
              return Reply::Button(i + 1);
            }
        }
        notUnderstood(*a);
      }
      noAnswer();
      return {};
    case Ask::Input:
      if (r.hidden) {
        // A hidden input takes whatever line comes as the code, however it is written, so
        // a code that looks like another answer never shows up in the transcript.
        if (auto a = next()) {
          // The echo is built from an empty text answer, so nothing of the line read can reach the
          // transcript.
          line(echoOf(Answer{Answer::Text, "", "", 0}, true));
          // `text 12` gives 12, while a line of another kind, say `yes`, gives its whole trimmed
          // text.
          return Reply::Text(a->kind == Answer::Text ? a->arg : a->raw);
        }
        noAnswer();
        return {};
      }
      [[fallthrough]];
    case Ask::Number:
      while (auto a = next()) {
        if (a->kind == Answer::Key && sameKey(a->arg, "Enter")) {
          line(echoOf(*a, false));
          // Enter keeps the initial value. Inputs and number entries share this loop, so the reply
          // carries it both as text and as a number.
          Reply keep = Reply::Text(r.initial);
          keep.number = txt::val(r.initial);
          return keep;
        }
        if ((a->kind == Answer::Key && sameKey(a->arg, "Esc")) || a->kind == Answer::Close) {
          line(echoOf(*a, false));
          return Reply::Cancel();
        }
        if (r.ask == Ask::Input && a->kind == Answer::Text) {
          line(echoOf(*a, r.hidden));
          return Reply::Text(a->arg);
        }
        if (r.ask == Ask::Number && a->kind == Answer::Number) {
          double n = a->number;
          bool whole = n >= 0 && n == static_cast<long long>(n);
          // The limit counts digits: with maxLen 3, 999 is taken and 1000 refused. Zero or less
          // means no limit.
          bool fits = r.maxLen <= 0 || std::to_string(static_cast<long long>(n)).size() <=
                                           static_cast<size_t>(r.maxLen);
          if (whole && fits) {
            line(echoOf(*a, false));
            return Reply::Number(n);
          }
        }
        notUnderstood(*a);
      }
      noAnswer();
      return {};
    default:
      return {};  // nothing to choose: no answer is read
  }
}

// Returns false without writing anything when the answer does not fit, and run() then reports it.
// True means the answer was echoed and used.
bool ScriptUi::takeDialogAnswer(Dialog& d, const Answer& a) {
  switch (a.kind) {
    case Answer::Press:
      if (auto act = d.pressing(a.arg)) {
        // The echo comes before the action, which may open a box or dialog of its own whose block
        // has to follow the answer that caused it.
        line(echoOf(a, false));
        act();
        return true;
      }
      return false;
    case Answer::Key:
      if (auto act = d.keying(a.arg)) {
        line(echoOf(a, false));
        act();
        return true;
      }
      return false;
    case Answer::Text: {
      // Read before the typing, so the echo is judged by the control that had the focus when the
      // answer came.
      const Control* f = d.focused();
      bool hidden = f && f->hidden;
      Dialog::Typed t = d.type(a.arg);
      if (t == Dialog::Typed::NoEntry) return false;
      // Text for a read-only entry counts as an answer taken, with a note, so it is not reported
      // as misunderstood.
      line(echoOf(a, hidden) + (t == Dialog::Typed::ReadOnly ? " (read-only)" : ""));
      return true;
    }
    case Answer::Close:
      line(echoOf(a, false));
      d.close();
      return true;
    case Answer::Row: {
      Control* b = d.focused();
      // The row must be whole and lie within the focused browse: with 3 rows, 3 is taken, and 4 or
      // 2.5 is refused.
      if (!b || b->kind != ControlKind::Browse || a.number != static_cast<long>(a.number) ||
          a.number < 1 || a.number > static_cast<double>(rowCount(*b)))
        return false;
      line(echoOf(a, false));
      setRow(*b, static_cast<size_t>(a.number));
      d.refresh();
      return true;
    }
    default:
      return false;
  }
}

void ScriptUi::run(Dialog& d) {
  // Listed before the dialog joins open_: a refresh noted while it was being set up is then
  // dropped by flushListings instead of giving a second listing.
  write(listing(d));
  open_.push_back(&d);
  // Takes the dialog out of both lists on every way out, an exception included; otherwise they
  // would keep a pointer to a dialog that may be gone.
  struct Pop {
    ScriptUi& s;
    Dialog& d;
    ~Pop() {
      s.open_.erase(std::remove(s.open_.begin(), s.open_.end(), &d), s.open_.end());
      s.pending_.erase(std::remove(s.pending_.begin(), s.pending_.end(), &d), s.pending_.end());
    }
  } pop{*this, d};
  while (!d.ended()) {
    auto a = next();
    if (!a) {
      noAnswer();
      d.close();
      // A dialog that refuses to close still ends here: nothing is left to answer it.
      if (!d.ended()) d.end();
      break;
    }
    if (!takeDialogAnswer(d, *a)) {
      // With a hidden entry focused, a line the dialog cannot use may be the code itself.
      const Control* f = d.focused();
      if (f && f->hidden)
        line("> (answer not understood: (hidden))");
      else
        notUnderstood(*a);
    }
    // Comes after the answer has been dealt with, so the listing shows its result below the echo.
    // An outer dialog that was refreshed meanwhile is listed here too.
    flushListings();
  }
}

}  // namespace kx::ui
