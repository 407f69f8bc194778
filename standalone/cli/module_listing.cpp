/*
 * Describes the loaded module by trying things on it rather than from a fixed table. Properties
 * are found by walking the session's symbols and keeping those that ZelGetProp answers without an
 * error number. Probe then measures what each property takes by setting values, each on a fresh
 * instance, and binary-searching the edges of the accepted run. Formats are found by saving a
 * small generated picture through ZelSaveCastMemberFromIndex. The first save goes into a folder
 * that never exists, so only the unknown-format error (10) separates formats from other symbols;
 * later saves go into a scratch folder to record depths and the bytes each format writes.
 * Extensions are matched to formats by comparing those bytes, and Table lays both lists out as
 * aligned text columns.
 */
#include "cli/module_listing.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "cli/geometry.h"
#include "image_files.h"

namespace fs = std::filesystem;
using zelhost::Session;
using zelhost::Value;

namespace zelcli {

namespace {

// Symbols are numbered from 1 in the order they were made.
std::vector<std::string> KnownSymbols(const Session& session) {
  // Stops at the first number whose name is empty, so the list holds symbols 1 up to the first
  // gap.
  std::vector<std::string> names;
  for (zel::HostSymbol s = 1; !session.SymbolName(s).empty(); ++s)
    names.push_back(session.SymbolName(s));
  return names;
}

// The module's error number is a property of the instance, read after each call; 0 means the last
// call raised none.
std::int32_t LastError(Session& session, const Value& me) {
  Value code;
  session.Call(me, "ZelGetProp", {session.Sym("zellasterrorcode")}, &code);
  return code.AsInteger();
}

// A call that succeeded returns the symbol TRUE; any other type or symbol counts as a refusal.
bool IsTrue(Session& session, const Value& v) {
  return v.type() == zel::kValueSymbol && v.AsSymbol() == session.SymbolFor("TRUE");
}

// Each test runs on its own new instance, so a value taken or refused by one attempt cannot change
// the outcome of the next; the cost is one instance per attempt.
struct Probe {
  Session& session;
  std::string property;

  Value Fresh() {
    Value me;
    session.NewInstance(&me);
    return me;
  }
  // Taken without an error number, on a new instance.
  bool Accepts(const Value& v, Value* readBack = nullptr) {
    Value me = Fresh(), result;
    session.Call(me, "ZelSetProp", {session.Sym(property), v}, &result);
    // Both checks are needed: a result of TRUE with a nonzero error number still counts as
    // refused.
    const bool ok = IsTrue(session, result) && LastError(session, me) == 0;
    // readBack is filled only for accepted values; after a refusal it is left as the caller passed
    // it.
    if (ok && readBack) session.Call(me, "ZelGetProp", {session.Sym(property)}, readBack);
    return ok;
  }
  bool AcceptsInteger(std::int64_t n) {
    // Edge only searches between an accepted int32 value and INT32_MIN or INT32_MAX, so the values
    // passed here fit and the cast keeps them intact.
    return Accepts(Value::Integer(static_cast<std::int32_t>(n)));
  }
  // Returns what the property holds after setting n, which differs from n when the module keeps
  // another value instead.
  std::int32_t ReadBackInteger(std::int32_t n) {
    Value back;
    Accepts(Value::Integer(n), &back);
    return back.AsInteger();
  }
  bool AcceptsElement(std::int64_t n) {
    return Accepts(Value::List(
        {Value::Integer(static_cast<std::int32_t>(n)), Value::Integer(0), Value::Integer(0)}));
  }

  // The last accepted value from `from` (accepted) towards `to`, assuming
  // the accepted values form one run.
  template <typename Test>
  static std::int64_t Edge(std::int64_t from, std::int64_t to, Test accepts) {
    // Checking the far end first makes a fully accepted direction cost one call instead of about
    // 32.
    if (accepts(to)) return to;
    // Works in either direction: the loop ends when from and to are adjacent, with from always
    // accepted and to always refused. Example: with an accepted run of 0 to 100, from 5 and to
    // INT32_MAX, to is refused and halving narrows to from 100, to 101, so 100 is returned;
    // towards INT32_MIN it ends at from 0, to -1.
    while (from + 1 < to || to + 1 < from) {
      // The 64-bit difference cannot overflow, and halving it truncates towards zero, so mid stays
      // strictly between from and to while they differ by two or more.
      const std::int64_t mid = from + (to - from) / 2;
      (accepts(mid) ? from : to) = mid;
    }
    return from;
  }

  static std::string Range(std::int64_t lo, std::int64_t hi) {
    // The int32 limits stand for an unbounded side, since Edge returns them only when they were
    // accepted themselves.
    if (lo == INT32_MIN && hi == INT32_MAX) return "any integer";
    if (lo == INT32_MIN) return "up to " + std::to_string(hi);
    if (hi == INT32_MAX) return std::to_string(lo) + " or more";
    return std::to_string(lo) + " to " + std::to_string(hi);
  }

  std::string IntegerRange(std::int32_t initial) {
    auto accepts = [&](std::int64_t n) { return AcceptsInteger(n); };
    // The initial value is taken as accepted; lo and hi bound the run of accepted values around
    // it.
    const std::int64_t lo = Edge(initial, INT32_MIN, accepts),
                       hi = Edge(initial, INT32_MAX, accepts);
    std::string text = Range(lo, hi);
    // Values kept as another: the run of values read back as themselves.
    auto itself = [&](std::int64_t n) {
      return ReadBackInteger(static_cast<std::int32_t>(n)) == n;
    };
    // An accepted extreme that reads back as something else means the module keeps out-of-range
    // values as another. Example: a property that takes any integer but holds only 0 to 100 gives
    // lo INT32_MIN, itself(lo) false, a search from the initial value that ends at 0, and the text
    // "any integer (below 0 kept as 0)".
    if (!itself(lo)) {
      const std::int64_t low = Edge(initial, lo, itself);
      text += " (below " + std::to_string(low) + " kept as " +
              std::to_string(ReadBackInteger(static_cast<std::int32_t>(lo))) + ")";
    }
    if (!itself(hi)) {
      const std::int64_t high = Edge(initial, hi, itself);
      text += " (above " + std::to_string(high) + " kept as " +
              std::to_string(ReadBackInteger(static_cast<std::int32_t>(hi))) + ")";
    }
    return text;
  }

  std::string PointRange() {
    std::string text = "any point";
    for (std::int32_t extreme : {INT32_MAX, INT32_MIN}) {
      Value back;
      // Only the two extremes are tried, with both coordinates equal; a refusal of either gives
      // the general answer.
      if (!Accepts(Value::Point(extreme, extreme), &back)) return "points (some refused)";
      // Only the first coordinate is compared, and nothing is added when the value read back has
      // no coordinates.
      const std::int32_t* c = back.Coords();
      if (c && c[0] != extreme)
        text += std::string(extreme > 0 ? "; a coordinate above " : "; a coordinate below ") +
                std::to_string(c[0]) + " is kept as " + std::to_string(c[0]);
    }
    return text;
  }

  std::string ListRange(std::size_t initialCount) {
    // Lists of `count` items, the first n and the rest a value the property
    // takes (colour parts take 0, icon sizes start at 16).
    const std::size_t count = initialCount ? initialCount : 1;
    auto listOf = [&](std::int64_t n, std::int64_t fill) {
      std::vector<Value> items(count, Value::Integer(static_cast<std::int32_t>(fill)));
      items[0] = Value::Integer(static_cast<std::int32_t>(n));
      return Value::List(items);
    };
    // The seed is the first of these candidates that is accepted when it fills every item; it then
    // stands for the other items while the first is searched, and without one no range is
    // reported.
    std::int64_t seed = 0;
    bool found = false;
    for (std::int64_t s : {0, 1, 16, 32, 255, 256})
      if (Accepts(listOf(s, s))) {
        seed = s;
        found = true;
        break;
      }
    if (!found) return "a list of integers";
    // The smallest accepted item count, tried from 1 upwards; if no shorter list is taken it stays
    // at the initial count. Example: with an initial list of 3 where one- and two-item lists are
    // refused, least is 3.
    std::size_t least = initialCount == 0 ? 0 : 1;
    while (least < initialCount) {
      std::vector<Value> items(least, Value::Integer(static_cast<std::int32_t>(seed)));
      if (Accepts(Value::List(items))) break;
      ++least;
    }
    auto accepts = [&](std::int64_t n) { return Accepts(listOf(n, seed)); };
    // The range found is that of the first item only, with the others held at the seed.
    const std::int64_t lo = Edge(seed, INT32_MIN, accepts), hi = Edge(seed, INT32_MAX, accepts);
    return "a list of " + std::to_string(least) + " or more integers, each " + Range(lo, hi);
  }
};

// Returns false, leaving *out untouched, when no instance is made or reading the property raises
// an error number; that is how ListProperties drops symbols that are not properties. `symbols` is
// the candidate list for symbol-valued properties.
bool Describe(Session& session, const std::vector<std::string>& symbols, const std::string& name,
              PropertyInfo* out) {
  Probe probe{session, name};
  Value me = probe.Fresh(), initial;
  if (!me.IsInstance()) return false;
  session.Call(me, "ZelGetProp", {session.Sym(name)}, &initial);
  if (LastError(session, me) != 0) return false;
  PropertyInfo info;
  // Looking the name up and back gives it as the session spells the symbol, whatever case the
  // caller used.
  info.name = session.SymbolName(session.SymbolFor(name));
  info.initial = session.Format(initial);
  // A property that does not take back its own value is read-only.
  Value result;
  // The set uses the same instance the initial value came from, so only the property's own value
  // is offered back.
  session.Call(me, "ZelSetProp", {session.Sym(name), initial}, &result);
  const bool readOnly = !IsTrue(session, result);
  switch (initial.type()) {
    case zel::kValueInteger:
      info.type = "integer";
      break;
    case zel::kValueSymbol:
      info.type = "symbol";
      break;
    case zel::kValuePoint:
      info.type = "point";
      break;
    case zel::kValueList:
      info.type = "list";
      break;
    case zel::kValueString:
      info.type = "string";
      break;
    default:
      info.type = "value";
      break;
  }
  // Only writable integer, symbol, point and list properties get an accepted text; strings and
  // other types leave it empty.
  if (readOnly) {
    info.accepted = "read-only";
  } else if (initial.type() == zel::kValueInteger) {
    info.accepted = probe.IntegerRange(initial.AsInteger());
  } else if (initial.type() == zel::kValueSymbol) {
    std::vector<std::string> taken;
    // Every known symbol is tried, each on a new instance, in symbol-number order, so the listed
    // order follows the order the symbols were made.
    for (const std::string& s : symbols)
      if (probe.Accepts(session.Sym(s))) taken.push_back("#" + s);
    // Only a property taking exactly #TRUE then #FALSE, in that order, is shown as boolean; any
    // other set stays symbol.
    if (taken.size() == 2 && taken[0] == "#TRUE" && taken[1] == "#FALSE") info.type = "boolean";
    for (std::size_t i = 0; i < taken.size(); ++i) info.accepted += (i ? ", " : "") + taken[i];
  } else if (initial.type() == zel::kValuePoint) {
    info.accepted = probe.PointRange();
  } else if (initial.type() == zel::kValueList) {
    info.accepted = probe.ListRange(initial.Items().size());
  }
  *out = info;
  return true;
}

// A 4 x 3 picture of 24 bits, four colours and greys, as a packed DIB.
std::string ProbePicture() {
  // A 40-byte header followed by the pixel rows; each row is 4 pixels of 3 bytes, 12 bytes,
  // already a multiple of four, so no padding is needed.
  const int w = 4, h = 3, stride = 12;
  std::string dib(40 + stride * h, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<char>(v >> (8 * i));
  };
  // Header fields are little-endian: header size, width, height, one plane at offset 12, bits per
  // pixel at 14 and the pixel data size (36) at 20; fields left zero include compression.
  put32(0, 40);
  put32(4, w);
  put32(8, h);
  dib[12] = 1;
  dib[14] = 24;
  put32(20, stride * h);
  // Each pixel takes the table row (x + y) % 4, so the colours run diagonally and all four appear
  // in every row of four pixels.
  const unsigned char colours[4][3] = {{0, 0, 255}, {0, 200, 0}, {255, 0, 0}, {128, 128, 128}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        dib[40 + y * stride + x * 3 + c] = static_cast<char>(colours[(x + y) % 4][c]);
  return dib;
}

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened gives an empty string rather than an error.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A randomly named folder in the system's temporary folder, removed with everything in it when the
// object ends; dir() stays empty when none of 100 names could be created.
class Scratch {
 public:
  Scratch() {
    std::error_code ec;
    std::random_device random;
    const fs::path base = fs::temp_directory_path(ec);
    for (int i = 0; i < 100 && dir_.empty(); ++i) {
      const fs::path d = base / (".zelexport-list-" + std::to_string(random() % 100000000));
      // create_directory returns false for a name already taken by a folder, so that name just
      // leads to another try.
      if (fs::create_directory(d, ec)) dir_ = d;
    }
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }
  // Empties the folder; the single file left in it before, or empty.
  fs::path Only() const {
    std::error_code ec;
    fs::path found;
    // With several files the last one the iteration meets is returned; callers clear the folder
    // before each save so at most one is there.
    for (const fs::directory_entry& e : fs::directory_iterator(dir_, ec)) found = e.path();
    return found;
  }
  // Removes the folder's contents but keeps the folder itself.
  void Clear() const {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_, ec))
      fs::remove_all(e.path(), ec);
  }

 private:
  fs::path dir_;
};

// ZelSaveCastMemberFromIndex of member 1 with the given trailing depth and
// format; the error number (0 when saved).
std::int32_t SaveProbe(Session& session, const Value& me, const std::string& file, int depth,
                       const std::string& format) {
  Value result;
  session.Call(me, "ZelSaveCastMemberFromIndex",
               {Value::Integer(1), Value::Integer(1), Value::String(file), Value::Integer(0),
                Value::Integer(0), Value::Integer(depth), session.Sym(format)},
               &result);
  // A TRUE result counts as success whatever error number remains; otherwise the instance's error
  // number is returned.
  return IsTrue(session, result) ? 0 : LastError(session, me);
}

// The depths a format is saved at, each as asked or as read back; *bytes:
// the file of the 24-bit save.
void Depths(Session& session, const Value& me, const Scratch& scratch, const std::string& name,
            const std::string& format, FormatInfo* f, std::string* bytes) {
  // A depth whose save fails is left out of the list; a depth whose file the read-back cannot size
  // is listed as asked.
  for (int depth : {1, 4, 8, 16, 24, 32}) {
    // Clearing first lets Only find this save's file and not one left by an earlier depth.
    scratch.Clear();
    if (SaveProbe(session, me, (scratch.dir() / name).string(), depth, format) != 0) continue;
    const fs::path written = scratch.Only();
    // Only the 24-bit file is kept, for ListFormats to compare with what each extension writes; if
    // that save fails, *bytes is left as it was.
    if (depth == 24) *bytes = FileBytes(written);
    zel::ImageBlock packed;
    std::string readError;
    zelcli::Size size;
    int stored = 0;
    std::string entry = std::to_string(depth);
    // Example: a save asked at 16 bits that reads back as a 24-bit picture is listed as "16>24".
    if (zel::LoadImageBlock(written.string().c_str(), false, &packed, &readError) &&
        PackedDIBSize({reinterpret_cast<const char*>(packed.data()), packed.size()}, &size,
                      &stored) &&
        stored != depth)
      entry += ">" + std::to_string(stored);
    f->depths.push_back(entry);
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool TakesValue(Session& session, const std::string& property, const Value& value,
                std::string* refusal) {
  Probe probe{session, property};
  Value me = probe.Fresh(), result, code, text;
  session.Call(me, "ZelSetProp", {session.Sym(property), value}, &result);
  session.Call(me, "ZelGetProp", {session.Sym("zellasterrorcode")}, &code);
  // Same test as Probe::Accepts, but the error number is kept for the message.
  if (IsTrue(session, result) && code.AsInteger() == 0) return true;
  session.Call(me, "ZelGetProp", {session.Sym("zellasterrorcodestring"), code}, &text);
  *refusal = "error " + std::to_string(code.AsInteger()) + ": " + text.AsString();
  PropertyInfo info;
  // The accepted range is probed afresh on further instances, so a refusal costs a full
  // DescribeProperty.
  if (DescribeProperty(session, property, &info))
    *refusal += "; " + info.name + " accepts " + info.accepted;
  return false;
}

bool DescribeProperty(Session& session, const std::string& name, PropertyInfo* out) {
  return Describe(session, KnownSymbols(session), name, out);
}

bool ListProperties(Session& session, std::vector<PropertyInfo>* out, std::string* error) {
  Value me;
  // This instance only checks that the module can make one; every description uses instances of
  // its own.
  if (session.NewInstance(&me) != zel::kStatusOk || !me.IsInstance()) {
    *error = "the module made no instance";
    return false;
  }
  const std::vector<std::string> symbols = KnownSymbols(session);
  out->clear();
  for (const std::string& s : symbols) {
    PropertyInfo info;
    if (Describe(session, symbols, s, &info)) out->push_back(info);
  }
  return true;
}

bool ListFormats(Session& session, std::vector<FormatInfo>* out, std::string* error) {
  Value me;
  if (session.NewInstance(&me) != zel::kStatusOk || !me.IsInstance()) {
    *error = "the module made no instance";
    return false;
  }
  const std::vector<std::string> symbols = KnownSymbols(session);
  // Member 1 of cast 1 becomes the probe picture, which every SaveProbe below saves.
  session.AddBitmapMemberFromDIB(1, 1, ProbePicture(), "");
  Scratch scratch;
  if (scratch.dir().empty()) {
    *error = "no scratch folder could be made in the temporary folder";
    return false;
  }
  // "none" is never created, so any save into it fails; what matters is which error number it
  // gives.
  const fs::path nowhere = scratch.dir() / "none";
  constexpr std::int32_t kUnknownFormat = 10;

  // A format symbol is one the save takes: with it, a save into a missing
  // folder fails for the folder, not for the format.
  std::map<std::string, std::string> bytesOf;  // symbol -> the file it writes
  out->clear();
  for (const std::string& s : symbols) {
    // zelDefault is used below to pick the format by extension, so it is not listed as a format of
    // its own.
    if (Lower(s) == "zeldefault") continue;
    // Any error but 10, such as one for the missing folder, means the symbol was taken as a
    // format.
    if (SaveProbe(session, me, (nowhere / "x").string(), 0, s) == kUnknownFormat) continue;
    FormatInfo f;
    f.symbol = s;
    // bytesOf[s] is created here and filled with the symbol's 24-bit file for the extension
    // matching below.
    Depths(session, me, scratch, "x", s, &f, &bytesOf[s]);
    out->push_back(f);
  }

  // Extensions: the module knows an extension by its first three letters (or
  // a single one); a name it knows fails in a missing folder for the folder.
  std::vector<std::string> candidates;
  // 26 single letters plus 26 × 26 × 26 = 17,576 three-letter names, 17,602 candidates, each
  // costing at least one save.
  for (char a = 'a'; a <= 'z'; ++a) {
    candidates.push_back(std::string(1, a));
    for (char b = 'a'; b <= 'z'; ++b)
      for (char c = 'a'; c <= 'z'; ++c) candidates.push_back(std::string{a, b, c});
  }
  for (const std::string& ext : candidates) {
    if (SaveProbe(session, me, (nowhere / ("x." + ext)).string(), 0, "zelDefault") ==
        kUnknownFormat)
      continue;
    scratch.Clear();
    if (SaveProbe(session, me, (scratch.dir() / ("x." + ext)).string(), 24, "zelDefault") != 0)
      continue;
    const std::string bytes = FileBytes(scratch.Only());
    // Extensions are attributed by content: an extension whose 24-bit file is byte for byte the
    // same as one already recorded belongs to that entry.
    auto known = std::find_if(bytesOf.begin(), bytesOf.end(),
                              [&](const auto& entry) { return entry.second == bytes; });
    if (known == bytesOf.end()) {
      // A format no symbol selects: --format takes its extension.
      FormatInfo f;
      f.symbol = ext;
      std::string written;
      Depths(session, me, scratch, "x." + ext, "zelDefault", &f, &written);
      out->push_back(f);
      // Registering its bytes under the extension lets later extensions that write the same file
      // join this entry instead of making another.
      known = bytesOf.emplace(ext, bytes).first;
    }
    // For a new entry known->first is ext itself, so the extension is listed in its own row.
    for (FormatInfo& f : *out)
      if (f.symbol == known->first) f.extensions.push_back(ext);
  }
  // Leaves the folder empty; the Scratch destructor then removes it.
  scratch.Clear();
  return true;
}

namespace {

std::string Table(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width;
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (width.size() <= i) width.push_back(0);
      width[i] = std::max(width[i], row[i].size());
    }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // Every cell but a row's last is padded to its column's width plus two spaces. Example: a
      // PROPERTY header of 8 characters and a 12-letter name make column 0 take 14 characters with
      // the gap.
      if (i + 1 < row.size()) line += std::string(width[i] - row[i].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

}  // namespace

std::string PropertiesTable(const std::vector<PropertyInfo>& properties) {
  std::vector<std::vector<std::string>> rows = {{"PROPERTY", "TYPE", "DEFAULT", "ACCEPTS"}};
  for (const PropertyInfo& p : properties) rows.push_back({p.name, p.type, p.initial, p.accepted});
  return Table(rows);
}

std::string FormatsTable(const std::vector<FormatInfo>& formats) {
  std::vector<std::vector<std::string>> rows = {{"FORMAT", "EXTENSIONS", "DEPTHS"}};
  for (const FormatInfo& f : formats) {
    std::string ext, depths;
    for (const std::string& e : f.extensions) ext += (ext.empty() ? "" : " ") + e;
    for (const std::string& d : f.depths) depths += (depths.empty() ? "" : " ") + d;
    // An empty extension list shows as "-" so the column is never blank.
    rows.push_back({f.symbol, ext.empty() ? "-" : ext, depths});
  }
  return Table(rows) +
         "--format takes the format or any of its extensions. An extension is known by its\n"
         "first three letters (.jpeg as .jpe, .tiff as .tif).\n"
         "A depth N>M is saved as asked and read back by zelexport at M bits; the others\n"
         "read back as saved.\n";
}

}  // namespace zelcli
