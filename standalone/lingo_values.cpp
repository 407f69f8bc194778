/*
 * Turns trees of the Lingo grammar into host Values. Integers, strings, symbols, VOID and lists
 * are built directly, and lists recurse under a depth limit. point(...) and rect(...) are built
 * here from integer arguments. Names, other calls and new(xtra ...) go to the caller's NameScope,
 * and fail as "not a literal value" when there is none. ParseLiteral uses no scope, so `save
 * --set` accepts literals only.
 */
#include "lingo_values.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace zelhost {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Fail(ParseError* error, const Expr& e, std::string message) {
  error->position = e.position;
  error->message = std::move(message);
  return false;
}

// point(x, y) and rect(l, t, r, b): integers only.
bool Coordinates(Session& session, const Expr& e, const std::string& lower, NameScope* scope,
                 Value* out, ParseError* error) {
  // Arguments are evaluated before they are counted, so an error inside an argument is reported
  // ahead of a wrong count.
  std::vector<Value> args;
  for (const Expr& item : e.items) {
    Value v;
    if (!Evaluate(session, item, scope, &v, error)) return false;
    args.push_back(std::move(v));
  }
  const std::size_t want = lower == "point" ? 2 : 4;
  if (args.size() != want)
    return Fail(error, e, lower + " needs " + std::to_string(want) + " integers");
  // Every argument must be an integer: `point(1, "a")` fails with "point needs integers", and
  // `rect(1, 2)` fails with "rect needs 4 integers".
  for (const Value& v : args)
    if (v.type() != zel::kValueInteger) return Fail(error, e, lower + " needs integers");
  *out = want == 2 ? Value::Point(args[0].AsInteger(), args[1].AsInteger())
                   : Value::Rect(args[0].AsInteger(), args[1].AsInteger(), args[2].AsInteger(),
                                 args[3].AsInteger());
  return true;
}

}  // namespace

// Every failure sets *error through Fail or a nested Evaluate or Resolve. A list stops at its
// first failing item.
bool Evaluate(Session& session, const Expr& e, NameScope* scope, Value* out, ParseError* error) {
  switch (e.kind) {
    case Expr::Kind::Integer:
      *out = Value::Integer(e.number);
      return true;
    case Expr::Kind::String:
      *out = Value::String(e.text);
      return true;
    case Expr::Kind::Symbol:
      *out = session.Sym(e.text);
      return true;
    case Expr::Kind::Void:
      *out = Value();
      return true;
    case Expr::Kind::List: {
      std::vector<Value> items;
      int deepest = 0;
      for (const Expr& item : e.items) {
        Value v;
        if (!Evaluate(session, item, scope, &v, error)) return false;
        // The list's nesting is one more than the deepest item, so the deepest item is tracked
        // while the list is built.
        deepest = std::max(deepest, v.Nesting());
        items.push_back(std::move(v));
      }
      // A variable can hold a list as deep as allowed: [x] goes one deeper.
      if (deepest >= kMaxNesting) return Fail(error, e, kNestedTooDeeply);
      *out = Value::List(std::move(items));
      return true;
    }
    case Expr::Kind::Call: {
      const std::string lower = Lower(e.text);
      if (lower == "point" || lower == "rect")
        return Coordinates(session, e, lower, scope, out, error);
      break;
    }
    // These fall through to the scope together with calls other than point and rect.
    case Expr::Kind::Name:
    case Expr::Kind::New:
      break;
  }
  if (scope) return scope->Resolve(e, out, error);
  return Fail(error, e, "not a literal value");
}

bool ParseLiteral(Session& session, std::string_view text, Value* out, ParseError* error) {
  Expr e;
  // With no scope, a name such as `x` or a `new(xtra ...)` fails with "not a literal value" at its
  // position.
  return ParseExpressionText(text, &e, error) && Evaluate(session, e, nullptr, out, error);
}

}  // namespace zelhost
