/*
 * Turns the arguments of the run command into a RunOptions. CLI11 gathers raw strings into locals
 * and into the struct. ParseRunOptions then checks the script count, the screen depth and each
 * member option itself, applies the limits and the auto-orient switch, and reads ZEL_THREADS.
 * ParseMemberNumbers splits the C:M prefix shared by --member and --text-member. Only when every
 * check passes is the filled struct moved into the caller's; any failure returns status 2 and
 * leaves *out as it was.
 */
#include "cli/run_options.h"

#include <cstdlib>
#include <filesystem>

#include "cli/command_options.h"
#include "cli/limits.h"
#include "cli/usage.h"
#include "image_files.h"

namespace zelcli {

namespace {

const char kRunDescription[] =
    "Runs a Lingo script (a file, or - for standard input) against the module, loaded\n"
    "as the multimedia host loads it. One statement a line: NAME = EXPR, set NAME = EXPR,\n"
    "put EXPR, or a bare call; a call whose status is not 0 is reported on standard error\n"
    "and the script goes on.";

const char kRunFooter[] =
    "--max-pixels and --max-memory (or their variables), when given, are also set as\n"
    "zelMaxPixels and zelMaxMemory of every instance the script makes.\n"
    "ZEL_THREADS=N gives every instance the script makes zelThreads N: the threads its\n"
    "saves work on (0, the default: one per core; 1: one).\n"
    "Exit status: 0 the script ran; 2 bad usage, unreadable input, or a syntax or runtime\n"
    "error (SCRIPT:LINE: message); 3 host objects were not released.";

// "C:M" into two numbers from 1 to 32767.
bool ParseMemberNumbers(const std::string& text, int* cast, int* member) {
  // strtol stops at the first non-digit, so for "3:12" end lands on the colon and c is 3; text
  // with no digits before the colon leaves end at the start and is refused.
  char* end = nullptr;
  const long c = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != ':') return false;
  const char* m = end + 1;
  const long n = std::strtol(m, &end, 10);
  // The member part must run to the end of the string and both numbers must lie in 1..32767, so
  // "0:5", "3:" and "3:12x" all fail and leave cast and member unchanged.
  if (end == m || *end != '\0' || c < 1 || n < 1 || c > 32767 || n > 32767) return false;
  *cast = static_cast<int>(c);
  *member = static_cast<int>(n);
  return true;
}

}  // namespace

int ParseRunOptions(int argc, char** argv, RunOptions* out) {
  RunOptions o;
  // The script and both member options are gathered as raw strings and parsed after CLI11 returns,
  // so their errors come out through UsageError with the run hint.
  std::vector<std::string> scripts, members, textMembers;
  std::string screenDepth;
  CLI::App app{"", "zelexport run"};
  SetUpCommand(app, "usage: zelexport run SCRIPT|- [OPTIONS]\n", kRunDescription, kRunFooter);
  app.add_option("SCRIPT", scripts, "the Lingo script, or - for standard input")->type_name("");
  AddRepeatable(app, "--member", members, "C:M=FILE[:NAME]",
                "bitmap member M of cast C from an image file");
  AddRepeatable(app, "--text-member", textMembers, "C:M=NAME",
                "a text member M of cast C with that name");
  app.add_option("--stage", o.stage, "the stage's picture (default: white, 640 x 480, 32 bits)")
      ->type_name("FILE");
  AddRepeatable(app, "--dialog-answer", o.dialogAnswers, "PATH",
                "what the next Save As dialog answers");
  app.add_option("--screen-depth", screenDepth,
                 "bits per pixel of the screen: 1, 4, 8, 16, 24 or 32 (default)")
      ->type_name("N");
  AddRepeatable(app, "--refuse-service", o.refused, "NAME",
                "refuse value, window, movie, media, list or name to new instances");
  AddOrientOption(app, o.noAutoOrient);
  AddModuleOptions(app, o.maxPixels, o.maxMemory, o.module);
  // A non-negative status from ParseCommand ends parsing and becomes the exit status; -1 goes on.
  if (const int status = ParseCommand(app, argc, argv, "run"); status >= 0) return status;
  // The script positional is a vector, so both none and several have to be caught here.
  if (scripts.empty()) return UsageError("run needs a script", "run");
  if (scripts.size() > 1) return UsageError("more than one script", "run");
  o.script = scripts[0];
  if (!screenDepth.empty()) {
    char* end = nullptr;
    // The depth must be one of the six listed values, written whole in decimal: "24bit" and "12"
    // are refused, and the default of 32 stays only when the option is absent.
    const long n = std::strtol(screenDepth.c_str(), &end, 10);
    if (end == screenDepth.c_str() || *end != '\0' ||
        (n != 1 && n != 4 && n != 8 && n != 16 && n != 24 && n != 32))
      return UsageError("bad --screen-depth " + screenDepth, "run");
    o.screenDepth = static_cast<int>(n);
  }
  // kind 0 walks the --member strings and kind 1 the --text-member strings, so all bitmap members
  // come before all text members in o.members, each group in command-line order.
  for (int kind = 0; kind < 2; ++kind) {
    const bool bitmap = kind == 0;
    for (const std::string& v : bitmap ? members : textMembers) {
      const std::string option = bitmap ? "--member" : "--text-member";
      const std::size_t eq = v.find('=');
      MemberOption m;
      m.bitmap = bitmap;
      // Everything before the first '=' must be C:M; for "2:5=a.png:logo" that is "2:5", giving
      // cast 2 and member 5.
      if (eq == std::string::npos || !ParseMemberNumbers(v.substr(0, eq), &m.cast, &m.member))
        return UsageError("bad " + option + " " + v, "run");
      std::string rest = v.substr(eq + 1);
      if (bitmap) {
        // FILE:NAME, unless FILE itself (a colon and all) names a file.
        const std::size_t colon = rest.rfind(':');
        std::error_code ec;
        // The rest is split at its last colon only when it is not an existing path as a whole:
        // "a.png:logo" gives file "a.png" and name "logo". An error from exists() counts as not
        // existing.
        if (!std::filesystem::exists(rest, ec) && colon != std::string::npos) {
          m.name = rest.substr(colon + 1);
          rest = rest.substr(0, colon);
        }
        m.file = rest;
      } else {
        // A text member takes the whole rest as its name, colons included, and has no file.
        m.name = rest;
      }
      o.members.push_back(m);
    }
  }
  std::string error;
  // Bad --max-pixels or --max-memory values are reported as usage errors before any module is
  // loaded.
  if (!ApplyLimits(o.maxPixels, o.maxMemory, &error)) return UsageError(error, "run");
  // SetAutoOrient takes no instance, so the setting is made once here for the image loads that
  // follow.
  zel::SetAutoOrient(!o.noAutoOrient);
  // A bad ZEL_THREADS value ends with status 2 before the script starts; threadsText stays empty
  // when the variable is unset.
  if (!ReadThreadsVariable(&o.threadsText, &o.threads, &error)) return UsageError(error, "run");
  *out = std::move(o);
  return -1;
}

}  // namespace zelcli
