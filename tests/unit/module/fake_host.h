// A small in-process host for the module's boundary tests: an allocator that
// can be made to fail, an instance owner that counts references, a
// registration cache that records what is put into it, and value and list
// services over a table of values (integers, symbols, strings, lists,
// points, rects). Values are indices into that table, so a test can check
// that everything the module made was given back.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "interface/host_services.h"
#include "module/instance.h"

namespace hosttest {

struct FakeAllocator {
  zel::HostAllocator iface;
  int live = 0;
  int failAfter = -1;  // allocations that still succeed; -1 never fails
  FakeAllocator();
};

struct FakeOwner {
  zel::InstanceOwner iface;
  long refs = 1;
  int queries = 0;
  FakeOwner();
};

struct PutRecord {
  std::string classKey, iidKey, key;
  std::int32_t type;
  std::string data;
};

struct FakeCache {
  zel::RegistrationCache iface;
  std::vector<PutRecord> puts;
  zel::HostStatus failFor = 0;  // status GetRegistryEntry answers for the scripting interface
  FakeCache();
};

// One stored Lingo value.
struct FakeValue {
  std::int32_t type = zel::kValueVoid;
  std::int32_t number = 0;  // integer or symbol
  std::string text;
  std::vector<zel::HostValue> items;      // owned copies
  std::int32_t coords[4] = {0, 0, 0, 0};  // as a script writes them
  bool live = true;
};

// The services and the provider. Refuse a service by clearing its flag.
struct FakeHost {
  FakeAllocator allocator;
  FakeOwner owner;
  zel::ServiceProvider provider;
  zel::ValueService values;
  zel::ListService lists;
  bool offerValues = true, offerLists = true;
  long serviceRefs = 0;
  std::vector<std::string> symbols;  // symbol n is symbols[n - 1]
  std::vector<FakeValue> table;

  FakeHost();
  zel::HostSymbol Symbol(const std::string& name);
  zel::HostValue Int(std::int32_t n);
  zel::HostValue Sym(const std::string& name);
  zel::HostValue Str(const std::string& s);
  zel::HostValue Point(std::int32_t x, std::int32_t y);
  zel::HostValue Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);
  zel::HostValue List(const std::vector<zel::HostValue>& items);  // takes the items
  FakeValue& At(const zel::HostValue& v);
  void Release(zel::HostValue v);
  // Values still alive.
  int LiveValues() const;
  // An instance header for a new instance's data.
  void FillHeader(zel::InstanceHeader* h);
};

}  // namespace hosttest
