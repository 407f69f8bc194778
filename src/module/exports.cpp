// The five entry points the host looks up in the module; nothing else leaves it.
#include "module/xtra_classes.h"

// Gives each entry point an unmangled C name and default visibility, so the host can find it by
// name even when the rest of the module is built with hidden symbols.
#define ZEL_EXPORT extern "C" __attribute__((visibility("default")))

// Each export only forwards its arguments to the zel function of the same role and returns that
// status unchanged. ZEL_COM sets the calling convention the host expects.
ZEL_EXPORT zel::HostStatus ZEL_COM DllGetClassInfo(zel::HostAllocator* allocator,
                                                   zel::ClassInfoEntry** table) {
  return zel::GetClassInfo(allocator, table);
}

ZEL_EXPORT zel::HostStatus ZEL_COM DllGetClassForm(const zel::ClassId* classId,
                                                   std::uint32_t* instanceSize,
                                                   zel::CreateInstanceFn* create,
                                                   zel::DestroyInstanceFn* destroy) {
  return zel::GetClassForm(classId, instanceSize, create, destroy);
}

ZEL_EXPORT zel::HostStatus ZEL_COM DllGetInterface(zel::InstanceHeader* owner,
                                                   const zel::ClassId* classId,
                                                   const zel::InterfaceId* iid, void** out) {
  return zel::GetInterface(owner, classId, iid, out);
}

ZEL_EXPORT zel::HostStatus ZEL_COM DllGetClassObject(const zel::ClassId* classId,
                                                     const zel::InterfaceId* iid, void** out) {
  return zel::GetClassObject(classId, iid, out);
}

ZEL_EXPORT zel::HostStatus ZEL_COM DllCanUnloadNow() { return zel::CanUnloadNow(); }
