/*
 * Defines the save command's options with CLI11, plus the two helpers that tell a --format symbol
 * from an extension. ParseSaveOptions keeps most values as raw strings, so PlanSave can tell given
 * from absent and parse them later. It checks only --jobs, the shape of each --set and that
 * --format names something, and it sets the auto-orient switch. OptionArguments writes the
 * per-picture options back out for the processes a batch starts.
 */
#include "cli/save_options.h"

#include <cctype>
#include <cstdlib>

#include "cli/command_options.h"
#include "cli/usage.h"
#include "image_files.h"

namespace zelcli {

namespace {

const char kSaveDescription[] =
    "Saves the picture INPUT (a file, or - for standard input) as OUTPUT (a path, or - for\n"
    "standard output, then with --format) through the module, exactly as a script would:\n"
    "INPUT becomes bitmap member 1 of cast 1, each --set is applied in order with\n"
    "ZelSetProp, and ZelSaveCastMemberFromIndex writes the file. The format follows\n"
    "OUTPUT's extension unless --format names one. With --out-dir, every INPUT is saved\n"
    "into DIR under its own name, several at a time.";

const char kSaveFooter[] =
    "VALUE is written as Lingo writes it: 90, #zelRLE, #TRUE, point(5, 7), [255, 0, 0]\n"
    "(zelexport --list-properties lists the properties, their values and defaults).\n"
    "ZEL_THREADS=N sets zelThreads to N before the --set options: the threads a save\n"
    "works on (0, the default: one per core; 1: one).\n"
    "Exit status: 0 saved; 1 the module refused or the file could not be written (error\n"
    "number and text on standard error); 2 bad usage or unreadable input; with --out-dir\n"
    "the highest status of the saves.";

}  // namespace

// A leading '#' makes a symbol; otherwise the name must start with zel in any case: "zelPNG" and
// "ZELpng" are symbols, while "png" and "jpg" are extensions.
bool FormatIsSymbol(const std::string& format) {
  const std::string f = FormatSymbol(format);
  return format[0] == '#' ||
         (f.size() >= 3 && std::tolower(static_cast<unsigned char>(f[0])) == 'z' &&
          std::tolower(static_cast<unsigned char>(f[1])) == 'e' &&
          std::tolower(static_cast<unsigned char>(f[2])) == 'l');
}

std::string FormatSymbol(const std::string& format) {
  // Only one '#' is removed: "##x" gives "#x", and "#" alone gives the empty string that
  // ParseSaveOptions refuses.
  return !format.empty() && format[0] == '#' ? format.substr(1) : format;
}

int ParseSaveOptions(int argc, char** argv, SaveOptions* out) {
  SaveOptions o;
  CLI::App app{"", "zelexport save"};
  SetUpCommand(app,
               "usage: zelexport save INPUT OUTPUT [OPTIONS]\n"
               "       zelexport save INPUT... --out-dir DIR [OPTIONS]\n",
               kSaveDescription, kSaveFooter);
  // Every positional lands here; whether they are INPUT OUTPUT or batch inputs is judged later,
  // with --out-dir known.
  app.add_option("INPUT", o.positionals, "INPUT and OUTPUT, or the inputs with --out-dir")
      ->type_name("");
  app.add_option("--resize", o.resize,
                 "scale: 200x or x150 (the other side follows),\n"
                 "200x150 (fit inside, aspect kept), 200x150! (exactly)")
      ->type_name("GEOMETRY");
  app.add_option("--crop", o.crop, "save only this part: WIDTHxHEIGHT+X+Y")->type_name("GEOMETRY");
  app.add_option("--quality", o.quality, "JPEG quality, 0 to 100 (also JPEG inside TIFF)")
      ->type_name("N");
  app.add_option("--format", o.format,
                 "a format symbol (zelPNG) or extension (png); see --list-formats")
      ->type_name("FORMAT");
  app.add_option("--depth", o.depth, "bits per pixel: 1, 4, 8, 16, 24 or 32")->type_name("N");
  app.add_option("--width", o.width, "scale to N pixels wide (with --height)")->type_name("N");
  app.add_option("--height", o.height, "scale to N pixels high (with --width)")->type_name("N");
  app.add_option("--rect", o.rect, "save only this part, right and bottom included")
      ->type_name("L,T,R,B");
  AddRepeatable(app, "--set", o.settings, "PROPERTY=VALUE", "set a property first (repeatable)");
  app.add_option("--out-dir", o.outDir, "save every INPUT into DIR (made when missing)")
      ->type_name("DIR");
  app.add_option("-j,--jobs", o.jobs, "saves at a time with --out-dir (default: one per core)")
      ->type_name("N");
  app.add_flag("--to-clipboard", o.toClipboard, "put the picture on the clipboard (no OUTPUT)");
  AddOrientOption(app, o.noAutoOrient);
  AddModuleOptions(app, o.maxPixels, o.maxMemory, o.module);
  app.add_flag("--list-formats", o.listFormats, "the formats the module writes, and exit");
  app.add_flag("--list-properties", o.listProperties, "the properties --set takes, and exit");
  if (const int status = ParseCommand(app, argc, argv, "save"); status >= 0) return status;
  // 0 keeps the default of one per core; only negatives are refused.
  if (o.jobs < 0) return UsageError("--jobs needs a number of at least 1", "save");
  zel::SetAutoOrient(!o.noAutoOrient);
  for (const std::string& s : o.settings) {
    const std::size_t eq = s.find('=');
    // A --set needs '=' after a non-empty name: "=5", "#=5" and "zelX" are refused, but "zelX="
    // with an empty value passes.
    if (eq == std::string::npos || eq == 0 || (eq == 1 && s[0] == '#'))
      return UsageError("--set needs PROPERTY=VALUE, not " + s, "save");
  }
  if (!o.format.empty() && FormatSymbol(o.format).empty())
    return UsageError("--format needs a symbol or an extension", "save");
  *out = std::move(o);
  return -1;
}

// Empty options are left out, so a batch process sees only what was given. --set repeats once per
// setting, in order, while --to-clipboard and the list flags are not passed on.
std::vector<std::string> OptionArguments(const SaveOptions& o) {
  std::vector<std::string> args;
  auto add = [&](const char* name, const std::string& value) {
    // Name and value go as one argument, NAME=VALUE.
    if (!value.empty()) args.push_back(std::string(name) + "=" + value);
  };
  add("--resize", o.resize);
  add("--crop", o.crop);
  add("--quality", o.quality);
  add("--format", o.format);
  add("--depth", o.depth);
  add("--width", o.width);
  add("--height", o.height);
  add("--rect", o.rect);
  for (const std::string& s : o.settings) add("--set", s);
  if (o.noAutoOrient) args.push_back("--no-auto-orient");
  add("--max-pixels", o.maxPixels);
  add("--max-memory", o.maxMemory);
  add("--module", o.module);
  return args;
}

}  // namespace zelcli
