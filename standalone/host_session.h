// The stand-alone host: everything the module asks of the multimedia host,
// offered by a small C++ API, so that `zelexport run` (a Lingo runner) and
// `zelexport save` (one save from the command line) drive the module exactly
// as the host would: through its five exports, its registration, its method
// table and DispatchCall.
//
// Typical use:
//   zelhost::Session s;
//   std::string err;
//   if (!s.LoadModule(zelhost::DefaultModulePath(), &err)) ...
//   s.AddBitmapMember(1, 1, "in.png", "", &err);     // cast 1, member 1
//   zelhost::Value me;
//   zel::HostStatus st = s.NewInstance(&me);         // Lingo new(xtra "ZELIMAGEEXPORT")
//   zelhost::Value result;
//   st = s.Call(me, "ZelSetProp", {s.Sym("zelPNGInterlace"), s.Sym("TRUE")}, &result);
//   st = s.Call(me, "ZelSaveCastMemberFromIndex",
//               {zelhost::Value::Integer(1), zelhost::Value::Integer(1),
//                zelhost::Value::String("out.png")}, &result);
//   s.Format(result)  -> "#TRUE" / "#FALSE"
//   s.Call(me, "ZelGetProp", {s.Sym("zellasterrorcodestring")}, &result);
//   result.AsString() -> the error text
// Everything the session handed out is released by the time it is destroyed
// (instances held by Values must be dropped before the session).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host_value.h"

namespace zel {
class ImageBlock;
}

namespace zelhost {

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Loads the module (dlopen), resolves its five exports, reads its class
  // table, registers it (RegisterXtra into the registration cache) and reads
  // the method table from the cached "msgTable" text.
  bool LoadModule(const std::string& path, std::string* error);

  // Registration cache as the module left it: the "msgTable" text and the
  // "XtraLoadControlOptions" value (-1 when absent).
  const std::string& MethodTableText() const;
  // The Xtra's name from the first line of the method table.
  const std::string& XtraName() const;
  std::int32_t LoadControlOptions() const;
  // Method names by number (`new` is 0), and the number of a name compared
  // without regard to case (-1 when the table has no such method).
  const std::vector<std::string>& MethodNames() const;
  int MethodNumber(std::string_view name) const;

  // The movie: casts numbered from 1, members numbered from 1 within a cast.
  // A bitmap member holds the packed DIB of an image file (BMP byte for byte
  // minus its file header, PNG and JPEG decoded).
  bool AddBitmapMember(int cast, int member, const std::string& file, const std::string& name,
                       std::string* error);
  // A bitmap member holding this block, read by the caller (no copy).
  void AddBitmapMemberFromBlock(int cast, int member, zel::ImageBlock&& block,
                                const std::string& name);
  // A bitmap member holding a copy of these bytes; false when memory runs out.
  bool AddBitmapMemberFromDIB(int cast, int member, std::string_view packedDib,
                              const std::string& name);
  // A member of another type ("text" unless castType says otherwise).
  void AddOtherMember(int cast, int member, const std::string& name,
                      const std::string& castType = "text");
  // The stage: a packed DIB read like a bitmap member.
  bool SetStage(const std::string& file, std::string* error);
  // Paths the Save As dialog answers, in order (kept for the dialog's issue).
  void AddDialogAnswer(const std::string& path);
  const std::vector<std::string>& DialogAnswers() const;
  // Refuses a service ("value", "window", "movie", "media", "list" or "name")
  // to every instance made afterwards; false for another name.
  bool RefuseService(std::string_view name);

  // Symbols: made on first use with that spelling; names compare without
  // regard to case. They are numbered from 1 in the order made, and
  // SymbolName gives "" past the last (so the names the module registered
  // can be listed).
  zel::HostSymbol SymbolFor(std::string_view name);
  Value Sym(std::string_view name) { return Value::Symbol(SymbolFor(name)); }
  const std::string& SymbolName(zel::HostSymbol s) const;

  // Lingo new: creates an instance of the scripting class, asks for its
  // scripting interface and calls method 0. On a failure status *out is void.
  zel::HostStatus NewInstance(Value* out);
  // An integer property set on every instance made from now on, as a host's
  // preferences would be: before method 0, so that the script finds lastError
  // clear whatever the module made of it (a module without the property
  // refuses it and is left as it is).
  void PresetProperty(const std::string& name, std::int32_t value);
  // A call with exactly these arguments after `me`. *result is what the
  // method wrote, void when it wrote nothing. An instance that is not an
  // instance value answers kStatusFailed without a call.
  zel::HostStatus Call(const Value& instance, int methodNumber, const std::vector<Value>& args,
                       Value* result);
  zel::HostStatus Call(const Value& instance, std::string_view method,
                       const std::vector<Value>& args, Value* result);

  // The Lingo `put` form of a value: 75, "1.02", #zelRLE, [10, 20, 30],
  // point(255, 12), rect(0, 0, 10, 10), <Void>, <Object ZELIMAGEEXPORT>.
  // Past kMaxShown characters it is cut and ends in "...": a list that holds
  // another several times over can stand for more text than memory holds.
  static constexpr std::size_t kMaxShown = std::size_t{1} << 20;
  std::string Format(const Value& v) const;

  // For tests of the module boundary.
  void* ModuleSymbol(const char* name) const;
  // Live host objects handed to the module (values, services, movies, members,
  // contexts, instances); 0 once everything handed out came back.
  long LiveHostObjects() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The module's file beside the running executable (module_loader.h).
std::string DefaultModulePath();

}  // namespace zelhost
