// The host operations of the year list: FONT_CODEPAGE, which names a font in the dialog
// pack's own form ("12.Archivo Narrow"), the way control templates take their fonts.
#include "platform/host/defaults.h"
#include "runtime/text.h"

namespace kx::host {
namespace {

// FONT_CODEPAGE(size, face, code page, flag). The code page and the flag choose a
// character set on a desktop; every backend here draws UTF-8, so they pass through.
Value fontCodepage(Args& a) {
  Value size = a.size() > 0 ? a[0] : Value();
  Value face = a.size() > 1 ? a[1] : Value();
  std::string name = face.isChar() ? txt::alltrim(face.str()) : "";
  if (!size.isNum() || size.num() <= 0) return Value(name);
  return Value(txt::numText(size.num()) + "." + name);
}

}  // namespace

void installYearsDefaults(std::map<std::string, Op>& t) { t["FONT_CODEPAGE"] = fontCodepage; }

}  // namespace kx::host
