// The script backend: every box and dialog is written as a block of the transcript,
// and the user's answers are read one a line from a file or standard input.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "platform/ui/window.h"

namespace kx::ui {

// The transcript, block by block:
//   [OP] TITLE [extra, ...]     header; no title, no brackets when there is none
//     text line                 two blanks, one a line of the text
//     button 1 "Da"             a choice's buttons
//   [DIALOG] TITLE              a dialog at its opening and after a refresh
//   * button "OK" key Enter     its controls; "* " marks the focused one
//   * browse 3 rows, row 2 "Godina"   a browse: its row count, current row, headings,
//       1 "2010" "(12) 3.1 MB"  then its rows, numbered for `row N`,
//     > 2 "2005" "slobodno"     the current one marked
//   > press OK                  an answer taken (a hidden field's text shows as "(hidden)")
//   > (no answer)               the answers ran out: the default was taken
//   > (answer not understood: press Foo)   an answer that fits nothing waiting
//   [PROGRESS] TITLE            long work, once it is over: its first state and its last
// Refreshes with nothing written between them are listed once.

// One line of the answers. `#` at the start of a line makes a comment; blank lines
// are skipped. `text VALUE` keeps VALUE exactly as written after the one blank.
struct Answer {
  enum Kind { Yes, No, Number, Text, Press, Key, Row, Close, Other };
  Kind kind = Other;
  std::string raw;  // the line, trimmed
  std::string arg;  // what follows the word: a caption, a key name, a text
  double number = 0;
};
Answer parseAnswer(const std::string& line);

class ScriptUi : public Backend, public WindowBackend {
 public:
  ScriptUi(std::istream& answers, std::ostream& out) : in_(&answers), out_(&out) {}
  // A null stream is standard input or output, set up when the script first reads or
  // writes it.
  ScriptUi(std::istream* answers, std::ostream* out) : in_(answers), out_(out) {}

  Reply ask(const Request& request) override;
  void run(Dialog& dialog) override;
  void refreshed(Dialog& dialog) override;
  // Windows (script_grid.cpp): `row N`, `key NAME`, `menu ITEM`, `press CAPTION`, `close`.
  Event nextEvent(Window& window) override;

 private:
  std::optional<Answer> next();
  void write(const std::vector<std::string>& lines);
  void line(const std::string& text);
  void flushListings();
  void noAnswer() { line("> (no answer)"); }
  void notUnderstood(const Answer& a);
  bool takeDialogAnswer(Dialog& d, const Answer& a);
  // A progress is written as one block once it is over, or before anything else is.
  void flushProgress();

  std::istream& answers();
  std::ostream& transcript();

  std::istream* in_;
  std::ostream* out_;
  std::vector<Dialog*> open_;     // running dialogs, innermost last
  std::vector<Dialog*> pending_;  // refreshed since they were last listed
  struct ProgressState {
    std::string title, first, last;
  };
  std::optional<ProgressState> progress_;
};

}  // namespace kx::ui
