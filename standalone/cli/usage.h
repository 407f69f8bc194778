// One-line usage errors with a hint, and the help of each command.
#pragma once
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

namespace zelcli {

// Prints "zelexport: PROBLEM" and a hint to COMMAND's help ("save", "run" or
// "" for the program); returns 2, the exit status of bad usage.
int UsageError(const std::string& problem, const std::string& command);

// CLI11's help layout, opened by our usage lines and description.
class HelpLayout : public CLI::Formatter {
 public:
  HelpLayout(std::string usage, std::string description)
      : usage_(std::move(usage)), description_(std::move(description)) {
    column_width(26);
  }
  std::string make_description(const CLI::App*) const override { return std::string(); }
  std::string make_usage(const CLI::App*, std::string) const override {
    return usage_ + "\n" + description_ + "\n";
  }

 private:
  std::string usage_, description_;
};

// The program's overview (`zelexport --help`).
const char* ProgramHelp();

}  // namespace zelcli
