// The help of a command as CLI11 lays it out, opened by our usage lines and
// description (only the files that read options with CLI11 include it).
#pragma once
#include <CLI/CLI.hpp>

#include <string>

namespace zelcli {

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

}  // namespace zelcli
