// The message calls of the dialog pack over the chosen backend, with the defaults for
// a missing answer, and the one progress notice of the process.
#include "platform/ui/ui.h"

#include <ostream>
#include <sstream>

#include "platform/os/os.h"
#include "platform/ui/dialog.h"
#include "platform/ui/script/script.h"
#include "platform/ui/test/test_ui.h"
#include "runtime/text.h"

namespace kx::ui {
namespace {

// Null until a backend is chosen or backend() makes the default one. The static inside the
// function is built at first use, so no initialisation order between files matters.
std::unique_ptr<Backend>& current() {
  static std::unique_ptr<Backend> b;
  return b;
}

struct NoticeState {
  bool up = false;
  std::string text;
};
NoticeState& notice() {
  static NoticeState n;
  return n;
}

Reply ask(const Request& r) { return backend().ask(r); }

Request request(Ask kind, const std::string& op, const std::string& title, const std::string& text,
                Args extras = {}, LineSep sep = LineSep::Semicolon) {
  Request r;
  r.ask = kind;
  r.op = op;
  r.title = title;
  r.text = text;
  r.extras = std::move(extras);
  r.sep = sep;
  return r;
}

// The start of each reply below: answered, with all else at its default, which is why No is this
// reply unchanged.
Reply givenReply() {
  Reply r;
  r.answered = true;
  return r;
}

}  // namespace

Reply Reply::Yes() {
  Reply r = givenReply();
  r.yes = true;
  return r;
}
Reply Reply::No() { return givenReply(); }
Reply Reply::Button(int n) {
  Reply r = givenReply();
  r.button = n;
  return r;
}
Reply Reply::Text(std::string s) {
  Reply r = givenReply();
  r.text = std::move(s);
  return r;
}
Reply Reply::Number(double n) {
  Reply r = givenReply();
  r.number = n;
  return r;
}
Reply Reply::Cancel() {
  Reply r = givenReply();
  r.cancelled = true;
  return r;
}

void useScript(std::istream& answers, std::ostream& out) {
  current() = std::make_unique<ScriptUi>(answers, out);
  // The notice was shown by the backend just replaced. Forgetting it makes a later removeNotice do
  // nothing, so the new backend is not told to end a notice it never showed.
  notice() = {};
}

TestUi& useTest() {
  auto t = std::make_unique<TestUi>();
  // Taken before the move empties t; the reference holds until another backend replaces this one.
  TestUi& ref = *t;
  current() = std::move(t);
  notice() = {};
  return ref;
}

void useBackend(std::unique_ptr<Backend> b) {
  current() = std::move(b);
  notice() = {};
}

std::unique_ptr<Backend> swapBackend(std::unique_ptr<Backend> b) {
  // After the swap b holds the former backend. Putting null in place is allowed: backend() then
  // makes the default one at its next call.
  std::swap(current(), b);
  notice() = {};
  return b;
}

Backend& backend() {
  if (!current()) {
    // No choice made: show everything on standard output, with no answers to read.
    static std::istringstream none;
    current() = std::make_unique<ScriptUi>(&none, nullptr);
  }
  return *current();
}

void message(const std::string& op, const std::string& text, const std::string& title, Args extras,
             LineSep sep) {
  ask(request(Ask::Message, op, title, text, std::move(extras), sep));
}

void view(const std::string& op, const std::string& text, const std::string& title, Args extras) {
  ask(request(Ask::Viewer, op, title, text, std::move(extras)));
}

bool question(const std::string& op, const std::string& text, const std::string& title, Args extras,
              LineSep sep) {
  Reply r = ask(request(Ask::Question, op, title, text, std::move(extras), sep));
  // Only an answered, uncancelled yes counts as true.
  return r.answered && !r.cancelled && r.yes;
}

int choice(const std::string& op, const std::string& text, const std::string& title,
           std::vector<std::string> buttons, Args extras) {
  // With at least one button, the fallback value 1 always names a real one.
  if (buttons.empty()) buttons.push_back("OK");
  const int n = static_cast<int>(buttons.size());
  Request q = request(Ask::Choice, op, title, text, std::move(extras));
  q.buttons = std::move(buttons);
  Reply r = ask(q);
  // A number outside the buttons is treated like no answer: with two buttons, 0 and 3 both give 1,
  // and so does a cancelled box.
  if (!r.answered || r.cancelled || r.button < 1 || r.button > n) return 1;
  return r.button;
}

// The wanted buttons and style travel only as extras; the reply is not read.
int confirmBox(const std::string& text, const std::string& title, Value buttons, Value style) {
  ask(request(Ask::Confirm, "CONFIRMBOX", title, text, {buttons, style}, LineSep::LineEnd));
  return 1;
}

void systemBox(const std::string& text, const std::string& title) {
  ask(request(Ask::SystemBox, "MSGBOX", title, text, {}, LineSep::LineEnd));
}

std::optional<std::string> input(const std::string& op, const std::string& title,
                                 const std::string& prompt, const std::string& initial, int maxLen,
                                 bool hidden, Args extras) {
  Request q = request(Ask::Input, op, title, prompt, std::move(extras));
  q.initial = initial;
  q.hidden = hidden;
  q.maxLen = maxLen;
  Reply r = ask(q);
  // This must be tested first: no answer means the initial text, uncut, while only a given answer
  // can cancel or be shortened. With maxLen 5, "ABCDEFG" comes back as "ABCDE".
  if (!r.answered) return initial;
  if (r.cancelled) return std::nullopt;
  return maxLen > 0 ? txt::left(r.text, maxLen) : r.text;
}

std::optional<double> number(const std::string& op, const std::string& title, double initial,
                             int digits, Args extras) {
  Request q = request(Ask::Number, op, title, "", std::move(extras));
  q.initial = txt::numText(initial);
  q.maxLen = digits;
  Reply r = ask(q);
  if (!r.answered) return initial;
  if (r.cancelled) return std::nullopt;
  return r.number;
}

void showNotice(const std::string& op, const std::string& text) {
  // Recorded before the backend is asked, so noticeShown() is already true while it handles the
  // request.
  notice() = {true, text};
  ask(request(Ask::Notice, op, "", text));
}

void removeNotice(const std::string& op, const std::string& text) {
  if (!notice().up) return;
  // Cleared before the request goes out, so a second removal finds nothing to do.
  notice() = {};
  ask(request(Ask::NoticeEnd, op, "", text));
}

bool noticeShown() { return notice().up; }

void sound(const std::string& op) { ask(request(Ask::Sound, op, "", "")); }

void clearTypeahead() { backend().clearTypeahead(); }

int run(Dialog& dialog) {
  // Built before open, so finish runs even if open or the backend throws. On the normal way out
  // the result is read first and finish comes after it.
  struct Closer {
    Dialog& d;
    ~Closer() { d.finish(); }
  } closer{dialog};
  dialog.open();
  backend().run(dialog);
  return dialog.result();
}

}  // namespace kx::ui
