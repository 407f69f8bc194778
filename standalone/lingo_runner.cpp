#include "lingo_runner.h"

#include "desktop_host.h"

#include "host_clipboard.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <istream>
#include <map>
#include <ostream>
#include <vector>

namespace zelhost {

namespace {

enum class Tok { End, Integer, String, Symbol, Name, LParen, RParen, LBracket, RBracket, Comma, Equals };

struct Token {
  Tok kind;
  std::string text;
  std::int64_t number = 0;
};

// A syntax or runtime error of the script: its message.
struct ScriptError {
  std::string message;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool Tokenize(const std::string& line, std::vector<Token>* out) {
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') {
      break;  // comment to the end of the line
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '-' && i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])))) {
      std::size_t j = i + 1;
      while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
      if (j - i > 11) return false;
      Token t{Tok::Integer, line.substr(i, j - i)};
      t.number = std::stoll(t.text);
      if (t.number < INT32_MIN || t.number > INT32_MAX) return false;
      out->push_back(t);
      i = j;
    } else if (c == '"') {
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) return false;
      out->push_back({Tok::String, line.substr(i + 1, close - i - 1)});
      i = close + 1;
    } else if (c == '#') {
      std::size_t j = i + 1;
      while (j < line.size() && IsNameChar(line[j])) ++j;
      if (j == i + 1) return false;
      out->push_back({Tok::Symbol, line.substr(i + 1, j - i - 1)});
      i = j;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i;
      while (j < line.size() && IsNameChar(line[j])) ++j;
      out->push_back({Tok::Name, line.substr(i, j - i)});
      i = j;
    } else {
      Tok kind;
      switch (c) {
        case '(': kind = Tok::LParen; break;
        case ')': kind = Tok::RParen; break;
        case '[': kind = Tok::LBracket; break;
        case ']': kind = Tok::RBracket; break;
        case ',': kind = Tok::Comma; break;
        case '=': kind = Tok::Equals; break;
        default: return false;
      }
      out->push_back({kind, std::string(1, c)});
      ++i;
    }
  }
  out->push_back({Tok::End, ""});
  return true;
}

class Runner {
 public:
  Runner(Session& session, const std::string& name, std::ostream& out, std::ostream& err)
      : session_(session), name_(name), out_(out), err_(err) {}

  // Runs one line; throws nothing: false with *message on an error.
  bool RunLine(const std::string& line, int lineNumber, std::string* message) {
    line_ = lineNumber;
    tokens_.clear();
    pos_ = 0;
    if (!Tokenize(line, &tokens_)) {
      *message = "syntax error";
      return false;
    }
    if (Peek().kind == Tok::End) return true;
    error_.clear();
    if (!Statement()) {
      *message = error_.empty() ? "syntax error" : error_;
      return false;
    }
    return true;
  }

  void Clear() { variables_.clear(); }

 private:
  const Token& Peek(std::size_t ahead = 0) const {
    const std::size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  bool IsWord(const Token& t, const char* word) const {
    return t.kind == Tok::Name && Lower(t.text) == word;
  }
  bool Accept(Tok kind) {
    if (Peek().kind != kind) return false;
    ++pos_;
    return true;
  }
  bool Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
  }

  bool Statement() {
    if (IsWord(Peek(), "put")) {
      ++pos_;
      Value v;
      if (!Expression(&v) || !Accept(Tok::End)) return false;
      out_ << "-- " << session_.Format(v) << "\n";
      return true;
    }
    if (IsWord(Peek(), "set") && Peek(1).kind == Tok::Name) {
      ++pos_;
      const std::string name = Peek().text;
      ++pos_;
      if (!Accept(Tok::Equals)) {
        if (!IsWord(Peek(), "to")) return false;
        ++pos_;
      }
      return Assign(name);
    }
    if (Peek().kind == Tok::Name && Peek(1).kind == Tok::Equals) {
      const std::string name = Peek().text;
      pos_ += 2;
      return Assign(name);
    }
    // A bare call.
    if (Peek().kind == Tok::Name && Peek(1).kind == Tok::LParen) {
      Value ignored;
      return Expression(&ignored) && Accept(Tok::End);
    }
    return false;
  }

  bool Assign(const std::string& name) {
    if (IsReserved(name)) return false;
    Value v;
    if (!Expression(&v) || !Accept(Tok::End)) return false;
    variables_[Lower(name)] = std::move(v);
    return true;
  }

  static bool IsReserved(const std::string& name) {
    const std::string n = Lower(name);
    return n == "put" || n == "set" || n == "to" || n == "true" || n == "false" || n == "void" ||
           n == "new" || n == "xtra" || n == "point" || n == "rect";
  }

  bool Integers(const std::vector<Value>& values, const char* what) {
    for (const Value& v : values)
      if (v.type() != zel::kValueInteger) return Fail(std::string(what) + " needs integers");
    return true;
  }

  bool Arguments(std::vector<Value>* args) {
    if (!Accept(Tok::LParen)) return false;
    if (Accept(Tok::RParen)) return true;
    for (;;) {
      Value v;
      if (!Expression(&v)) return false;
      args->push_back(std::move(v));
      if (Accept(Tok::RParen)) return true;
      if (!Accept(Tok::Comma)) return false;
    }
  }

  void ReportStatus(zel::HostStatus status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, static_cast<std::uint32_t>(status));
    err_ << name_ << ":" << line_ << ": status " << text << "\n";
  }

  bool Expression(Value* out) {
    const Token t = Peek();
    switch (t.kind) {
      case Tok::Integer:
        ++pos_;
        *out = Value::Integer(static_cast<std::int32_t>(t.number));
        return true;
      case Tok::String:
        ++pos_;
        *out = Value::String(t.text);
        return true;
      case Tok::Symbol:
        ++pos_;
        *out = session_.Sym(t.text);
        return true;
      case Tok::LBracket: {
        ++pos_;
        std::vector<Value> items;
        if (!Accept(Tok::RBracket)) {
          for (;;) {
            Value v;
            if (!Expression(&v)) return false;
            items.push_back(std::move(v));
            if (Accept(Tok::RBracket)) break;
            if (!Accept(Tok::Comma)) return false;
          }
        }
        *out = Value::List(std::move(items));
        return true;
      }
      case Tok::Name:
        return NameExpression(out);
      default:
        return false;
    }
  }

  bool NameExpression(Value* out) {
    const std::string name = Peek().text;
    const std::string lower = Lower(name);
    ++pos_;
    if (lower == "true" || lower == "false") {
      *out = Value::Integer(lower == "true" ? 1 : 0);
      return true;
    }
    if (lower == "void") {
      *out = Value();
      return true;
    }
    if (Peek().kind != Tok::LParen) {
      auto it = variables_.find(lower);
      if (it == variables_.end()) return Fail("unknown variable " + name);
      *out = it->second;
      return true;
    }
    if (lower == "new") return New(out);
    std::vector<Value> args;
    if (lower == "point" || lower == "rect") {
      if (!Arguments(&args)) return false;
      const std::size_t want = lower == "point" ? 2 : 4;
      if (args.size() != want) return Fail(lower + " needs " + std::to_string(want) + " integers");
      if (!Integers(args, lower.c_str())) return false;
      *out = want == 2 ? Value::Point(args[0].AsInteger(), args[1].AsInteger())
                       : Value::Rect(args[0].AsInteger(), args[1].AsInteger(), args[2].AsInteger(),
                                     args[3].AsInteger());
      return true;
    }
    if (lower == "hostclipboardsave") return HostClipboardSave(out);
    if (IsHostBuiltin(lower)) {
      std::string problem;
      if (!Arguments(&args)) return false;
      return CallHostBuiltin(session_, lower, args, out, &problem) || Fail(problem);
    }
    const int method = session_.MethodNumber(name);
    if (method < 0) return Fail("unknown handler " + name);
    if (!Arguments(&args)) return false;
    if (args.empty() || !args[0].IsInstance()) return Fail(name + ": not an instance");
    const Value me = args[0];
    args.erase(args.begin());
    const zel::HostStatus status = session_.Call(me, method, args, out);
    if (status != zel::kStatusOk) ReportStatus(status);
    return true;
  }

  // hostClipboardSave(path): 1 when the clipboard's image was written, 0
  // when there is none.
  bool HostClipboardSave(Value* out) {
    std::vector<Value> args;
    if (!Arguments(&args)) return false;
    if (args.size() != 1 || args[0].type() != zel::kValueString)
      return Fail("hostClipboardSave needs a file name");
    std::string error;
    const int saved = SaveClipboardImage(args[0].AsString(), &error);
    if (saved < 0) return Fail("hostClipboardSave: " + error);
    *out = Value::Integer(saved);
    return true;
  }

  bool New(Value* out) {
    if (!Accept(Tok::LParen) || !IsWord(Peek(), "xtra")) return false;
    ++pos_;
    if (Peek().kind != Tok::String) return false;
    const std::string xtra = Peek().text;
    ++pos_;
    if (!Accept(Tok::RParen)) return false;
    if (Lower(xtra) != Lower(session_.XtraName())) return Fail("unknown xtra " + xtra);
    const zel::HostStatus status = session_.NewInstance(out);
    if (status != zel::kStatusOk) ReportStatus(status);
    return true;
  }

  Session& session_;
  std::string name_;
  std::ostream& out_;
  std::ostream& err_;
  std::map<std::string, Value> variables_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int line_ = 0;
  std::string error_;
};

}  // namespace

int RunLingoScript(Session& session, const std::string& scriptName, std::istream& script,
                   std::ostream& out, std::ostream& err) {
  Runner runner(session, scriptName, out, err);
  std::string line;
  int number = 0;
  int code = 0;
  while (std::getline(script, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string message;
    if (!runner.RunLine(line, number, &message)) {
      out.flush();
      err << scriptName << ":" << number << ": " << message << "\n";
      code = 2;
      break;
    }
  }
  runner.Clear();
  return code;
}

}  // namespace zelhost
