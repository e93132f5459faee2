// Value, variable and error semantics of the runtime: shared arrays, case-insensitive
// names, private lifetime, by-reference arguments, the handler and the program end.
#include <gtest/gtest.h>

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

TEST_F(RuntimeTest, LiteralForms) {
  struct Case {
    Value v;
    const char* text;
  } cases[] = {
      {Value(), "NIL"},          {Value(true), ".T."},         {Value(false), ".F."},
      {Value(0), "0"},           {Value(-12), "-12"},          {Value(2.5), "2.5"},
      {Value("C:\\X"), "\"C:\\X\""}, {Value("say \"hi\""), "'say \"hi\"'"},
      {Value::array(), "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(literal(c.v), c.text);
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
