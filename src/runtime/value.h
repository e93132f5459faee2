// The dynamic value that every argument, result and variable holds.
// Arrays, objects and code blocks are shared references, as in the host runtime.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
  Value() noexcept {}
  Value(std::nullptr_t) noexcept {}
  Value(const char* s) : Value(std::string(s)) {}
  Value(std::string s);
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(double n) noexcept : kind_(Kind::Numeric) { u_.n = n; }
  Value(int n) noexcept : Value(static_cast<double>(n)) {}
  Value(long n) noexcept : Value(static_cast<double>(n)) {}
  Value(long long n) noexcept : Value(static_cast<double>(n)) {}
  Value(unsigned n) noexcept : Value(static_cast<double>(n)) {}
  Value(unsigned long n) noexcept : Value(static_cast<double>(n)) {}
  Value(bool b) noexcept : kind_(Kind::Logical) { u_.b = b; }
  Value(Date d) noexcept : kind_(Kind::Date) { u_.day = d.day; }
  Value(std::shared_ptr<Object> o);
  Value(std::shared_ptr<Block> b);

  Value(const Value& o) noexcept : kind_(o.kind_), u_(o.u_) { retain(); }
  Value(Value&& o) noexcept : kind_(o.kind_), u_(o.u_) { o.kind_ = Kind::Nil; }
  Value& operator=(const Value& o) noexcept {
    Value(o).swap(*this);
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    Value(std::move(o)).swap(*this);
    return *this;
  }
  ~Value() {
    if (counted()) release();
  }
  void swap(Value& o) noexcept {
    std::swap(kind_, o.kind_);
    std::swap(u_, o.u_);
  }

  // A new array value holding these elements (a fresh shared reference).
  static Value array(Array elements = {});
  static Value block(std::function<Value(Args&)> fn, std::string text = "{|| ... }");

  Kind kind() const { return kind_; }
  bool isNil() const { return kind_ == Kind::Nil; }
  bool isChar() const { return kind_ == Kind::Character; }
  bool isNum() const { return kind_ == Kind::Numeric; }
  bool isLog() const { return kind_ == Kind::Logical; }
  bool isDate() const { return kind_ == Kind::Date; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isObject() const { return kind_ == Kind::Object; }
  bool isBlock() const { return kind_ == Kind::Block; }

  // The host runtime's type letter: U C N L D A O B.
  char typeLetter() const;

  // Readers that never fail: a value of another kind reads as the empty text,
  // 0, false, the empty date, or no array.
  const std::string& str() const;
  double num() const { return kind_ == Kind::Numeric ? u_.n : 0; }
  long long integer() const;  // num() truncated towards zero
  bool log() const { return kind_ == Kind::Logical && u_.b; }
  Date date() const { return kind_ == Kind::Date ? Date{u_.day} : Date{}; }
  // The array as a shared reference of its own; elements() reads it without one.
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
  const Value& item(size_t pos) const;  // as at(), a NIL that lives for ever outside
  Value& ref(size_t pos);  // the element itself; pos must lie inside the array
  void push(Value v);
  const Array* elements() const;  // the array's elements, or null for another kind
  Array* elements();

  // Same kind and same content; arrays, objects and blocks by identity.
  bool same(const Value& other) const;

 private:
  // Texts, arrays, objects and blocks live in a counted cell of their own, shared by
  // every copy; a text never changes once made, so sharing it is as good as a copy. The
  // empty text needs no cell. Sixteen bytes a value keep large arrays small.
  struct Cell {
    std::atomic<unsigned> refs{1};
  };
  bool counted() const {
    return kind_ >= Kind::Array || (kind_ == Kind::Character && u_.cell != nullptr);
  }
  void retain() const noexcept {
    if (counted()) u_.cell->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept;  // lets go of the cell of a counted value
  struct TextCell;
  struct ArrayCell;
  struct ObjectCell;
  struct BlockCell;

  Kind kind_ = Kind::Nil;
  union Payload {
    double n;
    bool b;
    long day;
    Cell* cell;
  } u_{};
};
// Evaluate a code block with arguments; a value that is not a block gives NIL.
Value eval(const Value& block, Args args = {});

// The literal form the host program prints: NIL, .T., "text", {1, 2}, <object Error>.
std::string literal(const Value& v);

}  // namespace kx
