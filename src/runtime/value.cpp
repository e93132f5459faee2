// The dynamic value: readers that never fail, array helpers, and the literal form
// the host program prints.
#include "runtime/value.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string_view>
#include <utility>

#include "runtime/text.h"

namespace kx {
namespace {
// Packs a value of any kind into one 64-bit word, reads it back, and prints it as a literal. A
// number, logical or day sits in the word itself; a non-empty text, an array, an object or a block
// goes into a heap cell whose address is kept under the kind's tag. Copies share the cell, and the
// last one to let go deletes it in release(). The readers check the tag first and give a neutral
// result for another kind. literal() walks a value through write(), which feeds either a string or
// a buffered stream.
const std::string kEmpty;

// Days from 0001-01-01 (day 1) in the proleptic Gregorian calendar.
long daysFromCivil(int y, int m, int d) {
  // Years run from March here, so January and February belong to the year before and the leap day
  // comes last.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0: 1 April gives (153 * 1 + 2) / 5 = 31, the length of
  // March.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;  // days since 1970-01-01
}
// For 0001-01-01 daysFromCivil gives -719162; adding this makes it 1 and leaves 0 free for the
// empty date.
constexpr long kEpochOffset = 719163;  // day number of 1970-01-01, with 0001-01-01 = 1
}  // namespace

// An impossible date gives the empty date: 2100-02-29 is refused, as 2100 divides by 100 but not
// by 400. The month must pass its check before it indexes kDays.
Date Date::fromYmd(int y, int m, int d) {
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31) return Date{};
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int max = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  if (d > max) return Date{};
  return Date{daysFromCivil(y, m, d) + kEpochOffset};
}

void Date::toYmd(int& y, int& m, int& d) const {
  if (day == 0) {
    y = m = d = 0;
    return;
  }
  // Counts from 0000-03-01, undoing daysFromCivil: day 1 becomes 306, which the steps below turn
  // into year 1, month 1, day 1.
  long z = day - kEpochOffset + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. On the last day of an era 146096 - 100 + 4 - 1
  // = 145999 gives year 399; without the last term it would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

struct Value::TextCell : Cell {
  explicit TextCell(std::string t) : text(std::move(t)) {}
  std::string text;
};
struct Value::ArrayCell : Cell {
  explicit ArrayCell(Array a) : items(std::move(a)) {}
  Array items;
};
struct Value::ObjectCell : Cell {
  explicit ObjectCell(std::shared_ptr<Object> o) : object(std::move(o)) {}
  std::shared_ptr<Object> object;
};
struct Value::BlockCell : Cell {
  explicit BlockCell(std::shared_ptr<Block> b) : block(std::move(b)) {}
  std::shared_ptr<Block> block;
};

uint64_t Value::cellBits(uint64_t tag, Cell* cell) {
  const auto at = reinterpret_cast<uintptr_t>(cell);
  // User space addresses take 48 bits on every machine we build for; one beyond them
  // cannot be kept, and going on would lose the cell.
  if (static_cast<uint64_t>(at) > kPayload) {
    std::fputs("kardonex: a memory address beyond 48 bits cannot be kept in a value\n", stderr);
    std::abort();
  }
  return tagged(tag, at);
}

// The empty text keeps payload 0 and gets no cell, so counted() and str() must test the payload
// before they touch one.
Value::Value(std::string s) : bits_(tagged(kTextTag, 0)) {
  if (!s.empty()) bits_ = cellBits(kTextTag, new TextCell(std::move(s)));
}

Value::Value(Date d) noexcept {
  // Day numbers far beyond any calendar are held at the nearest one 48 bits keep.
  constexpr long kMax = (1L << 47) - 1;
  bits_ = tagged(kDateTag, static_cast<uint64_t>(std::clamp(d.day, -kMax, kMax)));
}

Value::Value(std::shared_ptr<Object> o)
    : bits_(cellBits(kObjectTag, new ObjectCell(std::move(o)))) {}

Value::Value(std::shared_ptr<Block> b) : bits_(cellBits(kBlockTag, new BlockCell(std::move(b)))) {}

// Call it for a counted value only, as the destructor does. Cell has no virtual destructor, so the
// tag must choose the type to delete; deleting an ArrayCell releases its elements in turn.
void Value::release() noexcept {
  Cell* c = cell();
  // Acquire as well as release: the last holder must see what other threads did with the cell
  // before deleting it.
  if (c->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  switch (tag()) {
    case kTextTag:
      delete static_cast<TextCell*>(c);
      break;
    case kArrayTag:
      delete static_cast<ArrayCell*>(c);
      break;
    case kObjectTag:
      delete static_cast<ObjectCell*>(c);
      break;
    case kBlockTag:
      delete static_cast<BlockCell*>(c);
      break;
    default:
      break;
  }
}

Value Value::array(Array elements) {
  Value v;
  v.bits_ = cellBits(kArrayTag, new ArrayCell(std::move(elements)));
  return v;
}

Value Value::block(std::function<Value(Args&)> fn, std::string text) {
  auto b = std::make_shared<Block>();
  b->fn = std::move(fn);
  b->text = std::move(text);
  return Value(b);
}

static_assert(sizeof(Value) == 8, "a value is one word");

char Value::typeLetter() const {
  // In the order of Kind, which differs from the order of the tags; a new kind needs its letter at
  // the same place.
  static const char kLetters[] = "UCNLDAOB";
  return kLetters[static_cast<int>(kind())];
}

// The reference points into the shared cell and holds only while some value keeps that cell;
// kEmpty lasts as long as the process.
const std::string& Value::str() const {
  if (isChar() && payload() != 0) return static_cast<TextCell*>(cell())->text;
  return kEmpty;
}
Date Value::date() const {
  if (!isDate()) return Date{};
  // The day's 48 bits, their sign carried back.
  return Date{static_cast<long>(static_cast<int64_t>(bits_ << 16) >> 16)};
}
long long Value::integer() const {
  double n = num();
  if (!std::isfinite(n)) return 0;
  // Casting a double beyond the range of long long is undefined, so 1e19 stops at 9e18; the check
  // above turns NaN and infinities into 0.
  if (n > 9e18) return static_cast<long long>(9e18);
  if (n < -9e18) return static_cast<long long>(-9e18);
  return static_cast<long long>(n);
}
const Array* Value::elements() const {
  return isArray() ? &static_cast<ArrayCell*>(cell())->items : nullptr;
}
// as_const picks the const overload; without it this would call itself for ever.
Array* Value::elements() { return const_cast<Array*>(std::as_const(*this).elements()); }
std::shared_ptr<Array> Value::arr() const {
  auto* items = const_cast<Array*>(elements());
  if (!items) return nullptr;
  // The shared reference holds a copy of this value, so the cell lives as long as it.
  return std::shared_ptr<Array>(items, [keep = *this](Array*) {});
}
std::shared_ptr<Object> Value::obj() const {
  if (isObject()) return static_cast<ObjectCell*>(cell())->object;
  return nullptr;
}
std::shared_ptr<Block> Value::blk() const {
  if (isBlock()) return static_cast<BlockCell*>(cell())->block;
  return nullptr;
}

size_t Value::len() const {
  if (const Array* a = elements()) return a->size();
  if (isChar()) return txt::len(str());
  return 0;
}
const Value& Value::item(size_t pos) const {
  static const Value kNil;
  const Array* a = elements();
  if (!a || pos < 1 || pos > a->size()) return kNil;
  return (*a)[pos - 1];
}
Value Value::at(size_t pos) const { return item(pos); }
Value& Value::ref(size_t pos) { return (*elements())[pos - 1]; }
// Every copy of the array value sees the new element; a value of another kind is left as it is.
// Taking v by value lets an element of this same array be pushed even if the vector moves.
void Value::push(Value v) {
  if (Array* a = elements()) a->push_back(std::move(v));
}

bool Value::same(const Value& o) const {
  if (kind() != o.kind()) return false;
  switch (kind()) {
    case Kind::Nil:
      return true;
    case Kind::Character:
      return str() == o.str();
    case Kind::Numeric:
      return num() == o.num();
    case Kind::Logical:
      return log() == o.log();
    case Kind::Date:
      return date() == o.date();
    case Kind::Array:
      return bits_ == o.bits_;
    case Kind::Object:
      // Two values made from one shared_ptr have separate cells, so the object pointers are
      // compared, not the words as for arrays.
      return obj() == o.obj();
    case Kind::Block:
      return blk() == o.blk();
  }
  return false;
}

Value eval(const Value& block, Args args) {
  // This reference keeps the block alive while it runs, even if it overwrites the variable that
  // held it.
  auto b = block.blk();
  if (!b || !b->fn) return Value();
  return b->fn(args);
}

namespace {

// Where a literal goes, a piece at a time.
class LiteralSink {
 public:
  virtual void put(std::string_view piece) = 0;

 protected:
  ~LiteralSink() = default;
};

class StringSink final : public LiteralSink {
 public:
  void put(std::string_view piece) override { text.append(piece); }
  std::string text;
};

// Pieces gathered into blocks of 64 KiB, each written to the stream whole.
class StreamSink final : public LiteralSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) { block_.reserve(kBlock); }
  // Writes out the last, partly filled block, which would otherwise be lost.
  ~StreamSink() { flush(); }
  void put(std::string_view piece) override {
    // Flushing first keeps the pieces in order: with 60000 bytes held, a piece of 10000 passes
    // 65536, so the block goes out and the piece starts the next. A piece of a whole block or more
    // then goes straight to the stream.
    if (block_.size() + piece.size() > kBlock) flush();
    if (piece.size() >= kBlock)
      out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    else
      block_.append(piece);
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  void flush() {
    out_.write(block_.data(), static_cast<std::streamsize>(block_.size()));
    block_.clear();
  }
  std::ostream& out_;
  std::string block_;
};

void write(LiteralSink& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Nil:
      return out.put("NIL");
    case Kind::Character: {
      // Single quotes serve only a text that has double quotes and no single ones. With both
      // inside, double quotes are used and nothing is escaped.
      const char* quote =
          v.str().find('"') != std::string::npos && v.str().find('\'') == std::string::npos ? "'"
                                                                                            : "\"";
      out.put(quote);
      out.put(v.str());
      return out.put(quote);
    }
    case Kind::Numeric:
      return out.put(txt::numText(v.num()));
    case Kind::Logical:
      return out.put(v.log() ? ".T." : ".F.");
    case Kind::Date: {
      int y, m, d;
      v.date().toYmd(y, m, d);
      if (v.date().empty()) return out.put("0d00000000");
      char buf[16];
      snprintf(buf, sizeof buf, "0d%04d%02d%02d", y, m, d);
      return out.put(buf);
    }
    case Kind::Array: {
      out.put("{");
      const Array* a = v.elements();
      for (size_t i = 0; i < a->size(); ++i) {
        if (i) out.put(", ");
        write(out, (*a)[i]);
      }
      return out.put("}");
    }
    case Kind::Object:
      out.put("<object ");
      out.put(v.obj()->className());
      return out.put(">");
    case Kind::Block:
      out.put("<block ");
      out.put(v.blk()->text);
      return out.put(">");
  }
  out.put("NIL");
}

}  // namespace

std::string literal(const Value& v) {
  StringSink s;
  write(s, v);
  // A member of a local is not moved on return by itself; without the move the text would be
  // copied.
  return std::move(s.text);
}

void literal(std::ostream& out, const Value& v) {
  // Its destructor flushes on return, so the stream has the whole literal by then.
  StreamSink s(out);
  write(s, v);
}

}  // namespace kx
