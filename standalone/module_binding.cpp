/*
 * Loads an image-export module as a shared library and binds host objects to its class instances.
 * Load runs in a fixed order: it resolves five exports, reads the class table to find the
 * registration and scripting classes, and lets the registration class write its entries into
 * registry_. Only then can the method table be read, because it comes from those entries.
 * Instances are InstanceObjects counted through their owner interface: the last Release runs the
 * module's destroy, frees the data and counts the object gone. The destructor unloads the library
 * only when DllCanUnloadNow returns OK.
 */
#include "module_binding.h"

#include <cstdlib>
#include <cstring>

#include "host_objects.h"
#include "host_value.h"
#include "value_services.h"

namespace zelhost {

using zel::InterfaceId;

namespace {

// The raw bytes of the GUID become the map key, so two ids share an entry exactly when their bytes
// are equal.
std::string GuidKey(const zel::Guid& g) {
  return std::string(reinterpret_cast<const char*>(&g), sizeof g);
}

// --- Instances ---------------------------------------------------------------------

std::uint32_t ZEL_COM OwnerAddRef(zel::InstanceOwner* self) {
  // The reinterpret_cast works because the owner interface is the first member of InstanceObject
  // (see the initializer in MakeInstance).
  return static_cast<std::uint32_t>(++reinterpret_cast<InstanceObject*>(self)->refs);
}

std::uint32_t ZEL_COM OwnerRelease(zel::InstanceOwner* self) {
  auto* obj = reinterpret_cast<InstanceObject*>(self);
  const long refs = --obj->refs;
  // At zero the module's destroy runs before its data block is freed, because destroy still reads
  // that block.
  if (refs == 0) {
    obj->destroy(static_cast<zel::InstanceHeader*>(obj->data));
    std::free(obj->data);
    delete obj;
    CountObjectGone();
  }
  return static_cast<std::uint32_t>(refs);
}

const zel::InstanceOwnerOps kOwnerOps = {NoQueryInterface<zel::InstanceOwner>, OwnerAddRef,
                                         OwnerRelease};

// --- Registration cache ---------------------------------------------------------

HostStatus ZEL_COM EntryPut(zel::RegistryEntry* self, const char* key, std::int32_t type,
                            const void* data, std::uint32_t size) {
  auto* entry = reinterpret_cast<RegistryEntryImpl*>(self);
  // Stores a copy of `size` bytes together with the type; a second put of the same key replaces
  // the first.
  entry->entries[key] = {type, std::string(static_cast<const char*>(data), size)};
  return kStatusOk;
}

const zel::RegistryEntryOps kEntryOps = {EntryPut};

}  // namespace

struct RegistrationCacheObject {
  zel::RegistrationCache iface;  // first
  ModuleBinding* binding;

  static HostStatus ZEL_COM GetEntry(zel::RegistrationCache* self, const void*,
                                     const zel::ClassId* classId, const InterfaceId* iid,
                                     zel::RegistryEntry** out) {
    ModuleBinding* binding = reinterpret_cast<RegistrationCacheObject*>(self)->binding;
    // Entry creates the registry slot on first use, and ops is set on every lookup, so a newly
    // made slot is always usable.
    RegistryEntryImpl& entry = binding->Entry(*classId, *iid);
    entry.iface.ops = &kEntryOps;
    *out = &entry.iface;
    return kStatusOk;
  }
};

namespace {

const zel::RegistrationCacheOps kCacheOps = {
    NoQueryInterface<zel::RegistrationCache>, FixedAddRef<zel::RegistrationCache>,
    FixedRelease<zel::RegistrationCache>, RegistrationCacheObject::GetEntry};

}  // namespace

// The scripting interface is released and cleared before the owner reference goes, since dropping
// the owner reference may destroy the instance.
void ReleaseInstanceValue(InstanceObject* obj) {
  if (obj->scripting) obj->scripting->ops->Release(obj->scripting);
  obj->scripting = nullptr;
  obj->owner.ops->Release(&obj->owner);
}

ModuleBinding::ModuleBinding(zel::HostAllocator* allocator, zel::ServiceProvider* services)
    : allocator_(allocator), services_(services) {}

ModuleBinding::~ModuleBinding() {
  if (module_ && canUnloadNow_ && canUnloadNow_() == kStatusOk) CloseModule(module_);
}

// The class id and interface id together pick one entry; operator[] creates it if it is missing.
RegistryEntryImpl& ModuleBinding::Entry(const zel::ClassId& classId, const InterfaceId& iid) {
  return registry_[{GuidKey(classId), GuidKey(iid)}];
}

bool ModuleBinding::Load(const std::string& path, std::string* error) {
  module_ = OpenModule(path, error);
  if (!module_) return false;
  getClassInfo_ = reinterpret_cast<GetClassInfoFn>(ModuleExport(module_, "DllGetClassInfo"));
  getClassForm_ = reinterpret_cast<GetClassFormFn>(ModuleExport(module_, "DllGetClassForm"));
  getInterface_ = reinterpret_cast<GetInterfaceFn>(ModuleExport(module_, "DllGetInterface"));
  getClassObject_ = reinterpret_cast<GetClassObjectFn>(ModuleExport(module_, "DllGetClassObject"));
  canUnloadNow_ = reinterpret_cast<CanUnloadNowFn>(ModuleExport(module_, "DllCanUnloadNow"));
  // All five exports are required, and the check happens before any of them is called.
  if (!getClassInfo_ || !getClassForm_ || !getInterface_ || !getClassObject_ || !canUnloadNow_) {
    *error = "module " + path + " lacks an entry point";
    return false;
  }
  // Order matters: ReadMethodTable reads entries that only Register fills.
  return ReadClassTable(error) && Register(error) && ReadMethodTable(error);
}

bool ModuleBinding::ReadClassTable(std::string* error) {
  zel::ClassInfoEntry* table = nullptr;
  if (getClassInfo_(allocator_, &table) != kStatusOk || !table) {
    *error = "module gave no class table";
    return false;
  }
  bool haveRegistration = false, haveScripting = false;
  const zel::Guid zero{};
  // The table ends at the entry whose class id and interface id both equal a value-initialized
  // Guid. When several entries name the same interface, the last one wins.
  for (const zel::ClassInfoEntry* e = table;
       !(zel::SameGuid(e->classId, zero) && zel::SameGuid(e->interfaceId, zero)); ++e) {
    if (zel::SameGuid(e->interfaceId, zel::kIidRegistration)) {
      registrationClass_ = e->classId;
      haveRegistration = true;
    } else if (zel::SameGuid(e->interfaceId, zel::kIidScripting)) {
      scriptingClass_ = e->classId;
      haveScripting = true;
    }
  }
  // The table was provided through the host allocator, so it is freed through it once both class
  // ids have been copied out.
  allocator_->ops->Free(allocator_, table);
  if (!haveRegistration || !haveScripting) {
    *error = "module lacks the registration or the scripting class";
    return false;
  }
  return true;
}

// As the host does it when it first meets the Xtra.
bool ModuleBinding::Register(std::string* error) {
  InstanceObject* reg = nullptr;
  HostStatus st = MakeInstance(registrationClass_, &reg);
  if (st != kStatusOk) {
    *error = "cannot create the registration class";
    return false;
  }
  void* iface = nullptr;
  st = getInterface_(static_cast<zel::InstanceHeader*>(reg->data), &registrationClass_,
                     &zel::kIidRegistration, &iface);
  if (st == kStatusOk && iface) {
    auto* ri = static_cast<zel::RegistrationInterface*>(iface);
    // The cache object lives on the stack only for the RegisterXtra call; it carries `this` so
    // GetEntry can reach registry_.
    RegistrationCacheObject cache{{&kCacheOps}, this};
    const char dictionary[] = "ZELIMAGEEXPORT";
    st = ri->ops->RegisterXtra(ri, &cache.iface, dictionary);
    ri->ops->Release(ri);
  }
  // The registration instance was needed only for this call, so its single reference is dropped
  // whether registration succeeded or not.
  reg->owner.ops->Release(&reg->owner);
  if (st != kStatusOk) {
    *error = "registration failed";
    return false;
  }
  return true;
}

bool ModuleBinding::ReadMethodTable(std::string* error) {
  auto& scripting = Entry(scriptingClass_, zel::kIidScripting).entries;
  auto mt = scripting.find("msgTable");
  if (mt == scripting.end() || mt->second.first != zel::kEntryText) {
    *error = "module registered no method table";
    return false;
  }
  // Going through c_str() cuts the text at its first NUL, so bytes stored after the terminator are
  // not parsed.
  methodTable_ = mt->second.second.c_str();  // up to its NUL
  auto& control = Entry(scriptingClass_, zel::kIidLoadControl).entries;
  auto lc = control.find("XtraLoadControlOptions");
  // The load-control option is taken only if it is an integer entry of exactly 4 bytes; otherwise
  // loadControl_ keeps its previous value.
  if (lc != control.end() && lc->second.first == zel::kEntryInteger &&
      lc->second.second.size() == 4)
    std::memcpy(&loadControl_, lc->second.second.data(), 4);

  // The first line names the Xtra; every further line is one method.
  std::size_t pos = 0;
  bool first = true;
  // Example: "xtra Foo -- x\nnew object me\nsave object me, string\n" gives xtraName_ "Foo" and
  // methods "new" (number 0) and "save" (number 1). Empty lines, and lines that begin with a
  // space, give an empty first word and are skipped.
  while (pos < methodTable_.size()) {
    std::size_t end = methodTable_.find('\n', pos);
    if (end == std::string::npos) end = methodTable_.size();
    std::string line = methodTable_.substr(pos, end - pos);
    pos = end + 1;
    std::size_t space = line.find(' ');
    std::string word = line.substr(0, space);
    if (first) {
      if (word != "xtra" || space == std::string::npos) {
        *error = "method table does not start with the Xtra's name";
        return false;
      }
      std::size_t nameEnd = line.find(' ', space + 1);
      xtraName_ =
          line.substr(space + 1, nameEnd == std::string::npos ? nameEnd : nameEnd - space - 1);
      first = false;
    } else if (!word.empty()) {
      methodNames_.push_back(word);
    }
  }
  return true;
}

// Returns the index of the first matching name, which is also the method's number, or -1 when no
// name matches.
int ModuleBinding::MethodNumber(std::string_view name) const {
  for (std::size_t i = 0; i < methodNames_.size(); ++i)
    if (SameText(methodNames_[i], name)) return static_cast<int>(i);
  return -1;
}

// A fresh instance of a class: its data allocated, the header filled, created.
HostStatus ModuleBinding::MakeInstance(const zel::ClassId& classId, InstanceObject** out) {
  *out = nullptr;
  std::uint32_t size = 0;
  zel::CreateInstanceFn create = nullptr;
  zel::DestroyInstanceFn destroy = nullptr;
  HostStatus st = getClassForm_(&classId, &size, &create, &destroy);
  if (st != kStatusOk) return st;
  // The data block must at least hold the header that is filled in below.
  if (size < sizeof(zel::InstanceHeader)) return kStatusFailed;
  // calloc zeroes the data block, so the module's create starts from an all-zero instance apart
  // from the header.
  void* data = std::calloc(1, size);
  if (!data) return zel::kStatusOutOfMemory;
  // The object starts with one reference, which the caller owns.
  auto* obj = new InstanceObject{{&kOwnerOps}, 1, data, destroy, nullptr};
  CountObjectMade();
  auto* header = static_cast<zel::InstanceHeader*>(data);
  header->owner = &obj->owner;
  header->services = services_;
  header->allocator = allocator_;
  st = create(header);
  if (st != kStatusOk) {
    // A failed creation is not destroyed: there is nothing to take apart.
    std::free(data);
    delete obj;
    CountObjectGone();
    return st;
  }
  *out = obj;
  return kStatusOk;
}

HostStatus ModuleBinding::NewScriptingInstance(InstanceObject** out) {
  *out = nullptr;
  if (!module_) return kStatusFailed;
  InstanceObject* obj = nullptr;
  HostStatus st = MakeInstance(scriptingClass_, &obj);
  if (st != kStatusOk) return st;
  void* iface = nullptr;
  st = getInterface_(static_cast<zel::InstanceHeader*>(obj->data), &scriptingClass_,
                     &zel::kIidScripting, &iface);
  if (st != kStatusOk || !iface) {
    // Dropping the only reference destroys the new instance. An OK status with a null interface is
    // turned into kStatusFailed.
    obj->owner.ops->Release(&obj->owner);
    return st != kStatusOk ? st : kStatusFailed;
  }
  obj->scripting = static_cast<zel::ScriptingInterface*>(iface);
  *out = obj;
  return kStatusOk;
}

void* ModuleBinding::Export(const char* name) const { return ModuleExport(module_, name); }

}  // namespace zelhost
