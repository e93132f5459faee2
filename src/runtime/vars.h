// Public and private variables: names ignore case; publics live until the process
// ends, privates live in the frame of the procedure that created them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/value.h"

namespace kx::rt {

// One procedure activation. Every exported procedure opens one at its top; the
// privates it creates (by declaration or by plain assignment) are gone when it closes.
class Frame {
 public:
  Frame();
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
};

// PUBLIC name := value. A public of that name that already exists takes the value.
void declarePublic(const std::string& name, Value value = Value());

// PRIVATE name := value, in the current frame; it hides a public or an outer
// private of the same name until the frame closes.
void declarePrivate(const std::string& name, Value value = Value());

// Whether the name is visible from here (a private of an open frame or a public).
bool exists(const std::string& name);
bool isPublic(const std::string& name);

// The variable's value. A name that does not exist goes through the error handler
// ("Variable does not exist"); when the handler lets the program go on, NIL.
Value get(const std::string& name);

// The value, or NIL without any error when the name does not exist.
Value peek(const std::string& name);

// The variable itself, or null when the name does not exist.
Value* find(const std::string& name);

// Plain assignment: the visible variable of that name takes the value; a name that
// does not exist becomes a private of the current frame.
void set(const std::string& name, Value value);

// Every public as it is now, and all of them put back so: a dry run leaves the host's
// publics as it found them.
using SavedPublics = std::vector<std::pair<std::string, Value>>;
SavedPublics savePublics();
void restorePublics(const SavedPublics& saved);

// Removes every variable and frame; for tests and for a host that starts anew.
void resetVariables();

// Number of open frames (0 at the host's own level).
int depth();

}  // namespace kx::rt
