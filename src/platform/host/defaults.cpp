// The default implementations of the host's operations: messages and questions over
// the dialog pack, paths and the user name from the configuration, INI reading, the end.
#include "platform/host/defaults.h"

#include "platform/host/host.h"
#include "platform/host/ini.h"
#include "platform/ui/ui.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx::host {
namespace {

// Fills a table of named operations with their built-in behaviour, mostly thin adapters that turn
// loosely typed arguments into calls on the ui layer. A missing argument reads as NIL, so an
// operation may be called with fewer arguments than it looks at. Folders and the user name are
// taken from config() at each call, so a later change there takes effect without reinstalling.
// Where code here goes through call() by name, a replaced entry is honoured as well.
Value arg(const Args& a, size_t i) { return i < a.size() ? a[i] : Value(); }

// A text argument as a box shows it; callers sometimes pass numbers.
std::string text(const Value& v) {
  if (v.isChar()) return v.str();
  if (v.isNil()) return "";
  if (v.isNum()) return txt::numText(v.num());
  return literal(v);
}

Args from(const Args& a, size_t first) {
  return first < a.size() ? Args(a.begin() + first, a.end()) : Args{};
}

std::vector<std::string> captions(const Value& v) {
  std::vector<std::string> out;
  if (v.isArray())
    for (size_t i = 1; i <= v.len(); ++i) out.push_back(text(v.at(i)));
  else if (v.isChar())
    out.push_back(v.str());
  return out;
}

// `op` is captured as a bare pointer, so it must outlive the table entry, as the string literals
// passed below do.
Op messageOp(const char* op, ui::LineSep sep) {
  return [op, sep](Args& a) {
    ui::message(op, text(arg(a, 0)), text(arg(a, 1)), from(a, 2), sep);
    return Value();
  };
}

Value gdeExe() {
  std::string base = config().base;
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  return Value(base);
}

Value gdeSam() {
  if (!config().dataFolder.empty()) return Value(config().dataFolder);
  if (!config().lastOpened.empty()) return Value(config().lastOpened);
  // Last resort; a DB_adresa that is not text gives an empty text, not NIL.
  Value db = rt::peek("DB_adresa");
  return db.isChar() ? db : Value("");
}

Value userName() {
  std::string name = loginName();
  std::string why;
  if (!checkUserName(name, &why)) {
    // The name becomes a folder under the base folder: a bad one must not reach a path.
    ui::message("USER_NAME", why, "STOP", {}, ui::LineSep::LineEnd);
    rt::quit(why);
  }
  return Value(name);
}

Value iniRead(Args& a) {
  // The type letter is trimmed and ignores case, so " n " asks for a number; anything else, or
  // nothing, asks for text.
  bool number = txt::upper(txt::alltrim(text(arg(a, 0)))) == "N";
  std::string file = text(arg(a, 3));
  if (txt::alltrim(file).empty()) file = call("GDE_EXE").str() + "\\kardonex.ini";
  auto value = iniFileValue(file, text(arg(a, 1)), text(arg(a, 2)));
  // A missing file or key gives 0 here and an empty text below, so the caller cannot tell it from
  // a stored 0 or an empty value.
  if (number) return Value(value ? txt::val(*value) : 0.0);
  return Value(value ? *value : std::string());
}

}  // namespace

bool checkUserName(const std::string& name, std::string* why) {
  // Returns false itself, so each check can return it directly; `why` may be null.
  auto refuse = [why](std::string msg) {
    if (why) *why = std::move(msg);
    return false;
  };
  std::string n = txt::alltrim(name);
  if (n.empty()) return refuse("Windows korisničko ime je prazno.");
  // Win32 drops trailing dots, so a name of dots alone would name the base folder or above.
  if (n.find_first_not_of('.') == std::string::npos)
    return refuse("Windows korisničko ime \"" + n + "\" ne može biti ime foldera.");
  // Unsigned matters: where char is signed, the bytes of a UTF-8 letter such as "Š" would be
  // negative and fall under the `c < 32` test.
  for (unsigned char c : n) {
    if (c < 32 || c == 127)
      return refuse("Windows korisničko ime sadrži kontrolni znak i ne može biti ime foldera.");
    if (std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      return refuse("Windows korisničko ime \"" + n + "\" sadrži znak \"" +
                    std::string(1, static_cast<char>(c)) + "\" i ne može biti ime foldera.");
  }
  return true;
}

void installErrorHandler() {
  rt::setDefaultErrorHandler([](std::shared_ptr<rt::Error> e) -> Value {
    std::string msg = e ? e->message() : "Greška";
    ui::message("C__GRESKA", msg, "Greška", {}, ui::LineSep::LineEnd);
    rt::quit(msg);
  });
}

NoticeGuard::NoticeGuard(const std::string& t) { call("EC_P", {Value(t)}); }

NoticeGuard::~NoticeGuard() {
  if (!up_) return;
  // An exception leaving a destructor would terminate the program.
  try {
    call("EC_K");
  } catch (...) {
    // Runs while a program end unwinds as well; the notice is given up either way.
  }
}

void NoticeGuard::remove(const std::string& t) {
  if (!up_) return;
  // Cleared before the call, so that if EC_K throws, the destructor does not call it a second
  // time.
  up_ = false;
  call("EC_K", {t.empty() ? Value() : Value(t)});
}

// Nothing in here may use call(): on first use the table is still being initialised by this very
// function.
void installDefaults(std::map<std::string, Op>& t) {
  installErrorHandler();

  t["GDE_EXE"] = [](Args&) { return gdeExe(); };
  t["GDE_SAM"] = [](Args&) { return gdeSam(); };
  t["USER_NAME"] = [](Args&) { return userName(); };
  t["INI_READ"] = iniRead;
  t["QUIT_QUIT"] = [](Args&) -> Value { rt::quit("QUIT_QUIT"); };

  t["C__PORUKA"] = messageOp("C__PORUKA", ui::LineSep::Semicolon);
  t["C__GRESKA"] = messageOp("C__GRESKA", ui::LineSep::Semicolon);
  t["C_PORUKA"] = messageOp("C_PORUKA", ui::LineSep::LineEnd);
  t["C_GRESKA"] = messageOp("C_GRESKA", ui::LineSep::LineEnd);
  t["C__PROCITAJ"] = [](Args& a) {
    ui::view("C__PROCITAJ", text(arg(a, 0)), text(arg(a, 1)), from(a, 2));
    return Value();
  };
  t["C__NEDA"] = [](Args& a) {
    return Value(ui::question("C__NEDA", text(arg(a, 0)), text(arg(a, 1)), from(a, 2)));
  };
  // ALERTBOX(owner, text, captions, style, title, options...)
  t["ALERTBOX"] = [](Args& a) {
    Args extras{arg(a, 3)};
    // Index 4 is the title, already passed on its own: six arguments give the extras a[3] and
    // a[5].
    for (size_t i = 5; i < a.size(); ++i) extras.push_back(a[i]);
    return Value(ui::choice("ALERTBOX", text(arg(a, 1)), text(arg(a, 4)), captions(arg(a, 2)),
                            std::move(extras)));
  };
  // F_ND(text, "", mark, title)
  t["F_ND"] = [](Args& a) {
    return Value(ui::question("F_ND", text(arg(a, 0)), text(arg(a, 3)), {arg(a, 1), arg(a, 2)}));
  };
  // EUPIS(initial, digits, title): 0 means cancelled.
  t["EUPIS"] = [](Args& a) {
    Value init = arg(a, 0);
    int digits = arg(a, 1).isNil() ? 4 : static_cast<int>(arg(a, 1).integer());
    auto n = ui::number("EUPIS", text(arg(a, 2)), init.num(), digits, {init, arg(a, 1)});
    return Value(n ? *n : 0.0);
  };
  t["EC_P"] = [](Args& a) {
    ui::showNotice("EC_P", text(arg(a, 0)));
    return Value();
  };
  t["EC_K"] = [](Args& a) {
    ui::removeNotice("EC_K", text(arg(a, 0)));
    return Value();
  };
  t["TON_GRESKE"] = [](Args&) {
    ui::sound("TON_GRESKE");
    return Value();
  };
  t["TON_PORUKE"] = [](Args&) {
    ui::sound("TON_PORUKE");
    return Value();
  };
  // Also empties the stack of engines DBE_STARI saved, so a closing 0 after a reset finds nothing
  // to restore.
  installSuiteDefaults(t);
}

}  // namespace kx::host
