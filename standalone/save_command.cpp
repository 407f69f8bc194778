#include "save_command.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "host_session.h"
#include "image_files.h"
#include "lingo_values.h"

namespace zelhost {

namespace {

const char kSaveUsage[] =
    "usage: zelexport save INPUT OUTPUT [--width N] [--height N] [--depth N] [--format SYMBOL]\n"
    "                      [--rect L,T,R,B] [--set PROPERTY=VALUE]... [--module PATH]\n"
    "\n"
    "Saves the image file INPUT (BMP, PNG or JPEG) as OUTPUT, through the module as a\n"
    "script would: INPUT becomes bitmap member 1 of cast 1 and is saved with\n"
    "ZelSaveCastMemberFromIndex. The format follows OUTPUT's extension unless --format\n"
    "names one; an OUTPUT starting with CLIPBOARD puts the image on the clipboard.\n"
    "  --width N, --height N  scale to N pixels (give both)\n"
    "  --depth N              bits per pixel: 1, 4, 8, 16, 24 or 32\n"
    "  --format SYMBOL        zelBMP, zelJPG, zelPCX, zelPNG, zelICO, zelCUR or zelPNM\n"
    "  --rect L,T,R,B         save only this part (right and bottom included)\n"
    "  --set PROPERTY=VALUE   set a property first, VALUE as Lingo writes it:\n"
    "                         90, #zelRLE, #TRUE, point(5, 7), [255, 0, 0]\n"
    "  --module PATH          the module to load (default: the zelimageexport module beside zelexport)\n"
    "Exit status: 0 saved, 1 the module refused (error number and text on standard\n"
    "error), 2 bad usage or unreadable input.\n";

int Usage(const std::string& problem) {
  std::cerr << "zelexport: " << problem << "\n" << kSaveUsage;
  return 2;
}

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

struct Setting {
  std::string property;
  std::string value;
};

struct SaveRequest {
  std::string input, output, modulePath;
  // Trailing arguments: width, height, depth, format, rect; `given` counts up
  // to the last one named on the command line.
  std::int32_t width = 0, height = 0, depth = 0;
  std::string format;
  std::int32_t rect[4] = {0, 0, 0, 0};
  int given = 0;
  std::vector<Setting> settings;
};

bool ParseRect(const std::string& text, std::int32_t out[4]) {
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = text.find(',', start);
    const bool last = i == 3;
    if (last != (comma == std::string::npos)) return false;
    std::string part = text.substr(start, last ? std::string::npos : comma - start);
    while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front()))) part.erase(0, 1);
    while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back()))) part.pop_back();
    if (!ParseInteger(part, &out[i])) return false;
    start = comma + 1;
  }
  return true;
}

// 0 when parsed, else the exit code (usage shown).
int ParseArguments(int argc, char** argv, SaveRequest* r, bool* help) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      *help = true;
      return 0;
    }
    const bool option = arg.size() > 2 && arg.compare(0, 2, "--") == 0;
    if (!option) {
      positional.push_back(arg);
      continue;
    }
    if (i + 1 >= argc) return Usage(arg + " needs a value");
    const std::string v = argv[++i];
    auto trailing = [&](int position) {
      if (position > r->given) r->given = position;
    };
    if (arg == "--width" || arg == "--height" || arg == "--depth") {
      std::int32_t n = 0;
      if (!ParseInteger(v, &n)) return Usage(arg + " needs an integer, not " + v);
      if (arg == "--width") r->width = n, trailing(1);
      else if (arg == "--height") r->height = n, trailing(2);
      else r->depth = n, trailing(3);
    } else if (arg == "--format") {
      r->format = v[0] == '#' ? v.substr(1) : v;
      if (r->format.empty()) return Usage("--format needs a symbol");
      trailing(4);
    } else if (arg == "--rect") {
      if (!ParseRect(v, r->rect)) return Usage("--rect needs L,T,R,B, not " + v);
      trailing(5);
    } else if (arg == "--set") {
      const std::size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) return Usage("--set needs PROPERTY=VALUE, not " + v);
      std::string property = v.substr(0, eq);
      if (property[0] == '#') property.erase(0, 1);
      r->settings.push_back({property, v.substr(eq + 1)});
    } else if (arg == "--module") {
      r->modulePath = v;
    } else if (arg == "--max-pixels") {
      std::uint64_t n = 0;
      if (!zel::ParsePixelCount(v.c_str(), &n)) return Usage("--max-pixels needs a positive integer, not " + v);
      zel::SetMaxInputPixels(n);
    } else {
      return Usage("unknown option " + arg);
    }
  }
  if (positional.size() != 2) return Usage("save needs INPUT and OUTPUT");
  r->input = positional[0];
  r->output = positional[1];
  return 0;
}

// The error of the latest call as "error N: TEXT" and exit code 1.
int ReportModuleError(Session& session, const Value& me) {
  Value code, text;
  session.Call(me, "ZelGetProp", {session.Sym("zellasterrorcode")}, &code);
  session.Call(me, "ZelGetProp", {session.Sym("zellasterrorcodestring")}, &text);
  std::cerr << "zelexport: error " << code.AsInteger() << ": " << text.AsString() << "\n";
  return 1;
}

bool IsTrue(Session& session, const Value& v) {
  return v.type() == zel::kValueSymbol && v.AsSymbol() == session.SymbolFor("TRUE");
}

int Save(Session& session, const SaveRequest& r) {
  std::string error;
  if (!session.LoadModule(r.modulePath.empty() ? DefaultModulePath() : r.modulePath, &error)) {
    std::cerr << "zelexport: " << error << "\n";
    return 2;
  }
  if (!session.AddBitmapMember(1, 1, r.input, "", &error)) {
    std::cerr << "zelexport: cannot read " << r.input << ": " << error << "\n";
    return 2;
  }
  // Every literal is checked before the module sees anything.
  std::vector<Value> values;
  for (const Setting& s : r.settings) {
    Value v;
    ParseError ignored;
    if (!ParseLiteral(session, s.value, &v, &ignored))
      return Usage("--set " + s.property + ": not a Lingo value: " + s.value);
    values.push_back(std::move(v));
  }

  Value me;
  if (session.NewInstance(&me) != zel::kStatusOk || !me.IsInstance()) {
    std::cerr << "zelexport: the module made no instance\n";
    return 2;
  }
  for (std::size_t i = 0; i < r.settings.size(); ++i) {
    Value result;
    session.Call(me, "ZelSetProp", {session.Sym(r.settings[i].property), values[i]}, &result);
    if (!IsTrue(session, result)) return ReportModuleError(session, me);
  }

  std::vector<Value> args = {Value::Integer(1), Value::Integer(1), Value::String(r.output)};
  const Value trailing[5] = {
      Value::Integer(r.width), Value::Integer(r.height), Value::Integer(r.depth),
      session.Sym(r.format.empty() ? "zelDefault" : r.format),
      Value::Rect(r.rect[0], r.rect[1], r.rect[2], r.rect[3])};
  for (int i = 0; i < r.given; ++i) args.push_back(trailing[i]);
  Value result;
  session.Call(me, "ZelSaveCastMemberFromIndex", args, &result);
  if (!IsTrue(session, result)) return ReportModuleError(session, me);
  return 0;
}

}  // namespace

int RunSaveCommand(int argc, char** argv) {
  SaveRequest request;
  bool help = false;
  if (const int code = ParseArguments(argc, argv, &request, &help)) return code;
  if (help) {
    std::cout << kSaveUsage;
    return 0;
  }
  int code;
  {
    Session session;
    code = Save(session, request);
    if (code != 2 && session.LiveHostObjects() != 0) {
      std::cerr << "zelexport: " << session.LiveHostObjects()
                << " host objects were not released\n";
      return 3;
    }
  }
  return code;
}

}  // namespace zelhost
