// Lingo values as the host keeps them: copyable, reference counted, and
// handed across the boundary as the host's value records.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "module_interface.h"

namespace zelhost {

// The binary interface's words, used throughout the host as its own.
using zel::HostStatus;
using zel::HostSymbol;
using zel::HostValue;
using zel::kStatusFailed;
using zel::kStatusOk;

// An instance of the module's scripting class (module_binding.h).
struct InstanceObject;

// How deep lists nest at most, in brackets: [] is 1, [[]] is 2. No value is
// ever made deeper, so whatever walks a value (formatting it, releasing it)
// stays within the stack; a script is refused with "nested too deeply".
constexpr int kMaxNesting = 256;

// Types are the host type codes of the interface (kValueVoid, kValueInteger, ...).
class Value {
 public:
  Value();  // void
  Value(const Value& o);
  Value(Value&& o) noexcept;
  Value& operator=(const Value& o);
  Value& operator=(Value&& o) noexcept;
  ~Value();

  static Value Integer(std::int32_t n);
  static Value Symbol(zel::HostSymbol s);  // see Session::Sym for symbols by name
  static Value String(std::string_view text);
  static Value Point(std::int32_t x, std::int32_t y);
  static Value Rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  // Items nested at most kMaxNesting - 1 deep (see Nesting).
  static Value List(std::vector<Value> items);
  // Takes over one reference to the instance; the last copy drops it.
  static Value Instance(InstanceObject* instance);

  std::int32_t type() const { return raw_.type; }
  bool IsVoid() const { return raw_.type == zel::kValueVoid; }
  std::int32_t AsInteger() const;           // integer; 0 for other types
  zel::HostSymbol AsSymbol() const;         // symbol; 0 for other types
  const std::string& AsString() const;      // string; empty for other types
  const std::vector<Value>& Items() const;  // list; empty for other types
  // A list's depth in brackets (1 + its deepest item's); 0 for other types.
  int Nesting() const;
  // Appends to a list. False, the list as it was, when this is no list, when
  // the item is the list itself, when the list would nest deeper than
  // kMaxNesting, or when it would grow deeper while another list holds it
  // (whose depth would then be out of date).
  bool Append(const Value& item);
  // point: x, y; rect: left, top, right, bottom (as a script writes them).
  const std::int32_t* Coords() const;
  bool IsInstance() const { return raw_.type == zel::kValueObject; }
  InstanceObject* AsInstance() const;  // instance; null for other types

  // The record handed across the boundary, still owned by this Value.
  const zel::HostValue& raw() const { return raw_; }
  // Takes over a record made by the host (a new reference).
  static Value Adopt(zel::HostValue v);
  // A new reference to a record that someone else (the module) holds.
  static Value Borrow(const zel::HostValue& v);
  // Gives the record away as a new reference; this Value becomes void.
  zel::HostValue Detach();

 private:
  void Release();
  zel::HostValue raw_{};
};

// Drops the reference that an instance value held (module_binding.cpp).
void ReleaseInstanceValue(InstanceObject* instance);

}  // namespace zelhost
