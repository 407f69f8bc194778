// zelexport: the stand-alone host of the image-export module.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "desktop_host.h"
#include "host_session.h"
#include "image_files.h"
#include "lingo_runner.h"
#include "save_command.h"
#include "cli/limits.h"
#include "cli/module_listing.h"
#include "cli/module_search.h"
#include "cli/run_options.h"
#include "cli/usage.h"

namespace {

// ParseRunOptions returns a non-negative exit code when the run should stop there (help or a usage
// error), and a negative one to go on.
int Run(int argc, char** argv) {
  zelcli::RunOptions o;
  if (const int code = zelcli::ParseRunOptions(argc, argv, &o); code >= 0) return code;
  const std::string& script = o.script;
  int code = 0;
  {
    zelhost::Session session;
    std::string error;
    const std::string modulePath = zelcli::FindModule(o.module, &error);
    if (modulePath.empty() || !session.LoadModule(modulePath, &error)) {
      std::cerr << "zelexport: " << error << "\n";
      return 2;
    }
    // A script sees the module's own creation values unless limits are given.
    if (zel::CurrentLimits().given) zelcli::PresetModuleLimits(session);
    zelhost::DesktopScope desktop;
    if (!zelhost::SetUpDesktop(session, o.screenDepth, &error)) {
      std::cerr << "zelexport: " << error << "\n";
      return 2;
    }
    if (!o.threadsText.empty()) {
      // Judged once on an instance of its own, then given to every instance.
      std::string refusal;
      if (!zelcli::TakesValue(session, "zelThreads", zelhost::Value::Integer(o.threads),
                              &refusal)) {
        std::cerr << "zelexport: ZEL_THREADS=" << o.threadsText << " refused: " << refusal << "\n";
        return 2;
      }
      session.PresetProperty("zelThreads", o.threads);
    }
    // An unknown service name is a usage error, reported before any script runs.
    for (const std::string& name : o.refused)
      if (!session.RefuseService(name)) return zelcli::UsageError("unknown service " + name, "run");
    // Members without a bitmap are added by name only. Bitmap members are read from their file,
    // and a failed read ends the run with exit code 2.
    for (const zelcli::MemberOption& m : o.members) {
      if (!m.bitmap) {
        session.AddOtherMember(m.cast, m.member, m.name);
      } else if (!session.AddBitmapMember(m.cast, m.member, m.file, m.name, &error)) {
        std::cerr << "zelexport: cannot read " << m.file << ": " << error << "\n";
        return 2;
      }
    }
    if (!o.stage.empty() && !session.SetStage(o.stage, &error)) {
      std::cerr << "zelexport: cannot read " << o.stage << ": " << error << "\n";
      return 2;
    }
    for (const std::string& a : o.dialogAnswers) session.AddDialogAnswer(a);

    // A script named "-" is read from standard input.
    if (script == "-") {
      code = zelhost::RunLingoScript(session, "-", std::cin, std::cout, std::cerr);
    } else {
      // Opened in binary mode, so carriage returns stay in the text and the runner strips them
      // itself.
      std::ifstream in(script, std::ios::binary);
      if (!in) {
        std::cerr << "zelexport: cannot open " << script << "\n";
        return 2;
      }
      code = zelhost::RunLingoScript(session, script, in, std::cout, std::cerr);
    }
    std::cout.flush();
    // Any host object still alive after the script makes the exit code 3, whatever code the script
    // itself returned.
    if (session.LiveHostObjects() != 0) {
      std::cerr << "zelexport: " << session.LiveHostObjects()
                << " host objects were not released\n";
      return 3;
    }
  }
  return code;
}

// Two macro levels make ZEL_VERSION_* expand before they are turned into text. With MAJOR 1, MINOR
// 2 and PATCH 3 the result is "1.2.3".
#define ZEL_TEXT_OF(x) #x
#define ZEL_TEXT(x) ZEL_TEXT_OF(x)
const char* ProgramVersion() {
  return ZEL_TEXT(ZEL_VERSION_MAJOR) "." ZEL_TEXT(ZEL_VERSION_MINOR) "." ZEL_TEXT(
      ZEL_VERSION_PATCH);
}

// `zelexport --version`: the program's version and that of the module it
// loads, as the module itself reports it.
int Version(int argc, char** argv) {
  // Options start at argv[2], after `--version`. Both `--module PATH` and `--module=PATH` are
  // accepted, and anything else is a usage error.
  std::string modulePath;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--module" && i + 1 < argc)
      modulePath = argv[++i];
    else if (arg.rfind("--module=", 0) == 0)
      modulePath = arg.substr(9);
    else
      return zelcli::UsageError("--version takes only --module", "");
  }
  std::string error;
  const std::string path = zelcli::FindModule(modulePath, &error);
  zelhost::Session session;
  zelhost::Value me, version;
  if (path.empty() || !session.LoadModule(path, &error) ||
      session.NewInstance(&me) != zel::kStatusOk) {
    // Even when no module loads or it makes no instance, the program's own version is printed on
    // stdout, and the exit code is 1.
    std::cout << "zelexport " << ProgramVersion() << " (no module)\n";
    std::cerr << "zelexport: " << (error.empty() ? "the module made no instance" : error) << "\n";
    return 1;
  }
  // The call's status is not checked; the version is printed as whatever string `version` holds
  // after the call.
  session.Call(me, "ZelGetProp", {session.Sym("zelimageexporterversion")}, &version);
  std::cout << "zelexport " << ProgramVersion() << " (image export module " << version.AsString()
            << ")\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return zelcli::UsageError("no command", "");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || (command == "help" && argc == 2)) {
    std::cout << zelcli::ProgramHelp();
    return 0;
  }
  // Reaching here means argc is greater than 2, so argv[2] exists. A two-element argv {topic,
  // "--help"} is built so that the subcommand's parser sees its own help flag.
  if (command == "help") {
    const std::string topic = argv[2];
    char helpFlag[] = "--help";
    char* helpArgs[] = {argv[2], helpFlag};
    if (topic == "save") return zelhost::RunSaveCommand(2, helpArgs);
    if (topic == "run") return Run(2, helpArgs);
    return zelcli::UsageError("no help on " + topic + " (save or run)", "");
  }
  if (command == "--version") return Version(argc, argv);
  // Passing argv + 1 makes the command word the subcommand's argv[0].
  if (command == "run") return Run(argc - 1, argv + 1);
  if (command == "save") return zelhost::RunSaveCommand(argc - 1, argv + 1);
  // The listings are save's options; they work on their own as well.
  if (command.rfind("--list-", 0) == 0) return zelhost::RunSaveCommand(argc, argv);
  return zelcli::UsageError("unknown command " + command, "");
}
