// The C entry points: options of the host stand-in and expression evaluation, with
// the program end and every exception kept on this side of the boundary.
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include "frame/expr.h"
#include "frame/kardonex.h"
#include "frame/setup.h"
#include "runtime/value.h"

namespace {

struct CHost {
  kx::HostOptions options;
  bool started = false;
  std::unique_ptr<std::ifstream> answers;
};

CHost& chost() {
  static CHost h;
  return h;
}

bool start(std::string* why) {
  auto& h = chost();
  if (h.started) return true;
  kx::optionsFromEnvironment(h.options);
  if (kx::applyOptions(h.options, why) != 0) return false;
  kx::declareHostPublics();
  if (h.answers)
    kx::useScriptBackend(*h.answers, std::cout);
  else
    kx::useScriptBackend(std::cin, std::cout);
  h.started = true;
  return true;
}

void put(char* out, size_t size, const std::string& s) {
  if (!out || size == 0) return;
  size_t n = std::min(size - 1, s.size());
  std::memcpy(out, s.data(), n);
  out[n] = 0;
}

}  // namespace

extern "C" int kx_set_option(const char* name, const char* value) {
  if (!name || !value) return 2;
  auto& o = chost().options;
  std::string n = name;
  if (n == "root") o.root = value;
  else if (n == "base") o.base = value;
  else if (n == "exe-folder") o.exeFolder = value;
  else if (n == "user") o.user = value;
  else if (n == "computer") o.computer = value;
  else if (n == "data-folder") o.dataFolder = value;
  else if (n == "answers") {
    auto f = std::make_unique<std::ifstream>(value);
    if (!*f) return 2;
    chost().answers = std::move(f);
  } else {
    return 2;
  }
  if (chost().started) {
    std::string why;
    return kx::applyOptions(o, &why) == 0 ? 0 : 2;
  }
  return 0;
}

extern "C" int kx_eval(const char* expression, char* result, size_t size) {
  try {
    std::string why;
    if (!start(&why)) {
      put(result, size, why);
      return 1;
    }
    kx::EvalResult r = kx::evaluate(expression ? expression : "");
    put(result, size, r.status == kx::EvalStatus::Ok ? kx::literal(r.value) : r.message);
    return static_cast<int>(r.status);
  } catch (const std::exception& e) {
    put(result, size, e.what());
    return 1;
  } catch (...) {
    put(result, size, "unknown failure");
    return 1;
  }
}
