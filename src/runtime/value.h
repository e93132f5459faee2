// The dynamic value that every argument, result and variable holds.
// Arrays, objects and code blocks are shared references, as in the host runtime.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kx {

class Value;
using Array = std::vector<Value>;
using Args = std::vector<Value>;

enum class Kind { Nil, Character, Numeric, Logical, Date, Array, Object, Block };

// A date as a day number (days since 0001-01-01 in the proleptic Gregorian
// calendar, plus one); 0 is the empty date.
struct Date {
  long day = 0;
  static Date fromYmd(int y, int m, int d);
  void toYmd(int& y, int& m, int& d) const;
  bool empty() const { return day == 0; }
  bool operator==(const Date&) const = default;
};

// Objects of the runtime (error objects, sessions, dialogs) derive from this.
struct Object {
  virtual ~Object() = default;
  virtual std::string className() const = 0;
};

// A code block: a callable with its own arguments. `text` is what a transcript shows.
struct Block {
  std::function<Value(Args&)> fn;
  std::string text = "{|| ... }";
};

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(double n) : v_(n) {}
  Value(int n) : v_(static_cast<double>(n)) {}
  Value(long n) : v_(static_cast<double>(n)) {}
  Value(long long n) : v_(static_cast<double>(n)) {}
  Value(unsigned n) : v_(static_cast<double>(n)) {}
  Value(unsigned long n) : v_(static_cast<double>(n)) {}
  Value(bool b) : v_(b) {}
  Value(Date d) : v_(d) {}
  Value(std::shared_ptr<Array> a) : v_(std::move(a)) {}
  Value(std::shared_ptr<Object> o) : v_(std::move(o)) {}
  Value(std::shared_ptr<Block> b) : v_(std::move(b)) {}

  // A new array value holding these elements (a fresh shared reference).
  static Value array(Array elements = {});
  static Value block(std::function<Value(Args&)> fn, std::string text = "{|| ... }");

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNil() const { return kind() == Kind::Nil; }
  bool isChar() const { return kind() == Kind::Character; }
  bool isNum() const { return kind() == Kind::Numeric; }
  bool isLog() const { return kind() == Kind::Logical; }
  bool isDate() const { return kind() == Kind::Date; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isObject() const { return kind() == Kind::Object; }
  bool isBlock() const { return kind() == Kind::Block; }

  // The host runtime's type letter: U C N L D A O B.
  char typeLetter() const;

  // Readers that never fail: a value of another kind reads as the empty text,
  // 0, false, the empty date, or no array.
  const std::string& str() const;
  double num() const;
  long long integer() const;  // num() truncated towards zero
  bool log() const;
  Date date() const;
  std::shared_ptr<Array> arr() const;
  std::shared_ptr<Object> obj() const;
  std::shared_ptr<Block> blk() const;

  // Typed object access: null when the value holds no object of that type.
  template <class T>
  std::shared_ptr<T> as() const {
    return std::dynamic_pointer_cast<T>(obj());
  }

  // Array helpers; positions count from 1, as in the host runtime. An element
  // outside the array reads as NIL.
  size_t len() const;
  Value at(size_t pos) const;
  Value& ref(size_t pos);  // the element itself; pos must lie inside the array
  void push(Value v);

  // Same kind and same content; arrays, objects and blocks by identity.
  bool same(const Value& other) const;

 private:
  std::variant<std::monostate, std::string, double, bool, Date, std::shared_ptr<Array>,
               std::shared_ptr<Object>, std::shared_ptr<Block>>
      v_;
};

// Evaluate a code block with arguments; a value that is not a block gives NIL.
Value eval(const Value& block, Args args = {});

// The literal form the host program prints: NIL, .T., "text", {1, 2}, <object Error>.
std::string literal(const Value& v);

}  // namespace kx
