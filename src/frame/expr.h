// The expression language of the host program and of the C entry point: literals,
// arrays, variables, assignment, calls of exported procedures, @NAME by reference.
#pragma once

#include <string>

#include "runtime/value.h"

namespace kx {

enum class EvalStatus { Ok = 0, Other = 1, Usage = 2, Ended = 3 };

struct EvalResult {
  EvalStatus status = EvalStatus::Ok;
  Value value;
  std::string message;  // why it failed (usage) or why the program ended
};

// Evaluates one expression at the host's own level. A name that is assigned and
// unknown becomes a public. There are no escapes: a backslash is an ordinary
// character inside a text literal.
EvalResult evaluate(const std::string& expression);

// Parses without evaluating; false with a message when the text is not an expression.
bool parses(const std::string& expression, std::string* why);

}  // namespace kx
