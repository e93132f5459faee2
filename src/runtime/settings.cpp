// Date format and century, default folder, search path and the current drive and
// folder of the runtime.
#include "runtime/settings.h"

#include <ctime>

namespace kx::rt {

Settings& settings() {
  static Settings s;
  return s;
}

// Assigns into the one static object, so references from settings() stay valid and see the
// defaults; the turn counter is kept.
void resetSettings() { settings() = Settings(); }

namespace {
// Starts at 1 and only grows, so a remembered turn of 0 matches no real one.
uint64_t currentTurn = 1;
}  // namespace

uint64_t turn() { return currentTurn; }
void newTurn() { ++currentTurn; }

void setDateFormat(const std::string& format) {
  settings().dateFormat = format;
  // Reapplies the flag to the new format: with century off, "dd.mm.yyyy" is stored as "dd.mm.yy".
  setCentury(settings().century);
}

void setCentury(bool on) {
  auto& s = settings();
  s.century = on;
  std::string& f = s.dateFormat;
  size_t pos = f.find_first_of("yY");
  // A format without a year stays as it is, but the flag is already stored for the next format.
  if (pos == std::string::npos) return;
  size_t end = f.find_first_not_of("yY", pos);
  if (end == std::string::npos) end = f.size();
  const char y = f[pos];  // the format keeps the case it was given in
  f.replace(pos, end - pos, std::string(on ? 4 : 2, y));
}

std::string dtoc(Date d) {
  const std::string& f = settings().dateFormat;
  int y, m, dd;
  d.toYmd(y, m, dd);
  std::string out;
  for (size_t i = 0; i < f.size();) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
    size_t run = 1;
    while (i + run < f.size() && std::tolower(static_cast<unsigned char>(f[i + run])) == c) ++run;
    if (c == 'd' || c == 'm' || c == 'y') {
      if (d.empty()) {
        out.append(run, ' ');
      } else {
        long v = c == 'd' ? dd : c == 'm' ? m : y;
        std::string num = std::to_string(v);
        // A year run shorter than four keeps the last two digits, so 2024 under "yy" prints "24";
        // the loop below pads with zeros up to the run's length.
        if (c == 'y' && run < 4) num = num.substr(num.size() > 2 ? num.size() - 2 : 0);
        while (num.size() < run) num = "0" + num;
        out += num;
      }
    } else {
      out.append(run, f[i]);
    }
    i += run;
  }
  return out;
}

Date ctod(const std::string& text) {
  const std::string& f = settings().dateFormat;
  int y = 0, m = 0, d = 0;
  size_t ti = 0;
  for (size_t i = 0; i < f.size();) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
    size_t run = 1;
    while (i + run < f.size() && std::tolower(static_cast<unsigned char>(f[i + run])) == c) ++run;
    if (c == 'd' || c == 'm' || c == 'y') {
      int v = 0;
      for (size_t k = 0; k < run && ti < text.size(); ++k, ++ti) {
        // A blank counts as a non-digit, so the blanks dtoc gives for an empty date read back as
        // the empty date.
        if (!isdigit(static_cast<unsigned char>(text[ti]))) return Date{};
        v = v * 10 + (text[ti] - '0');
      }
      (c == 'd' ? d : c == 'm' ? m : y) = v;
      // The pivot is 50: "49" becomes 2049 and "50" becomes 1950.
      if (c == 'y' && run < 4) y += y < 50 ? 2000 : 1900;
    } else {
      // Separators are skipped by count, not compared, so "31-12-24" also reads under "dd/mm/yy".
      // This may move ti past the end of the text, which the digit loop's bound check allows for.
      ti += run;
    }
    i += run;
  }
  return Date::fromYmd(y, m, d);
}

Date today() {
  time_t t = time(nullptr);
  struct tm lt;
  localtime_r(&t, &lt);
  return Date::fromYmd(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
}

}  // namespace kx::rt
