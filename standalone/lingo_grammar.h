// The grammar of Lingo values and calls, one for `zelexport run` and for
// `zelexport save --set`. Parsing only: it makes a tree and needs no host,
// so what it accepts can be tested (and fuzzed) on its own; lingo_values.h
// turns trees into values.
//
//   expression := integer | "text" | #name | [expression, ...]
//               | TRUE | FALSE | VOID | new(xtra "name")
//               | name | name(expression, ...)
//   integer    := optional minus sign and decimal digits, within 32 bits
//
// Words compare without regard to case; `--` starts a comment to the end of
// the text; text has no escapes (it ends at the next quote). Lists and calls
// nest at most kMaxNesting deep (host_value.h), as values do.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelhost {

// Why a text or a value nests too deeply: the grammar's refusal and a
// script's, when it would build a list deeper than any value may be.
inline constexpr char kNestedTooDeeply[] = "nested too deeply";

// Where parsing stopped: the byte offset in the text, and why.
struct ParseError {
  std::size_t position = 0;
  std::string message;
};

enum class TokenKind {
  End,
  Integer,
  String,
  Symbol,
  Name,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Comma,
  Equals
};

struct Token {
  TokenKind kind;
  std::string text;  // string: its contents; symbol: the name without '#'
  std::int32_t number = 0;
  std::size_t position = 0;
};

// The tokens of the text, the last one End. False with *error at the first
// character that starts no token, an unended string or an integer outside
// 32 bits.
bool Tokenize(std::string_view text, std::vector<Token>* out, ParseError* error);

struct Expr {
  enum class Kind {
    Integer,  // also TRUE (1) and FALSE (0)
    String,
    Symbol,
    Void,
    List,  // items
    Name,  // text
    Call,  // text(items...)
    New,   // new(xtra "text")
  };
  Kind kind = Kind::Void;
  std::int32_t number = 0;
  std::string text;
  std::vector<Expr> items;
  std::size_t position = 0;  // where it starts in the text
};

// One expression from tokens[*pos] on; *pos is left after it.
bool ParseExpression(const std::vector<Token>& tokens, std::size_t* pos, Expr* out,
                     ParseError* error);

// The whole text as one expression.
bool ParseExpressionText(std::string_view text, Expr* out, ParseError* error);

// Whether a word is one of the grammar's own (the text in lower case).
bool IsGrammarWord(std::string_view lowerWord);

}  // namespace zelhost
