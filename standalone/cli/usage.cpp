/*
 * Prints the one-line usage error every command shares and holds the program's help text.
 * UsageError returns 2, so callers can return its result directly as the exit status.
 */
#include "cli/usage.h"

#include <iostream>

namespace zelcli {

int UsageError(const std::string& problem, const std::string& command) {
  // An empty command points to the program's own help, "Run 'zelexport --help'".
  std::cerr << "zelexport: " << problem << "\n"
            << "Run 'zelexport " << (command.empty() ? "" : command + " ")
            << "--help' for the options.\n";
  return 2;
}

const char* ProgramHelp() {
  // A string literal lives for the whole program, so the pointer needs no freeing.
  return "usage: zelexport save INPUT OUTPUT [OPTIONS]            one picture into one file\n"
         "       zelexport save INPUT... --out-dir DIR [OPTIONS]  several, in parallel\n"
         "       zelexport run SCRIPT|- [OPTIONS]                 a Lingo script against the "
         "module\n"
         "       zelexport --list-formats | --list-properties     what the module writes and "
         "accepts\n"
         "       zelexport --version | --help | help save | help run\n"
         "\n"
         "zelexport loads the image-export module through its five exports, as the\n"
         "multimedia host does, and drives it from the command line (save) or from a\n"
         "Lingo script (run). The module is taken from --module PATH, else the\n"
         "environment variable ZEL_MODULE, else beside zelexport, else the installed\n"
         "library folder. ZEL_THREADS=N sets the property zelThreads of every instance:\n"
         "the threads a save works on (0, the default: one per core; 1: one).\n"
         "\n"
         "  zelexport save photo.png photo.jpg --quality 90\n"
         "  zelexport save photo.png icon.ico --resize 32x32!\n"
         "  zelexport save photo.png thumb.png --resize 160x160\n"
         "  zelexport save *.png --out-dir jpeg --format jpg\n";
}

}  // namespace zelcli
