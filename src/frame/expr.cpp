// A small recursive-descent reader for the expression language; it evaluates while
// it reads, after a first pass has checked the whole text, so a bad expression
// never calls anything.
#include "frame/expr.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include "ads/ads.h"
#include "frame/face.h"
#include "frame/table.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace kx {
namespace {

// Checks and evaluates one expression by running the same Reader twice over the text. With run_
// false it walks the grammar and looks up procedure names, but reads no variable, sets none and
// calls nothing; with run_ true the same methods do the work as they read. Both passes move i_
// forward through the text and share one depth count across nested expressions. Syntax errors
// travel as UsageError, and evaluate turns these and other failures into a status and a message.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Arrays and calls nest by recursion, so the depth is bounded: a host may run us on a
// small thread stack, and no real expression comes near this.
constexpr int kMaxDepth = 64;

// Counts one level for as long as it lives. The destructor also runs when an error is thrown, so
// the count is right on every way out.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }

 private:
  int& depth_;
};

// Serves one pass only: the position is not reset, so each pass needs a new Reader. The text is
// held by reference and must outlive it.
class Reader {
 public:
  Reader(const std::string& text, bool run) : s_(text), run_(run) {}

  Value whole() {
    Value v = expr();
    skip();
    // What is left after one full expression is an error: "1 2" stops at the 2 and reports
    // position 3. Positions in messages count from 1.
    if (i_ != s_.size())
      fail("unexpected text at position " + std::to_string(i_ + 1) + ": " + s_.substr(i_));
    return v;
  }

 private:
  // The reader recurses through expr, array and callOf; everything else stays out of
  // their frames (not inlined into them), so each level costs little stack.
  [[noreturn, gnu::noinline]] void fail(const std::string& why) { throw UsageError(why); }
  [[noreturn, gnu::noinline]] void failAt(const char* why) {
    fail(std::string(why) + " at position " + std::to_string(i_ + 1));
  }

  void skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  // Blanks are skipped even when the token does not match. That is harmless to the callers, which
  // try one token after another from the same place.
  bool eat(std::string_view tok) {
    skip();
    if (s_.compare(i_, tok.size(), tok) == 0) {
      i_ += tok.size();
      return true;
    }
    return false;
  }
  static bool nameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  [[gnu::noinline]] std::string name() {
    skip();
    size_t b = i_;
    if (i_ >= s_.size() || !nameStart(s_[i_]))
      fail("a name was expected at position " + std::to_string(i_ + 1));
    while (i_ < s_.size() && nameChar(s_[i_])) ++i_;
    return s_.substr(b, i_ - b);
  }

  Value expr() {
    DepthGuard nest(depth_);
    // The outermost expression is level 1. Elements, arguments and the right side of := each add a
    // level, so a := b := 1 uses three.
    if (depth_ > kMaxDepth) failTooDeep();
    skip();
    if (i_ >= s_.size()) failAt("an expression was expected");
    // The first character alone picks the form, and the chosen method consumes it. A leading dot
    // means a logical, so a fraction is written 0.5 and not .5.
    char c = s_[i_];
    if (c == '"' || c == '\'') return text();
    if (c == '{') return array();
    if (c == '.') return logical();
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+') return number();
    if (nameStart(c)) return named();
    failUnexpected(c);
  }

  [[noreturn, gnu::noinline]] void failTooDeep() {
    fail("the expression nests deeper than " + std::to_string(kMaxDepth) + " levels at position " +
         std::to_string(i_ + 1));
  }
  [[noreturn, gnu::noinline]] void failUnexpected(char c) {
    fail(std::string("unexpected character '") + c + "' at position " + std::to_string(i_ + 1));
  }

  [[gnu::noinline]] Value text() {
    char q = s_[i_++];
    // The text ends at the next quote of the kind that opened it; the other kind may stand inside,
    // and there is no escape character.
    size_t e = s_.find(q, i_);
    if (e == std::string::npos) fail("a text is not closed");
    std::string t = s_.substr(i_, e - i_);
    i_ = e + 1;
    return Value(t);
  }

  [[gnu::noinline]] Value logical() {
    for (const char* t : {".T.", ".t.", ".Y.", ".y."})
      if (eat(t)) return Value(true);
    for (const char* t : {".F.", ".f.", ".N.", ".n."})
      if (eat(t)) return Value(false);
    fail("a logical value .T. or .F. was expected at position " + std::to_string(i_ + 1));
  }

  [[gnu::noinline]] Value number() {
    size_t b = i_;
    if (s_[i_] == '-' || s_[i_] == '+') ++i_;
    size_t digits = i_;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    // Refuses a sign or a dot without digits, such as "-" or "-."; "5." passes.
    if (i_ == digits || (i_ == digits + 1 && s_[digits] == '.'))
      fail("a number was expected at position " + std::to_string(b + 1));
    // A number the program cannot hold is refused rather than changed into another one.
    double v = 0;
    // Only the range is tested here, on the digits without the sign, as from_chars does not accept
    // a plus. For "-12.5" it sees 12.5, while the value returned is read from the whole "-12.5".
    // An exponent is not part of a number: "1e5" stops after the 1.
    auto r = std::from_chars(s_.data() + digits, s_.data() + i_, v, std::chars_format::fixed);
    if (r.ec != std::errc())
      fail("the number at position " + std::to_string(b + 1) + " is out of range");
    return Value(txt::val(s_.substr(b, i_ - b)));
  }

  Value array() {
    ++i_;
    Array items;
    // {} is empty, but a comma must be followed by an element: {1,} is refused, unlike a left-out
    // call argument.
    if (!eat("}")) {
      do items.push_back(expr());
      while (eat(","));
      if (!eat("}")) failAt("an array is not closed with }");
    }
    return Value::array(std::move(items));
  }

  Value named() {
    std::string n = name();
    // Tested before := and (, so NIL can be neither assigned to nor called.
    if (isNil(n)) return Value();
    if (eat(":=")) {
      // The right side is read first and its value is also the result, so a := b := 1 sets b, then
      // a.
      Value v = expr();
      assign(n, v);
      return v;
    }
    if (eat("(")) return callOf(n);
    return read(n);
  }

  [[gnu::noinline]] static bool isNil(const std::string& n) { return txt::upper(n) == "NIL"; }
  [[gnu::noinline]] void assign(const std::string& n, const Value& v) {
    if (!run_) return;
    // A name not yet known becomes a public variable and so remains after the expression is done.
    if (rt::exists(n))
      rt::set(n, v);
    else
      rt::declarePublic(n, v);
  }
  // The check pass does not look the name up, because an earlier part may create it: {x := 1, x}
  // is valid although x does not exist yet.
  [[gnu::noinline]] Value read(const std::string& n) { return run_ ? rt::get(n) : Value(); }

  using Refs = std::vector<std::pair<size_t, std::string>>;

  Value callOf(const std::string& n) {
    Args args;
    Refs refs;
    skip();
    if (!eat(")")) {
      do {
        skip();
        if (i_ < s_.size() && (s_[i_] == ',' || s_[i_] == ')')) {
          args.emplace_back();  // a left-out argument arrives as NIL
          // In a do loop this goes on to the comma test, so FOO(1,) passes {1, NIL} and FOO(,1)
          // passes {NIL, 1}.
          continue;
        }
        if (eat("@"))
          byReference(args, refs);
        else
          args.push_back(expr());
      } while (eat(","));
      if (!eat(")")) failNotClosed(n);
    }
    // Only a whole call names a procedure: "FOO(" is a bad expression first.
    knownProcedure(n);
    return run_ ? perform(n, args, refs) : Value();
  }

  [[gnu::noinline]] void knownProcedure(const std::string& n) {
    if (!findProcedure(n)) fail("unknown procedure " + txt::upper(n));
  }
  [[noreturn, gnu::noinline]] void failNotClosed(const std::string& n) {
    fail("a call of " + txt::upper(n) + " is not closed with )");
  }
  [[gnu::noinline]] void byReference(Args& args, Refs& refs) {
    std::string r = name();
    // Taken before the push, so the size is the argument's own 0-based place: FOO(1, @x) records
    // {1, "x"}.
    refs.emplace_back(args.size(), r);
    if (run_ && !rt::exists(r)) rt::declarePublic(r, Value());
    args.push_back(run_ ? rt::peek(r) : Value());
  }
  [[gnu::noinline]] Value perform(const std::string& n, Args& args, const Refs& refs) {
    CallResult r = call(n, args);
    // A program end leaves before the write-back, so variables passed with @ keep their former
    // values.
    if (r.ended) throw rt::ProgramEnd(r.reason);
    // The call may have changed or shortened args; a place that no longer exists is passed over.
    for (auto& [pos, var] : refs)
      if (pos < args.size()) rt::set(var, args[pos]);
    return r.value;
  }

  const std::string& s_;
  bool run_;
  size_t i_ = 0;
  int depth_ = 0;
};

}  // namespace

bool parses(const std::string& expression, std::string* why) {
  try {
    Reader(expression, false).whole();
    return true;
  } catch (const UsageError& e) {
    if (why) *why = e.what();
    return false;
  }
}

EvalResult evaluate(const std::string& expression) {
  EvalResult r;
  std::string why;
  if (!parses(expression, &why)) {
    r.status = EvalStatus::Usage;
    r.message = why;
    return r;
  }
  try {
    // Parts are carried out as they are read, and a failure midway does not undo assignments or
    // calls already made.
    r.value = Reader(expression, true).whole();
  } catch (const rt::ProgramEnd& end) {
    // Only a program end closes the database connections; other failures leave them open for the
    // next expression.
    ads::disconnectAll();
    r.status = EvalStatus::Ended;
    r.message = end.reason();
  } catch (const UsageError& e) {
    r.status = EvalStatus::Usage;
    r.message = e.what();
  } catch (const std::exception& e) {
    r.status = EvalStatus::Other;
    r.message = e.what();
  }
  return r;
}

}  // namespace kx
