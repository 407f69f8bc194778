// Reference-counted interface objects that the host hands to the module, and
// the count of those still alive, which a session checks at its end.
#pragma once
#include <cstdint>

#include "module_interface.h"

namespace zelhost {

// Every host object the module can hold on to counts itself while alive.
void CountObjectMade();
void CountObjectGone();
long LiveObjectCount();

// A service whose storage its owner keeps: the module sees only `iface`, and
// the functions behind it reach `context` through the object's address.
template <typename Interface, typename Context>
struct Counted {
  Interface iface;  // first
  Context* context;
  long refs;
};

template <typename Interface, typename Context>
Counted<Interface, Context>* CountedOf(Interface* self) {
  return reinterpret_cast<Counted<Interface, Context>*>(self);
}

template <typename Interface, typename Context>
Context* ContextOf(Interface* self) {
  return CountedOf<Interface, Context>(self)->context;
}

// A reference to a kept service counts as a live object until released.
template <typename Interface, typename Context>
std::uint32_t ZEL_COM KeptAddRef(Interface* self) {
  CountObjectMade();
  return static_cast<std::uint32_t>(++CountedOf<Interface, Context>(self)->refs);
}

template <typename Interface, typename Context>
std::uint32_t ZEL_COM KeptRelease(Interface* self) {
  CountObjectGone();
  return static_cast<std::uint32_t>(--CountedOf<Interface, Context>(self)->refs);
}

// Hands out one more reference to a kept service.
template <typename Interface, typename Context>
void* HandOut(Counted<Interface, Context>& service) {
  service.iface.ops->AddRef(&service.iface);
  return &service.iface;
}

// An object made for the module (interface first, then `refs`), deleted with
// its last reference.
template <typename Object, typename Interface>
std::uint32_t ZEL_COM MadeAddRef(Interface* self) {
  return static_cast<std::uint32_t>(++reinterpret_cast<Object*>(self)->refs);
}

template <typename Object, typename Interface>
std::uint32_t ZEL_COM MadeRelease(Interface* self) {
  auto* obj = reinterpret_cast<Object*>(self);
  const long refs = --obj->refs;
  if (refs == 0) {
    delete obj;
    CountObjectGone();
  }
  return static_cast<std::uint32_t>(refs);
}

// The host's objects answer no interface but their own.
template <typename Interface>
zel::HostStatus ZEL_COM NoQueryInterface(Interface*, const zel::InterfaceId*, void** out) {
  *out = nullptr;
  return zel::kStatusNoInterface;
}

// Objects that live as long as their session: references do not count.
template <typename Interface>
std::uint32_t ZEL_COM FixedAddRef(Interface*) {
  return 1;
}

template <typename Interface>
std::uint32_t ZEL_COM FixedRelease(Interface*) {
  return 1;
}

// The allocator the module gets its class table and instance memory from;
// every block it hands out counts as a live object.
extern const zel::HostAllocatorOps kAllocatorOps;

}  // namespace zelhost
