#include "save_command.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/save_job.h"
#include "host_session.h"

namespace zelhost {

namespace {

bool ParseInteger(const std::string& text, std::int32_t* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  if (!std::isdigit(static_cast<unsigned char>(text.back()))) return false;
  *out = static_cast<std::int32_t>(v);
  return true;
}

// A Lingo literal: 90, -3, #symbol, "text", TRUE, FALSE, VOID, point(x, y),
// rect(l, t, r, b), [item, ...].
class LiteralParser {
 public:
  LiteralParser(Session& session, const std::string& text) : session_(session), text_(text) {}

  bool Parse(Value* out) {
    if (!ParseValue(out)) return false;
    SkipSpace();
    return pos_ == text_.size();
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool Accept(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::string Word() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
      ++pos_;
    return text_.substr(start, pos_ - start);
  }
  bool Integer(std::int32_t* out) {
    SkipSpace();
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    return ParseInteger(text_.substr(start, pos_ - start), out);
  }
  bool Integers(std::size_t count, std::int32_t* out) {
    if (!Accept('(')) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0 && !Accept(',')) return false;
      if (!Integer(&out[i])) return false;
    }
    return Accept(')');
  }

  bool ParseValue(Value* out) {
    SkipSpace();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      std::int32_t n = 0;
      if (!Integer(&n)) return false;
      *out = Value::Integer(n);
      return true;
    }
    if (c == '#') {
      ++pos_;
      const std::string name = Word();
      if (name.empty()) return false;
      *out = session_.Sym(name);
      return true;
    }
    if (c == '"') {
      const std::size_t close = text_.find('"', pos_ + 1);
      if (close == std::string::npos) return false;
      *out = Value::String(text_.substr(pos_ + 1, close - pos_ - 1));
      pos_ = close + 1;
      return true;
    }
    if (c == '[') {
      ++pos_;
      std::vector<Value> items;
      if (!Accept(']')) {
        do {
          Value item;
          if (!ParseValue(&item)) return false;
          items.push_back(std::move(item));
        } while (Accept(','));
        if (!Accept(']')) return false;
      }
      *out = Value::List(std::move(items));
      return true;
    }
    std::string word = Word();
    for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::int32_t n[4];
    if (word == "true" || word == "false") {
      *out = Value::Integer(word == "true" ? 1 : 0);
      return true;
    }
    if (word == "void") {
      *out = Value();
      return true;
    }
    if (word == "point" && Integers(2, n)) {
      *out = Value::Point(n[0], n[1]);
      return true;
    }
    if (word == "rect" && Integers(4, n)) {
      *out = Value::Rect(n[0], n[1], n[2], n[3]);
      return true;
    }
    return false;
  }

  Session& session_;
  const std::string& text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool ParseLingoLiteral(Session& session, const std::string& text, Value* out) {
  return LiteralParser(session, text).Parse(out);
}

int RunSaveCommand(int argc, char** argv) { return zelcli::SaveMain(argc, argv); }

}  // namespace zelhost
