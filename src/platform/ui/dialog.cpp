// The dialog model: building the control list, focus, refresh, and what a press, a
// key, typed text or the close control does, the same for every backend.
#include "platform/ui/dialog.h"

#include "platform/ui/ui.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx::ui {
namespace {

// Turns presses, keys and typed text into actions on a list of controls. The functions pressing
// and keying find what fits and return it as a function, which press and key run at once. The text
// of each control is cached by read, and find compares captions with that cache. A run goes from
// open through the user's input to end and then finish, while `running_`, `opening_` and `ended_`
// decide whether a refresh reaches the backend. Actions are copied before they run, since one may
// replace or remove the control that holds it.
std::string textOf(const Value& v) {
  if (v.isChar()) return v.str();
  if (v.isNum()) return txt::numText(v.num());
  return "";
}

// Brings a key name to one spelling for comparison: " Return " becomes "ENTER" and "escape"
// becomes "ESC".
std::string keyName(const std::string& name) {
  std::string k = txt::upper(txt::alltrim(name));
  if (k == "RETURN") return "ENTER";
  if (k == "ESCAPE") return "ESC";
  return k;
}

// An entry with an empty action is passed over and the search goes on. The pointer leads into
// `keys`, so callers copy the action before they run it.
const Action* findKey(const KeyActions& keys, const std::string& name) {
  for (const auto& [k, action] : keys)
    if (sameKey(k, name) && action) return &action;
  return nullptr;
}

}  // namespace

// An empty first name matches nothing, so a control without a key does not answer to an empty key
// name.
bool sameKey(const std::string& a, const std::string& b) {
  return !a.empty() && keyName(a) == keyName(b);
}

// Drops every mark, doubled ones too: "~Save" becomes "Save", and "A && B" keeps just its two
// blanks.
std::string withoutMarks(const std::string& caption) {
  std::string out;
  for (char c : caption)
    if (c != '~' && c != '&') out += c;
  return out;
}

// Typing stores a character value whatever was there before, so a number shown as text becomes
// text once it is edited. Values other than texts and numbers show as empty.
Binding bind(Value& value) {
  return {[&value] { return textOf(value); }, [&value](const std::string& s) { value = Value(s); }};
}

Binding bind(std::string& text) {
  return {[&text] { return text; }, [&text](const std::string& s) { text = s; }};
}

// Tab, setFocus and the opening focus rely on this. A read-only entry still takes the focus; type
// is what refuses it.
bool Control::focusable() const {
  if (!enabled) return false;
  switch (kind) {
    case ControlKind::Button:
    case ControlKind::Entry:
    case ControlKind::Browse:
      return true;
    default:
      return false;
  }
}

Control frame(Content caption, Rect at) {
  Control c;
  c.kind = ControlKind::Frame;
  c.caption = std::move(caption);
  c.at = at;
  return c;
}

Control box(Rect at) {
  Control c;
  c.kind = ControlKind::Box;
  c.at = at;
  return c;
}

Control picture(Content content, Rect at) {
  Control c;
  c.kind = ControlKind::Picture;
  c.caption = std::move(content);
  c.at = at;
  return c;
}

Control display(Content content, Rect at) {
  Control c;
  c.kind = ControlKind::Display;
  c.caption = std::move(content);
  c.at = at;
  return c;
}

Control button(Content caption, Rect at, Action action, std::string key) {
  Control c;
  c.kind = ControlKind::Button;
  c.caption = std::move(caption);
  c.at = at;
  c.action = std::move(action);
  c.key = std::move(key);
  return c;
}

Control hiddenKey(std::string key, Action action) {
  Control c;
  c.kind = ControlKind::HiddenKey;
  c.key = std::move(key);
  c.action = std::move(action);
  return c;
}

// `scroll` limits the text and `width` only what is visible. Padding is not a parameter: set `pad`
// on the control afterwards.
Control entry(Binding value, Rect at, int width, int scroll, bool readOnly) {
  Control c;
  c.kind = ControlKind::Entry;
  c.value = std::move(value);
  c.at = at;
  c.width = width;
  c.scroll = scroll;
  c.readOnly = readOnly;
  return c;
}

Control messageLine(Content text, Rect at) {
  Control c;
  c.kind = ControlKind::MessageLine;
  c.caption = std::move(text);
  c.at = at;
  return c;
}

Dialog::Dialog(std::string caption, Rect extent) : title(std::move(caption)), size(extent) {}

// Each control has its own allocation, so the reference stays good while the list grows, until
// clear or the dialog's end. During a run the text is read at once, because open has already done
// its reading.
Control& Dialog::add(Control control) {
  controls_.push_back(std::make_unique<Control>(std::move(control)));
  Control& c = *controls_.back();
  if (running_) read(c);
  return c;
}

Control* Dialog::find(const std::string& caption) {
  const std::string wanted = txt::alltrim(caption);
  // The first pass wants the exact caption and the second ignores marks, so with buttons "~Save"
  // and "Save" in that order, "Save" finds the second one.
  for (bool marks : {false, true}) {
    for (auto& c : controls_) {
      if (c->kind != ControlKind::Button || !c->enabled) continue;
      std::string shown = txt::alltrim(c->shown_);
      if (shown.empty()) continue;
      if (marks ? withoutMarks(shown) == withoutMarks(wanted) : shown == wanted) return c.get();
    }
  }
  return nullptr;
}

// Both pointers lead into the list and would dangle if they were kept.
void Dialog::clear() {
  controls_.clear();
  start_ = nullptr;
  focus_ = nullptr;
}

// The focus has already moved when the handlers run, so focused() gives them the new control.
void Dialog::setFocus(Control& control) {
  if (focus_ == &control || !control.focusable()) return;
  Control* old = focus_;
  focus_ = &control;
  // Handlers are copied first: one may rebuild the control it belongs to.
  if (old && old->onLostFocus) {
    FocusHandler h = old->onLostFocus;
    h(*this, *old);
  }
  // The lost-focus handler may have moved the focus again or cleared the dialog; comparing the
  // address first skips the got-focus handler then, without touching a control that may be gone.
  if (focus_ == &control && control.onGotFocus) {
    FocusHandler h = control.onGotFocus;
    h(*this, control);
  }
}

void Dialog::read(Control& c) {
  c.shown_ = c.kind == ControlKind::Entry ? (c.value.get ? c.value.get() : "") : c.caption();
}

// The texts are read even when the backend is not told, so they are current before a run too. A
// content callback must not add or remove controls, since this loop is walking the list.
void Dialog::refresh() {
  for (auto& c : controls_) read(*c);
  if (running_ && !opening_ && !ended_) backend().refreshed(*this);
}

// Only sets the flags; the controls stay, so the action that called this can finish normally.
void Dialog::end(int result) {
  ended_ = true;
  result_ = result;
}

// Clearing the focus lets setFocus run the got-focus handler again on a second run, with no
// lost-focus handler before it. While `opening_` is set, a refresh from that handler stays away
// from the backend. `ended_` is reset before the handler runs, so a handler that ends the dialog
// is heeded.
void Dialog::open() {
  running_ = true;
  opening_ = true;
  ended_ = false;
  result_ = 0;
  focus_ = nullptr;
  for (auto& c : controls_) read(*c);
  Control* first = start_;
  if (!first || !first->focusable()) {
    first = nullptr;
    for (auto& c : controls_)
      if (c->focusable()) {
        first = c.get();
        break;
      }
  }
  if (first) setFocus(*first);
  opening_ = false;
}

// Leaves `result_` alone, so it can be read after the run; the next open resets it.
void Dialog::finish() {
  running_ = false;
  ended_ = true;
}

void Dialog::fire(Control& control) {
  Action a = control.action;
  if (a) a(*this);
}

std::function<void()> Dialog::pressing(const std::string& caption) {
  rt::newTurn();  // the user tries again: what a server did a moment ago is no answer now
  Control* c = find(caption);
  if (!c) {
    // A tool bar's button: by its caption, its line breaks written as ";" or as blanks.
    const std::string wanted = withoutMarks(txt::alltrim(caption));
    for (auto& bar : controls_) {
      if (bar->kind != ControlKind::ToolBar || !bar->enabled) continue;
      for (const auto& t : bar->tools) {
        std::string shown = withoutMarks(txt::alltrim(t.caption));
        if (!t.action || shown.empty()) continue;
        if (shown == wanted || txt::strtran(shown, ";", " ") == wanted) {
          Action act = t.action;
          // A tool button runs without moving the focus, and the function holds a copy of the
          // action rather than a pointer into the tool list.
          return [this, act] { act(*this); };
        }
      }
    }
    return {};
  }
  // The function holds a bare pointer to the button, so it must run before the control list is
  // cleared.
  return [this, c] {
    // A click gives the button the focus before its action runs.
    if (c->focusable()) setFocus(*c);
    // A focus handler may have ended the dialog, and then the action is dropped.
    if (!ended_) fire(*c);
  };
}

// The order decides who gets a key: the focused control's own keys, Enter on a focused button, the
// other controls in list order, the window's keys, and last Tab. So a dialog can give Tab its own
// meaning, and Enter on a focused button goes before another button whose key is Enter.
std::function<void()> Dialog::keying(const std::string& name) {
  rt::newTurn();
  if (focus_) {
    if (const Action* a = findKey(focus_->keys, name)) {
      Action act = *a;
      return [this, act] { act(*this); };
    }
    if (focus_->kind == ControlKind::Button && sameKey(name, "Enter")) {
      Control* c = focus_;
      return [this, c] { fire(*c); };
    }
  }
  for (auto& c : controls_) {
    if (!c->enabled) continue;
    if ((c->kind == ControlKind::Button || c->kind == ControlKind::HiddenKey) &&
        sameKey(c->key, name) && c->action) {
      Control* target = c.get();
      // Unlike a click, a key starts the action without giving the button the focus.
      return [this, target] { fire(*target); };
    }
    if (c->kind == ControlKind::ToolBar)
      for (const auto& t : c->tools)
        if (sameKey(t.key, name) && t.action) {
          Action act = t.action;
          return [this, act] { act(*this); };
        }
  }
  if (const Action* a = findKey(keys, name)) {
    Action act = *a;
    return [this, act] { act(*this); };
  }
  if (sameKey(name, "Tab") || sameKey(name, "Shift+Tab")) {
    std::vector<Control*> ring;
    for (auto& c : controls_)
      if (c->focusable()) ring.push_back(c.get());
    if (ring.empty()) return {};
    bool back = sameKey(name, "Shift+Tab");
    return [this, ring, back] {
      size_t at = 0;
      for (size_t i = 0; i < ring.size(); ++i)
        if (ring[i] == focus_) at = i;
      // Adding the size before taking one away keeps the unsigned index from wrapping: with three
      // controls, Shift+Tab from 0 gives (0 + 3 - 1) % 3 = 2. With no focus, either key goes to
      // the first.
      size_t next = focus_ == nullptr ? 0
                    : back            ? (at + ring.size() - 1) % ring.size()
                                      : (at + 1) % ring.size();
      setFocus(*ring[next]);
    };
  }
  return {};
}

bool Dialog::press(const std::string& caption) {
  auto f = pressing(caption);
  if (!f) return false;
  f();
  return true;
}

bool Dialog::key(const std::string& name) {
  auto f = keying(name);
  if (!f) return false;
  f();
  return true;
}

// The text replaces the whole content of the entry. With `scroll` 5, "ABCDEFG" is cut to "ABCDE"
// and, if `pad` is set, "AB" gets three blanks; with `scroll` 0 neither applies.
Dialog::Typed Dialog::type(const std::string& text) {
  if (!focus_ || focus_->kind != ControlKind::Entry) return Typed::NoEntry;
  if (focus_->readOnly) return Typed::ReadOnly;
  std::string t = text;
  if (focus_->scroll > 0) {
    t = txt::left(t, focus_->scroll);
    if (focus_->pad) t = txt::padr(t, focus_->scroll);
  }
  if (focus_->value.set) focus_->value.set(t);
  // Reads back through the binding, so the cached text is what the setter kept, not what was
  // typed.
  read(*focus_);
  return Typed::Taken;
}

// A close handler replaces the default, so the dialog goes on unless the handler calls end itself.
void Dialog::close() {
  Action a = onClose;
  if (a)
    a(*this);
  else
    end(0);
}

}  // namespace kx::ui
