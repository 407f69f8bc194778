// The module boundary: the two classes, their interface objects, the
// class-information table and registration. exports.cpp only forwards the
// five entry points here, so the tests can reach them without loading the
// shared library.
#pragma once
#include <cstdint>

#include "interface/host_services.h"

namespace zel {

// The module's own class identifiers.
constexpr ClassId kClassRegistration = {
    0x5a454c80, 0x2b6d, 0x4f19, {0xa1, 0x80, 0x5a, 0x45, 0x4c, 0x52, 0x45, 0x47}};
constexpr ClassId kClassScripting = {
    0x5a454c81, 0x2b6d, 0x4f19, {0xa1, 0x81, 0x5a, 0x45, 0x4c, 0x53, 0x43, 0x52}};

// The Lingo method table registered under "msgTable".
extern const char kMethodTableText[];

// Number of live interface objects in the module.
std::int32_t LiveInterfaceObjects();

HostStatus GetClassInfo(HostAllocator* allocator, ClassInfoEntry** table);
HostStatus GetClassForm(const ClassId* classId, std::uint32_t* instanceSize,
                        CreateInstanceFn* create, DestroyInstanceFn* destroy);
HostStatus GetInterface(InstanceHeader* owner, const ClassId* classId, const InterfaceId* iid,
                        void** out);
HostStatus GetClassObject(const ClassId* classId, const InterfaceId* iid, void** out);
HostStatus CanUnloadNow();

// The scripting interface's call handler (dispatch.cpp).
HostStatus ZEL_COM DispatchCall(ScriptingInterface* self, CallRecord* call);
// The owning instance of a scripting interface object.
InstanceHeader* OwnerOf(ScriptingInterface* self);

}  // namespace zel
