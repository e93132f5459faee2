// Value, variable and error semantics of the runtime: shared arrays, case-insensitive
// names, private lifetime, by-reference arguments, the handler and the program end.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine_fixture.h"
#include "runtime/error.h"
#include "runtime/procedure.h"
#include "runtime/settings.h"
#include "runtime/value.h"
#include "runtime/vars.h"

namespace kx {
namespace {

class RuntimeTest : public test::MachineTest {};

TEST_F(RuntimeTest, ArraysAreSharedReferences) {
  Value a = Value::array({Value(1), Value("x")});
  Value b = a;  // the same array, as in the host runtime
  b.ref(1) = Value(7);
  EXPECT_EQ(a.at(1).num(), 7);
  EXPECT_TRUE(a.same(b));
  EXPECT_FALSE(a.same(Value::array({Value(7), Value("x")})));
  EXPECT_TRUE(a.at(0).isNil());
  EXPECT_TRUE(a.at(3).isNil());
  EXPECT_EQ(literal(a), "{7, \"x\"}");
}

// Every double is a number, whatever its bits: a NaN whose bits look like another kind
// must not come back as a text or an array.
TEST_F(RuntimeTest, EveryKindKeepsItsValueInOneWord) {
  const double kInf = std::numeric_limits<double>::infinity();
  for (uint64_t bits : {0xFFFF000000000001ull, 0xFFFA123456789ABCull, 0xFFF9000000000000ull,
                        0x7FF8000000000000ull, 0xFFF8000000000000ull}) {
    Value v(std::bit_cast<double>(bits));
    EXPECT_EQ(v.kind(), Kind::Numeric) << std::hex << bits;
    EXPECT_TRUE(std::isnan(v.num())) << std::hex << bits;
    EXPECT_EQ(v.str(), "");
    EXPECT_EQ(v.elements(), nullptr);
  }
  for (double n : {0.0, -0.0, 1.5, -1e308, 5e-324, kInf, -kInf}) {
    Value v(n);
    EXPECT_EQ(v.kind(), Kind::Numeric) << n;
    EXPECT_EQ(std::bit_cast<uint64_t>(v.num()), std::bit_cast<uint64_t>(n)) << n;
  }
  for (long day : {0L, 1L, 3652059L, -5L, (1L << 47) - 1, -(1L << 47) + 1})
    EXPECT_EQ(Value(Date{day}).date().day, day) << day;
  EXPECT_EQ(Value(Date{1L << 60}).date().day, (1L << 47) - 1);
  EXPECT_TRUE(Value(true).log());
  EXPECT_FALSE(Value(false).log());
  EXPECT_EQ(Value("").kind(), Kind::Character);
  EXPECT_EQ(Value(Date{}).kind(), Kind::Date);
  EXPECT_EQ(Value(0).kind(), Kind::Numeric);
}

// A text is shared by its copies and outlives the value it came from; a moved-from value
// is NIL; an array handed out as a shared reference keeps it alive and stays the same.
TEST_F(RuntimeTest, CellsLiveAsLongAsTheirLastHolder) {
  std::shared_ptr<Array> held;
  Value copy;
  {
    Value a = Value::array({Value(std::string(100, 'x'))});
    copy = a.at(1);
    held = a.arr();
    Value moved = std::move(a);
    EXPECT_TRUE(a.isNil());
    moved.push(Value(2));
    const Value& same = moved;
    moved = same;  // a value assigned to itself is unchanged
    EXPECT_EQ(moved.len(), 2u);
  }
  EXPECT_EQ(copy.str(), std::string(100, 'x'));
  ASSERT_EQ(held->size(), 2u);
  EXPECT_EQ((*held)[1].num(), 2);

  // Copies made and let go on several threads at once leave the count right.
  Value shared = Value::array({Value("a")});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([shared] {
      for (int i = 0; i < 10000; ++i) {
        Value c = shared;
        Value d = c.at(1);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared.at(1).str(), "a");
}

TEST_F(RuntimeTest, LiteralForms) {
  struct Case {
    Value v;
    const char* text;
  } cases[] = {
      {Value(), "NIL"},
      {Value(true), ".T."},
      {Value(false), ".F."},
      {Value(0), "0"},
      {Value(-12), "-12"},
      {Value(2.5), "2.5"},
      {Value("C:\\X"), "\"C:\\X\""},
      {Value("say \"hi\""), "'say \"hi\"'"},
      {Value::array(), "{}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(literal(c.v), c.text);
    std::ostringstream streamed;
    literal(streamed, c.v);
    EXPECT_EQ(streamed.str(), c.text);
  }
}

// Written as it is formed, a large array comes out as the whole text would: pieces that
// cross the blocks it is written in, and a text larger than a block, kept whole.
TEST_F(RuntimeTest, LargeLiteralWrittenAsItIsFormed) {
  Array rows;
  for (int i = 0; i < 20000; ++i)
    rows.push_back(
        Value::array({Value("E" + std::to_string(i)), Value(i * 31), Value(i % 2 == 0)}));
  rows.push_back(Value(std::string(200000, 'x')));
  rows.push_back(Value::array({Value(), Value(std::string(70000, '"'))}));
  const Value big = Value::array(std::move(rows));
  std::ostringstream streamed;
  literal(streamed, big);
  EXPECT_EQ(streamed.str(), literal(big));
  EXPECT_GT(streamed.str().size(), 500000u);
}

TEST_F(RuntimeTest, NamesIgnoreCase) {
  rt::declarePublic("Server", Value("A"));
  EXPECT_EQ(rt::get("server").str(), "A");
  rt::set("SERVER", Value("B"));
  EXPECT_EQ(rt::get("Server").str(), "B");
  EXPECT_TRUE(rt::isPublic("sErVeR"));
}

Value makesScratch() {
  rt::Frame f;
  rt::set("zeeeee", Value(1));  // plain assignment of an unknown name: a private
  return Value(rt::exists("ZEEEEE"));
}

Value seesCallersPrivate() {
  rt::Frame f;
  return rt::peek("lExit");
}

TEST_F(RuntimeTest, PrivatesLiveInTheirFrame) {
  EXPECT_TRUE(makesScratch().log());
  EXPECT_FALSE(rt::exists("zeeeee"));  // gone at return

  rt::declarePublic("lExit", Value(false));
  {
    rt::Frame f;
    rt::declarePrivate("lExit", Value(true));  // hides the public for callees
    EXPECT_TRUE(seesCallersPrivate().log());
  }
  EXPECT_FALSE(rt::get("lExit").log());  // the public again
}

TEST_F(RuntimeTest, AssignmentReachesTheVisibleVariable) {
  rt::declarePublic("DB_adresa", Value("old"));
  {
    rt::Frame f;
    rt::set("db_adresa", Value("new"));
  }
  EXPECT_EQ(rt::get("DB_ADRESA").str(), "new");  // an existing public keeps the new value
}

TEST_F(RuntimeTest, UnknownVariableGoesThroughTheHandler) {
  std::shared_ptr<rt::Error> seen;
  rt::setErrorBlock(Value::block([&](Args& a) {
    seen = a[0].as<rt::Error>();
    return Value(false);
  }));
  EXPECT_TRUE(rt::get("nowhere").isNil());
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->genCode, rt::EG_NOVAR);
  EXPECT_EQ(seen->operation, "nowhere");
}

TEST_F(RuntimeTest, WithoutAHandlerAnErrorEndsTheProgram) {
  rt::setDefaultErrorHandler(nullptr);
  EXPECT_THROW(rt::get("nowhere"), rt::ProgramEnd);
}

TEST_F(RuntimeTest, SetErrorBlockReturnsThePrevious) {
  Value first = Value::block([](Args&) { return Value(false); });
  rt::setErrorBlock(first);
  Value old = rt::setErrorBlock(Value::block([](Args&) { return Value(true); }));
  EXPECT_TRUE(old.same(first));
}

Value byRef(Value a, Value& b) {
  b = Value("written");
  a = Value("lost");
  return Value(rt::depth());
}

TEST_F(RuntimeTest, AdapterOpensAFrameAndWritesReferencesBack) {
  Procedure p = KX_PROC(byRef);
  EXPECT_STREQ(p.name, "byRef");
  EXPECT_EQ(p.params, 2);
  Args args{Value("a")};  // the second argument left out
  Value r = p.invoke(args);
  EXPECT_EQ(r.num(), 1);  // one frame above the host's level
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0].str(), "a");
  EXPECT_EQ(args[1].str(), "written");
}

TEST_F(RuntimeTest, DatesFollowFormatAndCentury) {
  Date d = Date::fromYmd(2015, 3, 7);
  int y, m, dd;
  d.toYmd(y, m, dd);
  EXPECT_EQ(y * 10000 + m * 100 + dd, 20150307);
  EXPECT_TRUE(Date::fromYmd(2015, 2, 29).empty());

  rt::setDateFormat("dd.mm.yy");
  EXPECT_EQ(rt::dtoc(d), "07.03.15");
  rt::setCentury(true);
  EXPECT_EQ(rt::settings().dateFormat, "dd.mm.yyyy");
  EXPECT_EQ(rt::dtoc(d), "07.03.2015");
  rt::setCentury(true);  // a second switch changes nothing
  EXPECT_EQ(rt::settings().dateFormat, "dd.mm.yyyy");
  EXPECT_EQ(rt::ctod("07.03.2015").day, d.day);
  EXPECT_EQ(rt::dtoc(Date{}), "  .  .    ");  // separators stay, as in the host runtime
  rt::setCentury(false);
  EXPECT_EQ(rt::settings().dateFormat, "dd.mm.yy");
}

}  // namespace
}  // namespace kx
