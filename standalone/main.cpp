// zelexport: the stand-alone host of the image-export module.
#include <sys/stat.h>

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

namespace {

const char kUsage[] =
    "usage: zelexport run SCRIPT|- [--member C:M=FILE[:NAME]]... [--text-member C:M=NAME]...\n"
    "                            [--stage FILE] [--dialog-answer PATH]... [--refuse-service NAME]...\n"
    "                            [--screen-depth N] [--module PATH]\n"
    "       zelexport save ...   (zelexport save --help)\n"
    "       zelexport --help | --version\n"
    "\n"
    "run: runs a Lingo script against the module, loaded as the multimedia host loads it.\n"
    "  --member C:M=FILE[:NAME]  bitmap member M of cast C from a BMP, PNG or JPEG file\n"
    "  --text-member C:M=NAME    a text member M of cast C with that name\n"
    "  --stage FILE              the stage's picture (default: white, 640 x 480, 32 bits)\n"
    "  --dialog-answer PATH      what the next Save As dialog answers\n"
    "  --screen-depth N          bits per pixel of the screen: 1, 4, 8, 16, 24 or 32 (default)\n"
    "  --refuse-service NAME     refuse value, window, movie, media, list or name to new instances\n"
    "  --module PATH             the module to load (default: the zelimageexport module beside zelexport)\n";

int Usage(const std::string& problem) {
  std::cerr << "zelexport: " << problem << "\n" << kUsage;
  return 2;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// "C:M" into two numbers of at least 1.
bool ParseMemberNumbers(const std::string& text, int* cast, int* member) {
  char* end = nullptr;
  const long c = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != ':') return false;
  const char* m = end + 1;
  const long n = std::strtol(m, &end, 10);
  if (end == m || *end != '\0' || c < 1 || n < 1 || c > 32767 || n > 32767) return false;
  *cast = static_cast<int>(c);
  *member = static_cast<int>(n);
  return true;
}

struct MemberOption {
  int cast = 0, member = 0;
  std::string file, name;
  bool bitmap = true;
};

int Run(int argc, char** argv) {
  std::string script, modulePath;
  std::vector<MemberOption> members;
  std::vector<std::string> dialogAnswers, refused;
  std::string stage;
  int screenDepth = 32;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--member" || arg == "--text-member") {
      if (!value(&v)) return Usage(arg + " needs a value");
      const std::size_t eq = v.find('=');
      MemberOption m;
      m.bitmap = arg == "--member";
      if (eq == std::string::npos || !ParseMemberNumbers(v.substr(0, eq), &m.cast, &m.member))
        return Usage("bad " + arg + " " + v);
      std::string rest = v.substr(eq + 1);
      if (m.bitmap) {
        const std::size_t colon = rest.rfind(':');
        if (!FileExists(rest) && colon != std::string::npos) {
          m.name = rest.substr(colon + 1);
          rest = rest.substr(0, colon);
        }
        m.file = rest;
      } else {
        m.name = rest;
      }
      members.push_back(m);
    } else if (arg == "--stage") {
      if (!value(&stage)) return Usage("--stage needs a file");
    } else if (arg == "--dialog-answer") {
      if (!value(&v)) return Usage("--dialog-answer needs a path");
      dialogAnswers.push_back(v);
    } else if (arg == "--screen-depth") {
      if (!value(&v)) return Usage("--screen-depth needs a number");
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (end == v.c_str() || *end != '\0' ||
          (n != 1 && n != 4 && n != 8 && n != 16 && n != 24 && n != 32))
        return Usage("bad --screen-depth " + v);
      screenDepth = static_cast<int>(n);
    } else if (arg == "--refuse-service") {
      if (!value(&v)) return Usage("--refuse-service needs a name");
      refused.push_back(v);
    } else if (arg == "--module") {
      if (!value(&modulePath)) return Usage("--module needs a path");
    } else if (arg == "--max-pixels") {
      std::uint64_t n = 0;
      if (!value(&v) || !zel::ParsePixelCount(v.c_str(), &n))
        return Usage("--max-pixels needs a positive integer");
      zel::SetMaxInputPixels(n);
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      return Usage("unknown option " + arg);
    } else if (script.empty()) {
      script = arg;
    } else {
      return Usage("more than one script");
    }
  }
  if (script.empty()) return Usage("run needs a script");

  int code = 0;
  {
    zelhost::Session session;
    std::string error;
    if (!session.LoadModule(modulePath.empty() ? zelhost::DefaultModulePath() : modulePath, &error)) {
      std::cerr << "zelexport: " << error << "\n";
      return 2;
    }
    zelhost::DesktopScope desktop;
    if (!zelhost::SetUpDesktop(session, screenDepth, &error)) {
      std::cerr << "zelexport: " << error << "\n";
      return 2;
    }
    for (const std::string& name : refused)
      if (!session.RefuseService(name)) return Usage("unknown service " + name);
    for (const MemberOption& m : members) {
      if (!m.bitmap) {
        session.AddOtherMember(m.cast, m.member, m.name);
      } else if (!session.AddBitmapMember(m.cast, m.member, m.file, m.name, &error)) {
        std::cerr << "zelexport: cannot read " << m.file << ": " << error << "\n";
        return 2;
      }
    }
    if (!stage.empty() && !session.SetStage(stage, &error)) {
      std::cerr << "zelexport: cannot read " << stage << ": " << error << "\n";
      return 2;
    }
    for (const std::string& a : dialogAnswers) session.AddDialogAnswer(a);

    if (script == "-") {
      code = zelhost::RunLingoScript(session, "-", std::cin, std::cout, std::cerr);
    } else {
      std::ifstream in(script, std::ios::binary);
      if (!in) {
        std::cerr << "zelexport: cannot open " << script << "\n";
        return 2;
      }
      code = zelhost::RunLingoScript(session, script, in, std::cout, std::cerr);
    }
    std::cout.flush();
    if (session.LiveHostObjects() != 0) {
      std::cerr << "zelexport: " << session.LiveHostObjects() << " host objects were not released\n";
      return 3;
    }
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no command");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "--version") {
    // The module numbers its version as major.minor followed by the patch.
    std::cout << "zelexport " << ZEL_VERSION_MAJOR << "." << ZEL_VERSION_MINOR << "."
              << ZEL_VERSION_PATCH << " (image export module " << ZEL_VERSION_MAJOR << "."
              << ZEL_VERSION_MINOR << ZEL_VERSION_PATCH << ")\n";
    return 0;
  }
  if (command == "run") return Run(argc - 1, argv + 1);
  if (command == "save") return zelhost::RunSaveCommand(argc - 1, argv + 1);
  return Usage("unknown command " + command);
}
