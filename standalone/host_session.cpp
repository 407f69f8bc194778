#include "host_session.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "desktop_host.h"
#include "image_files.h"
#include "module_loader.h"

namespace zelhost {

using zel::HostStatus;
using zel::HostSymbol;
using zel::HostValue;
using zel::InterfaceId;
using zel::kStatusFailed;
using zel::kStatusOk;

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Objects of the host that the module can hold on to; the session checks at
// its end that none is left.
long g_liveObjects = 0;

}  // namespace

// ---------------------------------------------------------------------------
// Values

struct InstanceObject;
void DropInstanceValue(InstanceObject* obj);

struct ValueNode {
  long refs = 1;
  std::string text;
  std::vector<Value> items;
  std::int32_t coords[4] = {0, 0, 0, 0};
  InstanceObject* instance = nullptr;
  ValueNode() { ++g_liveObjects; }
  ~ValueNode() {
    --g_liveObjects;
    if (instance) DropInstanceValue(instance);
  }
};

struct ValueAccess {
  static ValueNode* Node(const Value& v) {
    switch (v.raw_.type) {
      case zel::kValueString:
      case zel::kValueList:
      case zel::kValuePoint:
      case zel::kValueRect:
      case zel::kValueObject:
        return reinterpret_cast<ValueNode*>(v.raw_.data);
      default:
        return nullptr;
    }
  }
  static Value Make(std::int32_t type, ValueNode* node) {
    Value v;
    v.raw_.type = type;
    v.raw_.data = reinterpret_cast<std::uintptr_t>(node);
    return v;
  }
};

namespace {

void AddRefRaw(const Value& v) {
  if (ValueNode* n = ValueAccess::Node(v)) ++n->refs;
}

void ReleaseRaw(Value& v) {
  ValueNode* n = ValueAccess::Node(v);
  v.mutable_raw()->type = zel::kValueVoid;
  v.mutable_raw()->data = 0;
  if (n && --n->refs == 0) delete n;
}

const std::string kEmptyText;
const std::vector<Value> kNoItems;
const std::int32_t kNoCoords[4] = {0, 0, 0, 0};

}  // namespace

Value::Value() = default;
Value::Value(const Value& o) : raw_(o.raw_) { AddRefRaw(*this); }
Value::Value(Value&& o) noexcept : raw_(o.raw_) { o.raw_ = HostValue{}; }
Value& Value::operator=(const Value& o) {
  if (this != &o) {
    AddRefRaw(o);
    ReleaseRaw(*this);
    raw_ = o.raw_;
  }
  return *this;
}
Value& Value::operator=(Value&& o) noexcept {
  if (this != &o) {
    ReleaseRaw(*this);
    raw_ = o.raw_;
    o.raw_ = HostValue{};
  }
  return *this;
}
Value::~Value() { ReleaseRaw(*this); }

Value Value::Integer(std::int32_t n) {
  Value v;
  v.raw_.type = zel::kValueInteger;
  v.raw_.data = static_cast<std::uint32_t>(n);
  return v;
}

Value Value::Symbol(HostSymbol s) {
  Value v;
  v.raw_.type = zel::kValueSymbol;
  v.raw_.data = static_cast<std::uint32_t>(s);
  return v;
}

Value Value::String(std::string_view text) {
  auto* n = new ValueNode;
  n->text = std::string(text);
  return ValueAccess::Make(zel::kValueString, n);
}

Value Value::Point(std::int32_t x, std::int32_t y) {
  auto* n = new ValueNode;
  n->coords[0] = x;
  n->coords[1] = y;
  return ValueAccess::Make(zel::kValuePoint, n);
}

Value Value::Rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  auto* n = new ValueNode;
  n->coords[0] = left;
  n->coords[1] = top;
  n->coords[2] = right;
  n->coords[3] = bottom;
  return ValueAccess::Make(zel::kValueRect, n);
}

Value Value::List(std::vector<Value> items) {
  auto* n = new ValueNode;
  n->items = std::move(items);
  return ValueAccess::Make(zel::kValueList, n);
}

std::int32_t Value::AsInteger() const {
  return raw_.type == zel::kValueInteger ? static_cast<std::int32_t>(raw_.data) : 0;
}
HostSymbol Value::AsSymbol() const {
  return raw_.type == zel::kValueSymbol ? static_cast<HostSymbol>(raw_.data) : 0;
}
const std::string& Value::AsString() const {
  return raw_.type == zel::kValueString ? ValueAccess::Node(*this)->text : kEmptyText;
}
const std::vector<Value>& Value::Items() const {
  return raw_.type == zel::kValueList ? ValueAccess::Node(*this)->items : kNoItems;
}
std::vector<Value>& Value::MutableItems() { return ValueAccess::Node(*this)->items; }
const std::int32_t* Value::Coords() const {
  if (raw_.type == zel::kValuePoint || raw_.type == zel::kValueRect)
    return ValueAccess::Node(*this)->coords;
  return kNoCoords;
}

Value Value::Adopt(HostValue v) {
  Value out;
  out.raw_ = v;
  return out;
}

HostValue Value::Detach() {
  HostValue v = raw_;
  raw_ = HostValue{};
  return v;
}

// ---------------------------------------------------------------------------
// Host objects

namespace {

// A reference-counted service or host object whose storage the session owns.
template <typename Interface, typename Ops>
struct Counted {
  Interface iface;  // first: the module sees only this
  Session::Impl* impl;
  long refs;
};

template <typename Interface, typename Ops>
Counted<Interface, Ops>* CountedOf(Interface* self) {
  return reinterpret_cast<Counted<Interface, Ops>*>(self);
}

}  // namespace

struct Member {
  std::string name;
  std::string castType;  // "bitmap", "text", ...
  std::string dib;       // bitmap: the packed DIB
};

struct MediaBlock {
  std::unique_ptr<std::uint32_t[]> words;
  std::uint32_t size = 0;
  int locks = 0;
  MediaBlock() { ++g_liveObjects; }
  ~MediaBlock() { --g_liveObjects; }
};

struct InstanceObject {
  zel::InstanceOwner owner;  // first: what interface objects hold
  Session::Impl* impl;
  long refs;
  void* data;  // the instance data, header first
  zel::DestroyInstanceFn destroy;
  zel::ScriptingInterface* scripting;
};

struct RegistryEntryImpl {
  zel::RegistryEntry iface;
  std::map<std::string, std::pair<std::int32_t, std::string>> entries;
};

struct Session::Impl {
  void* module = nullptr;
  using GetClassInfoFn = HostStatus (ZEL_COM *)(zel::HostAllocator*, zel::ClassInfoEntry**);
  using GetClassFormFn = HostStatus (ZEL_COM *)(const zel::ClassId*, std::uint32_t*, zel::CreateInstanceFn*,
                                        zel::DestroyInstanceFn*);
  using GetInterfaceFn = HostStatus (ZEL_COM *)(zel::InstanceHeader*, const zel::ClassId*,
                                        const InterfaceId*, void**);
  using GetClassObjectFn = HostStatus (ZEL_COM *)(const zel::ClassId*, const InterfaceId*, void**);
  using CanUnloadNowFn = HostStatus (ZEL_COM *)();
  GetClassInfoFn getClassInfo = nullptr;
  GetClassFormFn getClassForm = nullptr;
  GetInterfaceFn getInterface = nullptr;
  GetClassObjectFn getClassObject = nullptr;
  CanUnloadNowFn canUnloadNow = nullptr;
  zel::ClassId registrationClass{};
  zel::ClassId scriptingClass{};

  // Symbols: id - 1 indexes the first spelling.
  std::vector<std::string> spellings;
  std::unordered_map<std::string, HostSymbol> symbols;

  std::map<std::pair<std::string, std::string>, RegistryEntryImpl> registry;  // (class, iid) keys
  std::string methodTable;
  std::int32_t loadControl = -1;
  std::vector<std::string> methodNames;
  std::string xtraName;

  std::map<int, std::map<int, Member>> casts;
  std::string stage;
  std::vector<std::string> dialogAnswers;
  bool refused[6] = {false, false, false, false, false, false};

  zel::HostAllocator allocator{};
  Counted<zel::ServiceProvider, zel::ServiceProviderOps> provider{};
  Counted<zel::ValueService, zel::ValueServiceOps> valueService{};
  Counted<zel::ListService, zel::ListServiceOps> listService{};
  Counted<zel::WindowService, zel::WindowServiceOps> windowService{};
  Counted<zel::NameService, zel::NameServiceOps> nameService{};
  Counted<zel::MovieService, zel::MovieServiceOps> movieService{};
  Counted<zel::MediaService, zel::MediaServiceOps> mediaService{};
  Counted<zel::Movie, zel::MovieOps> movie{};

  HostSymbol Symbol(std::string_view name) {
    std::string key = Lower(name);
    auto it = symbols.find(key);
    if (it != symbols.end()) return it->second;
    spellings.emplace_back(name);
    const auto id = static_cast<HostSymbol>(spellings.size());
    symbols.emplace(std::move(key), id);
    return id;
  }

  Member* FindMember(int cast, int member) {
    auto c = casts.find(cast);
    if (c == casts.end()) return nullptr;
    auto m = c->second.find(member);
    return m == c->second.end() ? nullptr : &m->second;
  }
};

namespace {

using Impl = Session::Impl;

std::string GuidKey(const zel::Guid& g) { return std::string(reinterpret_cast<const char*>(&g), sizeof g); }

// --- Reference counting shared by the singletons -------------------------

template <typename Interface, typename Ops>
std::uint32_t ZEL_COM SingletonAddRef(Interface* self) {
  ++g_liveObjects;
  return static_cast<std::uint32_t>(++CountedOf<Interface, Ops>(self)->refs);
}

template <typename Interface, typename Ops>
std::uint32_t ZEL_COM SingletonRelease(Interface* self) {
  --g_liveObjects;
  return static_cast<std::uint32_t>(--CountedOf<Interface, Ops>(self)->refs);
}

template <typename Interface>
HostStatus ZEL_COM NoQueryInterface(Interface*, const InterfaceId*, void** out) {
  *out = nullptr;
  return zel::kStatusNoInterface;
}

template <typename Interface, typename Ops>
Impl* ImplOf(Interface* self) {
  return CountedOf<Interface, Ops>(self)->impl;
}

// --- Allocator -------------------------------------------------------------

void* ZEL_COM AllocatorAlloc(zel::HostAllocator*, std::uint32_t size) {
  void* p = std::calloc(1, size ? size : 1);
  if (p) ++g_liveObjects;
  return p;
}

void ZEL_COM AllocatorFree(zel::HostAllocator*, void* p) {
  if (!p) return;
  --g_liveObjects;
  std::free(p);
}

std::uint32_t ZEL_COM AllocatorAddRef(zel::HostAllocator*) { return 1; }
std::uint32_t ZEL_COM AllocatorRelease(zel::HostAllocator*) { return 1; }

const zel::HostAllocatorOps kAllocatorOps = {NoQueryInterface<zel::HostAllocator>, AllocatorAddRef,
                                             AllocatorRelease, AllocatorAlloc, AllocatorFree};

// --- Values ----------------------------------------------------------------

using VS = zel::ValueService;
using VSOps = zel::ValueServiceOps;

Value Borrow(const HostValue* v) {
  Value out = Value::Adopt(*v);
  AddRefRaw(out);
  return out;
}

HostStatus ZEL_COM VsSymbolFromName(VS* self, const char* name, HostSymbol* out) {
  *out = ImplOf<VS, VSOps>(self)->Symbol(name);
  return kStatusOk;
}

HostStatus ZEL_COM VsValueType(VS*, const HostValue* v, std::int32_t* type) {
  *type = v->type;
  return kStatusOk;
}

HostStatus ZEL_COM VsToInteger(VS*, const HostValue* v, std::int32_t* out) {
  if (v->type != zel::kValueInteger) return kStatusFailed;
  *out = static_cast<std::int32_t>(v->data);
  return kStatusOk;
}

HostStatus ZEL_COM VsToSymbol(VS*, const HostValue* v, HostSymbol* out) {
  if (v->type != zel::kValueSymbol) return kStatusFailed;
  *out = static_cast<HostSymbol>(v->data);
  return kStatusOk;
}

HostStatus ZEL_COM VsToString(VS*, const HostValue* v, char* buffer, std::int32_t maxLength) {
  if (v->type != zel::kValueString || maxLength < 0) return kStatusFailed;
  const std::string& text = reinterpret_cast<ValueNode*>(v->data)->text;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(maxLength));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return kStatusOk;
}

HostStatus ZEL_COM VsToPoint(VS*, const HostValue* v, std::int32_t vh[2]) {
  if (v->type != zel::kValuePoint) return kStatusFailed;
  const std::int32_t* c = reinterpret_cast<ValueNode*>(v->data)->coords;
  vh[0] = c[1];
  vh[1] = c[0];
  return kStatusOk;
}

HostStatus ZEL_COM VsToRect(VS*, const HostValue* v, std::int32_t tlbr[4]) {
  if (v->type != zel::kValueRect) return kStatusFailed;
  const std::int32_t* c = reinterpret_cast<ValueNode*>(v->data)->coords;
  tlbr[0] = c[1];
  tlbr[1] = c[0];
  tlbr[2] = c[3];
  tlbr[3] = c[2];
  return kStatusOk;
}

HostStatus ZEL_COM VsFromInteger(VS*, std::int32_t n, HostValue* out) {
  *out = Value::Integer(n).Detach();
  return kStatusOk;
}

HostStatus ZEL_COM VsFromSymbol(VS*, HostSymbol s, HostValue* out) {
  *out = Value::Symbol(s).Detach();
  return kStatusOk;
}

HostStatus ZEL_COM VsFromString(VS*, const char* text, HostValue* out) {
  *out = Value::String(text ? text : "").Detach();
  return kStatusOk;
}

HostStatus ZEL_COM VsFromPoint(VS*, const std::int32_t vh[2], HostValue* out) {
  *out = Value::Point(vh[1], vh[0]).Detach();
  return kStatusOk;
}

HostStatus ZEL_COM VsRelease(VS*, HostValue* v) {
  Value drop = Value::Adopt(*v);
  *v = HostValue{};
  return kStatusOk;
}

const VSOps kValueOps = {NoQueryInterface<VS>, SingletonAddRef<VS, VSOps>, SingletonRelease<VS, VSOps>,
                         VsSymbolFromName, VsValueType, VsToInteger, VsToSymbol, VsToString,
                         VsToPoint, VsToRect, VsFromInteger, VsFromSymbol, VsFromString,
                         VsFromPoint, VsRelease};

// --- Lists -----------------------------------------------------------------

using LS = zel::ListService;
using LSOps = zel::ListServiceOps;

HostStatus ZEL_COM LsNew(LS*, HostValue* out) {
  *out = Value::List({}).Detach();
  return kStatusOk;
}

HostStatus ZEL_COM LsAppend(LS*, HostValue* list, const HostValue* element) {
  if (list->type != zel::kValueList) return kStatusFailed;
  reinterpret_cast<ValueNode*>(list->data)->items.push_back(Borrow(element));
  return kStatusOk;
}

std::int32_t ZEL_COM LsCount(LS*, const HostValue* list) {
  if (list->type != zel::kValueList) return 0;
  return static_cast<std::int32_t>(reinterpret_cast<ValueNode*>(list->data)->items.size());
}

HostStatus ZEL_COM LsGet(LS*, const HostValue* list, std::int32_t position, HostValue* out) {
  if (list->type != zel::kValueList) return kStatusFailed;
  const auto& items = reinterpret_cast<ValueNode*>(list->data)->items;
  if (position < 1 || static_cast<std::size_t>(position) > items.size()) return kStatusFailed;
  *out = Value(items[position - 1]).Detach();
  return kStatusOk;
}

const LSOps kListOps = {NoQueryInterface<LS>, SingletonAddRef<LS, LSOps>, SingletonRelease<LS, LSOps>,
                        LsNew, LsAppend, LsCount, LsGet};

// --- Window and names ----------------------------------------------------------

using WS = zel::WindowService;
using WSOps = zel::WindowServiceOps;

HostStatus ZEL_COM WsGetWindow(WS*, std::uintptr_t* first, zel::WindowHandle* window) {
  // A host without a screen has no window to own a dialog.
  *first = 0;
  *window = nullptr;
  return kStatusOk;
}

const WSOps kWindowOps = {NoQueryInterface<WS>, SingletonAddRef<WS, WSOps>,
                          SingletonRelease<WS, WSOps>, WsGetWindow};

using NS = zel::NameService;
using NSOps = zel::NameServiceOps;

HostStatus ZEL_COM NsNameToSymbol(NS* self, const char* name, HostSymbol* out) {
  *out = ImplOf<NS, NSOps>(self)->Symbol(name);
  return kStatusOk;
}

const NSOps kNameOps = {NoQueryInterface<NS>, SingletonAddRef<NS, NSOps>, SingletonRelease<NS, NSOps>,
                        NsNameToSymbol};

// --- Cast members, graphics contexts, the movie ----------------------------------

struct MemberObject {
  zel::CastMember iface;
  Impl* impl;
  long refs;
  int cast, member;
};

std::uint32_t ZEL_COM MemberAddRef(zel::CastMember* self) {
  return static_cast<std::uint32_t>(++reinterpret_cast<MemberObject*>(self)->refs);
}

std::uint32_t ZEL_COM MemberRelease(zel::CastMember* self) {
  auto* obj = reinterpret_cast<MemberObject*>(self);
  const long refs = --obj->refs;
  if (refs == 0) {
    delete obj;
    --g_liveObjects;
  }
  return static_cast<std::uint32_t>(refs);
}

HostStatus ZEL_COM MemberGetProperty(zel::CastMember* self, HostSymbol property, HostValue* out) {
  auto* obj = reinterpret_cast<MemberObject*>(self);
  Member* m = obj->impl->FindMember(obj->cast, obj->member);
  if (!m) return kStatusFailed;
  if (property == obj->impl->Symbol("castType")) {
    *out = Value::Symbol(obj->impl->Symbol(m->castType)).Detach();
    return kStatusOk;
  }
  if (property == obj->impl->Symbol("name")) {
    *out = Value::String(m->name).Detach();
    return kStatusOk;
  }
  return kStatusFailed;
}

HostStatus ZEL_COM MemberGetMedia(zel::CastMember* self, zel::MediaRecord* record) {
  auto* obj = reinterpret_cast<MemberObject*>(self);
  Member* m = obj->impl->FindMember(obj->cast, obj->member);
  if (!m || m->castType != "bitmap" || record->label != obj->impl->Symbol("Image") ||
      record->format != obj->impl->Symbol("winDIB"))
    return kStatusFailed;
  auto* block = new MediaBlock;
  block->size = static_cast<std::uint32_t>(m->dib.size());
  // Word storage keeps the header aligned; only the tail past the picture
  // needs clearing, the rest is overwritten at once.
  const std::size_t words = (m->dib.size() + 3) / 4 + 1;
  block->words.reset(new std::uint32_t[words]);
  std::fill(block->words.get() + m->dib.size() / 4, block->words.get() + words, 0u);
  std::memcpy(block->words.get(), m->dib.data(), m->dib.size());
  record->data = reinterpret_cast<std::uintptr_t>(block);
  return kStatusOk;
}

const zel::CastMemberOps kMemberOps = {NoQueryInterface<zel::CastMember>, MemberAddRef, MemberRelease,
                                       MemberGetProperty, MemberGetMedia};

struct ContextObject {
  zel::GraphicsContext iface;
  Impl* impl;
  long refs;
};

std::uint32_t ZEL_COM ContextAddRef(zel::GraphicsContext* self) {
  return static_cast<std::uint32_t>(++reinterpret_cast<ContextObject*>(self)->refs);
}

std::uint32_t ZEL_COM ContextRelease(zel::GraphicsContext* self) {
  auto* obj = reinterpret_cast<ContextObject*>(self);
  const long refs = --obj->refs;
  if (refs == 0) {
    delete obj;
    --g_liveObjects;
  }
  return static_cast<std::uint32_t>(refs);
}

HostStatus ZEL_COM ContextSurface(zel::GraphicsContext* self, zel::SurfaceInfo* out) {
  Impl* impl = reinterpret_cast<ContextObject*>(self)->impl;
  const std::string& dib = impl->stage;
  const std::uint32_t offset =
      zel::PackedDIBBitsOffset(dib.data(), static_cast<std::uint32_t>(dib.size()));
  if (offset == 0 || offset > dib.size()) return kStatusFailed;
  out->kind = zel::kSurfaceOffscreenDIB;
  out->deviceContext = nullptr;
  out->header = reinterpret_cast<zel::BitmapInfoHeader*>(const_cast<char*>(dib.data()));
  out->bits = const_cast<char*>(dib.data()) + offset;
  out->fifth = 0;
  return kStatusOk;
}

const zel::GraphicsContextOps kContextOps = {NoQueryInterface<zel::GraphicsContext>, ContextAddRef,
                                             ContextRelease, ContextSurface};

using MV = zel::Movie;
using MVOps = zel::MovieOps;

HostStatus ZEL_COM MovieMemberRefFromName(MV* self, const char* name, zel::MemberRef* out) {
  Impl* impl = ImplOf<MV, MVOps>(self);
  for (auto& [castNumber, members] : impl->casts)
    for (auto& [memberNumber, member] : members)
      if (SameText(member.name, name)) {
        out->cast = castNumber;
        out->member = memberNumber;
        return kStatusOk;
      }
  return kStatusFailed;
}

HostStatus ZEL_COM MovieGetMember(MV* self, const zel::MemberRef* ref, zel::CastMember** out) {
  Impl* impl = ImplOf<MV, MVOps>(self);
  *out = nullptr;
  if (!impl->FindMember(ref->cast, ref->member)) return kStatusFailed;
  auto* obj = new MemberObject{{&kMemberOps}, impl, 1, ref->cast, ref->member};
  ++g_liveObjects;
  *out = &obj->iface;
  return kStatusOk;
}

HostStatus ZEL_COM MovieStageContext(MV* self, zel::GraphicsContext** out) {
  Impl* impl = ImplOf<MV, MVOps>(self);
  *out = nullptr;
  if (impl->stage.empty()) return kStatusFailed;
  auto* obj = new ContextObject{{&kContextOps}, impl, 1};
  ++g_liveObjects;
  *out = &obj->iface;
  return kStatusOk;
}

HostStatus ZEL_COM MovieContextFromNumber(MV*, std::int32_t, zel::GraphicsContext** out) {
  // Scripts of this host hold no graphics contexts.
  *out = nullptr;
  return kStatusFailed;
}

const MVOps kMovieOps = {NoQueryInterface<MV>, SingletonAddRef<MV, MVOps>, SingletonRelease<MV, MVOps>,
                         MovieMemberRefFromName, MovieGetMember, MovieStageContext,
                         MovieContextFromNumber};

using MS = zel::MovieService;
using MSOps = zel::MovieServiceOps;

HostStatus ZEL_COM MsCurrentMovie(MS* self, zel::Movie** out) {
  Impl* impl = ImplOf<MS, MSOps>(self);
  impl->movie.iface.ops->AddRef(&impl->movie.iface);
  *out = &impl->movie.iface;
  return kStatusOk;
}

const MSOps kMovieServiceOps = {NoQueryInterface<MS>, SingletonAddRef<MS, MSOps>,
                                SingletonRelease<MS, MSOps>, MsCurrentMovie};

// --- Media -------------------------------------------------------------------

using MD = zel::MediaService;
using MDOps = zel::MediaServiceOps;

HostStatus ZEL_COM MdFill(MD*, zel::MediaRecord* record, HostSymbol label, HostSymbol format,
                  std::uintptr_t data, std::uintptr_t options, std::uintptr_t aux) {
  record->label = label;
  record->format = format;
  record->data = data;
  record->options = options;
  record->aux = aux;
  return kStatusOk;
}

HostStatus ZEL_COM MdRelease(MD*, zel::MediaRecord* record) {
  delete reinterpret_cast<MediaBlock*>(record->data);
  record->data = 0;
  return kStatusOk;
}

HostStatus ZEL_COM MdLock(MD*, zel::MediaRecord* record, void** block, std::uint32_t* size) {
  auto* b = reinterpret_cast<MediaBlock*>(record->data);
  *block = nullptr;
  if (!b) return kStatusFailed;
  ++b->locks;
  *block = b->words.get();
  if (size) *size = b->size;
  return kStatusOk;
}

HostStatus ZEL_COM MdUnlock(MD*, zel::MediaRecord* record) {
  auto* b = reinterpret_cast<MediaBlock*>(record->data);
  if (!b || b->locks == 0) return kStatusFailed;
  --b->locks;
  return kStatusOk;
}

const MDOps kMediaOps = {NoQueryInterface<MD>, SingletonAddRef<MD, MDOps>, SingletonRelease<MD, MDOps>,
                         MdFill, MdRelease, MdLock, MdUnlock};

// --- Service provider ----------------------------------------------------------

constexpr const char* kServiceNames[6] = {"value", "window", "movie", "media", "list", "name"};

Impl* ProviderImpl(zel::ServiceProvider* self);

template <typename Interface, typename Ops>
void* HandOut(Counted<Interface, Ops>& service) {
  service.iface.ops->AddRef(&service.iface);
  return &service.iface;
}

HostStatus ZEL_COM ProviderQueryService(zel::ServiceProvider* self, const InterfaceId* iid, void** out) {
  Impl* impl = ProviderImpl(self);
  *out = nullptr;
  const InterfaceId* ids[6] = {&zel::kIidValueService, &zel::kIidWindowService,
                               &zel::kIidMovieService, &zel::kIidMediaService,
                               &zel::kIidListService,  &zel::kIidNameService};
  int which = -1;
  for (int i = 0; i < 6; ++i)
    if (zel::SameGuid(*iid, *ids[i])) which = i;
  if (which < 0 || impl->refused[which]) return zel::kStatusNoInterface;
  switch (which) {
    case 0: *out = HandOut(impl->valueService); break;
    case 1: *out = HandOut(impl->windowService); break;
    case 2: *out = HandOut(impl->movieService); break;
    case 3: *out = HandOut(impl->mediaService); break;
    case 4: *out = HandOut(impl->listService); break;
    case 5: *out = HandOut(impl->nameService); break;
  }
  return kStatusOk;
}

std::uint32_t ZEL_COM ProviderAddRef(zel::ServiceProvider*) { return 1; }
std::uint32_t ZEL_COM ProviderRelease(zel::ServiceProvider*) { return 1; }

const zel::ServiceProviderOps kProviderOps = {NoQueryInterface<zel::ServiceProvider>, ProviderAddRef,
                                              ProviderRelease, ProviderQueryService};

Impl* ProviderImpl(zel::ServiceProvider* self) {
  return CountedOf<zel::ServiceProvider, zel::ServiceProviderOps>(self)->impl;
}

// --- Registration cache ---------------------------------------------------------

HostStatus ZEL_COM EntryPut(zel::RegistryEntry* self, const char* key, std::int32_t type, const void* data,
                    std::uint32_t size) {
  auto* entry = reinterpret_cast<RegistryEntryImpl*>(self);
  entry->entries[key] = {type, std::string(static_cast<const char*>(data), size)};
  return kStatusOk;
}

const zel::RegistryEntryOps kEntryOps = {EntryPut};

struct CacheObject {
  zel::RegistrationCache iface;
  Impl* impl;
};

HostStatus ZEL_COM CacheGetEntry(zel::RegistrationCache* self, const void*, const zel::ClassId* classId,
                         const InterfaceId* iid, zel::RegistryEntry** out) {
  Impl* impl = reinterpret_cast<CacheObject*>(self)->impl;
  RegistryEntryImpl& entry = impl->registry[{GuidKey(*classId), GuidKey(*iid)}];
  entry.iface.ops = &kEntryOps;
  *out = &entry.iface;
  return kStatusOk;
}

std::uint32_t ZEL_COM CacheAddRef(zel::RegistrationCache*) { return 1; }
std::uint32_t ZEL_COM CacheRelease(zel::RegistrationCache*) { return 1; }

const zel::RegistrationCacheOps kCacheOps = {NoQueryInterface<zel::RegistrationCache>, CacheAddRef,
                                             CacheRelease, CacheGetEntry};

// --- Instances ---------------------------------------------------------------------

HostStatus ZEL_COM OwnerQueryInterface(zel::InstanceOwner*, const InterfaceId*, void** out) {
  *out = nullptr;
  return zel::kStatusNoInterface;
}

std::uint32_t ZEL_COM OwnerAddRef(zel::InstanceOwner* self) {
  return static_cast<std::uint32_t>(++reinterpret_cast<InstanceObject*>(self)->refs);
}

std::uint32_t ZEL_COM OwnerRelease(zel::InstanceOwner* self) {
  auto* obj = reinterpret_cast<InstanceObject*>(self);
  const long refs = --obj->refs;
  if (refs == 0) {
    obj->destroy(static_cast<zel::InstanceHeader*>(obj->data));
    std::free(obj->data);
    delete obj;
    --g_liveObjects;
  }
  return static_cast<std::uint32_t>(refs);
}

const zel::InstanceOwnerOps kOwnerOps = {OwnerQueryInterface, OwnerAddRef, OwnerRelease};

// A fresh instance of a class: its data allocated, the header filled, created.
HostStatus MakeInstance(Impl* impl, const zel::ClassId& classId, InstanceObject** out) {
  *out = nullptr;
  std::uint32_t size = 0;
  zel::CreateInstanceFn create = nullptr;
  zel::DestroyInstanceFn destroy = nullptr;
  HostStatus st = impl->getClassForm(&classId, &size, &create, &destroy);
  if (st != kStatusOk) return st;
  if (size < sizeof(zel::InstanceHeader)) return kStatusFailed;
  void* data = std::calloc(1, size);
  if (!data) return zel::kStatusOutOfMemory;
  auto* obj = new InstanceObject{{&kOwnerOps}, impl, 1, data, destroy, nullptr};
  ++g_liveObjects;
  auto* header = static_cast<zel::InstanceHeader*>(data);
  header->owner = &obj->owner;
  header->services = &impl->provider.iface;
  header->allocator = &impl->allocator;
  st = create(header);
  if (st != kStatusOk) {
    // A failed creation is not destroyed: there is nothing to take apart.
    std::free(data);
    delete obj;
    --g_liveObjects;
    return st;
  }
  *out = obj;
  return kStatusOk;
}

}  // namespace

void DropInstanceValue(InstanceObject* obj) {
  if (obj->scripting) obj->scripting->ops->Release(obj->scripting);
  obj->scripting = nullptr;
  obj->owner.ops->Release(&obj->owner);
}

// ---------------------------------------------------------------------------
// Session

Session::Session() : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.allocator.ops = &kAllocatorOps;
  s.provider = {{&kProviderOps}, &s, 0};
  s.valueService = {{&kValueOps}, &s, 0};
  s.listService = {{&kListOps}, &s, 0};
  s.windowService = {{&kWindowOps}, &s, 0};
  s.nameService = {{&kNameOps}, &s, 0};
  s.movieService = {{&kMovieServiceOps}, &s, 0};
  s.mediaService = {{&kMediaOps}, &s, 0};
  s.movie = {{&kMovieOps}, &s, 0};
  s.stage = DefaultStageDIB();
}

Session::~Session() {
  if (impl_->module) {
    // Unload only what says it may go; a module with live objects stays mapped.
    if (impl_->canUnloadNow && impl_->canUnloadNow() == kStatusOk) CloseModule(impl_->module);
  }
}

bool Session::LoadModule(const std::string& path, std::string* error) {
  Impl& s = *impl_;
  s.module = OpenModule(path, error);
  if (!s.module) return false;
  s.getClassInfo = reinterpret_cast<Impl::GetClassInfoFn>(ModuleExport(s.module, "DllGetClassInfo"));
  s.getClassForm = reinterpret_cast<Impl::GetClassFormFn>(ModuleExport(s.module, "DllGetClassForm"));
  s.getInterface = reinterpret_cast<Impl::GetInterfaceFn>(ModuleExport(s.module, "DllGetInterface"));
  s.getClassObject = reinterpret_cast<Impl::GetClassObjectFn>(ModuleExport(s.module, "DllGetClassObject"));
  s.canUnloadNow = reinterpret_cast<Impl::CanUnloadNowFn>(ModuleExport(s.module, "DllCanUnloadNow"));
  if (!s.getClassInfo || !s.getClassForm || !s.getInterface || !s.getClassObject || !s.canUnloadNow) {
    *error = "module " + path + " lacks an entry point";
    return false;
  }

  zel::ClassInfoEntry* table = nullptr;
  if (s.getClassInfo(&s.allocator, &table) != kStatusOk || !table) {
    *error = "module gave no class table";
    return false;
  }
  bool haveRegistration = false, haveScripting = false;
  const zel::Guid zero{};
  for (const zel::ClassInfoEntry* e = table;
       !(zel::SameGuid(e->classId, zero) && zel::SameGuid(e->interfaceId, zero)); ++e) {
    if (zel::SameGuid(e->interfaceId, zel::kIidRegistration)) {
      s.registrationClass = e->classId;
      haveRegistration = true;
    } else if (zel::SameGuid(e->interfaceId, zel::kIidScripting)) {
      s.scriptingClass = e->classId;
      haveScripting = true;
    }
  }
  s.allocator.ops->Free(&s.allocator, table);
  if (!haveRegistration || !haveScripting) {
    *error = "module lacks the registration or the scripting class";
    return false;
  }

  // Registration, as the host does it when it first meets the Xtra.
  InstanceObject* reg = nullptr;
  HostStatus st = MakeInstance(&s, s.registrationClass, &reg);
  if (st != kStatusOk) {
    *error = "cannot create the registration class";
    return false;
  }
  void* iface = nullptr;
  st = s.getInterface(static_cast<zel::InstanceHeader*>(reg->data), &s.registrationClass,
                      &zel::kIidRegistration, &iface);
  if (st == kStatusOk && iface) {
    auto* ri = static_cast<zel::RegistrationInterface*>(iface);
    CacheObject cache{{&kCacheOps}, &s};
    const char dictionary[] = "ZELIMAGEEXPORT";
    st = ri->ops->RegisterXtra(ri, &cache.iface, dictionary);
    ri->ops->Release(ri);
  }
  reg->owner.ops->Release(&reg->owner);
  if (st != kStatusOk) {
    *error = "registration failed";
    return false;
  }

  auto& scripting = s.registry[{GuidKey(s.scriptingClass), GuidKey(zel::kIidScripting)}].entries;
  auto mt = scripting.find("msgTable");
  if (mt == scripting.end() || mt->second.first != zel::kEntryText) {
    *error = "module registered no method table";
    return false;
  }
  s.methodTable = mt->second.second.c_str();  // up to its NUL
  auto& control = s.registry[{GuidKey(s.scriptingClass), GuidKey(zel::kIidLoadControl)}].entries;
  auto lc = control.find("XtraLoadControlOptions");
  if (lc != control.end() && lc->second.first == zel::kEntryInteger && lc->second.second.size() == 4)
    std::memcpy(&s.loadControl, lc->second.second.data(), 4);

  // The first line names the Xtra; every further line is one method.
  std::size_t pos = 0;
  bool first = true;
  while (pos < s.methodTable.size()) {
    std::size_t end = s.methodTable.find('\n', pos);
    if (end == std::string::npos) end = s.methodTable.size();
    std::string line = s.methodTable.substr(pos, end - pos);
    pos = end + 1;
    std::size_t space = line.find(' ');
    std::string word = line.substr(0, space);
    if (first) {
      if (word != "xtra" || space == std::string::npos) {
        *error = "method table does not start with the Xtra's name";
        return false;
      }
      std::size_t nameEnd = line.find(' ', space + 1);
      s.xtraName = line.substr(space + 1, nameEnd == std::string::npos ? nameEnd : nameEnd - space - 1);
      first = false;
    } else if (!word.empty()) {
      s.methodNames.push_back(word);
    }
  }
  return true;
}

const std::string& Session::MethodTableText() const { return impl_->methodTable; }
const std::string& Session::XtraName() const { return impl_->xtraName; }
std::int32_t Session::LoadControlOptions() const { return impl_->loadControl; }
const std::vector<std::string>& Session::MethodNames() const { return impl_->methodNames; }

int Session::MethodNumber(std::string_view name) const {
  for (std::size_t i = 0; i < impl_->methodNames.size(); ++i)
    if (SameText(impl_->methodNames[i], name)) return static_cast<int>(i);
  return -1;
}

bool Session::AddBitmapMember(int cast, int member, const std::string& file, const std::string& name,
                              std::string* error) {
  std::string dib;
  if (!zel::LoadImageAsPackedDIB(file.c_str(), &dib, error)) return false;
  AddBitmapMemberFromDIB(cast, member, std::move(dib), name);
  return true;
}

void Session::AddBitmapMemberFromDIB(int cast, int member, std::string packedDib,
                                     const std::string& name) {
  impl_->casts[cast][member] = Member{name, "bitmap", std::move(packedDib)};
}

void Session::AddOtherMember(int cast, int member, const std::string& name,
                             const std::string& castType) {
  impl_->casts[cast][member] = Member{name, castType, std::string()};
}

bool Session::SetStage(const std::string& file, std::string* error) {
  std::string dib;
  if (!zel::LoadImageAsPackedDIB(file.c_str(), &dib, error)) return false;
  impl_->stage = std::move(dib);
  return true;
}

bool Session::HasStage() const { return !impl_->stage.empty(); }
void Session::AddDialogAnswer(const std::string& path) { impl_->dialogAnswers.push_back(path); }
const std::vector<std::string>& Session::DialogAnswers() const { return impl_->dialogAnswers; }

bool Session::RefuseService(std::string_view name) {
  for (int i = 0; i < 6; ++i)
    if (name == kServiceNames[i]) {
      impl_->refused[i] = true;
      return true;
    }
  return false;
}

HostSymbol Session::SymbolFor(std::string_view name) { return impl_->Symbol(name); }

const std::string& Session::SymbolName(HostSymbol s) const {
  if (s < 1 || static_cast<std::size_t>(s) > impl_->spellings.size()) return kEmptyText;
  return impl_->spellings[s - 1];
}

HostStatus Session::NewInstance(Value* out) {
  *out = Value();
  Impl& s = *impl_;
  if (!s.module) return kStatusFailed;
  InstanceObject* obj = nullptr;
  HostStatus st = MakeInstance(&s, s.scriptingClass, &obj);
  if (st != kStatusOk) return st;
  void* iface = nullptr;
  st = s.getInterface(static_cast<zel::InstanceHeader*>(obj->data), &s.scriptingClass,
                      &zel::kIidScripting, &iface);
  if (st != kStatusOk || !iface) {
    obj->owner.ops->Release(&obj->owner);
    return st != kStatusOk ? st : kStatusFailed;
  }
  obj->scripting = static_cast<zel::ScriptingInterface*>(iface);
  auto* node = new ValueNode;
  node->instance = obj;
  Value me = ValueAccess::Make(zel::kValueObject, node);
  Value ignored;
  st = Call(me, 0, {}, &ignored);
  if (st != kStatusOk) return st;
  *out = std::move(me);
  return kStatusOk;
}

HostStatus Session::Call(const Value& instance, int methodNumber, const std::vector<Value>& args,
                         Value* result) {
  *result = Value();
  ValueNode* node = ValueAccess::Node(instance);
  if (!instance.IsInstance() || !node || !node->instance || !node->instance->scripting)
    return kStatusFailed;
  std::vector<HostValue> raw;
  raw.reserve(args.size() + 1);
  raw.push_back(instance.raw());
  for (const Value& a : args) raw.push_back(a.raw());
  zel::CallRecord call{};
  call.methodNumber = methodNumber;
  call.result = HostValue{};
  call.argCount = static_cast<std::int32_t>(raw.size());
  call.args = raw.data();
  // The instance value keeps the object alive for the length of the call.
  Value keep = instance;
  zel::ScriptingInterface* si = node->instance->scripting;
  HostStatus st = si->ops->DispatchCall(si, &call);
  *result = Value::Adopt(call.result);
  return st;
}

HostStatus Session::Call(const Value& instance, std::string_view method, const std::vector<Value>& args,
                         Value* result) {
  const int number = MethodNumber(method);
  if (number < 0) {
    *result = Value();
    return kStatusFailed;
  }
  return Call(instance, number, args, result);
}

std::string Session::Format(const Value& v) const {
  switch (v.type()) {
    case zel::kValueVoid:
      return "<Void>";
    case zel::kValueInteger:
      return std::to_string(v.AsInteger());
    case zel::kValueSymbol:
      return "#" + SymbolName(v.AsSymbol());
    case zel::kValueString:
      return "\"" + v.AsString() + "\"";
    case zel::kValueList: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.Items().size(); ++i) {
        if (i) out += ", ";
        out += Format(v.Items()[i]);
      }
      return out + "]";
    }
    case zel::kValuePoint: {
      const std::int32_t* c = v.Coords();
      return "point(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ")";
    }
    case zel::kValueRect: {
      const std::int32_t* c = v.Coords();
      return "rect(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
             std::to_string(c[2]) + ", " + std::to_string(c[3]) + ")";
    }
    case zel::kValueObject:
      return "<Object " + impl_->xtraName + ">";
  }
  return "<Void>";
}

void* Session::ModuleSymbol(const char* name) const {
  return ModuleExport(impl_->module, name);
}

long Session::LiveHostObjects() const { return g_liveObjects; }

}  // namespace zelhost
