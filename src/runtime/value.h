// The dynamic value that every argument, result and variable holds.
// Arrays, objects and code blocks are shared references, as in the host runtime.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class Value;

// Before the name Array below, which the kind of the same name would shadow.
enum class Kind { Nil, Character, Numeric, Logical, Date, Array, Object, Block };

using Array = std::vector<Value>;
using Args = std::vector<Value>;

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
  Value(double n) noexcept : bits_(n != n ? kQuietNaN : std::bit_cast<uint64_t>(n)) {}
  Value(int n) noexcept : Value(static_cast<double>(n)) {}
  Value(long n) noexcept : Value(static_cast<double>(n)) {}
  Value(long long n) noexcept : Value(static_cast<double>(n)) {}
  Value(unsigned n) noexcept : Value(static_cast<double>(n)) {}
  Value(unsigned long n) noexcept : Value(static_cast<double>(n)) {}
  Value(bool b) noexcept : bits_(tagged(kLogicalTag, b ? 1 : 0)) {}
  Value(Date d) noexcept;
  Value(std::shared_ptr<Object> o);
  Value(std::shared_ptr<Block> b);

  Value(const Value& o) noexcept : bits_(o.bits_) { retain(); }
  Value(Value&& o) noexcept : bits_(o.bits_) { o.bits_ = kNilBits; }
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
  void swap(Value& o) noexcept { std::swap(bits_, o.bits_); }

  // A new array value holding these elements (a fresh shared reference).
  static Value array(Array elements = {});
  static Value block(std::function<Value(Args&)> fn, std::string text = "{|| ... }");

  Kind kind() const {
    static constexpr Kind kTagged[] = {Kind::Nil,   Kind::Character, Kind::Logical, Kind::Date,
                                       Kind::Array, Kind::Object,    Kind::Block};
    return tag() < kNilTag ? Kind::Numeric : kTagged[tag() - kNilTag];
  }
  bool isNil() const { return bits_ == kNilBits; }
  bool isChar() const { return tag() == kTextTag; }
  bool isNum() const { return tag() < kNilTag; }
  bool isLog() const { return tag() == kLogicalTag; }
  bool isDate() const { return tag() == kDateTag; }
  bool isArray() const { return tag() == kArrayTag; }
  bool isObject() const { return tag() == kObjectTag; }
  bool isBlock() const { return tag() == kBlockTag; }

  // The host runtime's type letter: U C N L D A O B.
  char typeLetter() const;

  // Readers that never fail: a value of another kind reads as the empty text,
  // 0, false, the empty date, or no array.
  const std::string& str() const;
  double num() const { return isNum() ? std::bit_cast<double>(bits_) : 0; }
  long long integer() const;  // num() truncated towards zero
  bool log() const { return isLog() && payload() != 0; }
  Date date() const;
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
  Value& ref(size_t pos);               // the element itself; pos must lie inside the array
  void push(Value v);
  const Array* elements() const;  // the array's elements, or null for another kind
  Array* elements();

  // Same kind and same content; arrays, objects and blocks by identity.
  bool same(const Value& other) const;

 private:
  // A value is one 64-bit word, so that large arrays stay small. A number is its own
  // double. Every other kind is a NaN that arithmetic never makes (a number that is NaN
  // is kept as the one quiet NaN): its top sixteen bits tell the kind, the low 48 hold
  // the logical, the day, or the address of the cell. Texts, arrays, objects and blocks
  // live in a counted cell of their own, shared by every copy; a text never changes once
  // made, so sharing it is as good as a copy, and the empty text needs no cell.
  static constexpr uint64_t kNilTag = 0xFFF9, kTextTag = 0xFFFA, kLogicalTag = 0xFFFB,
                            kDateTag = 0xFFFC, kArrayTag = 0xFFFD, kObjectTag = 0xFFFE,
                            kBlockTag = 0xFFFF;
  static constexpr uint64_t kPayload = (uint64_t{1} << 48) - 1;
  static constexpr uint64_t kQuietNaN = 0x7FF8000000000000;
  static constexpr uint64_t tagged(uint64_t tag, uint64_t payload) {
    return tag << 48 | (payload & kPayload);
  }
  static constexpr uint64_t kNilBits = kNilTag << 48;

  struct Cell {
    std::atomic<unsigned> refs{1};
  };
  struct TextCell;
  struct ArrayCell;
  struct ObjectCell;
  struct BlockCell;

  uint64_t tag() const { return bits_ >> 48; }
  uint64_t payload() const { return bits_ & kPayload; }
  Cell* cell() const { return reinterpret_cast<Cell*>(static_cast<uintptr_t>(payload())); }
  static uint64_t cellBits(uint64_t tag, Cell* cell);
  bool counted() const { return tag() >= kArrayTag || (tag() == kTextTag && payload() != 0); }
  void retain() const noexcept {
    if (counted()) cell()->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept;  // lets go of the cell of a counted value

  uint64_t bits_ = kNilBits;
};
// Evaluate a code block with arguments; a value that is not a block gives NIL.
Value eval(const Value& block, Args args = {});

// The literal form the host program prints: NIL, .T., "text", {1, 2}, <object Error>.
std::string literal(const Value& v);
// The same written to a stream as it is formed, so that a large array is never held twice.
void literal(std::ostream& out, const Value& v);

}  // namespace kx
