/*
 * Runs the module the way a multimedia host would. A Session owns an Impl holding the allocator, a
 * symbol table shared by the value services and the movie model, the casts and stage, and a
 * service provider handed to the module binding. LoadModule comes first; members, presets, dialog
 * answers and refused services then shape each instance NewInstance makes. Call packs the instance
 * and arguments into a CallRecord for the instance's DispatchCall and adopts what the method
 * wrote, and Format renders a value as Lingo's put would, cut at kMaxShown.
 */
#include "host_session.h"

#include <cstring>

#include "host_objects.h"
#include "image_files.h"
#include "module_binding.h"
#include "movie_model.h"
#include "value_services.h"

namespace zelhost {

namespace {

// The services an instance may ask for, by the names --refuse-service takes.
constexpr int kServiceCount = 6;
// Parallel to kServiceIds: position i names the service with ID i, the same index Impl::Service
// and refused use.
constexpr const char* kServiceNames[kServiceCount] = {"value", "window", "movie",
                                                      "media", "list",   "name"};
const zel::InterfaceId* const kServiceIds[kServiceCount] = {
    &zel::kIidValueService, &zel::kIidWindowService, &zel::kIidMovieService,
    &zel::kIidMediaService, &zel::kIidListService,   &zel::kIidNameService};

}  // namespace

// The session's rooms, and the service provider that every instance's header
// points at, which hands out the services not refused.
struct Session::Impl {
  Impl();

  zel::HostAllocator allocator{&kAllocatorOps};
  // One table for values and movie, so a symbol names the same thing wherever the module meets it.
  SymbolTable symbols;
  ValueServices values{&symbols};
  MovieModel movie{&symbols};
  std::vector<std::string> dialogAnswers;
  std::vector<std::pair<std::string, std::int32_t>> presets;
  // Set by RefuseService and consulted at each query.
  bool refused[kServiceCount] = {};
  Counted<zel::ServiceProvider, Impl> provider;
  // Declared last, so it is destroyed first, while the allocator, services and movie it was given
  // still exist.
  ModuleBinding module{&allocator, &provider.iface};

  // Each case hands out one more counted reference to a kept service; the case numbers follow
  // kServiceNames.
  void* Service(int which) {
    switch (which) {
      case 0:
        return HandOut(values.value);
      case 1:
        return HandOut(movie.windowService);
      case 2:
        return HandOut(movie.movieService);
      case 3:
        return HandOut(movie.mediaService);
      case 4:
        return HandOut(values.list);
      case 5:
        return HandOut(values.name);
    }
    return nullptr;
  }
};

namespace {

using SP = zel::ServiceProvider;

// An unknown ID or a refused one answers no interface with *out null.
HostStatus ZEL_COM ProviderQueryService(SP* self, const zel::InterfaceId* iid, void** out) {
  Session::Impl* impl = ContextOf<SP, Session::Impl>(self);
  *out = nullptr;
  for (int i = 0; i < kServiceCount; ++i) {
    if (!zel::SameGuid(*iid, *kServiceIds[i])) continue;
    if (impl->refused[i]) return zel::kStatusNoInterface;
    *out = impl->Service(i);
    return kStatusOk;
  }
  return zel::kStatusNoInterface;
}

const zel::ServiceProviderOps kProviderOps = {NoQueryInterface<SP>, FixedAddRef<SP>,
                                              FixedRelease<SP>, ProviderQueryService};

}  // namespace

// The provider reaches this Impl through its context; its references are fixed, so refs stays
// unused.
Session::Impl::Impl() : provider{{&kProviderOps}, this, 0} {}

Session::Session() : impl_(std::make_unique<Impl>()) {}
Session::~Session() = default;

bool Session::LoadModule(const std::string& path, std::string* error) {
  return impl_->module.Load(path, error);
}

const std::string& Session::MethodTableText() const { return impl_->module.methodTable(); }
const std::string& Session::XtraName() const { return impl_->module.xtraName(); }
std::int32_t Session::LoadControlOptions() const { return impl_->module.loadControl(); }
const std::vector<std::string>& Session::MethodNames() const { return impl_->module.methodNames(); }
int Session::MethodNumber(std::string_view name) const { return impl_->module.MethodNumber(name); }

bool Session::AddBitmapMember(int cast, int member, const std::string& file,
                              const std::string& name, std::string* error) {
  // Read straight into the block the member keeps and hands out.
  auto dib = std::make_shared<zel::ImageBlock>();
  // A file that fails to load leaves any member already at that place untouched; a loaded one
  // replaces it.
  if (!zel::LoadImageBlock(file.c_str(), false, dib.get(), error)) return false;
  dib->MakeReadOnly();
  impl_->movie.casts[cast][member] = Member{name, "bitmap", std::move(dib)};
  return true;
}

void Session::AddBitmapMemberFromBlock(int cast, int member, zel::ImageBlock&& block,
                                       const std::string& name) {
  auto dib = std::make_shared<zel::ImageBlock>(std::move(block));
  dib->MakeReadOnly();
  impl_->movie.casts[cast][member] = Member{name, "bitmap", std::move(dib)};
}

bool Session::AddBitmapMemberFromDIB(int cast, int member, std::string_view packedDib,
                                     const std::string& name) {
  auto dib = std::make_shared<zel::ImageBlock>();
  // On allocation failure the member slot is left unchanged.
  if (!dib->Allocate(static_cast<std::uint32_t>(packedDib.size()))) return false;
  std::memcpy(dib->data(), packedDib.data(), packedDib.size());
  dib->MakeReadOnly();
  impl_->movie.casts[cast][member] = Member{name, "bitmap", std::move(dib)};
  return true;
}

void Session::AddOtherMember(int cast, int member, const std::string& name,
                             const std::string& castType) {
  impl_->movie.casts[cast][member] = Member{name, castType, nullptr};
}

bool Session::SetStage(const std::string& file, std::string* error) {
  zel::ImageBlock dib;
  // The stage is replaced only once the whole file loads.
  if (!zel::LoadImageBlock(file.c_str(), false, &dib, error)) return false;
  impl_->movie.stage = std::move(dib);
  return true;
}

void Session::AddDialogAnswer(const std::string& path) { impl_->dialogAnswers.push_back(path); }
const std::vector<std::string>& Session::DialogAnswers() const { return impl_->dialogAnswers; }

void Session::PresetProperty(const std::string& name, std::int32_t value) {
  impl_->presets.emplace_back(name, value);
}

bool Session::RefuseService(std::string_view name) {
  // Names must match exactly, case included, so "Value" returns false.
  for (int i = 0; i < kServiceCount; ++i)
    if (name == kServiceNames[i]) {
      impl_->refused[i] = true;
      return true;
    }
  return false;
}

HostSymbol Session::SymbolFor(std::string_view name) { return impl_->symbols.Symbol(name); }
const std::string& Session::SymbolName(HostSymbol s) const { return impl_->symbols.Name(s); }

HostStatus Session::NewInstance(Value* out) {
  *out = Value();
  InstanceObject* obj = nullptr;
  HostStatus st = impl_->module.NewScriptingInstance(&obj);
  if (st != kStatusOk) return st;
  Value me = Value::Instance(obj);
  Value ignored;
  // Each preset's outcome, a refusal included, is ignored.
  for (const auto& [name, value] : impl_->presets)
    Call(me, "ZelSetProp", {Sym(name), Value::Integer(value)}, &ignored);
  st = Call(me, 0, {}, &ignored);
  // On failure the new instance value is dropped here and *out stays void.
  if (st != kStatusOk) return st;
  *out = std::move(me);
  return kStatusOk;
}

// Argument 0 is the instance itself, so argCount counts it: two arguments give argCount 3.
HostStatus Session::Call(const Value& instance, int methodNumber, const std::vector<Value>& args,
                         Value* result) {
  *result = Value();
  InstanceObject* obj = instance.AsInstance();
  if (!obj || !obj->scripting) return kStatusFailed;
  std::vector<HostValue> raw;
  raw.reserve(args.size() + 1);
  raw.push_back(instance.raw());
  for (const Value& a : args) raw.push_back(a.raw());
  // Zero-initialised, so fields not set here reach the module as zero.
  zel::CallRecord call{};
  call.methodNumber = methodNumber;
  call.result = HostValue{};
  call.argCount = static_cast<std::int32_t>(raw.size());
  call.args = raw.data();
  // The instance value keeps the object alive for the length of the call.
  Value keep = instance;
  HostStatus st = obj->scripting->ops->DispatchCall(obj->scripting, &call);
  *result = Value::Adopt(call.result);
  return st;
}

HostStatus Session::Call(const Value& instance, std::string_view method,
                         const std::vector<Value>& args, Value* result) {
  const int number = MethodNumber(method);
  // A name missing from the method table fails without calling the module.
  if (number < 0) {
    *result = Value();
    return kStatusFailed;
  }
  return Call(instance, number, args, result);
}

namespace {

// Appends the put form of v while out holds no more than kMaxShown
// characters. The depth of the recursion is a value's nesting, which no
// value exceeds (kMaxNesting).
void AppendShown(const Session& session, const Value& v, std::string* out) {
  // Stops adding once the text passes kMaxShown, so a list nested many times over is never
  // expanded in full.
  if (out->size() > Session::kMaxShown) return;
  switch (v.type()) {
    case zel::kValueVoid:
      *out += "<Void>";
      return;
    case zel::kValueInteger:
      *out += std::to_string(v.AsInteger());
      return;
    case zel::kValueSymbol:
      *out += "#" + session.SymbolName(v.AsSymbol());
      return;
    case zel::kValueString:
      *out += "\"" + v.AsString() + "\"";
      return;
    case zel::kValueList: {
      *out += "[";
      // Also checked per item, so a long list stops mid-way once the limit is passed.
      for (std::size_t i = 0; i < v.Items().size() && out->size() <= Session::kMaxShown; ++i) {
        if (i) *out += ", ";
        AppendShown(session, v.Items()[i], out);
      }
      *out += "]";
      return;
    }
    case zel::kValuePoint: {
      const std::int32_t* c = v.Coords();
      *out += "point(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ")";
      return;
    }
    case zel::kValueRect: {
      const std::int32_t* c = v.Coords();
      *out += "rect(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
              std::to_string(c[2]) + ", " + std::to_string(c[3]) + ")";
      return;
    }
    case zel::kValueObject:
      *out += "<Object " + session.XtraName() + ">";
      return;
  }
  *out += "<Void>";
}

}  // namespace

std::string Session::Format(const Value& v) const {
  std::string out;
  AppendShown(*this, v, &out);
  // Text of kMaxShown + 5 characters comes back as its first kMaxShown characters plus "...".
  if (out.size() > kMaxShown) {
    out.resize(kMaxShown);
    out += "...";
  }
  return out;
}

void* Session::ModuleSymbol(const char* name) const { return impl_->module.Export(name); }

// The counter is process-wide, shared by every session.
long Session::LiveHostObjects() const { return LiveObjectCount(); }

}  // namespace zelhost
