// Settings of the runtime: date format and century, the default folder for new
// files, the search path, and the current drive and folder (kept in Windows form).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/value.h"

namespace kx::rt {

struct Settings {
  std::string dateFormat = "mm/dd/yy";  // letters d, m, y; other characters kept
  bool century = false;
  std::string defaultFolder;       // SET DEFAULT: folder for new files, Windows form
  std::string searchPath;          // SET PATH: folders searched for existing files, ";"-separated
  std::string currentDrive = "C";  // letter only
  std::string currentFolder;       // without drive and without leading "\"
};

Settings& settings();
void resetSettings();

// SET DATE FORMAT: the format as given; the century setting then applies to it.
void setDateFormat(const std::string& format);
// SET CENTURY: on widens a two-letter year of the format to four letters, off
// narrows it again, as the host runtime does.
void setCentury(bool on);

// A date as text in the current format; the empty date gives blanks of that width.
std::string dtoc(Date d);
// Text in the current format read as a date; the empty date when it does not parse.
Date ctod(const std::string& text);
Date today();

// A turn is one request of the user or the host: each call through the library's face and
// each action in a dialog begins one. What the platform learns about the world in a turn (a
// server that did not answer) holds for the rest of that turn only, so that a try after
// the server is back goes to the server.
uint64_t turn();
void newTurn();

}  // namespace kx::rt
