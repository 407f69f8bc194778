// One reference on a host object (movie, member, graphics context) for one
// scope: released on every path, whatever the way out.
#pragma once
#include <utility>

namespace zel {

template <typename T>
class HostRef {
 public:
  HostRef() = default;
  explicit HostRef(T* object) : object_(object) {}
  ~HostRef() { reset(); }
  HostRef(HostRef&& o) noexcept : object_(std::exchange(o.object_, nullptr)) {}
  HostRef& operator=(HostRef&& o) noexcept {
    if (this != &o) {
      reset();
      object_ = std::exchange(o.object_, nullptr);
    }
    return *this;
  }
  HostRef(const HostRef&) = delete;
  HostRef& operator=(const HostRef&) = delete;

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Where a host call puts the reference it hands out; drops the one held.
  T** out() {
    reset();
    return &object_;
  }
  void reset() {
    if (object_) object_->ops->Release(object_);
    object_ = nullptr;
  }

 private:
  T* object_ = nullptr;
};

}  // namespace zel
