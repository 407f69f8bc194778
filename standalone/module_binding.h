// The module as the host binds it: its five exports, its class table, its
// registration into the host's registration cache, the method table that
// registration leaves there, and instances of its classes.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "module_interface.h"
#include "module_loader.h"

namespace zelhost {

// One instance of a module class: its data (header first) and, for the
// scripting class, its scripting interface. Reference counted through
// `owner`, which is what the module's interface objects hold.
struct InstanceObject {
  zel::InstanceOwner owner;  // first
  long refs;
  void* data;
  zel::DestroyInstanceFn destroy;
  zel::ScriptingInterface* scripting;
};

// What the module registered under one (class, interface) pair.
struct RegistryEntryImpl {
  zel::RegistryEntry iface;  // first
  std::map<std::string, std::pair<std::int32_t, std::string>> entries;
};

class ModuleBinding {
 public:
  // Instances are made with this allocator and these services.
  ModuleBinding(zel::HostAllocator* allocator, zel::ServiceProvider* services);
  // Unloads only a module that says it may go; one with live objects stays mapped.
  ~ModuleBinding();
  ModuleBinding(const ModuleBinding&) = delete;
  ModuleBinding& operator=(const ModuleBinding&) = delete;

  // Loads the module, resolves its five exports, reads its class table,
  // registers it (RegisterXtra into the registration cache) and reads the
  // method table from the cached "msgTable" text.
  bool Load(const std::string& path, std::string* error);
  bool loaded() const { return module_ != nullptr; }

  const std::string& methodTable() const { return methodTable_; }
  const std::string& xtraName() const { return xtraName_; }
  std::int32_t loadControl() const { return loadControl_; }
  const std::vector<std::string>& methodNames() const { return methodNames_; }
  // -1 when the table has no method of that name (compared without regard to case).
  int MethodNumber(std::string_view name) const;

  // A new instance of the scripting class holding its scripting interface;
  // method 0 is not called yet.
  zel::HostStatus NewScriptingInstance(InstanceObject** out);
  void* Export(const char* name) const;

 private:
  using GetClassInfoFn = zel::HostStatus(ZEL_COM*)(zel::HostAllocator*, zel::ClassInfoEntry**);
  using GetClassFormFn = zel::HostStatus(ZEL_COM*)(const zel::ClassId*, std::uint32_t*,
                                                   zel::CreateInstanceFn*, zel::DestroyInstanceFn*);
  using GetInterfaceFn = zel::HostStatus(ZEL_COM*)(zel::InstanceHeader*, const zel::ClassId*,
                                                   const zel::InterfaceId*, void**);
  using GetClassObjectFn = zel::HostStatus(ZEL_COM*)(const zel::ClassId*, const zel::InterfaceId*,
                                                     void**);
  using CanUnloadNowFn = zel::HostStatus(ZEL_COM*)();

  bool ReadClassTable(std::string* error);
  bool Register(std::string* error);
  bool ReadMethodTable(std::string* error);
  zel::HostStatus MakeInstance(const zel::ClassId& classId, InstanceObject** out);
  RegistryEntryImpl& Entry(const zel::ClassId& classId, const zel::InterfaceId& iid);
  friend struct RegistrationCacheObject;

  zel::HostAllocator* allocator_;
  zel::ServiceProvider* services_;
  LoadedModule module_ = nullptr;
  GetClassInfoFn getClassInfo_ = nullptr;
  GetClassFormFn getClassForm_ = nullptr;
  GetInterfaceFn getInterface_ = nullptr;
  GetClassObjectFn getClassObject_ = nullptr;
  CanUnloadNowFn canUnloadNow_ = nullptr;
  zel::ClassId registrationClass_{};
  zel::ClassId scriptingClass_{};

  std::map<std::pair<std::string, std::string>, RegistryEntryImpl> registry_;  // (class, iid) keys
  std::string methodTable_;
  std::int32_t loadControl_ = -1;
  std::vector<std::string> methodNames_;
  std::string xtraName_;
};

}  // namespace zelhost
