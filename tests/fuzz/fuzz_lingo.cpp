// The Lingo grammar of zelexport over arbitrary text: a script line or a
// `--set` value comes from outside. Refusals must say where (within the
// text) and why; an accepted literal, shown as `put` shows it, must read
// back to the same value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host_session.h"
#include "lingo_grammar.h"
#include "lingo_values.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_lingo: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zelhost::Expr expr;
  zelhost::ParseError error;
  if (!zelhost::ParseExpressionText(text, &expr, &error))
    Check(error.position <= size && !error.message.empty(), "a script refusal without a place");

  static zelhost::Session session;
  zelhost::Value value;
  error = {};
  if (!zelhost::ParseLiteral(session, text, &value, &error)) {
    Check(error.position <= size && !error.message.empty(), "a literal refusal without a place");
    return 0;
  }
  const std::string shown = session.Format(value);
  // VOID shows as <Void>, which is no literal.
  if (shown.find('<') != std::string::npos) return 0;
  zelhost::Value again;
  Check(zelhost::ParseLiteral(session, shown, &again, &error),
        "a shown literal does not read back");
  Check(session.Format(again) == shown, "a shown literal reads back as another value");
  return 0;
}
