// The C entry points: options of the host stand-in, expression evaluation and typed
// calls, with the program end and every exception kept on this side of the boundary.
#include <cstring>
#include <istream>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <vector>

#include "frame/expr.h"
#include "frame/face.h"
#include "frame/kardonex.h"
#include "frame/options.h"
#include "frame/setup.h"
#include "operability/operability.h"
#include "platform/host/host.h"
#include "platform/os/os.h"
#include "platform/ui/backends.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "runtime/value.h"
#include "runtime/vars.h"

struct kx_value {
  kx::Value v;
  // The items of an array as values of their own, made when first asked for and
  // owned here, so kx_array_item can hand out pointers without the caller freeing them.
  mutable std::vector<std::unique_ptr<kx_value>> items;
};

namespace {

struct CHost {
  kx::HostOptions options;
  bool started = false;
  bool made = false;  // the machine root and the programs' folder made
  std::unique_ptr<std::istream> answers;
};

CHost& chost() {
  static CHost h;
  return h;
}

// The library keeps process-wide state and runs on one thread at a time; a host with
// several threads waits here. Recursive, so an operation a host installs may call back.
std::recursive_mutex& libraryLock() {
  static std::recursive_mutex m;
  return m;
}

thread_local size_t lastSize = 1;

// make false: a report that writes nothing takes the machine as it is; the first call
// that may change it makes the machine root then.
bool start(std::string* why, bool make = true) {
  auto& h = chost();
  if (h.started && (h.made || !make)) return true;
  if (h.started) {
    if (kx::applyOptions(h.options, why) != 0) return false;
    h.made = true;
    return true;
  }
  kx::optionsFromEnvironment(h.options);
  if (kx::applyOptions(h.options, why, make) != 0) return false;
  h.made = make;
  // An answers file from the environment (KARDONEX_ANSWERS) serves as one set by the host.
  if (!h.answers && !h.options.answers.empty()) {
    std::string cause;
    h.answers = kx::os::openInput(h.options.answers, &cause);
    if (!h.answers) {
      if (why) *why = "the answers file " + h.options.answers + " cannot be read: " + cause;
      return false;
    }
  }
  kx::ui::BackendSetting setting;
  setting.wanted = h.options.ui.empty() ? "script" : h.options.ui;
  setting.answers = h.answers.get();  // null: standard input and output, set up when used
  setting.answersGiven = static_cast<bool>(h.answers);
  setting.qtModule = h.options.qtModule;
  setting.playFile = h.options.qtAnswers;
  kx::ui::BackendChoice chosen = kx::ui::chooseBackend(setting);
  if (!chosen.backend) {
    if (why) *why = chosen.error;
    return false;
  }
  kx::ui::useBackend(std::move(chosen.backend));
  kx::declareHostPublics();
  h.started = true;
  return true;
}

// Copies s as snprintf would, never splitting a UTF-8 character; true when all of it fit.
bool put(char* out, size_t size, const std::string& s) {
  lastSize = s.size() + 1;
  if (!out || size == 0) return s.empty();
  size_t n = std::min(size - 1, s.size());
  if (n < s.size())
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, s.data(), n);
  out[n] = 0;
  return n == s.size();
}

kx_value* make(kx::Value v) {
  auto* out = new (std::nothrow) kx_value;
  if (out) out->v = std::move(v);
  return out;
}

// Where a typed call's answer goes: the status it returns, and the value (or the reason)
// made for the caller when it asked for one. Nothing stands there until the call answers.
class Answer {
 public:
  explicit Answer(kx_value** result) : result_(result) {
    if (result_) *result_ = nullptr;
  }
  int operator()(int status, kx::Value v) const {
    if (result_) *result_ = make(std::move(v));
    return status;
  }

 private:
  kx_value** result_;
};

// A call whose answer is text in the caller's buffer: a start that fails, or a failure
// thrown on the way, is told there with status 1.
template <class Body>
int answerInText(char* result, size_t size, bool make, Body body) {
  std::lock_guard<std::recursive_mutex> lock(libraryLock());
  try {
    std::string why;
    if (!start(&why, make)) {
      put(result, size, why);
      return 1;
    }
    return body();
  } catch (const std::exception& e) {
    put(result, size, e.what());
    return 1;
  } catch (...) {
    put(result, size, "unknown failure");
    return 1;
  }
}

}  // namespace

extern "C" const char* kx_version(void) { return KX_VERSION; }

extern "C" int kx_set_option(const char* name, const char* value) {
  if (!name || !value) return 2;
  std::lock_guard<std::recursive_mutex> lock(libraryLock());
  const kx::OptionSpec* spec = kx::findOption(name);
  if (!spec || !(spec->use & kx::kLibrary) || !spec->field) return 2;
  auto& o = chost().options;
  // Checked as the command line checks it, so that a name refused there is refused here
  // at once, not at the first call with advice meant for the command line.
  if (spec->field == &kx::HostOptions::user && !kx::host::checkUserName(value)) return 2;
  if (spec->field == &kx::HostOptions::ui && !kx::ui::findBackend(value)) return 2;
  if (spec->field == &kx::HostOptions::answers) {
    std::string why;
    auto f = kx::os::openInput(value, &why);
    if (!f) return 2;
    chost().answers = std::move(f);
  }
  o.*spec->field = value;
  if (chost().started) {
    std::string why;
    return kx::applyOptions(o, &why, chost().made) == 0 ? 0 : 2;
  }
  return 0;
}

extern "C" int kx_eval(const char* expression, char* result, size_t size) {
  return answerInText(result, size, /*make=*/true, [&] {
    kx::EvalResult r = kx::evaluate(expression ? expression : "");
    const bool ok = r.status == kx::EvalStatus::Ok;
    const bool fit = put(result, size, ok ? kx::literal(r.value) : r.message);
    return ok && !fit ? KX_TOO_SMALL : static_cast<int>(r.status);
  });
}

extern "C" size_t kx_last_size(void) { return lastSize; }

extern "C" int kx_status_json(char* result, size_t size, int* next_start) {
  return answerInText(result, size, /*make=*/false, [&] {
    int exit = 1;
    const std::string text = kx::operability::statusJson(&exit);
    if (next_start) *next_start = exit;
    return put(result, size, text) ? 0 : KX_TOO_SMALL;
  });
}

extern "C" int kx_call(const char* name, size_t argc, kx_value* const* argv, kx_value** result) {
  std::lock_guard<std::recursive_mutex> lock(libraryLock());
  const Answer answer(result);
  try {
    std::string why;
    if (!start(&why)) return answer(KX_FAILED, kx::Value(why));
    if (!name) return answer(KX_USAGE, kx::Value("a procedure name is needed"));
    kx::Args args;
    args.reserve(argc);
    for (size_t i = 0; i < argc; ++i) args.push_back(argv && argv[i] ? argv[i]->v : kx::Value());
    kx::CallResult r = kx::call(name, args);
    if (!r.found) return answer(KX_USAGE, kx::Value("unknown procedure " + kx::txt::upper(name)));
    for (size_t i = 0; i < argc && i < args.size(); ++i)
      if (argv && argv[i] && !argv[i]->v.same(args[i])) {
        argv[i]->v = args[i];
        argv[i]->items.clear();
      }
    if (r.ended) return answer(KX_ENDED, kx::Value(r.reason));
    return answer(KX_OK, r.value);
  } catch (const kx::rt::ProgramEnd& end) {
    return answer(KX_ENDED, kx::Value(end.reason()));
  } catch (const std::exception& e) {
    return answer(KX_FAILED, kx::Value(e.what()));
  } catch (...) {
    return answer(KX_FAILED, kx::Value("unknown failure"));
  }
}

extern "C" kx_value* kx_nil(void) { return make(kx::Value()); }
extern "C" kx_value* kx_text(const char* utf8) { return make(kx::Value(utf8 ? utf8 : "")); }
extern "C" kx_value* kx_number(double n) { return make(kx::Value(n)); }
extern "C" kx_value* kx_logical(int b) { return make(kx::Value(b != 0)); }

extern "C" kx_value* kx_array(size_t n, kx_value* const* items) {
  try {
    kx::Array a;
    a.reserve(n);
    for (size_t i = 0; i < n; ++i) a.push_back(items && items[i] ? items[i]->v : kx::Value());
    return make(kx::Value::array(std::move(a)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

extern "C" int kx_kind(const kx_value* v) { return v ? static_cast<int>(v->v.kind()) : KX_NIL; }

extern "C" const char* kx_as_text(const kx_value* v) { return v ? v->v.str().c_str() : ""; }

extern "C" double kx_as_number(const kx_value* v) { return v ? v->v.num() : 0; }

extern "C" int kx_as_logical(const kx_value* v) { return v && v->v.log() ? 1 : 0; }

extern "C" int kx_as_date(const kx_value* v, int* year, int* month, int* day) {
  int y = 0, m = 0, d = 0;
  const bool date = v && v->v.isDate() && !v->v.date().empty();
  if (date) v->v.date().toYmd(y, m, d);
  if (year) *year = y;
  if (month) *month = m;
  if (day) *day = d;
  return date ? 1 : 0;
}

extern "C" size_t kx_array_size(const kx_value* v) { return v ? v->v.len() : 0; }

extern "C" const kx_value* kx_array_item(const kx_value* v, size_t i) {
  if (!v || !v->v.isArray()) return nullptr;
  const kx::Array* arr = v->v.elements();
  if (!arr || i >= arr->size()) return nullptr;
  // The array is a shared reference that a later call may have changed: the items
  // follow it, made anew when its length no longer matches.
  if (v->items.size() != arr->size()) {
    v->items.clear();
    v->items.resize(arr->size());
  }
  auto& item = v->items[i];
  if (!item)
    item.reset(make((*arr)[i]));
  else if (!item->v.same((*arr)[i]))
    item->v = (*arr)[i], item->items.clear();
  return item.get();
}

extern "C" void kx_free(kx_value* v) { delete v; }

extern "C" int kx_get_public(const char* name, kx_value** result) {
  std::lock_guard<std::recursive_mutex> lock(libraryLock());
  const Answer answer(result);
  try {
    std::string why;
    if (!start(&why)) return answer(KX_FAILED, kx::Value(why));
    if (!name || !kx::rt::isPublic(name))
      return answer(KX_USAGE,
                    kx::Value("there is no public variable " + std::string(name ? name : "")));
    return answer(KX_OK, kx::rt::peek(name));
  } catch (const std::exception& e) {
    return answer(KX_FAILED, kx::Value(e.what()));
  }
}
