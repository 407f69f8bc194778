// The module boundary: class table, class forms, interface objects and their
// reference counts, registration, and the shared library's export list.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "module/instance.h"
#include "module/xtra_classes.h"

namespace {

using namespace zel;
using hosttest::FakeAllocator;
using hosttest::FakeCache;
using hosttest::FakeOwner;

// The raw bytes of a Guid, so cache records keyed by GUID bytes compare with EXPECT_EQ.
std::string GuidKey(const Guid& g) {
  return std::string(reinterpret_cast<const char*>(&g), sizeof g);
}

// An instance header wired to a fake owner and allocator. The tests read owner.refs and
// allocator.live to see what interface objects take and give back, and they expect refs at 1 while
// nothing holds the owner.
struct Owner {
  FakeOwner owner;
  FakeAllocator allocator;
  InstanceHeader header{};
  Owner() {
    header.owner = &owner.iface;
    header.allocator = &allocator.iface;
  }
};

TEST(ClassTable, FourEntriesThenAnAllZeroTerminator) {
  FakeAllocator allocator;
  ClassInfoEntry* table = nullptr;
  // GetClassInfo allocates the table from the given allocator, and the caller frees it through
  // that same allocator. live back at 0 after the Free shows that no other block was left.
  ASSERT_EQ(GetClassInfo(&allocator.iface, &table), kStatusOk);
  ASSERT_NE(table, nullptr);
  // This interface id is the one both classes list at version 1, beside their own interface.
  const InterfaceId classIid = {0x00000001, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  struct Want {
    const ClassId* cls;
    const InterfaceId* iid;
    std::uint32_t iidVersion;
  } want[4] = {{&kClassRegistration, &classIid, 1},
               {&kClassRegistration, &kIidRegistration, 0x01000243},
               {&kClassScripting, &classIid, 1},
               {&kClassScripting, &kIidScripting, 0x01000243}};
  // Entry order is fixed: the registration class, then the scripting class, each giving the shared
  // interface before its own.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(SameGuid(table[i].classId, *want[i].cls));
    EXPECT_EQ(table[i].classVersion, 0x01000243u);
    EXPECT_TRUE(SameGuid(table[i].interfaceId, *want[i].iid));
    EXPECT_EQ(table[i].interfaceVersion, want[i].iidVersion);
  }
  const ClassInfoEntry zero{};
  // The fifth entry must match an all-zero entry byte for byte, marking the end of the table.
  EXPECT_EQ(std::memcmp(&table[4], &zero, sizeof zero), 0);
  EXPECT_FALSE(SameGuid(kClassRegistration, kClassScripting));
  allocator.iface.ops->Free(&allocator.iface, table);
  EXPECT_EQ(allocator.live, 0);
}

TEST(ClassTable, AllocationFailureGivesNullAndOutOfMemory) {
  FakeAllocator allocator;
  allocator.failAfter = 0;
  // Preset to a non-null value, so the test sees GetClassInfo set it to null when it fails.
  ClassInfoEntry* table = reinterpret_cast<ClassInfoEntry*>(&allocator);
  // failAfter 0 fails the first allocation; GetClassInfo must return exactly this status.
  EXPECT_EQ(GetClassInfo(&allocator.iface, &table), static_cast<HostStatus>(0x80040002));
  EXPECT_EQ(table, nullptr);
}

TEST(ClassForm, KnownClassesAndAnUnknownOneThatLeavesItsOutputs) {
  std::uint32_t size = 0;
  CreateInstanceFn create = nullptr;
  DestroyInstanceFn destroy = nullptr;
  ASSERT_EQ(GetClassForm(&kClassScripting, &size, &create, &destroy), kStatusOk);
  EXPECT_EQ(size, sizeof(ExporterInstance));
  EXPECT_EQ(create, &CreateInstance);
  EXPECT_EQ(destroy, &DestroyInstance);
  ASSERT_EQ(GetClassForm(&kClassRegistration, &size, &create, &destroy), kStatusOk);
  EXPECT_EQ(size, sizeof(InstanceHeader));
  ASSERT_NE(create, nullptr);
  // The registration class's create function accepts a null instance and reports success.
  EXPECT_EQ(create(nullptr), kStatusOk);

  const ClassId unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // These outputs are preset to recognisable values; an unknown class must leave all three
  // untouched.
  std::uint32_t sizeOut = 777;
  CreateInstanceFn createOut = reinterpret_cast<CreateInstanceFn>(&size);
  DestroyInstanceFn destroyOut = reinterpret_cast<DestroyInstanceFn>(&size);
  EXPECT_EQ(GetClassForm(&unknown, &sizeOut, &createOut, &destroyOut),
            static_cast<HostStatus>(0x80040005));
  EXPECT_EQ(sizeOut, 777u);
  EXPECT_EQ(createOut, reinterpret_cast<CreateInstanceFn>(&size));
  EXPECT_EQ(destroyOut, reinterpret_cast<DestroyInstanceFn>(&size));
  void* out = nullptr;
  // No class object is given out, even for the scripting class and its own interface.
  EXPECT_EQ(GetClassObject(&kClassScripting, &kIidScripting, &out),
            static_cast<HostStatus>(0x80040005));
}

// Each class answers only for its own interface id. Mismatched pairs and an unknown class get
// kStatusNoInterface without allocating or changing the owner's count.
TEST(InterfaceObjects, OnlyTheClassesOwnInterfaces) {
  Owner o;
  void* out = &o;
  const ClassId unknown = {9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
  EXPECT_EQ(GetInterface(&o.header, &kClassRegistration, &kIidScripting, &out), kStatusNoInterface);
  EXPECT_EQ(GetInterface(&o.header, &kClassScripting, &kIidRegistration, &out), kStatusNoInterface);
  EXPECT_EQ(GetInterface(&o.header, &unknown, &kIidScripting, &out), kStatusNoInterface);
  EXPECT_EQ(o.owner.refs, 1);
  EXPECT_EQ(o.allocator.live, 0);
}

// CanUnloadNow reports kStatusCannotUnload while any interface object of either class lives, as
// LiveInterfaceObjects counts them.
TEST(InterfaceObjects, ReferenceCountsAndUnloading) {
  ASSERT_EQ(CanUnloadNow(), kStatusOk);
  Owner o;
  void* out = nullptr;
  ASSERT_EQ(GetInterface(&o.header, &kClassScripting, &kIidScripting, &out), kStatusOk);
  auto* si = static_cast<ScriptingInterface*>(out);
  // The new object holds two references on its owner.
  EXPECT_EQ(o.owner.refs, 3);
  EXPECT_EQ(o.allocator.live, 1);
  EXPECT_EQ(LiveInterfaceObjects(), 1);
  EXPECT_EQ(CanUnloadNow(), kStatusCannotUnload);

  void* reg = nullptr;
  ASSERT_EQ(GetInterface(&o.header, &kClassRegistration, &kIidRegistration, &reg), kStatusOk);
  auto* ri = static_cast<RegistrationInterface*>(reg);
  EXPECT_EQ(LiveInterfaceObjects(), 2);
  // The registration object is freed on its only Release, while the scripting object still keeps
  // unloading refused.
  EXPECT_EQ(ri->ops->Release(ri), 0u);
  EXPECT_EQ(CanUnloadNow(), kStatusCannotUnload);

  // AddRef and Release return the object's own count and move the owner's count one for one: 2
  // with 4, then 1 with 3.
  EXPECT_EQ(si->ops->AddRef(si), 2u);
  EXPECT_EQ(o.owner.refs, 4);
  EXPECT_EQ(si->ops->Release(si), 1u);
  EXPECT_EQ(o.owner.refs, 3);
  EXPECT_EQ(o.allocator.live, 1);

  void* q = nullptr;
  // A query for another interface goes on to the owner, as owner.queries counts; the result in q
  // is not checked.
  si->ops->QueryInterface(si, &kIidValueService, &q);
  EXPECT_EQ(o.owner.queries, 1);

  // The last Release frees the object (live 0) and gives back both owner references, leaving the
  // owner's starting 1.
  EXPECT_EQ(si->ops->Release(si), 0u);
  EXPECT_EQ(o.owner.refs, 1);
  EXPECT_EQ(o.allocator.live, 0);
  EXPECT_EQ(LiveInterfaceObjects(), 0);
  EXPECT_EQ(CanUnloadNow(), kStatusOk);
}

TEST(InterfaceObjects, AllocationFailureYieldsNoObject) {
  Owner o;
  o.allocator.failAfter = 0;
  void* out = &o;
  // A failed allocation sets out to null and takes no owner reference.
  EXPECT_EQ(GetInterface(&o.header, &kClassScripting, &kIidScripting, &out), kStatusOutOfMemory);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(o.owner.refs, 1);
  EXPECT_EQ(LiveInterfaceObjects(), 0);
}

// The exact bytes registration must store; comparing with sizeof includes the trailing NUL.
const char kExpectedMethodTable[] =
    "xtra ZELIMAGEEXPORT -- Export Images\n"
    "new object me\n"
    "ZelSaveCastMemberFromIndex object me,integer CastMemberIndex,integer CastIndex,string "
    "FileName,* -- Save to File From Index\n"
    "ZelSaveCastMemberFromName object me,string MemberName,string FileName,* -- Save To File From "
    "Name\n"
    "ZelSaveStage object me,string FileName,* -- Save a Part of the Stage to Disk\n"
    "ZelSaveFileFromExternal object me,symbol ExtType,integer Data,string FileName,* -- Save From "
    "External\n"
    "ZelSaveImageDlg object me,string Title,string InitialDir,* FilterList -- Save As Dialog\n"
    "ZelGetProp object me,symbol Property, -- Gets a system property\n"
    "ZelSetProp object me,symbol Property, * -- Sets a property\n";

TEST(Registration, PutsTheLoadControlValueAndTheMethodTable) {
  Owner o;
  FakeCache cache;
  void* out = nullptr;
  ASSERT_EQ(GetInterface(&o.header, &kClassRegistration, &kIidRegistration, &out), kStatusOk);
  auto* ri = static_cast<RegistrationInterface*>(out);
  EXPECT_EQ(ri->ops->RegisterXtra(ri, &cache.iface, "dict"), kStatusOk);
  ri->ops->Release(ri);

  ASSERT_EQ(cache.puts.size(), 2u);
  const hosttest::PutRecord& control = cache.puts[0];
  // The load-control value goes first, under the scripting class but the load-control interface
  // id, as a 4-byte value of 3.
  EXPECT_EQ(control.key, "XtraLoadControlOptions");
  EXPECT_EQ(control.type, 3);
  EXPECT_EQ(control.classKey, GuidKey(kClassScripting));
  EXPECT_EQ(control.iidKey, GuidKey(kIidLoadControl));
  EXPECT_NE(control.iidKey, GuidKey(kIidScripting));
  ASSERT_EQ(control.data.size(), 4u);
  std::int32_t value = 0;
  std::memcpy(&value, control.data.data(), 4);
  EXPECT_EQ(value, 3);

  // The method table goes second, with its NUL, under the scripting class and interface.
  const hosttest::PutRecord& table = cache.puts[1];
  EXPECT_EQ(table.key, "msgTable");
  EXPECT_EQ(table.type, 9);
  EXPECT_EQ(table.classKey, GuidKey(kClassScripting));
  EXPECT_EQ(table.iidKey, GuidKey(kIidScripting));
  EXPECT_EQ(table.data, std::string(kExpectedMethodTable, sizeof kExpectedMethodTable));
}

// Nine lines: the xtra line, "new", and seven Zel methods, each ending in a line feed, with none
// blank and no carriage return.
TEST(Registration, MethodTableHasNineLinesEachEndingInALineFeed) {
  const std::string text = kMethodTableText;
  int lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 9);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(Registration, AFailingScriptingEntryReturnsItsStatus) {
  Owner o;
  FakeCache cache;
  // The cache fails with this status. RegisterXtra must return it unchanged, and only the
  // load-control put is recorded.
  cache.failFor = static_cast<HostStatus>(0x80040777);
  void* out = nullptr;
  ASSERT_EQ(GetInterface(&o.header, &kClassRegistration, &kIidRegistration, &out), kStatusOk);
  auto* ri = static_cast<RegistrationInterface*>(out);
  EXPECT_EQ(ri->ops->RegisterXtra(ri, &cache.iface, "dict"), static_cast<HostStatus>(0x80040777));
  ri->ops->Release(ri);
  ASSERT_EQ(cache.puts.size(), 1u);
  EXPECT_EQ(cache.puts[0].key, "XtraLoadControlOptions");
}

// The built module, as the host loads it.
std::string ModulePath() {
  const char* dir = std::getenv("ZEL_BUILD_DIR");
  // Empty when ZEL_BUILD_DIR is unset, which makes the next test skip.
  return dir ? std::string(dir) + "/standalone/zelimageexport.so" : std::string();
}

TEST(SharedModule, ExportsExactlyTheFiveEntryPoints) {
  const std::string path = ModulePath();
  if (path.empty() || access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "module not built: " << path;
  // Lists the dynamic symbols the library defines, one per line, as address, kind and name.
  const std::string command = "nm -D --defined-only '" + path + "'";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    char address[64], kind[8], name[400];
    // Absolute symbols (kind "A") are left out, and so are lines that do not hold three fields.
    if (std::sscanf(line, "%63s %7s %399s", address, kind, name) == 3 &&
        std::strcmp(kind, "A") != 0)
      names.insert(name);
  }
  // A zero from pclose means nm itself exited with status 0.
  ASSERT_EQ(pclose(p), 0);
  const std::set<std::string> five = {"DllGetClassInfo", "DllGetClassForm", "DllGetInterface",
                                      "DllGetClassObject", "DllCanUnloadNow"};
  EXPECT_EQ(names, five);

  // RTLD_NOW resolves every symbol at load, so an unresolved reference fails dlopen here.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto canUnload = reinterpret_cast<HostStatus (*)()>(dlsym(module, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), kStatusOk);
  auto getClassObject =
      reinterpret_cast<HostStatus (*)(const ClassId*, const InterfaceId*, void**)>(
          dlsym(module, "DllGetClassObject"));
  ASSERT_NE(getClassObject, nullptr);
  void* out = nullptr;
  // Through the exported entry point as well, no class object is given out.
  EXPECT_EQ(getClassObject(&kClassScripting, &kIidScripting, &out), kStatusNoClass);
  dlclose(module);
}

}  // namespace
