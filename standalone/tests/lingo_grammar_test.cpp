// The Lingo grammar shared by `run` and `save --set`: what a literal becomes,
// and where and why a text is refused.
#include <gtest/gtest.h>

#include <string>

#include "host_session.h"
#include "lingo_grammar.h"
#include "lingo_values.h"

namespace zelhost {
namespace {

struct LiteralCase {
  const char* text;
  const char* put;  // the value as `put` shows it
};

// The table fixes the normalizations: spaces and leading zeros vanish, TRUE and FALSE print as 1
// and 0, keyword case is ignored, rect spacing is regularized and a trailing `--` comment is
// dropped, while both int32 extremes still parse.
TEST(LingoLiteral, ValuesAsPutShowsThem) {
  const LiteralCase cases[] = {
      {"90", "90"},
      {"-3", "-3"},
      {"  007  ", "7"},
      {"000000000000012", "12"},
      {"2147483647", "2147483647"},
      {"-2147483648", "-2147483648"},
      {"#zelRLE", "#zelRLE"},
      {"#_2x", "#_2x"},
      {"\"a b -- c\"", "\"a b -- c\""},
      {"\"\"", "\"\""},
      {"TRUE", "1"},
      {"false", "0"},
      {"Void", "<Void>"},
      {"point(5, -7)", "point(5, -7)"},
      {"RECT( 0 ,0,10 , 20 )", "rect(0, 0, 10, 20)"},
      {"[]", "[]"},
      {"[255, 0, [#a, \"b\"], point(1, 2)]", "[255, 0, [#a, \"b\"], point(1, 2)]"},
      {"5 -- a comment", "5"},
  };
  // One session serves every case, so symbols made by earlier cases stay in its table.
  Session session;
  for (const LiteralCase& c : cases) {
    Value v;
    ParseError error;
    // ASSERT stops at the first refusal and prints the text with the parser's message.
    ASSERT_TRUE(ParseLiteral(session, c.text, &v, &error)) << c.text << ": " << error.message;
    EXPECT_EQ(session.Format(v), c.put) << c.text;
  }
}

TEST(LingoLiteral, SymbolsKeepTheirFirstSpelling) {
  Session session;
  Value first, second;
  ParseError error;
  ASSERT_TRUE(ParseLiteral(session, "#zelPNG", &first, &error));
  ASSERT_TRUE(ParseLiteral(session, "#ZELpng", &second, &error));
  // The two spellings differ only in case, so they resolve to one symbol id, and Format shows the
  // spelling stored first.
  EXPECT_EQ(first.AsSymbol(), second.AsSymbol());
  EXPECT_EQ(session.Format(second), "#zelPNG");
}

struct ErrorCase {
  const char* text;
  // Offset into the text at which the parser anchors the refusal.
  std::size_t position;
  const char* message;
};

// Positions show how errors are anchored: whitespace-only text at its end (3), a bad integer or a
// point/rect arity or type error at the start of that value (4 when it sits inside a list), a
// missing separator at the offending token, an unclosed call at the text's end (10).
TEST(LingoLiteral, RefusalsSayWhereAndWhy) {
  const ErrorCase cases[] = {
      {"", 0, "expected a value"},
      {"   ", 3, "expected a value"},
      {"-- only a comment", 0, "expected a value"},
      {"2147483648", 0, "integer out of range"},
      {"-2147483649", 0, "integer out of range"},
      {"99999999999999999999999", 0, "integer out of range"},
      {"- 5", 0, "unexpected character"},
      {"5 6", 2, "expected the end after the value"},
      {"12abc", 2, "expected the end after the value"},
      {"\"open", 0, "unended string"},
      {"# x", 0, "expected a symbol's name"},
      {"[1, 2", 5, "expected ',' or ']'"},
      {"[1, ]", 4, "expected a value"},
      {"[1 2]", 3, "expected ',' or ']'"},
      {"point(1)", 0, "point needs 2 integers"},
      {"rect(1, 2, 3)", 0, "rect needs 4 integers"},
      {"point(1, #a)", 0, "point needs integers"},
      {"point(1, 2", 10, "expected ',' or ')'"},
      {"[1, point(1, \"x\")]", 4, "point needs integers"},
      {"x", 0, "not a literal value"},
      {"[1, size(2)]", 4, "not a literal value"},
      {"new(xtra \"ZELIMAGEEXPORT\")", 0, "not a literal value"},
      {"new(5)", 4, "expected xtra \"NAME\""},
      {"5 = 6", 2, "expected the end after the value"},
      {"5;", 1, "unexpected character"},
  };
  Session session;
  for (const ErrorCase& c : cases) {
    Value v;
    ParseError error;
    // EXPECT rather than ASSERT, so every failing case is reported in one run.
    EXPECT_FALSE(ParseLiteral(session, c.text, &v, &error)) << c.text;
    EXPECT_EQ(error.position, c.position) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
  }
}

// What only a script gives a value to: names, calls and new(xtra ...).
TEST(LingoGrammar, ScriptFormsParseIntoTrees) {
  Expr e;
  ParseError error;
  // Unlike ParseLiteral, ParseExpressionText accepts names, calls and new(xtra ...), building an
  // Expr tree instead of a Value.
  ASSERT_TRUE(ParseExpressionText("ZelSave(me, [x], new(xtra \"Z\"))", &e, &error))
      << error.message;
  EXPECT_EQ(e.kind, Expr::Kind::Call);
  EXPECT_EQ(e.text, "ZelSave");
  ASSERT_EQ(e.items.size(), 3u);
  EXPECT_EQ(e.items[0].kind, Expr::Kind::Name);
  // "ZelSave(" is eight characters, so `me` begins at offset 8.
  EXPECT_EQ(e.items[0].position, 8u);
  EXPECT_EQ(e.items[1].kind, Expr::Kind::List);
  EXPECT_EQ(e.items[1].items.at(0).kind, Expr::Kind::Name);
  EXPECT_EQ(e.items[2].kind, Expr::Kind::New);
  // For New, text holds the xtra's name without its quotes.
  EXPECT_EQ(e.items[2].text, "Z");
}

// A hostile text must not exhaust the stack: deep nesting is a syntax error
// at the bracket that opens one level too many.
TEST(LingoGrammar, NestingIsBounded) {
  Expr e;
  ParseError error;
  // 256 levels is the deepest text that still parses.
  const std::string fits = std::string(256, '[') + std::string(256, ']');
  EXPECT_TRUE(ParseExpressionText(fits, &e, &error)) << error.message;
  // Three texts one level or far too deep: 257 balanced brackets, 50000 unclosed brackets and
  // 50000 unclosed calls.
  for (const std::string& deep :
       {std::string(257, '[') + std::string(257, ']'), std::string(50000, '['), [] {
          std::string s;
          for (int i = 0; i < 50000; ++i) s += "f(";
          return s;
        }()}) {
    // Reset, so a message left by the previous case cannot pass the checks.
    error = {};
    EXPECT_FALSE(ParseExpressionText(deep, &e, &error));
    EXPECT_EQ(error.message, "nested too deeply");
    // The 257th `[` sits at offset 256; each call takes two characters, so the `(` of the 257th
    // call is at 2 * 256 + 1 = 513.
    EXPECT_EQ(error.position, deep[0] == '[' ? 256u : 513u);  // the opening bracket
  }
}

TEST(LingoGrammar, ParsingStopsAfterOneExpression) {
  std::vector<Token> tokens;
  ParseError error;
  // The trailing comment yields no token, leaving seven tokens and End.
  ASSERT_TRUE(Tokenize("x = [1, 2] -- set x", &tokens, &error));
  ASSERT_EQ(tokens.size(), 8u);  // x = [ 1 , 2 ] End
  // Starting at 2 skips `x` and `=`, so parsing begins at `[`.
  std::size_t pos = 2;
  Expr e;
  // ParseExpression consumes one expression and leaves pos on the first token after it, here End.
  ASSERT_TRUE(ParseExpression(tokens, &pos, &e, &error));
  EXPECT_EQ(e.kind, Expr::Kind::List);
  EXPECT_EQ(tokens[pos].kind, TokenKind::End);
}

}  // namespace
}  // namespace zelhost
