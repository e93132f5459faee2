// The dynamic value: readers that never fail, array helpers, and the literal form
// the host program prints.
#include "runtime/value.h"

#include <cmath>

#include "runtime/text.h"

namespace kx {
namespace {
const std::string kEmpty;

// Days from 0001-01-01 (day 1) in the proleptic Gregorian calendar.
long daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;  // days since 1970-01-01
}
constexpr long kEpochOffset = 719163;  // day number of 1970-01-01, with 0001-01-01 = 1
}  // namespace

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
  long z = day - kEpochOffset + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

Value Value::array(Array elements) { return Value(std::make_shared<Array>(std::move(elements))); }

Value Value::block(std::function<Value(Args&)> fn, std::string text) {
  auto b = std::make_shared<Block>();
  b->fn = std::move(fn);
  b->text = std::move(text);
  return Value(b);
}

char Value::typeLetter() const {
  static const char kLetters[] = "UCNLDAOB";
  return kLetters[v_.index()];
}

const std::string& Value::str() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  return kEmpty;
}
double Value::num() const {
  if (auto* n = std::get_if<double>(&v_)) return *n;
  return 0;
}
long long Value::integer() const {
  double n = num();
  if (!std::isfinite(n)) return 0;
  if (n > 9e18) return static_cast<long long>(9e18);
  if (n < -9e18) return static_cast<long long>(-9e18);
  return static_cast<long long>(n);
}
bool Value::log() const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  return false;
}
Date Value::date() const {
  if (auto* d = std::get_if<Date>(&v_)) return *d;
  return Date{};
}
std::shared_ptr<Array> Value::arr() const {
  if (auto* a = std::get_if<std::shared_ptr<Array>>(&v_)) return *a;
  return nullptr;
}
std::shared_ptr<Object> Value::obj() const {
  if (auto* o = std::get_if<std::shared_ptr<Object>>(&v_)) return *o;
  return nullptr;
}
std::shared_ptr<Block> Value::blk() const {
  if (auto* b = std::get_if<std::shared_ptr<Block>>(&v_)) return *b;
  return nullptr;
}

size_t Value::len() const {
  if (auto a = arr()) return a->size();
  if (isChar()) return txt::len(str());
  return 0;
}
Value Value::at(size_t pos) const {
  auto a = arr();
  if (!a || pos < 1 || pos > a->size()) return Value();
  return (*a)[pos - 1];
}
Value& Value::ref(size_t pos) { return (*arr())[pos - 1]; }
void Value::push(Value v) {
  if (auto a = arr()) a->push_back(std::move(v));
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
      return arr() == o.arr();
    case Kind::Object:
      return obj() == o.obj();
    case Kind::Block:
      return blk() == o.blk();
  }
  return false;
}

Value eval(const Value& block, Args args) {
  auto b = block.blk();
  if (!b || !b->fn) return Value();
  return b->fn(args);
}

std::string literal(const Value& v) {
  switch (v.kind()) {
    case Kind::Nil:
      return "NIL";
    case Kind::Character:
      if (v.str().find('"') != std::string::npos && v.str().find('\'') == std::string::npos)
        return "'" + v.str() + "'";
      return "\"" + v.str() + "\"";
    case Kind::Numeric:
      return txt::numText(v.num());
    case Kind::Logical:
      return v.log() ? ".T." : ".F.";
    case Kind::Date: {
      int y, m, d;
      v.date().toYmd(y, m, d);
      if (v.date().empty()) return "0d00000000";
      char buf[16];
      snprintf(buf, sizeof buf, "0d%04d%02d%02d", y, m, d);
      return buf;
    }
    case Kind::Array: {
      std::string out = "{";
      auto a = v.arr();
      for (size_t i = 0; i < a->size(); ++i) {
        if (i) out += ", ";
        out += literal((*a)[i]);
      }
      return out + "}";
    }
    case Kind::Object:
      return "<object " + v.obj()->className() + ">";
    case Kind::Block:
      return "<block " + v.blk()->text + ">";
  }
  return "NIL";
}

}  // namespace kx
