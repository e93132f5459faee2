// The one terminal of the full-screen backend over ncursesw: screen taken and given
// back, the restore on exit and on fatal signals, input decoded to keys, and drawing.
#include "platform/ui/tty/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <streambuf>
#include <utility>

namespace kx::ui::tty {
namespace {

// Read by the signal handler: whether the screen must be given back.
volatile std::sig_atomic_t g_active = 0;

constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                 SIGABRT, SIGSEGV, SIGBUS, SIGFPE};

void restoreOnSignal(int sig) {
  // endwin is not async-signal-safe, yet it is what leaves the terminal usable; the
  // process dies right after it with the signal's own action.
  if (g_active) {
    g_active = 0;
    endwin();
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void restoreAtExit() {
  if (g_active) {
    g_active = 0;
    endwin();
  }
}

void installRestorers() {
  std::atexit(restoreAtExit);
  for (int sig : kFatalSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // A signal the program ignores (nohup) stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = restoreOnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

// ncursesw draws UTF-8 only under a UTF-8 character type. A login over SSH often
// brings no locale at all: the C library's own UTF-8 one serves then.
void ensureUtf8Ctype() {
  setlocale(LC_CTYPE, "");
  const char* cs = nl_langinfo(CODESET);
  if (cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0)) return;
  if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "en_US.UTF-8");
}

// Stands in front of standard output and error: whatever the program writes there while
// no box or dialog is up is written to the ordinary screen, never into the full one.
class GiveBack : public std::streambuf {
 public:
  explicit GiveBack(std::streambuf* to) : to_(to) {}

 protected:
  int overflow(int c) override {
    Terminal::instance().outputComing();
    return c == traits_type::eof() ? traits_type::not_eof(c) : to_->sputc(static_cast<char>(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    Terminal::instance().outputComing();
    return to_->sputn(s, n);
  }
  int sync() override { return to_->pubsync(); }

 private:
  std::streambuf* to_;
};

void guardStreams() {
  // Never freed: the streams flush through them up to the very end of the process.
  for (std::ostream* s : {&std::cout, &std::cerr, &std::clog}) s->rdbuf(new GiveBack(s->rdbuf()));
}

bool bothTerminals() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

FILE* g_ttyIn = nullptr;
FILE* g_ttyOut = nullptr;
SCREEN* g_screen = nullptr;

Key namedKey(wint_t ch, int* fn) {
  switch (ch) {
    case KEY_UP:
      return Key::Up;
    case KEY_DOWN:
      return Key::Down;
    case KEY_LEFT:
      return Key::Left;
    case KEY_RIGHT:
      return Key::Right;
    case KEY_PPAGE:
      return Key::PgUp;
    case KEY_NPAGE:
      return Key::PgDn;
    case KEY_HOME:
    case KEY_FIND:
    case KEY_A1:
      return Key::Home;
    case KEY_END:
    case KEY_SELECT:
    case KEY_C1:
      return Key::End;
    case KEY_IC:
      return Key::Insert;
    case KEY_DC:
      return Key::Delete;
    case KEY_BACKSPACE:
      return Key::Backspace;
    case KEY_ENTER:
      return Key::Enter;
    case KEY_BTAB:
      return Key::BackTab;
    default:
      break;
  }
  if (ch >= static_cast<wint_t>(KEY_F(1)) && ch <= static_cast<wint_t>(KEY_F(24))) {
    *fn = static_cast<int>(ch) - KEY_F0;
    // Shifted function keys arrive as F13 and up; they are the same keys here.
    if (*fn > 12) *fn -= 12;
    return Key::F;
  }
  return Key::None;
}

KeyPress plainKey(wint_t ch) {
  KeyPress k;
  if (ch == '\r' || ch == '\n') {
    k.key = Key::Enter;
  } else if (ch == '\t') {
    k.key = Key::Tab;
  } else if (ch == 127 || ch == 8) {
    k.key = Key::Backspace;
  } else if (ch == 27) {
    k.key = Key::Esc;
  } else if (ch >= 0x20 && !(ch >= 0x80 && ch < 0xA0)) {
    k.key = Key::Char;
    k.ch = static_cast<char32_t>(ch);
  }
  return k;
}

}  // namespace

Terminal& Terminal::instance() {
  static Terminal t;
  return t;
}

void Terminal::start() {
  if (!started_) {
    ensureUtf8Ctype();
    if (bothTerminals()) {
      g_ttyIn = stdin;
      g_ttyOut = stdout;
    } else {
      g_ttyOut = std::fopen("/dev/tty", "r+e");
      g_ttyIn = g_ttyOut;
    }
    if (g_ttyOut) g_screen = newterm(nullptr, g_ttyOut, g_ttyIn);
    if (!g_screen) {
      std::fputs("kardonex: the terminal cannot show a full screen\n", stderr);
      std::exit(1);
    }
    installRestorers();
    guardStreams();
    started_ = true;
    set_term(g_screen);
    cbreak();  // Ctrl+C still interrupts: the handler gives the terminal back first
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    mouseinterval(200);
    mousemask(BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON3_CLICKED | BUTTON4_PRESSED |
                  BUTTON5_PRESSED,
              nullptr);
    if (has_colors()) {
      start_color();
      use_default_colors();
    }
    curs_set(0);
  } else {
    // Back from the ordinary screen: everything is drawn anew.
    reset_prog_mode();
    clearok(curscr, TRUE);
  }
  active_ = true;
  g_active = 1;
}

void Terminal::enter() {
  ++depth_;
  if (!active_) start();
}

void Terminal::leave() {
  if (depth_ > 0) --depth_;
  // With nothing left on the screen it stays taken until the program writes something
  // or shows the next box, so that boxes in a row do not flash the ordinary screen; a
  // program end or error on its way out gives it back at once.
  if (depth_ == 0 && std::uncaught_exceptions() > 0) suspend();
}

void Terminal::outputComing() {
  if (active_ && depth_ == 0) suspend();
}

void Terminal::suspend() {
  if (!active_) return;
  curs_set(1);
  endwin();
  active_ = false;
  g_active = 0;
}

int Terminal::rows() const { return active_ ? LINES : 0; }
int Terminal::cols() const { return active_ ? COLS : 0; }

Input Terminal::read() {
  for (;;) {
    wint_t ch = 0;
    int r = get_wch(&ch);
    if (r == ERR) continue;  // an interrupted read
    Input in;
    if (r == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        in.kind = Input::Resize;
        return in;
      }
      if (ch == KEY_MOUSE) {
        MEVENT ev{};
        if (getmouse(&ev) != OK) continue;
        in.kind = Input::Mouse;
        in.click.row = ev.y;
        in.click.col = ev.x;
        if (ev.bstate & BUTTON1_DOUBLE_CLICKED)
          in.click.kind = Click::Double;
        else if (ev.bstate & BUTTON1_CLICKED)
          in.click.kind = Click::Left;
        else if (ev.bstate & BUTTON3_CLICKED)
          in.click.kind = Click::Right;
        else if (ev.bstate & BUTTON4_PRESSED)
          in.click.kind = Click::WheelUp;
        else if (ev.bstate & BUTTON5_PRESSED)
          in.click.kind = Click::WheelDown;
        else
          continue;
        return in;
      }
      int fn = 0;
      in.key.key = namedKey(ch, &fn);
      in.key.fn = fn;
      if (in.key.key == Key::None) continue;
      return in;
    }
    if (ch == 12) {
      // Ctrl+L: whatever garbled the screen, it is drawn anew.
      clearok(curscr, TRUE);
      in.kind = Input::Resize;
      return in;
    }
    in.key = plainKey(ch);
    if (in.key.key == Key::Esc) {
      // Esc followed at once by a key is that key with Alt, as terminals send it.
      timeout(0);
      wint_t next = 0;
      int r2 = get_wch(&next);
      timeout(-1);
      if (r2 == OK && next != 27) {
        KeyPress k = plainKey(next);
        if (k.key != Key::None) {
          k.alt = true;
          in.key = k;
        }
      } else if (r2 == KEY_CODE_YES) {
        int fn = 0;
        KeyPress k;
        k.key = namedKey(next, &fn);
        k.fn = fn;
        k.alt = true;
        if (k.key != Key::None) in.key = k;
      }
    }
    if (in.key.key == Key::None) continue;
    return in;
  }
}

void Terminal::flushInput() {
  if (active_) flushinp();
}

void Terminal::ring() {
  if (active_) {
    ::beep();
  } else if (isatty(STDOUT_FILENO)) {
    (void)!::write(STDOUT_FILENO, "\a", 1);
  }
}

void Terminal::wipe() {
  erase();
  cursorRow_ = cursorCol_ = -1;
}

int Terminal::attributes(const Style& s) {
  int a = A_NORMAL;
  if (s.bold) a |= A_BOLD;
  if (s.reverse) a |= A_REVERSE;
  if (s.underline) a |= A_UNDERLINE;
  if (s.dim) a |= A_DIM;
  if ((s.fg >= 0 || s.bg >= 0) && has_colors()) {
    static std::map<std::pair<int, int>, int> pairs;
    auto key = std::make_pair(s.fg, s.bg);
    auto it = pairs.find(key);
    if (it == pairs.end()) {
      int n = static_cast<int>(pairs.size()) + 1;
      if (n < COLOR_PAIRS && init_pair(static_cast<short>(n), static_cast<short>(s.fg),
                                       static_cast<short>(s.bg)) == OK)
        it = pairs.emplace(key, n).first;
    }
    if (it != pairs.end()) a |= COLOR_PAIR(it->second);
  }
  return a;
}

void Terminal::put(int row, int col, std::string_view text, const Style& style, int maxCols) {
  if (!active_ || row < 0 || row >= LINES || col >= COLS || maxCols <= 0) return;
  std::string t(text);
  if (col < 0) {
    // Cut on the left by whole characters.
    std::u32string u = decode(printable(t));
    int skip = -col;
    size_t i = 0;
    while (i < u.size() && skip > 0) skip -= charWidth(u[i++]);
    t = encode(std::u32string_view(u).substr(i));
    maxCols -= -col;
    col = 0;
  }
  std::string shown = fit(t, std::min(maxCols, COLS - col));
  attrset(attributes(style));
  mvaddstr(row, col, shown.c_str());
  attrset(A_NORMAL);
}

void Terminal::frame(const Cells& o, const Style& style) {
  if (!active_ || o.width < 2 || o.height < 2) return;
  attrset(attributes(style));
  auto inside = [](int r, int c) { return r >= 0 && r < LINES && c >= 0 && c < COLS; };
  const int top = o.row, bottom = o.row + o.height - 1;
  const int left = o.col, right = o.col + o.width - 1;
  for (int c = left + 1; c < right; ++c) {
    if (inside(top, c)) mvaddch(top, c, ACS_HLINE);
    if (inside(bottom, c)) mvaddch(bottom, c, ACS_HLINE);
  }
  for (int r = top + 1; r < bottom; ++r) {
    if (inside(r, left)) mvaddch(r, left, ACS_VLINE);
    if (inside(r, right)) mvaddch(r, right, ACS_VLINE);
  }
  if (inside(top, left)) mvaddch(top, left, ACS_ULCORNER);
  if (inside(top, right)) mvaddch(top, right, ACS_URCORNER);
  if (inside(bottom, left)) mvaddch(bottom, left, ACS_LLCORNER);
  if (inside(bottom, right)) mvaddch(bottom, right, ACS_LRCORNER);
  attrset(A_NORMAL);
}

void Terminal::showCursor(int row, int col) {
  cursorRow_ = row;
  cursorCol_ = col;
}

void Terminal::hideCursor() { cursorRow_ = cursorCol_ = -1; }

void Terminal::update() {
  if (!active_) return;
  if (cursorRow_ >= 0 && cursorRow_ < LINES && cursorCol_ >= 0 && cursorCol_ < COLS) {
    move(cursorRow_, cursorCol_);
    curs_set(1);
  } else {
    curs_set(0);
  }
  refresh();
}

}  // namespace kx::ui::tty
