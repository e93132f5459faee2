// The message part of the dialog pack: boxes, questions, choices, entries, notices and
// sounds as requests to one backend, chosen once by the host program.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/value.h"

namespace kx::ui {

class Dialog;
class TestUi;

// How a text separates its lines. A line end (CR LF, CR or LF) always breaks a line;
// the host's long boxes break at ";" as well.
enum class LineSep { Semicolon, LineEnd };

enum class Ask {
  Message,      // information or error box; nothing to choose
  Viewer,       // scrollable long text; nothing to choose
  Question,     // yes or no
  Choice,       // one of the buttons, counted from 1
  Confirm,      // the runtime's confirmation box, one OK
  SystemBox,    // the plain system message box, one OK
  Input,        // a line of text, hidden where so asked
  Number,       // a whole number of at most maxLen digits
  Notice,       // a progress notice appears
  NoticeEnd,    // the progress notice goes away
  Progress,     // long work has come this far (done of total; total 0 when not known)
  ProgressEnd,  // the work is over: its last state, then the notice goes
  Sound,        // a tone
};

// What waits for the user. `op` is the name of the host operation that asked for it
// (C__GRESKA, ALERTBOX, ...), CONFIRMBOX or MSGBOX; the backend shows it as given.
struct Request {
  Ask ask = Ask::Message;
  std::string op;
  std::string title;
  std::string text;
  LineSep sep = LineSep::Semicolon;
  Args extras;                       // style numbers and options, passed through unchanged
  std::vector<std::string> buttons;  // the captions of a choice
  std::string initial;               // what an input or a number entry starts with
  bool hidden = false;               // an input typed as hidden characters
  int maxLen = 0;                    // input: characters, number: digits; 0 means no limit
  size_t done = 0;                   // a progress: how far, of
  size_t total = 0;                  //   how much (0 when not known)

  std::vector<std::string> lines() const;  // the text as shown, one element a line
};

struct Reply {
  bool answered = false;   // false when the user gave no answer (the default was taken)
  bool cancelled = false;  // Esc or the close control on an input or a number entry
  bool yes = false;
  int button = 0;
  std::string text;
  double number = 0;

  static Reply Yes();
  static Reply No();
  static Reply Button(int n);
  static Reply Text(std::string s);
  static Reply Number(double n);
  static Reply Cancel();
};

// A backend shows requests and runs dialogs. The layer applies the defaults for a
// missing answer itself, so a backend only reports what the user did.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Reply ask(const Request& request) = 0;
  // Runs the opened dialog until it has ended; the dialog is already laid out.
  virtual void run(Dialog& dialog) = 0;
  // The dialog has re-read its contents.
  virtual void refreshed(Dialog& dialog) = 0;
  // Drops keystrokes typed ahead and not yet read. The script and test backends read
  // their answers only when something waits for one, so nothing is ahead there.
  virtual void clearTypeahead() {}
};

// Choosing the backend. useScript keeps references: both streams must outlive it.
// Before any choice the script backend writes to standard output and has no answers.
void useScript(std::istream& answers, std::ostream& out);
TestUi& useTest();  // a fresh test backend, owned by the layer
void useBackend(std::unique_ptr<Backend> backend);
// Puts another backend in place and hands back the one it replaces (null when none was
// chosen): a dry run shows nothing and puts the host's backend back after.
std::unique_ptr<Backend> swapBackend(std::unique_ptr<Backend> backend);
Backend& backend();

// Information and error boxes (C__PORUKA, C__GRESKA with ";", C_PORUKA, C_GRESKA
// with line ends); they return when closed.
void message(const std::string& op, const std::string& text, const std::string& title,
             Args extras = {}, LineSep sep = LineSep::Semicolon);
// The long-text viewer (C__PROCITAJ).
void view(const std::string& op, const std::string& text, const std::string& title,
          Args extras = {});
// True when the user answers yes; no answer means no (C__NEDA, F_ND).
bool question(const std::string& op, const std::string& text, const std::string& title,
              Args extras = {}, LineSep sep = LineSep::Semicolon);
// The button chosen, counted from 1; no answer takes the first. Without captions the
// box has one button "OK".
int choice(const std::string& op, const std::string& text, const std::string& title,
           std::vector<std::string> buttons, Args extras = {});
// The runtime's confirmation box: lines separated by line ends, one OK button
// whatever `buttons` asks; returns 1 when closed.
int confirmBox(const std::string& text, const std::string& title, Value buttons = Value(0),
               Value style = Value());
// The plain system message box, lines separated by line ends, one OK button.
void systemBox(const std::string& text, const std::string& title);
// A line of text; `hidden` types it as hidden characters (the administrator code).
// nullopt when cancelled; no answer leaves `initial` as it is. An answer longer
// than maxLen (when not 0) is cut to it.
std::optional<std::string> input(const std::string& op, const std::string& title,
                                 const std::string& prompt, const std::string& initial = "",
                                 int maxLen = 0, bool hidden = false, Args extras = {});
// A whole number of at most `digits` digits (EUPIS); nullopt when cancelled; no answer
// leaves `initial`.
std::optional<double> number(const std::string& op, const std::string& title, double initial,
                             int digits, Args extras = {});

// The progress notice (EC_P, EC_K). There is one at a time: a new one takes the place
// of the one shown; removing when none is shown does nothing.
void showNotice(const std::string& op, const std::string& text);
void removeNotice(const std::string& op, const std::string& text = "");
bool noticeShown();

// A progress notice over long work (a year's removal, a slow listing): a title, a line
// saying how far the work has come, and a bar when the total is known. It is shown at
// once, or only once the work has lasted `after`; it goes when the object does, however
// the work ends. The backend hears of a step at most every tenth of a second; the last
// state always reaches it.
class Progress {
 public:
  using Text = std::function<std::string(size_t done, size_t total)>;
  Progress(std::string title, Text text, size_t total = 0,
           std::chrono::milliseconds after = std::chrono::milliseconds(0));
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void step(size_t done);
  // The next part of the work, with its own total: the count starts again.
  void restart(size_t total);
  size_t done() const { return done_; }
  bool shown() const { return shown_; }
  // The innermost progress under way, for a layer that reports without knowing who asked.
  static Progress* current();

  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static void setClock(Clock clock);  // for tests; an empty one is the steady clock

 private:
  Request request(Ask ask) const;

  std::string title_;
  Text text_;
  size_t total_;
  size_t done_ = 0;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_, last_;
  std::chrono::milliseconds after_;
  Progress* outer_;
};

void sound(const std::string& op);  // TON_GRESKE, TON_PORUKE

// Keystrokes still waiting in the keyboard buffer are dropped (after a dialog closes,
// so that none reaches the window below).
void clearTypeahead();

// Runs the dialog modally until an action ends it (or the user closes it); returns
// the value given to Dialog::end.
int run(Dialog& dialog);

}  // namespace kx::ui
