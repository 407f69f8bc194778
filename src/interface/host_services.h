// interface/: what any host shares with the module, and nothing else of it.
// The host boundary: the COM-like interface objects that the host and the
// module hand each other. Every interface is a record whose first member
// points at a table of operations; every table starts with QueryInterface,
// AddRef and Release. The tables are plain function pointers (no C++ virtual
// classes) so that both sides of the boundary agree on the layout whatever
// compiler flags each was built with.
//
// The interface identifiers are this module's own; a host that speaks a
// different dialect is adapted outside the module.
#pragma once
#include <cstdint>

#include "interface/callconv.h"

namespace zel {

struct BitmapInfoHeader;

// 32-bit status of every host-boundary operation: 0 success, 0x8004xxxx failure.
using HostStatus = std::int32_t;
constexpr HostStatus kStatusOk = 0;
constexpr HostStatus kStatusFailed =
    static_cast<HostStatus>(0x80040001);  // a needed service is missing
constexpr HostStatus kStatusOutOfMemory = static_cast<HostStatus>(0x80040002);
constexpr HostStatus kStatusCannotUnload = static_cast<HostStatus>(0x80040003);
constexpr HostStatus kStatusNoInterface = static_cast<HostStatus>(0x80040004);
constexpr HostStatus kStatusNoClass = static_cast<HostStatus>(0x80040005);
constexpr HostStatus kStatusCallFailed =
    static_cast<HostStatus>(0x800407EF);  // a Lingo call failed

struct Guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16);
using ClassId = Guid;
using InterfaceId = Guid;

inline bool SameGuid(const Guid& a, const Guid& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.data4[i] != b.data4[i]) return false;
  return true;
}

// Version value announced for both classes and both interfaces.
constexpr std::uint32_t kXtraVersion = 0x01000243;

// Interface identifiers of the services and host objects.
constexpr InterfaceId kIidUnknownClass = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr InterfaceId kIidRegistration = {
    0x5a454c01, 0x7e11, 0x4c2a, {0x9b, 0x01, 0x52, 0x45, 0x47, 0x49, 0x53, 0x54}};
constexpr InterfaceId kIidScripting = {
    0x5a454c02, 0x7e11, 0x4c2a, {0x9b, 0x02, 0x53, 0x43, 0x52, 0x49, 0x50, 0x54}};
// The further registry entry of the scripting class that carries the load-control value.
constexpr InterfaceId kIidLoadControl = {
    0x5a454c03, 0x7e11, 0x4c2a, {0x9b, 0x03, 0x4c, 0x4f, 0x41, 0x44, 0x43, 0x54}};
constexpr InterfaceId kIidValueService = {
    0x5a454c10, 0x7e11, 0x4c2a, {0x9b, 0x10, 0x56, 0x41, 0x4c, 0x55, 0x45, 0x53}};
constexpr InterfaceId kIidWindowService = {
    0x5a454c11, 0x7e11, 0x4c2a, {0x9b, 0x11, 0x57, 0x49, 0x4e, 0x44, 0x4f, 0x57}};
constexpr InterfaceId kIidMovieService = {
    0x5a454c12, 0x7e11, 0x4c2a, {0x9b, 0x12, 0x4d, 0x4f, 0x56, 0x49, 0x45, 0x53}};
constexpr InterfaceId kIidMediaService = {
    0x5a454c13, 0x7e11, 0x4c2a, {0x9b, 0x13, 0x4d, 0x45, 0x44, 0x49, 0x41, 0x53}};
constexpr InterfaceId kIidListService = {
    0x5a454c14, 0x7e11, 0x4c2a, {0x9b, 0x14, 0x4c, 0x49, 0x53, 0x54, 0x53, 0x56}};
constexpr InterfaceId kIidNameService = {
    0x5a454c15, 0x7e11, 0x4c2a, {0x9b, 0x15, 0x4e, 0x41, 0x4d, 0x45, 0x53, 0x56}};

// ---------------------------------------------------------------------------
// Lingo values

// A host symbol, compared by value.
using HostSymbol = std::int32_t;

// Type codes answered by ValueService::ValueType.
enum : std::int32_t {
  kValueVoid = 0,
  kValueInteger = 1,
  kValueSymbol = 2,
  kValueString = 3,
  kValueObject = 4,
  kValueList = 7,
  kValuePoint = 8,
  kValueRect = 9,
};

// A Lingo value: an opaque record of the host. Whoever made a value (through
// one of the *ToValue operations, NewList or GetElement) owns it and gives it
// back with ReleaseValue. The module never looks inside.
struct HostValue {
  std::int32_t type;
  std::int32_t reserved;
  std::uintptr_t data;
};

// ---------------------------------------------------------------------------
// Host objects of the module boundary

// The host's memory for interface objects and the class-information table.
struct HostAllocator;
struct HostAllocatorOps {
  HostStatus(ZEL_COM* QueryInterface)(HostAllocator* self, const InterfaceId* iid, void** out);
  std::uint32_t(ZEL_COM* AddRef)(HostAllocator* self);
  std::uint32_t(ZEL_COM* Release)(HostAllocator* self);
  void*(ZEL_COM* Alloc)(HostAllocator* self, std::uint32_t size);  // null on failure
  void(ZEL_COM* Free)(HostAllocator* self, void* block);
};
struct HostAllocator {
  const HostAllocatorOps* ops;
};

// Hands out the host services by interface identifier; each one handed out
// carries a reference that its receiver releases.
struct ServiceProvider;
struct ServiceProviderOps {
  HostStatus(ZEL_COM* QueryInterface)(ServiceProvider* self, const InterfaceId* iid, void** out);
  std::uint32_t(ZEL_COM* AddRef)(ServiceProvider* self);
  std::uint32_t(ZEL_COM* Release)(ServiceProvider* self);
  HostStatus(ZEL_COM* QueryService)(ServiceProvider* self, const InterfaceId* iid, void** out);
};
struct ServiceProvider {
  const ServiceProviderOps* ops;
};

// The host's object for one instance of a class. Interface objects hold
// references on it and forward QueryInterface to it; the host destroys the
// instance when its last reference goes.
struct InstanceOwner;
struct InstanceOwnerOps {
  HostStatus(ZEL_COM* QueryInterface)(InstanceOwner* self, const InterfaceId* iid, void** out);
  std::uint32_t(ZEL_COM* AddRef)(InstanceOwner* self);
  std::uint32_t(ZEL_COM* Release)(InstanceOwner* self);
};
struct InstanceOwner {
  const InstanceOwnerOps* ops;
};

// The first member of every instance's data, filled by the host before the
// class's create operation runs. The instance borrows these; it does not
// release them.
struct InstanceHeader {
  InstanceOwner* owner;
  ServiceProvider* services;
  HostAllocator* allocator;
};

using CreateInstanceFn = HostStatus(ZEL_COM*)(InstanceHeader* instance);
using DestroyInstanceFn = void(ZEL_COM*)(InstanceHeader* instance);

// One entry of the class-information table, 40 bytes.
struct ClassInfoEntry {
  ClassId classId;
  std::uint32_t classVersion;
  InterfaceId interfaceId;
  std::uint32_t interfaceVersion;
};
static_assert(sizeof(ClassInfoEntry) == 40);

// ---------------------------------------------------------------------------
// Registration

// Host entry types of RegistryEntry::Put.
enum : std::int32_t { kEntryInteger = 3, kEntryText = 9 };

// One dictionary of the registration cache; it belongs to the cache.
struct RegistryEntry;
struct RegistryEntryOps {
  // Copies `size` bytes of `data` under `key` (text entries include the NUL).
  HostStatus(ZEL_COM* Put)(RegistryEntry* self, const char* key, std::int32_t entryType,
                           const void* data, std::uint32_t size);
};
struct RegistryEntry {
  const RegistryEntryOps* ops;
};

struct RegistrationCache;
struct RegistrationCacheOps {
  HostStatus(ZEL_COM* QueryInterface)(RegistrationCache* self, const InterfaceId* iid, void** out);
  std::uint32_t(ZEL_COM* AddRef)(RegistrationCache* self);
  std::uint32_t(ZEL_COM* Release)(RegistrationCache* self);
  HostStatus(ZEL_COM* GetRegistryEntry)(RegistrationCache* self, const void* xtraDictionary,
                                        const ClassId* classId, const InterfaceId* iid,
                                        RegistryEntry** out);
};
struct RegistrationCache {
  const RegistrationCacheOps* ops;
};

// The registration class's interface, as the host sees it.
struct RegistrationInterface;
struct RegistrationInterfaceOps {
  HostStatus(ZEL_COM* QueryInterface)(RegistrationInterface* self, const InterfaceId* iid,
                                      void** out);
  std::uint32_t(ZEL_COM* AddRef)(RegistrationInterface* self);
  std::uint32_t(ZEL_COM* Release)(RegistrationInterface* self);
  HostStatus(ZEL_COM* RegisterXtra)(RegistrationInterface* self, RegistrationCache* cache,
                                    const void* xtraDictionary);
};
struct RegistrationInterface {
  const RegistrationInterfaceOps* ops;
};

// ---------------------------------------------------------------------------
// Scripting

// One Lingo call on an instance. args[0] is `me`; argCount counts it.
struct CallRecord {
  std::int32_t methodNumber;
  HostValue result;  // void from the host; a method that answers replaces it
  std::int32_t argCount;
  HostValue* args;
};

struct ScriptingInterface;
struct ScriptingInterfaceOps {
  HostStatus(ZEL_COM* QueryInterface)(ScriptingInterface* self, const InterfaceId* iid, void** out);
  std::uint32_t(ZEL_COM* AddRef)(ScriptingInterface* self);
  std::uint32_t(ZEL_COM* Release)(ScriptingInterface* self);
  HostStatus(ZEL_COM* DispatchCall)(ScriptingInterface* self, CallRecord* call);
};
struct ScriptingInterface {
  const ScriptingInterfaceOps* ops;
};

// ---------------------------------------------------------------------------
// Services

struct ValueService;
struct ValueServiceOps {
  HostStatus(ZEL_COM* QueryInterface)(ValueService* self, const InterfaceId* iid, void** out);
  std::uint32_t(ZEL_COM* AddRef)(ValueService* self);
  std::uint32_t(ZEL_COM* Release)(ValueService* self);
  // Makes the symbol if it does not exist yet; names compare without regard to case.
  HostStatus(ZEL_COM* SymbolFromName)(ValueService* self, const char* name, HostSymbol* out);
  HostStatus(ZEL_COM* ValueType)(ValueService* self, const HostValue* value, std::int32_t* type);
  // The conversions leave *out untouched when they fail.
  HostStatus(ZEL_COM* ValueToInteger)(ValueService* self, const HostValue* value,
                                      std::int32_t* out);
  HostStatus(ZEL_COM* ValueToSymbol)(ValueService* self, const HostValue* value, HostSymbol* out);
  // At most maxLength characters and a NUL: the buffer holds maxLength + 1 bytes.
  HostStatus(ZEL_COM* ValueToString)(ValueService* self, const HostValue* value, char* buffer,
                                     std::int32_t maxLength);
  // vh[0] vertical, vh[1] horizontal.
  HostStatus(ZEL_COM* ValueToPoint)(ValueService* self, const HostValue* value, std::int32_t vh[2]);
  // top, left, bottom, right: each pair vertical first.
  HostStatus(ZEL_COM* ValueToRect)(ValueService* self, const HostValue* value,
                                   std::int32_t tlbr[4]);
  HostStatus(ZEL_COM* IntegerToValue)(ValueService* self, std::int32_t number, HostValue* out);
  HostStatus(ZEL_COM* SymbolToValue)(ValueService* self, HostSymbol symbol, HostValue* out);
  HostStatus(ZEL_COM* StringToValue)(ValueService* self, const char* text, HostValue* out);
  HostStatus(ZEL_COM* PointToValue)(ValueService* self, const std::int32_t vh[2], HostValue* out);
  // Gives the value's storage back and leaves *value void.
  HostStatus(ZEL_COM* ReleaseValue)(ValueService* self, HostValue* value);
};
struct ValueService {
  const ValueServiceOps* ops;
};

struct ListService;
struct ListServiceOps {
  HostStatus(ZEL_COM* QueryInterface)(ListService* self, const InterfaceId* iid, void** out);
  std::uint32_t(ZEL_COM* AddRef)(ListService* self);
  std::uint32_t(ZEL_COM* Release)(ListService* self);
  HostStatus(ZEL_COM* NewList)(ListService* self, HostValue* out);
  // Copies the element into the list; the caller still releases its own value.
  HostStatus(ZEL_COM* Append)(ListService* self, HostValue* list, const HostValue* element);
  // Element count; 0 for a value that is not a list.
  std::int32_t(ZEL_COM* Count)(ListService* self, const HostValue* list);
  // Position counts from 1; *out is a new value the caller releases.
  HostStatus(ZEL_COM* GetElement)(ListService* self, const HostValue* list, std::int32_t position,
                                  HostValue* out);
};
struct ListService {
  const ListServiceOps* ops;
};

// A window as the platform knows it (a Windows HWND on Windows).
using WindowHandle = void*;

struct WindowService;
struct WindowServiceOps {
  HostStatus(ZEL_COM* QueryInterface)(WindowService* self, const InterfaceId* iid, void** out);
  std::uint32_t(ZEL_COM* AddRef)(WindowService* self);
  std::uint32_t(ZEL_COM* Release)(WindowService* self);
  // `first` is the host's own and ignored; `window` is the host's main window.
  HostStatus(ZEL_COM* GetWindow)(WindowService* self, std::uintptr_t* first, WindowHandle* window);
};
struct WindowService {
  const WindowServiceOps* ops;
};

struct NameService;
struct NameServiceOps {
  HostStatus(ZEL_COM* QueryInterface)(NameService* self, const InterfaceId* iid, void** out);
  std::uint32_t(ZEL_COM* AddRef)(NameService* self);
  std::uint32_t(ZEL_COM* Release)(NameService* self);
  HostStatus(ZEL_COM* NameToSymbol)(NameService* self, const char* name, HostSymbol* out);
};
struct NameService {
  const NameServiceOps* ops;
};

// A cast member named by cast number and member number within that cast.
struct MemberRef {
  std::int32_t cast;
  std::int32_t member;
};

// A device context as the platform knows it (a Windows HDC on Windows).
using DeviceContext = void*;

// The description of a graphics context's drawing surface.
enum : std::int32_t { kSurfaceOffscreenDIB = 2, kSurfaceDeviceContext = 3 };
struct SurfaceInfo {
  std::int32_t kind;
  DeviceContext deviceContext;
  BitmapInfoHeader* header;  // kind 2: the surface's header (width, height, bit count)
  void* bits;                // kind 2: the surface's rows, laid out as a DIB's rows
  std::uintptr_t fifth;      // not read
};

struct GraphicsContext;
struct GraphicsContextOps {
  HostStatus(ZEL_COM* QueryInterface)(GraphicsContext* self, const InterfaceId* iid, void** out);
  std::uint32_t(ZEL_COM* AddRef)(GraphicsContext* self);
  std::uint32_t(ZEL_COM* Release)(GraphicsContext* self);
  HostStatus(ZEL_COM* GetSurfaceInfo)(GraphicsContext* self, SurfaceInfo* out);
};
struct GraphicsContext {
  const GraphicsContextOps* ops;
};

// The host's record of one media request and its result.
struct MediaRecord {
  HostSymbol label;
  HostSymbol format;
  std::uintptr_t data;  // after GetMedia: the host's block with the media
  std::uintptr_t options;
  std::uintptr_t aux;
};

struct CastMember;
struct CastMemberOps {
  HostStatus(ZEL_COM* QueryInterface)(CastMember* self, const InterfaceId* iid, void** out);
  std::uint32_t(ZEL_COM* AddRef)(CastMember* self);
  std::uint32_t(ZEL_COM* Release)(CastMember* self);
  // *out is a new value the caller releases.
  HostStatus(ZEL_COM* GetProperty)(CastMember* self, HostSymbol property, HostValue* out);
  // Fills record->data with the member's media in record->format.
  HostStatus(ZEL_COM* GetMedia)(CastMember* self, MediaRecord* record);
};
struct CastMember {
  const CastMemberOps* ops;
};

struct Movie;
struct MovieOps {
  HostStatus(ZEL_COM* QueryInterface)(Movie* self, const InterfaceId* iid, void** out);
  std::uint32_t(ZEL_COM* AddRef)(Movie* self);
  std::uint32_t(ZEL_COM* Release)(Movie* self);
  // Casts in order, members within a cast in order; names compare without
  // regard to case. *out is left untouched when no member has the name.
  HostStatus(ZEL_COM* MemberRefFromName)(Movie* self, const char* name, MemberRef* out);
  // *out is null (and the status a failure) when the reference names no member.
  HostStatus(ZEL_COM* GetCastMember)(Movie* self, const MemberRef* ref, CastMember** out);
  // The stage's graphics context, a new reference.
  HostStatus(ZEL_COM* GetStageContext)(Movie* self, GraphicsContext** out);
  // A graphics context named by the number a script holds; a new reference.
  HostStatus(ZEL_COM* GraphicsContextFromNumber)(Movie* self, std::int32_t number,
                                                 GraphicsContext** out);
};
struct Movie {
  const MovieOps* ops;
};

struct MovieService;
struct MovieServiceOps {
  HostStatus(ZEL_COM* QueryInterface)(MovieService* self, const InterfaceId* iid, void** out);
  std::uint32_t(ZEL_COM* AddRef)(MovieService* self);
  std::uint32_t(ZEL_COM* Release)(MovieService* self);
  // A new reference to the active movie.
  HostStatus(ZEL_COM* GetCurrentMovie)(MovieService* self, Movie** out);
};
struct MovieService {
  const MovieServiceOps* ops;
};

struct MediaService;
struct MediaServiceOps {
  HostStatus(ZEL_COM* QueryInterface)(MediaService* self, const InterfaceId* iid, void** out);
  std::uint32_t(ZEL_COM* AddRef)(MediaService* self);
  std::uint32_t(ZEL_COM* Release)(MediaService* self);
  HostStatus(ZEL_COM* FillMediaRecord)(MediaService* self, MediaRecord* record, HostSymbol label,
                                       HostSymbol format, std::uintptr_t data,
                                       std::uintptr_t options, std::uintptr_t aux);
  // Gives back the data that GetMedia put into the record.
  HostStatus(ZEL_COM* ReleaseMediaData)(MediaService* self, MediaRecord* record);
  // The record's data block stays the host's: a handle of the host's memory
  // means nothing inside the module, so the block is reached through these.
  // A failed lock leaves *block null.
  HostStatus(ZEL_COM* LockMediaData)(MediaService* self, MediaRecord* record, void** block,
                                     std::uint32_t* size);
  HostStatus(ZEL_COM* UnlockMediaData)(MediaService* self, MediaRecord* record);
};
struct MediaService {
  const MediaServiceOps* ops;
};

}  // namespace zel
