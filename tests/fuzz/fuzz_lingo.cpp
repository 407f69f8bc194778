// Arbitrary text as a script of `zelexport run`: whole programs, statement
// after statement, with variables, lists, the host's built-ins and calls into
// the module itself (loaded through its five exports, with two bitmap
// members, a text member and a small stage). A run ends with exit 0, or 2
// and "fuzz.lingo:LINE: message" for a line of the script; either way every
// host object the module was handed comes back. Each line read as a literal
// is refused with a place and a reason, or shows as `put` shows it and reads
// back as the same value.
//
// Files a script writes stay in a private folder, the current one only while
// the script runs (libFuzzer's own files keep their places) and emptied after
// each run: inputs naming a path ('/' or '\') are skipped.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "desktop_host.h"
#include "host_session.h"
#include "lingo_grammar.h"
#include "lingo_runner.h"
#include "lingo_values.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_lingo: %s\n", what);
    std::abort();
  }
}

void PutLE(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A packed DIB of width x height at 8 (a grey table) or 24 bits.
std::string PackedDib(std::int32_t width, std::int32_t height, unsigned bits) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * bits + 31) / 32 * 4;
  std::string s;
  PutLE(s, 40, 4);
  PutLE(s, static_cast<std::uint32_t>(width), 4);
  PutLE(s, static_cast<std::uint32_t>(height), 4);
  PutLE(s, 1, 2);
  PutLE(s, bits, 2);
  for (int i = 0; i < 6; ++i) PutLE(s, 0, 4);
  if (bits == 8)
    for (std::uint32_t i = 0; i < 256; ++i) PutLE(s, i * 0x010101u, 4);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < stride; ++x) s.push_back(static_cast<char>(x * 37 + y * 11));
  return s;
}

// The module, loaded once, the members and the stage, and the folder a
// script's files land in.
struct Host {
  zelhost::Session session;
  std::filesystem::path folder, home;
  long baseline = 0;

  Host() {
    char name[] = "/tmp/fuzz-lingo-XXXXXX";
    Check(mkdtemp(name) != nullptr, "no private folder");
    folder = name;
    home = std::filesystem::current_path();
    // The Save As dialog asks on a terminal: never here.
    Check(std::freopen("/dev/null", "r", stdin) != nullptr, "no /dev/null");
    std::string error;
    Check(session.LoadModule(ZEL_FUZZ_MODULE, &error), "the module does not load");
    Check(session.AddBitmapMemberFromDIB(1, 1, PackedDib(12, 10, 24), "photo"), "member 1");
    Check(session.AddBitmapMemberFromDIB(1, 2, PackedDib(9, 7, 8), "grey"), "member 2");
    session.AddOtherMember(1, 3, "words");
    const std::string stage = PackedDib(32, 24, 24);
    std::string file = "BM";
    PutLE(file, static_cast<std::uint32_t>(14 + stage.size()), 4);
    PutLE(file, 0, 4);
    PutLE(file, 14 + 40, 4);
    const std::string stagePath = (folder / "stage.bmp").string();
    std::ofstream(stagePath, std::ios::binary) << file << stage;
    Check(session.SetStage(stagePath, &error), "the stage");
    std::filesystem::remove(stagePath);
    // Saves of any size a script asks for stay small, where the module has
    // limits to say so (megabytes, pixels); the limits are under test too.
    const struct {
      const char* name;
      std::int32_t value;
    } limits[] = {{"zelMaxMemory", 16}, {"zelMaxPixels", 1 << 20}};
    for (const auto& limit : limits) {
      zelhost::Value me, result, code;
      session.NewInstance(&me);
      session.Call(me, "ZelGetProp", {session.Sym(limit.name)}, &result);
      session.Call(me, "ZelGetProp", {session.Sym("zellasterrorcode")}, &code);
      if (code.AsInteger() == 0) session.PresetProperty(limit.name, limit.value);
    }
    baseline = session.LiveHostObjects();
  }

  ~Host() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  void EmptyFolder() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      std::filesystem::remove_all(entry.path(), ec);
  }
};

// Each line as a `--set` value: refused with a place, or read back as shown.
void CheckLiterals(zelhost::Session& session, std::string_view text) {
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    zelhost::Value value;
    zelhost::ParseError error;
    if (!zelhost::ParseLiteral(session, line, &value, &error)) {
      Check(error.position <= line.size() && !error.message.empty(),
            "a literal refusal without a place");
      continue;
    }
    const std::string shown = session.Format(value);
    // VOID shows as <Void>, which is no literal; a cut value is no literal.
    if (shown.find('<') != std::string::npos || shown.size() > zelhost::Session::kMaxShown)
      continue;
    zelhost::Value again;
    Check(zelhost::ParseLiteral(session, shown, &again, &error),
          "a shown literal does not read back");
    Check(session.Format(again) == shown, "a shown literal reads back as another value");
  }
}

Host& TheHost() {
  static Host host;
  return host;
}

}  // namespace

// libFuzzer counts the coverage of the modules loaded before it starts.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.find_first_of("/\\") != std::string_view::npos) return -1;
  Host& host = TheHost();
  CheckLiterals(host.session, text);

  std::string error;
  Check(zelhost::SetUpDesktop(host.session, 32, &error), "no desktop");
  std::istringstream script{std::string(text)};
  std::ostringstream out, err;
  std::filesystem::current_path(host.folder);
  const int code = zelhost::RunLingoScript(host.session, "fuzz.lingo", script, out, err);
  std::filesystem::current_path(host.home);
  zelhost::TearDownDesktop();
  host.EmptyFolder();

  Check(code == 0 || code == 2, "an exit code of neither success nor a script error");
  if (code == 2) {
    // The last line names the script's line that stopped it (a script's own
    // line holds no line break, so neither does the message).
    const std::string e = err.str();
    Check(!e.empty() && e.back() == '\n', "a stop without a message");
    const std::size_t from = e.rfind('\n', e.size() - 2) + 1;  // npos + 1 is 0
    Check(e.compare(from, 11, "fuzz.lingo:") == 0, "a stop without its line");
    const long line = std::strtol(e.c_str() + from + 11, nullptr, 10);
    long lines = 1;
    for (char c : text) lines += c == '\n';
    Check(line >= 1 && line <= lines, "a stop at a line the script does not have");
  }
  Check(host.session.LiveHostObjects() == host.baseline, "host objects not given back");
  return 0;
}
