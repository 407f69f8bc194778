/*
 * Sets up the CLI11 readers of the subcommands the same way. SetUpCommand installs the help layout
 * and the option style. The Add* functions declare the options that the commands share.
 * ParseCommand then reads argv and turns the outcome into -1, meaning go on, or into an exit
 * status.
 */
#include "cli/command_options.h"

#include <cstdlib>
#include <iostream>

#include "cli/usage.h"

namespace zelcli {

namespace {

// The help as CLI11 lays it out, opened by our usage lines and description.
class HelpLayout : public CLI::Formatter {
 public:
  HelpLayout(std::string usage, std::string description)
      : usage_(std::move(usage)), description_(std::move(description)) {
    // The width of the column that holds option names in the help.
    column_width(26);
  }
  // Left empty because make_usage already prints the description, so it is not printed twice.
  std::string make_description(const CLI::App*) const override { return std::string(); }
  std::string make_usage(const CLI::App*, std::string) const override {
    return usage_ + "\n" + description_ + "\n";
  }

 private:
  std::string usage_, description_;
};

}  // namespace

void SetUpCommand(CLI::App& app, std::string usage, std::string description,
                  const std::string& footer) {
  app.formatter(std::make_shared<HelpLayout>(std::move(usage), std::move(description)));
  app.footer(footer);
  app.allow_windows_style_options(false);
  // Unknown words are kept in remaining() instead of failing the parse, so ParseCommand can tell a
  // stray option from a positional.
  app.allow_extras();
}

void AddRepeatable(CLI::App& app, const char* name, std::vector<std::string>& into,
                   const char* type, const char* help) {
  // take_all makes each occurrence add its value to the vector instead of replacing the last one,
  // and allow_extra_args(false) stops it from swallowing a following positional.
  app.add_option(name, into, help)
      ->type_name(type)
      ->expected(1)
      ->take_all()
      ->allow_extra_args(false);
}

void AddModuleOptions(CLI::App& app, std::string& maxPixels, std::string& maxMemory,
                      std::string& module) {
  app.add_option("--max-pixels", maxPixels,
                 "refuse pictures of more pixels, read or made\n"
                 "(or ZEL_MAX_PIXELS; default 178956970)")
      ->type_name("N");
  app.add_option("--max-memory", maxMemory,
                 "refuse pictures that need more megabytes each, read\n"
                 "or made; NG: gigabytes (or ZEL_MAX_MEMORY; default 1024)")
      ->type_name("N");
  app.add_option("--module", module, "the module to load (or ZEL_MODULE)")->type_name("PATH");
}

void AddOrientOption(CLI::App& app, bool& noAutoOrient) {
  app.add_flag("--no-auto-orient", noAutoOrient,
               "keep a picture's rows as stored, not turned as its\n"
               "EXIF or TIFF orientation says");
}

bool ReadThreadsVariable(std::string* text, std::int32_t* threads, std::string* error) {
  const char* value = std::getenv("ZEL_THREADS");
  *text = value ? value : "";
  if (text->empty()) return true;
  // Digits only; the module judges the range.
  std::int64_t n = 0;
  for (char c : *text) {
    // A sign or any non-digit fails. n never exceeds INT32_MAX before the next step, so the int64
    // cannot overflow; "2147483648" is refused. On an empty value *threads is left as it was.
    if (c < '0' || c > '9' || (n = n * 10 + (c - '0')) > INT32_MAX) {
      *error = "ZEL_THREADS=" + *text + ": not a whole number of threads (0: one per core)";
      return false;
    }
  }
  *threads = static_cast<std::int32_t>(n);
  return true;
}

int ParseCommand(CLI::App& app, int argc, char** argv, const std::string& command) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    return UsageError(e.what(), command);
  }
  // A lone "-" is kept because it names standard input.
  for (const std::string& extra : app.remaining())
    if (extra.size() > 1 && extra[0] == '-') return UsageError("unknown option " + extra, command);
  return -1;
}

}  // namespace zelcli
