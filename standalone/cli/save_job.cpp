/*
 * Carries out the save command. SaveMain parses the options, then lists the module's formats and
 * properties, hands a folder job to RunBatch, or runs SaveOne. A single save goes through
 * PlanSave, which holds the checks that need no picture, and then SaveWith. SaveWith loads the
 * module, reads the input once into bitmap member 1 of cast 1 and works out crop and resize from
 * its size. It then applies ZEL_THREADS, --quality and each --set on one instance and calls
 * ZelSaveCastMemberFromIndex into an OutputTarget entered around the call and committed
 * afterwards. SaveOne then reports host objects the session still holds.
 */
#include "cli/save_job.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/batch.h"
#include "cli/command_options.h"
#include "cli/geometry.h"
#include "cli/limits.h"
#include "cli/module_listing.h"
#include "cli/module_search.h"
#include "cli/output_target.h"
#include "cli/save_options.h"
#include "cli/usage.h"
#include "host_session.h"
#include "image_files.h"
#include "save_command.h"

namespace fs = std::filesystem;
using zelhost::Session;
using zelhost::Value;

namespace zelcli {

namespace {

// A module call counts as success only when it returns the symbol TRUE; any other type, such as an
// integer 1, counts as false.
bool IsTrue(Session& session, const Value& v) {
  return v.type() == zel::kValueSymbol && v.AsSymbol() == session.SymbolFor("TRUE");
}

// The message is asked for with that very code as the second argument of ZelGetProp, so code and
// text belong together; the statuses of both calls are not checked.
std::int32_t LastError(Session& session, const Value& me, std::string* text) {
  Value code, message;
  session.Call(me, "ZelGetProp", {session.Sym("zellasterrorcode")}, &code);
  session.Call(me, "ZelGetProp", {session.Sym("zellasterrorcodestring"), code}, &message);
  *text = message.AsString();
  return code.AsInteger();
}

// "error N: TEXT" of the latest call.
std::string ModuleError(Session& session, const Value& me) {
  std::string text;
  const std::int32_t code = LastError(session, me, &text);
  return "error " + std::to_string(code) + ": " + text;
}

// Takes a whole-string decimal number within 32 bits: "90" and "-5" pass, while "", "9x" and
// "3000000000" fail. Eleven characters is the length of "-2147483648", and anything stoll throws
// is a refusal.
bool ParseInt(const std::string& text, std::int32_t* out) {
  if (text.empty() || text.size() > 11) return false;
  std::size_t used = 0;
  try {
    const long long v = std::stoll(text, &used, 10);
    if (used != text.size() || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<std::int32_t>(v);
  } catch (...) {
    return false;
  }
  return true;
}

// Standard input kept in a file of its own, since the readers take a path.
class StdinCopy {
 public:
  // Removes the copy when the object leaves scope, so every return from SaveWith after Make leaves
  // no file behind; a failed removal is ignored.
  ~StdinCopy() {
    std::error_code ec;
    if (!path_.empty()) fs::remove(path_, ec);
  }
  bool Make(std::string* error) {
    std::error_code ec;
    // The file name ends in a random number below 100000000. If the temporary folder cannot be
    // found, temp_directory_path returns an empty path and the name stands alone.
    std::random_device random;
    path_ =
        fs::temp_directory_path(ec) / (".zelexport-stdin-" + std::to_string(random() % 100000000));
#ifdef _WIN32
    // Binary mode keeps Windows from translating line endings in the picture bytes.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << std::cin.rdbuf();
    out.close();
    // The stream's state after close tells whether the whole copy was written.
    if (!out) {
      *error = "cannot keep standard input in " + path_.string();
      return false;
    }
    return true;
  }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

// A --set or --quality that the module refused: what it takes instead.
std::string Refusal(Session& session, const Value& me, const std::string& property) {
  const std::string error = ModuleError(session, me);
  PropertyInfo info;
  // With no description of the property, only the module's error text is given.
  if (!DescribeProperty(session, property, &info)) return error;
  return error + "; " + info.name + " accepts " + info.accepted;
}

// Status 2 when no module can be found or loaded, 1 when a listing fails; with both flags the
// formats come first, with a blank line before the properties.
int ListAndExit(const SaveOptions& o) {
  std::string error;
  const std::string path = FindModule(o.module, &error);
  Session session;
  if (path.empty() || !session.LoadModule(path, &error)) {
    std::cerr << "zelexport: " << error << "\n";
    return 2;
  }
  if (o.listFormats) {
    std::vector<FormatInfo> formats;
    if (!ListFormats(session, &formats, &error)) {
      std::cerr << "zelexport: " << error << "\n";
      return 1;
    }
    std::cout << FormatsTable(formats);
  }
  if (o.listProperties) {
    std::vector<PropertyInfo> properties;
    if (!ListProperties(session, &properties, &error)) {
      std::cerr << "zelexport: " << error << "\n";
      return 1;
    }
    if (o.listFormats) std::cout << "\n";
    std::cout << PropertiesTable(properties);
  }
  return 0;
}

struct Plan {
  std::string input, output;
  std::vector<std::pair<std::string, std::string>> settings;  // property, literal
  std::int32_t width = 0, height = 0, depth = 0;
  std::string format;  // symbol; empty: by the name
  // Set instead of format when --format is an extension, e.g. "png" gives ".png". It is handed to
  // the output target and never to the module.
  std::string streamExtension;
  bool haveRect = false, haveResize = false;
  PixelRect rect;
  ResizeGeometry resize;
  // Counts the five trailing arguments in order: width, height, depth, format, rect. Each option
  // raises it to its own position, so those before it are sent too, as 0 or zelDefault.
  int given = 0;            // trailing arguments up to the last one named
  std::string threadsText;  // ZEL_THREADS; empty: not set
  std::int32_t threads = 0;
};

// Everything that can be judged before the picture is read. 0 when fine,
// else the exit status (the message printed).
int PlanSave(const SaveOptions& o, Plan* p) {
  auto usage = [](const std::string& problem) { return UsageError(problem, "save"); };
  std::string error;
  if (!ApplyLimits(o.maxPixels, o.maxMemory, &error)) return usage(error);
  if (!ReadThreadsVariable(&p->threadsText, &p->threads, &error)) return usage(error);
  // --to-clipboard takes exactly one positional; otherwise there must be exactly two, since
  // several inputs belong to --out-dir.
  if (o.toClipboard) {
    if (o.positionals.size() != 1) return usage("--to-clipboard takes INPUT and no OUTPUT");
  } else if (o.positionals.size() != 2) {
    return usage(o.positionals.size() < 2 ? "save needs INPUT and OUTPUT"
                                          : "several inputs need --out-dir DIR");
  }
  p->input = o.positionals[0];
  if (!o.toClipboard) p->output = o.positionals[1];
  // An empty option is not given and leaves given alone; --depth 8 on its own sets given to 3, so
  // width 0 and height 0 are sent before it.
  auto integer = [&](const std::string& text, std::int32_t* out, int position) {
    if (text.empty()) return true;
    if (!ParseInt(text, out)) return false;
    p->given = std::max(p->given, position);
    return true;
  };
  if (!integer(o.width, &p->width, 1)) return usage("--width needs an integer, not " + o.width);
  if (!integer(o.height, &p->height, 2)) return usage("--height needs an integer, not " + o.height);
  if (!integer(o.depth, &p->depth, 3)) return usage("--depth needs an integer, not " + o.depth);
  // --resize stands in for width and height, hence given is at least 2; its numbers come later
  // from the picture's size.
  if (!o.resize.empty()) {
    if (!o.width.empty() || !o.height.empty())
      return usage("--resize replaces --width and --height: give one or the other");
    if (!ParseResize(o.resize, &p->resize, &error)) return usage(error);
    p->haveResize = true;
    p->given = std::max(p->given, 2);
  }
  if (!o.rect.empty() && !o.crop.empty())
    return usage("--crop and --rect both choose a part: give one");
  if (!o.rect.empty() && !ParseRect(o.rect, &p->rect, &error)) return usage(error);
  if (!o.crop.empty() && !ParseCrop(o.crop, &p->rect, &error)) return usage(error);
  p->haveRect = !o.rect.empty() || !o.crop.empty();
  // The rect is the fifth trailing argument, so choosing a part sends all five.
  if (p->haveRect) p->given = 5;
  if (!o.format.empty()) {
    // A symbol is trailing argument 4; an extension only tells the output its type.
    if (FormatIsSymbol(o.format)) {
      p->format = FormatSymbol(o.format);
      p->given = std::max(p->given, 4);
    } else {
      p->streamExtension = "." + o.format;
    }
  }
  // Standard output has no extension to choose the format from.
  if (p->output == "-" && o.format.empty())
    return usage("writing to standard output needs --format (a symbol such as zelPNG, or png)");
  // --quality is only checked here; SaveWith parses it again when it sets it.
  if (!o.quality.empty()) {
    std::int32_t q = 0;
    if (!ParseInt(o.quality, &q)) return usage("--quality needs an integer, not " + o.quality);
  }
  // ParseSaveOptions already required a non-empty name before '=', so eq is found. A leading '#'
  // is dropped: "#zelJPGCompressRate=90" gives property "zelJPGCompressRate" and literal "90".
  for (const std::string& s : o.settings) {
    const std::size_t eq = s.find('=');
    std::string property = s.substr(0, eq);
    if (property[0] == '#') property.erase(0, 1);
    p->settings.push_back({property, s.substr(eq + 1)});
  }
  // Once the format position is sent, an unset format goes as zelDefault.
  if (p->given >= 4 && p->format.empty()) p->format = "zelDefault";
  return 0;
}

int SaveWith(Session& session, const SaveOptions& o) {
  Plan plan;
  if (const int code = PlanSave(o, &plan)) return code;
#ifndef _WIN32
  // Off Windows the clipboard is refused before the module is even loaded.
  if (o.toClipboard) {
    std::cerr << "zelexport: --to-clipboard: on this system the clipboard lives only inside "
                 "zelexport and would be gone when it ends; nothing was saved (Lingo scripts "
                 "reach it with zelexport run)\n";
    return 2;
  }
#endif
  std::string error;
  const std::string modulePath = FindModule(o.module, &error);
  if (modulePath.empty() || !session.LoadModule(modulePath, &error)) {
    std::cerr << "zelexport: " << error << "\n";
    return 2;
  }
  PresetModuleLimits(session);

  // The picture, read once: its size settles --crop and --resize.
  StdinCopy stdinCopy;
  std::string inputPath = plan.input, shownInput = plan.input;
  if (plan.input == "-") {
    if (!stdinCopy.Make(&error)) {
      std::cerr << "zelexport: " << error << "\n";
      return 2;
    }
    inputPath = stdinCopy.path();
    shownInput = "standard input";
  }
  // Read straight into the block the member keeps.
  zel::ImageBlock dib;
  Size picture;
  int bitCount = 0;
  if (!zel::LoadImageBlock(inputPath.c_str(), false, &dib, &error)) {
    std::cerr << "zelexport: cannot read " << shownInput << ": " << error << "\n";
    return 2;
  }
  // The header gives the picture's size and bit count, which crop, resize and the error and
  // grey-JPEG messages use.
  if (!PackedDIBSize({reinterpret_cast<const char*>(dib.data()), dib.size()}, &picture,
                     &bitCount)) {
    std::cerr << "zelexport: cannot read " << shownInput << ": no picture header\n";
    return 2;
  }
  // The block moves into member 1 of cast 1 with no name, so dib is no longer used after this.
  session.AddBitmapMemberFromBlock(1, 1, std::move(dib), "");

  if ((plan.haveRect || plan.haveResize) && (picture.width < 1 || picture.height < 1)) {
    // The module judges such a picture; a part or a fit cannot be worked out.
    std::cerr << "zelexport: " << shownInput << " is " << picture.width << " x " << picture.height
              << " pixels: --crop, --rect and --resize need a picture of at least 1 x 1\n";
    return 2;
  }
  Size part = picture;
  PixelRect rect;
  if (plan.haveRect) {
    PixelRect kept;
    const std::string option = o.crop.empty() ? "--rect " + o.rect : "--crop " + o.crop;
    // The part is first clipped to the picture and then turned into the rectangle the module
    // takes. part is its inclusive size: left 10 and right 19 give a width of 10.
    if (!LimitToPicture(plan.rect, picture, &kept, &error) ||
        !RectForModule(kept, picture, &rect, &error))
      return UsageError(option + ": " + error, "save");
    part = {kept.right - kept.left + 1, kept.bottom - kept.top + 1};
  }
  if (plan.haveResize) {
    // The new size is worked out from the part, not the whole picture.
    const Size to = ResizedSize(plan.resize, part);
    plan.width = to.width;
    plan.height = to.height;
  }

  // Every literal is checked before the module sees anything.
  std::vector<Value> values;
  for (const auto& [property, literal] : plan.settings) {
    Value v;
    if (!zelhost::ParseLingoLiteral(session, literal, &v))
      return UsageError("--set " + property + ": not a Lingo value: " + literal, "save");
    values.push_back(std::move(v));
  }
  // One instance takes every property and then the save, so each setting holds for the save.
  Value me;
  if (session.NewInstance(&me) != zel::kStatusOk || !me.IsInstance()) {
    std::cerr << "zelexport: the module made no instance\n";
    return 2;
  }
  // Returns 0 when the property is taken, with a warning if the module still records an error,
  // showing the value it stored. A property the module cannot describe is a usage error (2); any
  // other refusal gives 1.
  auto set = [&](const std::string& property, const Value& v, const std::string& shown) {
    Value result;
    session.Call(me, "ZelSetProp", {session.Sym(property), v}, &result);
    if (IsTrue(session, result)) {
      std::string text;
      if (const std::int32_t code = LastError(session, me, &text)) {
        Value stored;
        session.Call(me, "ZelGetProp", {session.Sym(property)}, &stored);
        std::string message = "zelexport: warning: " + shown + " was taken with error " +
                              std::to_string(code) + ": " + text + "; stored as " +
                              session.Format(stored);
        PropertyInfo info;
        if (DescribeProperty(session, property, &info))
          message += "; " + info.name + " accepts " + info.accepted;
        std::cerr << message << "\n";
      }
      return 0;
    }
    const std::string refusal = Refusal(session, me, property);
    PropertyInfo info;
    if (!DescribeProperty(session, property, &info))
      return UsageError(shown + ": the module has no property " + property +
                            " (zelexport --list-properties lists them)",
                        "save");
    std::cerr << "zelexport: " << shown << " refused: " << refusal << "\n";
    return 1;
  };
  // Before --set, which may name zelThreads itself.
  if (!plan.threadsText.empty())
    if (const int code =
            set("zelThreads", Value::Integer(plan.threads), "ZEL_THREADS=" + plan.threadsText))
      return code;
  // The rate goes to both JPEG properties; o.quality passed ParseInt in PlanSave, so the result
  // needs no check here.
  if (!o.quality.empty()) {
    std::int32_t q = 0;
    ParseInt(o.quality, &q);
    for (const char* property : {"zelJPGCompressRate", "zelTIFFJpegCompressRate"})
      if (const int code = set(property, Value::Integer(q), "--quality " + o.quality)) return code;
  }
  // values[i] was parsed from settings[i] in the same order, so the indices match.
  for (std::size_t i = 0; i < plan.settings.size(); ++i)
    if (const int code = set(plan.settings[i].first, values[i],
                             "--set " + plan.settings[i].first + "=" + plan.settings[i].second))
      return code;

  OutputTarget target;
  // A clipboard save passes the name CLIPBOARD; otherwise the target supplies the name the module
  // writes to.
  std::string moduleName = "CLIPBOARD";
  if (!o.toClipboard) {
    if (!target.Prepare(plan.output, plan.streamExtension, &error)) {
      std::cerr << "zelexport: " << error << "\n";
      return 1;
    }
    moduleName = target.ModuleName();
  }
  // Fixed arguments are cast 1, member 1 and the destination, followed by the first plan.given
  // trailing values; given 2 adds only width and height.
  std::vector<Value> args = {Value::Integer(1), Value::Integer(1), Value::String(moduleName)};
  const Value trailing[5] = {Value::Integer(plan.width), Value::Integer(plan.height),
                             Value::Integer(plan.depth),
                             session.Sym(plan.format.empty() ? "zelDefault" : plan.format),
                             Value::Rect(rect.left, rect.top, rect.right, rect.bottom)};
  for (int i = 0; i < plan.given; ++i) args.push_back(trailing[i]);
  Value result;
  // Enter and Leave bracket only the save call itself.
  if (!o.toClipboard && !target.Enter(&error)) {
    std::cerr << "zelexport: " << error << "\n";
    return 1;
  }
  session.Call(me, "ZelSaveCastMemberFromIndex", args, &result);
  if (!o.toClipboard) target.Leave();
  if (!IsTrue(session, result)) {
    std::string text;
    const std::int32_t code = LastError(session, me, &text);
    std::string message = "error " + std::to_string(code) + ": " + text;
    constexpr std::int32_t kNoMemory = 3, kUnknownFormat = 10;
    if (code == kNoMemory) {
      // The pictures the save makes: the part cut out, the picture at its new
      // size and, widened, the part at the new depth.
      const Size to = plan.width || plan.height ? Size{plan.width, plan.height} : part;
      const int target = plan.depth ? plan.depth : bitCount;
      const PlannedImage made[] = {{part.width, part.height, bitCount},
                                   {to.width, to.height, std::max(target, bitCount)},
                                   {part.width, part.height, target}};
      message += " (" + LimitRefusal(made, std::size(made)) + ")";
    } else if (code == kUnknownFormat)
      message +=
          plan.format.empty() || plan.format == "zelDefault"
              ? " (the extension of " + plan.output + " names none; see zelexport --list-formats)"
              : " (" + plan.format + " is none; see zelexport --list-formats)";
    else if (!o.toClipboard)
      if (const std::string cause = target.FailureCause(); !cause.empty())
        message += " (" + cause + ")";
    std::cerr << "zelexport: " << message << "\n";
    return 1;
  }
  if (o.toClipboard) return 0;

  // The module writes a grey JPEG only from a picture of at most 8 bits.
  Value grey;
  session.Call(me, "ZelGetProp", {session.Sym("zelJPGUseGrayScale")}, &grey);
  const int written = plan.depth != 0 ? plan.depth : bitCount;
  // The warning needs the grey flag TRUE and more than 8 bits written, and the file must begin
  // with FF D8, the JPEG start-of-image marker.
  if (IsTrue(session, grey) && written > 8) {
    std::ifstream in(target.WrittenFile(), std::ios::binary);
    char magic[2] = {0, 0};
    in.read(magic, 2);
    if (static_cast<unsigned char>(magic[0]) == 0xFF &&
        static_cast<unsigned char>(magic[1]) == 0xD8)
      std::cerr << "zelexport: warning: zelJPGUseGrayScale=#TRUE makes a grey JPEG only from a "
                   "picture of at most 8 bits; this one has "
                << written << ", so the JPEG is in colour (add --depth 8 for grey)\n";
  }
  std::string note;
  // Commit finishes the output; its note, if any, goes to standard error after success.
  if (!target.Commit(&note, &error)) {
    std::cerr << "zelexport: " << error << "\n";
    return 1;
  }
  if (!note.empty()) std::cerr << note << "\n";
  return 0;
}

// Everything the session handed out must have come back.
int SaveOne(const SaveOptions& o) {
#ifndef _WIN32
  // A reader that stops early (| head) makes the write fail, not the
  // process end before it has cleaned up.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  Session session;
  const int code = SaveWith(session, o);
  // Status 2 comes from usage and load failures, where the count is not checked; otherwise
  // leftover host objects turn any status into 3.
  if (code != 2 && session.LiveHostObjects() != 0) {
    std::cerr << "zelexport: " << session.LiveHostObjects() << " host objects were not released\n";
    return 3;
  }
  return code;
}

}  // namespace

int SaveMain(int argc, char** argv) {
  SaveOptions o;
  if (const int code = ParseSaveOptions(argc, argv, &o); code >= 0) return code;
  // Listing takes precedence over saving, even when inputs are given.
  if (o.listFormats || o.listProperties) return ListAndExit(o);
  if (!o.outDir.empty()) {
    // Each save reads it again; a value of no use is told once.
    std::string text, error;
    std::int32_t threads = 0;
    // A bad value ends with status 2 before any save starts; the values read here are thrown away.
    if (!ReadThreadsVariable(&text, &threads, &error)) return UsageError(error, "save");
    return RunBatch(o);
  }
  return SaveOne(o);
}

}  // namespace zelcli
