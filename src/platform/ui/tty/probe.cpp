// Whether the full-screen backend can run here: a terminal to draw on whose type
// knows how to place the cursor. Kept apart: the terminfo header defines many names.
#include "platform/ui/tty/terminal.h"

// After every header of our own: term.h defines names such as `columns` and `lines`.
#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kx::ui::tty {

bool Terminal::usable(std::string* why) {
  int fd = -1;
  bool opened = false;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    fd = STDOUT_FILENO;
  } else {
    fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    opened = fd >= 0;
  }
  if (fd < 0) {
    if (why) *why = "there is no terminal to draw on";
    return false;
  }
  int err = 0;
  bool ok = setupterm(nullptr, fd, &err) == OK;
  if (ok) {
    char cup[] = "cup";
    const char* s = tigetstr(cup);
    ok = s != nullptr && s != reinterpret_cast<const char*>(-1);
    TERMINAL* probed = set_curterm(nullptr);
    del_curterm(probed);
  }
  if (opened) close(fd);
  if (!ok && why) {
    const char* term = std::getenv("TERM");
    *why = term && *term ? std::string("the terminal type ") + term + " cannot show a full screen"
                         : std::string("TERM is not set");
  }
  return ok;
}

}  // namespace kx::ui::tty
