/*
 * Runs a Lingo script line by line over a host Session. Each line is tokenized and parsed whole
 * into one of three statement forms before anything is evaluated: `put`, an assignment (`set x
 * to`, `set x =` or `x =`), or a bare call. Evaluate then computes the expression, with the Runner
 * acting as NameScope for variables, module handlers, host builtins and new(xtra ...). Variables
 * are kept under lower-case names for the whole run. RunLingoScript stops at the first failing
 * line, and clears the variables before returning so that every value the script held is released.
 */
#include "lingo_runner.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <istream>
#include <map>
#include <ostream>
#include <vector>

#include "desktop_host.h"
#include "host_clipboard.h"
#include "lingo_grammar.h"
#include "lingo_values.h"

namespace zelhost {

namespace {

// The cast through unsigned char keeps bytes above 127 from reaching tolower as negative values,
// which the C library does not accept.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One line: a statement around an expression of the shared grammar.
struct Statement {
  // Bare is the default, and covers a call whose result is thrown away.
  enum class Kind { Put, Assign, Bare } kind = Kind::Bare;
  std::string name;  // Assign: the variable
  Expr expr;
};

class Runner : public NameScope {
 public:
  Runner(Session& session, const std::string& name, std::ostream& out, std::ostream& err)
      : session_(session), name_(name), out_(out), err_(err) {}

  // Runs one line; false with *message on an error. A line is parsed whole
  // before any of it runs.
  bool RunLine(const std::string& line, int lineNumber, std::string* message) {
    // Kept so that ReportStatus can name the line that produced a status.
    line_ = lineNumber;
    tokens_.clear();
    pos_ = 0;
    ParseError error;
    // Tokenize's own message and position are dropped, so any tokenizing failure surfaces only as
    // "syntax error".
    if (!Tokenize(line, &tokens_, &error)) {
      *message = "syntax error";
      return false;
    }
    // A blank or comment-only line yields just the End token and succeeds without doing anything.
    if (Peek().kind == TokenKind::End) return true;
    Statement statement;
    // Reset for each line so that a nesting refusal from an earlier line cannot relabel this
    // line's syntax error.
    parseError_ = {};
    if (!ParseStatement(&statement)) {
      // Too deep a text is no slip of syntax: say so, as for a value.
      *message = parseError_.message == kNestedTooDeeply ? kNestedTooDeeply : "syntax error";
      return false;
    }
    Value v;
    if (!Evaluate(session_, statement.expr, this, &v, &error)) {
      *message = error.message;
      return false;
    }
    switch (statement.kind) {
      case Statement::Kind::Put:
        out_ << "-- " << session_.Format(v) << "\n";
        break;
      case Statement::Kind::Assign:
        // The name is stored lower-cased, so `set Total to 1` followed by `put total` finds it;
        // assigning again replaces the old value.
        variables_[Lower(statement.name)] = std::move(v);
        break;
      case Statement::Kind::Bare:
        break;
    }
    return true;
  }

  // Drops every held value; RunLingoScript calls it once the last line has run.
  void Clear() { variables_.clear(); }

  // Evaluate calls this for names, new(xtra ...) and calls other than point and rect. Lookup is
  // case-insensitive, so `FOO` reads what `foo = 3` stored.
  bool Resolve(const Expr& e, Value* out, ParseError* error) override {
    switch (e.kind) {
      case Expr::Kind::Name: {
        auto it = variables_.find(Lower(e.text));
        if (it == variables_.end()) return Fail(error, e, "unknown variable " + e.text);
        *out = it->second;
        return true;
      }
      case Expr::Kind::New:
        return New(e, out, error);
      case Expr::Kind::Call:
        return Call(e, out, error);
      default:
        return Fail(error, e, "syntax error");
    }
  }

 private:
  // Past the end it returns the last token, which Tokenize always makes End. That lets
  // ParseStatement look one token ahead near the end of a line. It needs a non-empty token list,
  // which a successful Tokenize guarantees.
  const Token& Peek(std::size_t ahead = 0) const {
    const std::size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  bool IsWord(const Token& t, const char* word) const {
    return t.kind == TokenKind::Name && Lower(t.text) == word;
  }
  bool Accept(TokenKind kind) {
    if (Peek().kind != kind) return false;
    ++pos_;
    return true;
  }
  static bool Fail(ParseError* error, const Expr& e, const std::string& message) {
    error->position = e.position;
    error->message = message;
    return false;
  }

  // The expression to the end of the line.
  bool Rest(Expr* out) {
    // Requiring End after the expression makes trailing tokens an error: `put 1 2` fails after 1
    // is parsed.
    return ParseExpression(tokens_, &pos_, out, &parseError_) && Accept(TokenKind::End);
  }

  // The order of the tests decides ambiguous lines. `set` counts as a keyword only when a name
  // follows it, so `set = 1` reaches the `name =` branch, where Assignment refuses the name. A
  // line that is only a literal or a bare name matches no form and fails.
  bool ParseStatement(Statement* s) {
    if (IsWord(Peek(), "put")) {
      ++pos_;
      s->kind = Statement::Kind::Put;
      return Rest(&s->expr);
    }
    // Example: in `set total to 5` the tokens are set, total, to, 5. The name becomes "total",
    // `to` (or `=`) is skipped, and 5 is parsed to the end of the line.
    if (IsWord(Peek(), "set") && Peek(1).kind == TokenKind::Name) {
      ++pos_;
      s->name = Peek().text;
      ++pos_;
      if (!Accept(TokenKind::Equals)) {
        if (!IsWord(Peek(), "to")) return false;
        ++pos_;
      }
      return Assignment(s);
    }
    if (Peek().kind == TokenKind::Name && Peek(1).kind == TokenKind::Equals) {
      s->name = Peek().text;
      pos_ += 2;
      return Assignment(s);
    }
    // A bare call.
    if (Peek().kind == TokenKind::Name && Peek(1).kind == TokenKind::LParen) {
      s->kind = Statement::Kind::Bare;
      return Rest(&s->expr);
    }
    return false;
  }

  bool Assignment(Statement* s) {
    const std::string n = Lower(s->name);
    // Keywords and the grammar's own words (such as true or void) are refused as variable names,
    // because the parser would read such a word as itself and never reach the variable.
    if (n == "put" || n == "set" || n == "to" || IsGrammarWord(n)) return false;
    s->kind = Statement::Kind::Assign;
    return Rest(&s->expr);
  }

  // Items are evaluated left to right, and evaluation stops at the first failure. Results are
  // appended, so callers pass an empty vector.
  bool Arguments(const Expr& call, std::vector<Value>* args, ParseError* error) {
    for (const Expr& item : call.items) {
      Value v;
      if (!Evaluate(session_, item, this, &v, error)) return false;
      args->push_back(std::move(v));
    }
    return true;
  }

  // Formats the status as eight upper-case hex digits, for example 255 as "0x000000FF". The
  // 16-byte buffer holds those 10 characters plus the terminating NUL.
  void ReportStatus(zel::HostStatus status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, static_cast<std::uint32_t>(status));
    err_ << name_ << ":" << line_ << ": status " << text << "\n";
  }

  // Names are matched in a fixed order: hostClipboardSave first, then host builtins, then the
  // module's handlers. For a handler the first argument becomes `me` and the rest are passed on,
  // so `save(obj, "a.png")` calls with me = obj and args ["a.png"]. The handler is looked up
  // before any argument is evaluated. A status other than OK is reported on err but does not end
  // the script; *out keeps whatever Session::Call left in it.
  bool Call(const Expr& e, Value* out, ParseError* error) {
    const std::string lower = Lower(e.text);
    std::vector<Value> args;
    if (lower == "hostclipboardsave") return HostClipboardSave(e, out, error);
    if (IsHostBuiltin(lower)) {
      std::string problem;
      if (!Arguments(e, &args, error)) return false;
      return CallHostBuiltin(session_, lower, args, out, &problem) || Fail(error, e, problem);
    }
    const int method = session_.MethodNumber(e.text);
    if (method < 0) return Fail(error, e, "unknown handler " + e.text);
    if (!Arguments(e, &args, error)) return false;
    if (args.empty() || !args[0].IsInstance()) return Fail(error, e, e.text + ": not an instance");
    const Value me = args[0];
    args.erase(args.begin());
    const zel::HostStatus status = session_.Call(me, method, args, out);
    if (status != zel::kStatusOk) ReportStatus(status);
    return true;
  }

  // hostClipboardSave(path): 1 when the clipboard's image was written, 0
  // when there is none.
  bool HostClipboardSave(const Expr& e, Value* out, ParseError* error) {
    // Exactly one argument is allowed, and it must be a string. SaveClipboardImage reports failure
    // with a negative result and its own problem text.
    std::vector<Value> args;
    if (!Arguments(e, &args, error)) return false;
    if (args.size() != 1 || args[0].type() != zel::kValueString)
      return Fail(error, e, "hostClipboardSave needs a file name");
    std::string problem;
    const int saved = SaveClipboardImage(args[0].AsString(), &problem);
    if (saved < 0) return Fail(error, e, "hostClipboardSave: " + problem);
    *out = Value::Integer(saved);
    return true;
  }

  // The xtra name is compared case-insensitively with the name the module's method table gives. As
  // in Call, a failing status is reported and the script goes on.
  bool New(const Expr& e, Value* out, ParseError* error) {
    if (Lower(e.text) != Lower(session_.XtraName()))
      return Fail(error, e, "unknown xtra " + e.text);
    const zel::HostStatus status = session_.NewInstance(out);
    if (status != zel::kStatusOk) ReportStatus(status);
    return true;
  }

  Session& session_;
  std::string name_;
  std::ostream& out_;
  std::ostream& err_;
  // Keys are always lower-case; see RunLine and Resolve.
  std::map<std::string, Value> variables_;
  // Holds only the current line's tokens; pos_ indexes into them.
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  // Filled by ParseExpression through Rest. RunLine reads it only to tell a nesting refusal apart
  // from other syntax errors.
  ParseError parseError_;  // why the statement's expression was refused
  int line_ = 0;
};

}  // namespace

// Line numbers start at 1 and count every line, blank ones included, so error locations match the
// file.
int RunLingoScript(Session& session, const std::string& scriptName, std::istream& script,
                   std::ostream& out, std::ostream& err) {
  Runner runner(session, scriptName, out, err);
  std::string line;
  int number = 0;
  int code = 0;
  while (std::getline(script, line)) {
    ++number;
    // Removing a trailing carriage return lets files with CRLF line ends parse the same as LF
    // files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Editors on Windows start a UTF-8 file with a byte-order mark.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    std::string message;
    if (!runner.RunLine(line, number, &message)) {
      // Flushing out first puts all `put` output written so far ahead of the error message when
      // both streams go to one terminal.
      out.flush();
      err << scriptName << ":" << number << ": " << message << "\n";
      code = 2;
      break;
    }
  }
  // Runs on both success and error, before the caller checks for host objects that are still
  // alive.
  runner.Clear();
  return code;
}

}  // namespace zelhost
