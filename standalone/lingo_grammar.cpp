/*
 * Turns a short Lingo-style text into an Expr tree in two passes. Tokenize splits the text into
 * tokens and always ends the vector with an End token. Parser then walks them by recursive
 * descent: integers, strings, symbols, bracketed lists, bare names, calls, new(xtra "NAME") and
 * the words true, false and void. The first failure stops everything and leaves its position and
 * message in the ParseError. ParseExpressionText runs both passes and demands that nothing follow
 * the value.
 */
#include "lingo_grammar.h"

#include <cctype>

#include "host_value.h"

namespace zelhost {

namespace {

// Bytes go through unsigned char, as the ctype functions accept no negative value other than EOF.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Fail(ParseError* error, std::size_t position, const char* message) {
  error->position = position;
  error->message = message;
  return false;
}

// Any number of digits (leading zeros included) as long as the value fits.
bool ReadInteger(std::string_view text, std::size_t* i, Token* t, ParseError* error) {
  const std::size_t start = *i;
  const bool negative = text[*i] == '-';
  if (negative) ++*i;
  // The negative limit is one larger, so -2147483648 is read and 2147483648 is refused. value is
  // 64-bit and checked after every digit, so it never exceeds 21474836489.
  const std::int64_t limit = negative ? std::int64_t{INT32_MAX} + 1 : INT32_MAX;
  std::int64_t value = 0;
  for (; *i < text.size() && IsDigit(text[*i]); ++*i) {
    value = value * 10 + (text[*i] - '0');
    if (value > limit) return Fail(error, start, "integer out of range");
  }
  t->kind = TokenKind::Integer;
  // The token's text and position include the minus sign.
  t->text = std::string(text.substr(start, *i - start));
  t->number = static_cast<std::int32_t>(negative ? -value : value);
  t->position = start;
  return true;
}

// Lists and calls nest by recursion; kMaxNesting keeps a hostile text from
// exhausting the stack (the tree's destructor recurses as deeply).

class Parser {
 public:
  // Keeps a reference to tokens, which must outlive the parser.
  Parser(const std::vector<Token>& tokens, std::size_t pos, ParseError* error)
      : tokens_(tokens), pos_(pos), error_(error) {}

  bool Expression(Expr* out) {
    const Token& t = Peek();
    out->position = t.position;
    switch (t.kind) {
      case TokenKind::Integer:
        ++pos_;
        out->kind = Expr::Kind::Integer;
        out->number = t.number;
        return true;
      case TokenKind::String:
        ++pos_;
        out->kind = Expr::Kind::String;
        out->text = t.text;
        return true;
      case TokenKind::Symbol:
        ++pos_;
        out->kind = Expr::Kind::Symbol;
        out->text = t.text;
        return true;
      case TokenKind::LBracket:
        ++pos_;
        out->kind = Expr::Kind::List;
        return Items(TokenKind::RBracket, out);
      case TokenKind::Name:
        // Not advanced here: NameExpression reads the name itself.
        return NameExpression(out);
      default:
        return Fail(error_, t.position, "expected a value");
    }
  }

  std::size_t pos() const { return pos_; }

 private:
  const Token& Peek(std::size_t ahead = 0) const {
    const std::size_t i = pos_ + ahead;
    // Past the end, Peek answers with the last token, the End that Tokenize appends, so lookahead
    // never reads outside the vector.
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }

  bool Expect(TokenKind kind, const char* message) {
    if (Peek().kind != kind) return Fail(error_, Peek().position, message);
    ++pos_;
    return true;
  }

  // Expressions separated by commas up to `close`; the opening bracket is read.
  bool Items(TokenKind close, Expr* out) {
    // Lists and calls share this depth. With kMaxNesting at 256, 256 nested brackets parse and the
    // 257th fails, reported at its opening token.
    if (depth_ == kMaxNesting) return Fail(error_, tokens_[pos_ - 1].position, kNestedTooDeeply);
    // The scope lowers depth_ again on every return, failures included.
    const DepthScope scope(depth_);
    if (Peek().kind == close) {
      ++pos_;
      return true;
    }
    for (;;) {
      Expr item;
      if (!Expression(&item)) return false;
      out->items.push_back(std::move(item));
      if (Peek().kind == close) {
        ++pos_;
        return true;
      }
      // A trailing comma, as in [1,], then fails in Expression with "expected a value".
      if (!Expect(TokenKind::Comma,
                  close == TokenKind::RBracket ? "expected ',' or ']'" : "expected ',' or ')'"))
        return false;
    }
  }

  bool NameExpression(Expr* out) {
    const Token& name = Peek();
    const std::string lower = Lower(name.text);
    ++pos_;
    // Keywords match in any case: TRUE becomes the integer 1 and False becomes 0.
    if (lower == "true" || lower == "false") {
      out->kind = Expr::Kind::Integer;
      out->number = lower == "true" ? 1 : 0;
      return true;
    }
    if (lower == "void") {
      out->kind = Expr::Kind::Void;
      return true;
    }
    out->text = name.text;
    // A name followed by '(' becomes a call whose arguments are read as items; new without '('
    // stays a plain name.
    if (Peek().kind != TokenKind::LParen) {
      out->kind = Expr::Kind::Name;
      return true;
    }
    ++pos_;
    // new(xtra "Foo") gives a New node whose text is Foo, in place of the name new.
    if (lower == "new") {
      out->kind = Expr::Kind::New;
      if (Peek().kind != TokenKind::Name || Lower(Peek().text) != "xtra")
        return Fail(error_, Peek().position, "expected xtra \"NAME\"");
      ++pos_;
      if (Peek().kind != TokenKind::String)
        return Fail(error_, Peek().position, "expected a string");
      out->text = Peek().text;
      ++pos_;
      return Expect(TokenKind::RParen, "expected ')'");
    }
    out->kind = Expr::Kind::Call;
    return Items(TokenKind::RParen, out);
  }

  struct DepthScope {
    explicit DepthScope(int& depth) : depth(depth) { ++depth; }
    ~DepthScope() { --depth; }
    int& depth;
  };

  const std::vector<Token>& tokens_;
  std::size_t pos_;
  ParseError* error_;
  int depth_ = 0;
};

}  // namespace

bool Tokenize(std::string_view text, std::vector<Token>* out, ParseError* error) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const bool nextIsDigit = i + 1 < text.size() && IsDigit(text[i + 1]);
    const bool nextIsMinus = i + 1 < text.size() && text[i + 1] == '-';
    // Each token keeps the offset of its first character, which a ParseError reports.
    Token t{TokenKind::End, "", 0, i};
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    // Two minus signs end the whole scan, so everything after them, later lines included, is
    // ignored; the End token then sits at the first minus.
    if (c == '-' && nextIsMinus) break;  // a comment to the end
    // A minus counts as a sign only before a digit: -5 is one Integer token, while -x fails as an
    // unexpected character.
    if (IsDigit(c) || (c == '-' && nextIsDigit)) {
      if (!ReadInteger(text, &i, &t, error)) return false;
    } else if (c == '"') {
      // Strings have no escapes and end at the next quote, even across lines; their text leaves
      // the quotes out.
      const std::size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) return Fail(error, i, "unended string");
      t.kind = TokenKind::String;
      t.text = std::string(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '#') {
      std::size_t j = i + 1;
      while (j < text.size() && IsNameChar(text[j])) ++j;
      // A lone # fails, and digits count as name characters, so #1 is a symbol.
      if (j == i + 1) return Fail(error, i, "expected a symbol's name");
      t.kind = TokenKind::Symbol;
      t.text = std::string(text.substr(i + 1, j - i - 1));
      i = j;
    } else if (IsNameStart(c)) {
      std::size_t j = i;
      while (j < text.size() && IsNameChar(text[j])) ++j;
      t.kind = TokenKind::Name;
      t.text = std::string(text.substr(i, j - i));
      i = j;
    } else {
      switch (c) {
        case '(':
          t.kind = TokenKind::LParen;
          break;
        case ')':
          t.kind = TokenKind::RParen;
          break;
        case '[':
          t.kind = TokenKind::LBracket;
          break;
        case ']':
          t.kind = TokenKind::RBracket;
          break;
        case ',':
          t.kind = TokenKind::Comma;
          break;
        case '=':
          t.kind = TokenKind::Equals;
          break;
        default:
          return Fail(error, i, "unexpected character");
      }
      t.text = std::string(1, c);
      ++i;
    }
    out->push_back(std::move(t));
  }
  // Present even for empty text, which Peek and ParseExpressionText rely on.
  out->push_back(Token{TokenKind::End, "", 0, i});
  return true;
}

bool ParseExpression(const std::vector<Token>& tokens, std::size_t* pos, Expr* out,
                     ParseError* error) {
  Parser parser(tokens, *pos, error);
  if (!parser.Expression(out)) return false;
  *pos = parser.pos();
  return true;
}

bool ParseExpressionText(std::string_view text, Expr* out, ParseError* error) {
  std::vector<Token> tokens;
  if (!Tokenize(text, &tokens, error)) return false;
  std::size_t pos = 0;
  if (!ParseExpression(tokens, &pos, out, error)) return false;
  // In "1 2" the 2 is reported with "expected the end after the value".
  if (tokens[pos].kind != TokenKind::End)
    return Fail(error, tokens[pos].position, "expected the end after the value");
  return true;
}

bool IsGrammarWord(std::string_view lowerWord) {
  // The comparison is exact, so the caller must pass the word already lowered; Point gives false.
  return lowerWord == "true" || lowerWord == "false" || lowerWord == "void" || lowerWord == "new" ||
         lowerWord == "xtra" || lowerWord == "point" || lowerWord == "rect";
}

}  // namespace zelhost
