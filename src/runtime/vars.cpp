// Public and private variables. Names are kept upper-cased, so Server and server are
// one variable; a private belongs to the frame of the procedure that made it.
#include "runtime/vars.h"

#include <algorithm>
#include <map>
#include <vector>

#include "runtime/error.h"

namespace kx::rt {
namespace {

// Keeps the program's variables in one process-wide store: a map of publics and a stack of maps
// for privates. Frame pushes a map when a procedure opens and pops it at the end, and lookups go
// from the newest frame down to the publics. Names pass through key() before they touch a map, so
// case never matters.
std::string key(const std::string& name) {
  std::string k = name;
  std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::toupper(c); });
  return k;
}

struct Store {
  std::map<std::string, Value> publics;
  // frames[0] is the host's own level; a procedure's frame is pushed above it.
  std::vector<std::map<std::string, Value>> frames{1};
};

Store& store() {
  static Store s;
  return s;
}

}  // namespace

Frame::Frame() { store().frames.emplace_back(); }
Frame::~Frame() {
  auto& f = store().frames;
  // The host's level must stay, since declarePrivate() writes to the last frame. After
  // resetVariables() a Frame still open finds nothing of its own to pop.
  if (f.size() > 1) f.pop_back();
}

int depth() { return static_cast<int>(store().frames.size()) - 1; }

void declarePublic(const std::string& name, Value value) {
  store().publics[key(name)] = std::move(value);
}

void declarePrivate(const std::string& name, Value value) {
  store().frames.back()[key(name)] = std::move(value);
}

// A procedure also sees its callers' privates. The pointer survives later insertions, but not the
// closing of its frame, restorePublics() or resetVariables().
Value* find(const std::string& name) {
  auto& s = store();
  const std::string k = key(name);
  for (auto it = s.frames.rbegin(); it != s.frames.rend(); ++it) {
    auto found = it->find(k);
    if (found != it->end()) return &found->second;
  }
  auto found = s.publics.find(k);
  return found == s.publics.end() ? nullptr : &found->second;
}

bool exists(const std::string& name) { return find(name) != nullptr; }

// A public hidden by a private in any open frame counts as not public.
bool isPublic(const std::string& name) {
  auto& s = store();
  const std::string k = key(name);
  for (auto& f : s.frames)
    if (f.count(k)) return false;
  return s.publics.count(k) > 0;
}

Value get(const std::string& name) {
  if (Value* v = find(name)) return *v;
  auto e = makeError(EG_NOVAR, 1003, "Variable does not exist", name);
  raise(e);
  // Reached only when raise() returns.
  return Value();
}

Value peek(const std::string& name) {
  Value* v = find(name);
  return v ? *v : Value();
}

void set(const std::string& name, Value value) {
  if (Value* v = find(name)) {
    *v = std::move(value);
    return;
  }
  declarePrivate(name, std::move(value));
}

SavedPublics savePublics() {
  const auto& p = store().publics;
  return SavedPublics(p.begin(), p.end());
}

void restorePublics(const SavedPublics& saved) {
  auto& p = store().publics;
  // Clearing first drops publics made since the save. The saved names are already upper-cased, so
  // they skip key().
  p.clear();
  for (const auto& [k, v] : saved) p[k] = v;
}

void resetVariables() {
  auto& s = store();
  s.publics.clear();
  s.frames.assign(1, {});
}

}  // namespace kx::rt
