/*
 * Implements the fake host services that the boundary tests hand to the module. Each fake keeps
 * its interface record as its first member, so every callback turns the record pointer it receives
 * back into its fake through `Outer`. The value and list services instead reach their `FakeHost`
 * through `g_host`, which the most recently constructed `FakeHost` sets, so a test should have
 * only one alive at a time. Values are 1-based indices into `table`. `Release` marks a value and
 * its list items dead, and aborts on a second release. List append and get store or return copies,
 * so each side keeps values of its own to release.
 */
#include "fake_host.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace hosttest {

using zel::HostStatus;
using zel::HostSymbol;
using zel::HostValue;
using zel::InterfaceId;

namespace {

// The fakes keep their interface record as their first member.
template <typename T, typename Member>
T* Outer(Member* m, Member T::*) {
  // Valid only because the interface record is the first member. The member pointer serves only to
  // fix T.
  return reinterpret_cast<T*>(m);
}

// The services belong to the one FakeHost of a test.
FakeHost* g_host = nullptr;

std::string GuidKey(const zel::Guid& g) {
  // The raw bytes of the GUID serve as a comparable string key.
  return std::string(reinterpret_cast<const char*>(&g), sizeof g);
}

// --- allocator ---
template <typename I>
HostStatus NoQuery(I*, const InterfaceId*, void** out) {
  *out = nullptr;
  // Every fake refuses interface queries.
  return zel::kStatusNoInterface;
}
void* Alloc(zel::HostAllocator* self, std::uint32_t size) {
  FakeAllocator* a = Outer(self, &FakeAllocator::iface);
  // failAfter 0 fails every allocation, a positive count lets that many more succeed (2 means two
  // succeed, then all fail), and -1 is never counted down.
  if (a->failAfter == 0) return nullptr;
  if (a->failAfter > 0) --a->failAfter;
  ++a->live;
  // Zero-filled, and live counts allocations not yet freed.
  return std::calloc(1, size);
}
void Free(zel::HostAllocator* self, void* p) {
  --Outer(self, &FakeAllocator::iface)->live;
  std::free(p);
}
template <typename I>
std::uint32_t One(I*) {
  // Reference counting on the allocator, the cache and the provider is not tracked: the count
  // always reads 1.
  return 1;
}
const zel::HostAllocatorOps kAllocOps = {NoQuery<zel::HostAllocator>, One<zel::HostAllocator>,
                                         One<zel::HostAllocator>, Alloc, Free};

// --- owner ---
HostStatus OwnerQuery(zel::InstanceOwner* self, const InterfaceId*, void** out) {
  // Counts the query and then refuses it.
  ++Outer(self, &FakeOwner::iface)->queries;
  *out = nullptr;
  return zel::kStatusNoInterface;
}
std::uint32_t OwnerAddRef(zel::InstanceOwner* self) {
  return static_cast<std::uint32_t>(++Outer(self, &FakeOwner::iface)->refs);
}
std::uint32_t OwnerRelease(zel::InstanceOwner* self) {
  return static_cast<std::uint32_t>(--Outer(self, &FakeOwner::iface)->refs);
}
const zel::InstanceOwnerOps kOwnerOps = {OwnerQuery, OwnerAddRef, OwnerRelease};

// --- registration cache ---
struct FakeEntry {
  zel::RegistryEntry iface;
  FakeCache* cache;
  std::string classKey, iidKey;
};
HostStatus EntryPut(zel::RegistryEntry* self, const char* key, std::int32_t type, const void* data,
                    std::uint32_t size) {
  FakeEntry* e = Outer(self, &FakeEntry::iface);
  e->cache->puts.push_back(
      {e->classKey, e->iidKey, key, type, std::string(static_cast<const char*>(data), size)});
  return zel::kStatusOk;
}
const zel::RegistryEntryOps kEntryOps = {EntryPut};
FakeEntry g_entries[4];
int g_nextEntry = 0;

HostStatus CacheGet(zel::RegistrationCache* self, const void*, const zel::ClassId* cls,
                    const InterfaceId* iid, zel::RegistryEntry** out) {
  FakeCache* c = Outer(self, &FakeCache::iface);
  // A nonzero failFor is returned only for the scripting interface, and then no entry is handed
  // out.
  if (c->failFor != 0 && zel::SameGuid(*iid, zel::kIidScripting)) return c->failFor;
  // Four slots are reused in turn, so the entry from one call is overwritten by the fifth call
  // after it.
  FakeEntry& e = g_entries[g_nextEntry++ % 4];
  // Records the class and interface keys so that each put can be reported with them.
  e = FakeEntry{{&kEntryOps}, c, GuidKey(*cls), GuidKey(*iid)};
  *out = &e.iface;
  return zel::kStatusOk;
}
const zel::RegistrationCacheOps kCacheOps = {NoQuery<zel::RegistrationCache>,
                                             One<zel::RegistrationCache>,
                                             One<zel::RegistrationCache>, CacheGet};

// --- values ---
FakeHost* HostOfValues(zel::ValueService*) { return g_host; }
FakeHost* HostOfLists(zel::ListService*) { return g_host; }

HostValue Make(FakeHost* h, FakeValue v) {
  const std::int32_t type = v.type;
  h->table.push_back(std::move(v));
  // data is the table size after the push, which makes it the 1-based index, and 0 stays free for
  // "no value".
  return HostValue{type, 0, h->table.size()};
}

HostValue Copy(FakeHost* h, const HostValue& v) {
  if (v.type == zel::kValueVoid) return v;
  FakeValue c = h->At(v);
  // A deep copy: each list item is copied as well, so the copy owns values separate from the
  // original.
  for (HostValue& item : c.items) item = Copy(h, item);
  return Make(h, std::move(c));
}

template <typename S>
std::uint32_t ServiceAddRef(S* s);
template <>
std::uint32_t ServiceAddRef(zel::ValueService* s) {
  return static_cast<std::uint32_t>(++HostOfValues(s)->serviceRefs);
}
template <>
std::uint32_t ServiceAddRef(zel::ListService* s) {
  return static_cast<std::uint32_t>(++HostOfLists(s)->serviceRefs);
}
template <typename S>
std::uint32_t ServiceRelease(S* s);
template <>
std::uint32_t ServiceRelease(zel::ValueService* s) {
  return static_cast<std::uint32_t>(--HostOfValues(s)->serviceRefs);
}
template <>
std::uint32_t ServiceRelease(zel::ListService* s) {
  return static_cast<std::uint32_t>(--HostOfLists(s)->serviceRefs);
}

HostStatus VSymbol(zel::ValueService* s, const char* name, HostSymbol* out) {
  *out = HostOfValues(s)->Symbol(name);
  return zel::kStatusOk;
}
HostStatus VType(zel::ValueService* s, const HostValue* v, std::int32_t* type) {
  *type = v->type == zel::kValueVoid ? zel::kValueVoid : HostOfValues(s)->At(*v).type;
  return zel::kStatusOk;
}
HostStatus VInt(zel::ValueService* s, const HostValue* v, std::int32_t* out) {
  // The check uses the handle's type field, not the stored entry.
  if (v->type != zel::kValueInteger) return zel::kStatusFailed;
  *out = HostOfValues(s)->At(*v).number;
  return zel::kStatusOk;
}
HostStatus VSym(zel::ValueService* s, const HostValue* v, HostSymbol* out) {
  if (v->type != zel::kValueSymbol) return zel::kStatusFailed;
  *out = HostOfValues(s)->At(*v).number;
  return zel::kStatusOk;
}
HostStatus VStr(zel::ValueService* s, const HostValue* v, char* buf, std::int32_t max) {
  if (v->type != zel::kValueString) return zel::kStatusFailed;
  const std::string& t = HostOfValues(s)->At(*v).text;
  // At most max characters are copied and then a terminator is written at buf[n], so buf must hold
  // max + 1 bytes. For example, "a.bmp" with max 3 gives "a.b".
  const std::size_t n =
      t.size() < static_cast<std::size_t>(max) ? t.size() : static_cast<std::size_t>(max);
  std::memcpy(buf, t.data(), n);
  buf[n] = '\0';
  return zel::kStatusOk;
}
HostStatus VPoint(zel::ValueService* s, const HostValue* v, std::int32_t vh[2]) {
  if (v->type != zel::kValuePoint) return zel::kStatusFailed;
  const FakeValue& f = HostOfValues(s)->At(*v);
  // Vertical first: vh[0] is y and vh[1] is x.
  vh[0] = f.coords[1];
  vh[1] = f.coords[0];
  return zel::kStatusOk;
}
HostStatus VRect(zel::ValueService* s, const HostValue* v, std::int32_t tlbr[4]) {
  if (v->type != zel::kValueRect) return zel::kStatusFailed;
  const FakeValue& f = HostOfValues(s)->At(*v);
  // Hands out top, left, bottom, right from values stored as left, top, right, bottom.
  tlbr[0] = f.coords[1];
  tlbr[1] = f.coords[0];
  tlbr[2] = f.coords[3];
  tlbr[3] = f.coords[2];
  return zel::kStatusOk;
}
HostStatus VFromInt(zel::ValueService* s, std::int32_t n, HostValue* out) {
  *out = HostOfValues(s)->Int(n);
  return zel::kStatusOk;
}
HostStatus VFromSym(zel::ValueService* s, HostSymbol n, HostValue* out) {
  FakeValue v;
  v.type = zel::kValueSymbol;
  v.number = n;
  *out = Make(HostOfValues(s), v);
  return zel::kStatusOk;
}
HostStatus VFromStr(zel::ValueService* s, const char* t, HostValue* out) {
  *out = HostOfValues(s)->Str(t);
  return zel::kStatusOk;
}
HostStatus VFromPoint(zel::ValueService* s, const std::int32_t vh[2], HostValue* out) {
  *out = HostOfValues(s)->Point(vh[1], vh[0]);
  return zel::kStatusOk;
}
HostStatus VRelease(zel::ValueService* s, HostValue* v) {
  HostOfValues(s)->Release(*v);
  *v = HostValue{};
  return zel::kStatusOk;
}
const zel::ValueServiceOps kValueOps = {NoQuery<zel::ValueService>,
                                        ServiceAddRef<zel::ValueService>,
                                        ServiceRelease<zel::ValueService>,
                                        VSymbol,
                                        VType,
                                        VInt,
                                        VSym,
                                        VStr,
                                        VPoint,
                                        VRect,
                                        VFromInt,
                                        VFromSym,
                                        VFromStr,
                                        VFromPoint,
                                        VRelease};

HostStatus LNew(zel::ListService* s, HostValue* out) {
  *out = HostOfLists(s)->List({});
  return zel::kStatusOk;
}
HostStatus LAppend(zel::ListService* s, HostValue* list, const HostValue* item) {
  FakeHost* h = HostOfLists(s);
  // The list stores a copy, so the caller still owns, and must release, the item it passed.
  HostValue c = Copy(h, *item);
  h->At(*list).items.push_back(c);
  return zel::kStatusOk;
}
std::int32_t LCount(zel::ListService* s, const HostValue* list) {
  // A value that is not a list counts as empty.
  if (list->type != zel::kValueList) return 0;
  return static_cast<std::int32_t>(HostOfLists(s)->At(*list).items.size());
}
HostStatus LGet(zel::ListService* s, const HostValue* list, std::int32_t pos, HostValue* out) {
  FakeHost* h = HostOfLists(s);
  const auto& items = h->At(*list).items;
  // Positions are 1-based. The item returned is a copy, which the caller must release.
  if (pos < 1 || static_cast<std::size_t>(pos) > items.size()) return zel::kStatusFailed;
  *out = Copy(h, items[pos - 1]);
  return zel::kStatusOk;
}
const zel::ListServiceOps kListOps = {NoQuery<zel::ListService>,
                                      ServiceAddRef<zel::ListService>,
                                      ServiceRelease<zel::ListService>,
                                      LNew,
                                      LAppend,
                                      LCount,
                                      LGet};

HostStatus ProvideService(zel::ServiceProvider* self, const InterfaceId* iid, void** out) {
  FakeHost* h = g_host;
  (void)self;
  *out = nullptr;
  // Each service handed out adds to the one serviceRefs count shared by both services.
  if (zel::SameGuid(*iid, zel::kIidValueService) && h->offerValues) {
    ServiceAddRef(&h->values);
    *out = &h->values;
    return zel::kStatusOk;
  }
  if (zel::SameGuid(*iid, zel::kIidListService) && h->offerLists) {
    ServiceAddRef(&h->lists);
    *out = &h->lists;
    return zel::kStatusOk;
  }
  return zel::kStatusNoInterface;
}
const zel::ServiceProviderOps kProviderOps = {NoQuery<zel::ServiceProvider>,
                                              One<zel::ServiceProvider>, One<zel::ServiceProvider>,
                                              ProvideService};

}  // namespace

FakeAllocator::FakeAllocator() : iface{&kAllocOps} {}
FakeOwner::FakeOwner() : iface{&kOwnerOps} {}
FakeCache::FakeCache() : iface{&kCacheOps} {}

// The most recently constructed host becomes the one all value and list callbacks use.
FakeHost::FakeHost() : provider{&kProviderOps}, values{&kValueOps}, lists{&kListOps} {
  g_host = this;
}

// Lookup ignores case and keeps the first spelling. For example, "zelPNG" and later "ZELPNG" get
// the same 1-based number.
HostSymbol FakeHost::Symbol(const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (std::size_t i = 0; i < symbols.size(); ++i)
    if (lower(symbols[i]) == lower(name)) return static_cast<HostSymbol>(i + 1);
  symbols.push_back(name);
  return static_cast<HostSymbol>(symbols.size());
}

HostValue FakeHost::Int(std::int32_t n) {
  FakeValue v;
  v.type = zel::kValueInteger;
  v.number = n;
  return Make(this, v);
}
HostValue FakeHost::Sym(const std::string& name) {
  FakeValue v;
  v.type = zel::kValueSymbol;
  v.number = Symbol(name);
  return Make(this, v);
}
HostValue FakeHost::Str(const std::string& s) {
  FakeValue v;
  v.type = zel::kValueString;
  v.text = s;
  return Make(this, v);
}
HostValue FakeHost::Point(std::int32_t x, std::int32_t y) {
  FakeValue v;
  v.type = zel::kValuePoint;
  v.coords[0] = x;
  v.coords[1] = y;
  return Make(this, v);
}
HostValue FakeHost::Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  FakeValue v;
  v.type = zel::kValueRect;
  v.coords[0] = l;
  v.coords[1] = t;
  v.coords[2] = r;
  v.coords[3] = b;
  return Make(this, v);
}
HostValue FakeHost::List(const std::vector<HostValue>& items) {
  FakeValue v;
  v.type = zel::kValueList;
  v.items = items;
  return Make(this, v);
}

// Handles are 1-based, so data n is entry n - 1.
FakeValue& FakeHost::At(const HostValue& v) { return table.at(v.data - 1); }

void FakeHost::Release(HostValue v) {
  // Void or empty handles are ignored, so releasing a Void result is harmless.
  if (v.type == zel::kValueVoid || v.data == 0) return;
  FakeValue& f = At(v);
  if (!f.live) std::abort();  // released twice
  f.live = false;
  // Items are moved out before the recursion, and each item is released once as part of its list.
  std::vector<HostValue> items = std::move(f.items);
  for (const HostValue& item : items) Release(item);
}

int FakeHost::LiveValues() const {
  int n = 0;
  for (const FakeValue& v : table) n += v.live ? 1 : 0;
  return n;
}

// Points the header at this host's owner, provider and allocator, which CreateInstance then uses.
void FakeHost::FillHeader(zel::InstanceHeader* h) {
  h->owner = &owner.iface;
  h->services = &provider;
  h->allocator = &allocator.iface;
}

}  // namespace hosttest
