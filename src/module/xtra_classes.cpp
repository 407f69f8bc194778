/*
 * Implements the module's side of the host's class protocol: it lists two classes, says how big
 * each instance is and how it is built, and hands out one interface object per request. Each
 * interface object is a heap block that pairs the interface's function table with its owning
 * instance and a reference count, and it forwards QueryInterface to that owner. The registration
 * interface writes the Lingo method table into the host's registry. g_liveObjects counts the
 * objects that have not been released, and CanUnloadNow answers from that count alone.
 */
#include "module/xtra_classes.h"

#include <cstring>

#include "module/instance.h"

namespace zel {

// Lines take the form "name args -- description", and the first line names the xtra. RegisterXtra
// stores the text with its terminating NUL.
const char kMethodTableText[] =
    "xtra ZELIMAGEEXPORT -- Export Images\n"
    "new object me\n"
    "ZelSaveCastMemberFromIndex object me,integer CastMemberIndex,integer CastIndex,string "
    "FileName,* -- Save to File From Index\n"
    "ZelSaveCastMemberFromName object me,string MemberName,string FileName,* -- Save To File "
    "From Name\n"
    "ZelSaveStage object me,string FileName,* -- Save a Part of the Stage to Disk\n"
    "ZelSaveFileFromExternal object me,symbol ExtType,integer Data,string FileName,* -- Save "
    "From External\n"
    "ZelSaveImageDlg object me,string Title,string InitialDir,* FilterList -- Save As Dialog\n"
    "ZelGetProp object me,symbol Property, -- Gets a system property\n"
    "ZelSetProp object me,symbol Property, * -- Sets a property\n";

namespace {

// Plain memory, no interlocking: every entry point runs on the host's thread.
std::int32_t g_liveObjects = 0;

// RegisterXtra stores this value as the "XtraLoadControlOptions" registry entry.
constexpr std::int32_t kLoadControlValue = 3;

// An interface object: the host sees only `iface`; owner and count follow it.
template <typename Interface>
struct InterfaceObject {
  // Must stay the first member. ObjectOf turns the interface pointer the host holds back into the
  // whole object by a plain cast.
  Interface iface;
  InstanceHeader* owner;
  // This object's own count. The owner's count is kept separately, through its ops.
  std::uint32_t refs;
};

template <typename Interface>
InterfaceObject<Interface>* ObjectOf(Interface* self) {
  return reinterpret_cast<InterfaceObject<Interface>*>(self);
}

template <typename Interface>
HostStatus ZEL_COM ObjectQueryInterface(Interface* self, const InterfaceId* iid, void** out) {
  // The object has no interfaces of its own, so every query is answered by the owning instance.
  InstanceOwner* owner = ObjectOf(self)->owner->owner;
  return owner->ops->QueryInterface(owner, iid, out);
}

template <typename Interface>
std::uint32_t ZEL_COM ObjectAddRef(Interface* self) {
  InterfaceObject<Interface>* obj = ObjectOf(self);
  // The owner gets one reference per object reference, so it outlives every reference held to the
  // object.
  obj->owner->owner->ops->AddRef(obj->owner->owner);
  return ++obj->refs;
}

template <typename Interface>
std::uint32_t ZEL_COM ObjectRelease(Interface* self) {
  InterfaceObject<Interface>* obj = ObjectOf(self);
  // The owner may go with the last reference; keep what is needed after.
  InstanceOwner* owner = obj->owner->owner;
  // The value returned is the object's count after the decrement, not the owner's.
  std::uint32_t refs = --obj->refs;
  // At zero the block goes back to the owner's allocator, and the owner drops the extra reference
  // that ConstructObject took for the object itself.
  if (refs == 0) {
    HostAllocator* allocator = obj->owner->allocator;
    allocator->ops->Free(allocator, obj);
    --g_liveObjects;
    owner->ops->Release(owner);
  }
  // Matches the owner reference taken by ConstructObject or ObjectAddRef for this object
  // reference.
  owner->ops->Release(owner);
  return refs;
}

// Runs in two steps. A failure in the load-control step is ignored, but the outcome of the
// msgTable step is what the host gets back.
HostStatus ZEL_COM RegisterXtra(RegistrationInterface*, RegistrationCache* cache,
                                const void* xtraDict) {
  RegistryEntry* entry = nullptr;
  if (cache->ops->GetRegistryEntry(cache, xtraDict, &kClassScripting, &kIidLoadControl, &entry) ==
          kStatusOk &&
      entry)
    entry->ops->Put(entry, "XtraLoadControlOptions", kEntryInteger, &kLoadControlValue,
                    sizeof kLoadControlValue);
  // Reset so that a stale pointer from the first lookup cannot be mistaken for a result.
  entry = nullptr;
  HostStatus status =
      cache->ops->GetRegistryEntry(cache, xtraDict, &kClassScripting, &kIidScripting, &entry);
  if (status != kStatusOk) return status;
  if (!entry) return kStatusFailed;
  return entry->ops->Put(entry, "msgTable", kEntryText, kMethodTableText, sizeof kMethodTableText);
}

constexpr RegistrationInterfaceOps kRegistrationOps = {
    ObjectQueryInterface<RegistrationInterface>, ObjectAddRef<RegistrationInterface>,
    ObjectRelease<RegistrationInterface>, RegisterXtra};

constexpr ScriptingInterfaceOps kScriptingOps = {ObjectQueryInterface<ScriptingInterface>,
                                                 ObjectAddRef<ScriptingInterface>,
                                                 ObjectRelease<ScriptingInterface>, DispatchCall};

template <typename Interface, typename Ops>
HostStatus ConstructObject(InstanceHeader* owner, const Ops* ops, void** out) {
  // The allocation is the whole InterfaceObject. The host sees only the address of its iface
  // member.
  auto* obj = static_cast<InterfaceObject<Interface>*>(
      owner->allocator->ops->Alloc(owner->allocator, sizeof(InterfaceObject<Interface>)));
  if (!obj) {
    *out = nullptr;
    return kStatusOutOfMemory;
  }
  obj->iface.ops = ops;
  obj->owner = owner;
  obj->refs = 1;
  // Takes two owner references: one for the count of 1 set above, and one held until the count
  // reaches zero.
  owner->owner->ops->AddRef(owner->owner);
  owner->owner->ops->AddRef(owner->owner);
  ++g_liveObjects;
  *out = &obj->iface;
  return kStatusOk;
}

// A registration instance has no state beyond its header, so creating and destroying it do
// nothing.
HostStatus ZEL_COM CreateRegistration(InstanceHeader*) { return kStatusOk; }
void ZEL_COM DestroyRegistration(InstanceHeader*) {}

}  // namespace

std::int32_t LiveInterfaceObjects() { return g_liveObjects; }

InstanceHeader* OwnerOf(ScriptingInterface* self) { return ObjectOf(self)->owner; }

// Each class gets two entries: one for the unknown-class interface at version 1, and one for its
// own interface at kXtraVersion. A fifth entry, left all zero by the memset, ends the table. With
// 2 classes that makes 5 entries in all.
HostStatus GetClassInfo(HostAllocator* allocator, ClassInfoEntry** table) {
  constexpr int kClasses = 2;
  constexpr int kEntries = kClasses * 2;
  auto* entries = static_cast<ClassInfoEntry*>(
      allocator->ops->Alloc(allocator, (kEntries + 1) * sizeof(ClassInfoEntry)));
  if (!entries) {
    *table = nullptr;
    return kStatusOutOfMemory;
  }
  std::memset(entries, 0, (kEntries + 1) * sizeof(ClassInfoEntry));
  const ClassId* classes[kClasses] = {&kClassRegistration, &kClassScripting};
  const InterfaceId* interfaces[kClasses] = {&kIidRegistration, &kIidScripting};
  for (int i = 0; i < kClasses; ++i) {
    ClassInfoEntry& cls = entries[2 * i];
    cls.classId = *classes[i];
    cls.classVersion = kXtraVersion;
    cls.interfaceId = kIidUnknownClass;
    cls.interfaceVersion = 1;
    ClassInfoEntry& itf = entries[2 * i + 1];
    itf.classId = *classes[i];
    itf.classVersion = kXtraVersion;
    itf.interfaceId = *interfaces[i];
    itf.interfaceVersion = kXtraVersion;
  }
  *table = entries;
  return kStatusOk;
}

HostStatus GetClassForm(const ClassId* classId, std::uint32_t* instanceSize,
                        CreateInstanceFn* create, DestroyInstanceFn* destroy) {
  // A class id that matches neither class leaves all three outputs untouched.
  if (SameGuid(*classId, kClassRegistration)) {
    *instanceSize = sizeof(InstanceHeader);
    *create = CreateRegistration;
    *destroy = DestroyRegistration;
    return kStatusOk;
  }
  if (SameGuid(*classId, kClassScripting)) {
    *instanceSize = sizeof(ExporterInstance);
    *create = CreateInstance;
    *destroy = DestroyInstance;
    return kStatusOk;
  }
  return kStatusNoClass;
}

HostStatus GetInterface(InstanceHeader* owner, const ClassId* classId, const InterfaceId* iid,
                        void** out) {
  // The class and the interface must both match. For example, the scripting class asked for the
  // registration interface gets kStatusNoInterface.
  if (SameGuid(*classId, kClassRegistration) && SameGuid(*iid, kIidRegistration))
    return ConstructObject<RegistrationInterface>(owner, &kRegistrationOps, out);
  if (SameGuid(*classId, kClassScripting) && SameGuid(*iid, kIidScripting))
    return ConstructObject<ScriptingInterface>(owner, &kScriptingOps, out);
  return kStatusNoInterface;
}

// No class objects are offered.
HostStatus GetClassObject(const ClassId*, const InterfaceId*, void**) { return kStatusNoClass; }

HostStatus CanUnloadNow() { return g_liveObjects == 0 ? kStatusOk : kStatusCannotUnload; }

}  // namespace zel
