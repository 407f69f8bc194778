// Values from the trees of the Lingo grammar (lingo_grammar.h): literals
// and point(...) and rect(...) here, names and other calls by the caller.
#pragma once
#include <string>
#include <string_view>

#include "host_session.h"
#include "lingo_grammar.h"

namespace zelhost {

// What names, calls and new(xtra ...) mean: a script's variables and handlers.
class NameScope {
 public:
  virtual ~NameScope() = default;
  // A Name, a Call other than point and rect, or a New. False with *error.
  virtual bool Resolve(const Expr& e, Value* out, ParseError* error) = 0;
};

// Evaluates left to right. Without a scope only literals have a value. An
// error's position is where the expression that failed starts.
bool Evaluate(Session& session, const Expr& e, NameScope* scope, Value* out, ParseError* error);

// A literal value as `save --set` takes it: 90, -3, #symbol, "text", TRUE,
// FALSE, VOID, point(x, y), rect(l, t, r, b), [item, ...].
bool ParseLiteral(Session& session, std::string_view text, Value* out, ParseError* error);

}  // namespace zelhost
