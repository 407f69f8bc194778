// Scripts of `zelexport run` that need no module: variables, lists, `put`,
// and what keeps a hostile script from crashing the runner.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host_session.h"
#include "lingo_runner.h"
#include "value_services.h"

namespace zelhost {
namespace {

struct ScriptRun {
  int code;
  std::string out, err;
};

ScriptRun RunScript(const std::string& text) {
  Session session;
  std::istringstream script(text);
  std::ostringstream out, err;
  const int code = RunLingoScript(session, "t.lingo", script, out, err);
  return {code, out.str(), err.str()};
}

// `a = []`, then `times` lines of `a = [a]`: a list `times + 1` deep.
std::string Deepening(int times) {
  std::string s = "a = []\n";
  for (int i = 0; i < times; ++i) s += "a = [a]\n";
  return s;
}

std::string Brackets(int n) { return std::string(n, '[') + std::string(n, ']'); }

TEST(LingoRunner, NestingIsBoundedWhereverAListIsBuilt) {
  struct Case {
    const char* what;
    std::string script;
    int code;
    const char* err;
  };
  const Case cases[] = {
      {"256 deep from a variable", Deepening(255) + "put a\n", 0, ""},
      {"one more", Deepening(256) + "put a\n", 2, "t.lingo:257: nested too deeply\n"},
      // The script: refused at the first line too deep, no crash.
      {"20000 times", Deepening(20000) + "put a\n", 2, "t.lingo:257: nested too deeply\n"},
      {"a literal 256 deep", "put " + Brackets(256) + "\n", 0, ""},
      {"a literal 257 deep", "x = 1\nput " + Brackets(257) + "\n", 2,
       "t.lingo:2: nested too deeply\n"},
      {"a bare call 257 deep", "f(" + Brackets(257) + ")\n", 2, "t.lingo:1: nested too deeply\n"},
      {"a variable inside a literal", Deepening(253) + "b = [[[a]]]\n", 2,
       "t.lingo:255: nested too deeply\n"},
      {"an ordinary slip stays a syntax error", "put [1, 2\n", 2, "t.lingo:1: syntax error\n"},
  };
  for (const Case& c : cases) {
    const ScriptRun r = RunScript(c.script);
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    if (c.code == 0) {
      EXPECT_EQ(r.out, "-- " + Brackets(256) + "\n") << c.what;
    }
  }
}

// A list that holds another twice, forty times over, stands for 2^40 lists.
TEST(LingoRunner, PutOfAHugeValueIsCut) {
  std::string script = "a = [1]\n";
  for (int i = 0; i < 40; ++i) script += "a = [a, a]\n";
  const ScriptRun r = RunScript(script + "put a\nput 7\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  const std::size_t firstEnd = r.out.find('\n');
  ASSERT_NE(firstEnd, std::string::npos);
  const std::string first = r.out.substr(0, firstEnd);
  EXPECT_EQ(first.size(), 3 + Session::kMaxShown + 3);
  EXPECT_EQ(first.substr(0, 12), "-- [[[[[[[[[");
  EXPECT_EQ(first.substr(first.size() - 3), "...");
  EXPECT_EQ(r.out.substr(firstEnd + 1), "-- 7\n");
}

TEST(LingoRunner, AUtf8ByteOrderMarkStartsAScript) {
  struct Case {
    const char* script;
    int code;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBFput 5\n", 0, "-- 5\n", ""},
      {"\xEF\xBB\xBFx = [1]\r\nput x\r\n", 0, "-- [1]\n", ""},
      {"\xEF\xBB\xBF", 0, "", ""},
      // Only the file's first bytes: elsewhere it is a stray character.
      {"put 5\n\xEF\xBB\xBFput 6\n", 2, "-- 5\n", "t.lingo:2: syntax error\n"},
  };
  for (const Case& c : cases) {
    const ScriptRun r = RunScript(c.script);
    EXPECT_EQ(r.code, c.code) << c.script;
    EXPECT_EQ(r.out, c.out) << c.script;
    EXPECT_EQ(r.err, c.err) << c.script;
  }
}

// The module builds lists through the list service: it must not make one
// deeper than a script may, nor one that holds itself.
TEST(ListService, AppendKeepsListsWithinTheirNesting) {
  SymbolTable symbols;
  ValueServices services(&symbols);
  zel::ListService* ls = &services.list.iface;
  auto append = [&](const Value& list, const Value& item) {
    zel::HostValue raw = list.raw();
    return ls->ops->Append(ls, &raw, &item.raw());
  };

  Value deepest = Value::List({});
  for (int n = 1; n < kMaxNesting; ++n) {
    Value outer = Value::List({});
    ASSERT_EQ(append(outer, deepest), zel::kStatusOk) << n;
    deepest = outer;
  }
  EXPECT_EQ(deepest.Nesting(), kMaxNesting);
  Value tooDeep = Value::List({});
  EXPECT_EQ(append(tooDeep, deepest), zel::kStatusFailed);
  EXPECT_TRUE(tooDeep.Items().empty());

  Value self = Value::List({Value::Integer(1)});
  EXPECT_EQ(append(self, self), zel::kStatusFailed);
  EXPECT_EQ(self.Items().size(), 1u);

  // Inner is held by outer, whose depth counts inner's: inner may take items
  // that keep its depth, not one that would deepen it (nor outer, itself a
  // cycle).
  Value inner = Value::List({Value::List({})});
  Value outer = Value::List({inner});
  EXPECT_EQ(append(inner, Value::List({})), zel::kStatusOk);
  EXPECT_EQ(append(inner, Value::Integer(3)), zel::kStatusOk);
  EXPECT_EQ(append(inner, Value::List({Value::List({})})), zel::kStatusFailed);
  EXPECT_EQ(append(inner, outer), zel::kStatusFailed);
  EXPECT_EQ(inner.Items().size(), 3u);
  EXPECT_EQ(outer.Nesting(), 3);
  // Once outer is gone, inner holds nothing back.
  outer = Value();
  EXPECT_EQ(append(inner, Value::List({Value::List({})})), zel::kStatusOk);
  EXPECT_EQ(inner.Nesting(), 3);

  EXPECT_EQ(append(Value::Integer(4), Value::Integer(5)), zel::kStatusFailed);
}

}  // namespace
}  // namespace zelhost
