/*
 * Implements the value, list and name services as function tables whose entries wrap a raw
 * HostValue as a Value, act on it and return results in raw form. The value and name services
 * resolve names through one SymbolTable that keys symbols by lower-cased name and keeps the first
 * spelling, so ids stay stable and printing shows the earliest form. ValueServices binds each
 * table to that shared SymbolTable as context.
 */
#include "value_services.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zelhost {

// Sizes are compared first; each byte goes through unsigned char because std::tolower on a
// negative char is undefined, and only single bytes fold, so multibyte letters compare exactly.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Ids are the spelling count after the push, so they start at 1 and 0 never names a symbol.
// "#zelPNG" first gets id 1 under key "zelpng"; "ZELpng" later finds that key and returns 1 with
// no new spelling.
HostSymbol SymbolTable::Symbol(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = ids_.find(key);
  if (it != ids_.end()) return it->second;
  spellings_.emplace_back(name);
  const auto id = static_cast<HostSymbol>(spellings_.size());
  ids_.emplace(std::move(key), id);
  return id;
}

const std::string& SymbolTable::Name(HostSymbol s) const {
  static const std::string kNone;
  // Zero, negatives and ids past the last spelling return the static empty string, never an
  // out-of-range index.
  if (s < 1 || static_cast<std::size_t>(s) > spellings_.size()) return kNone;
  return spellings_[s - 1];
}

namespace {

// --- Values ----------------------------------------------------------------

using VS = zel::ValueService;

HostStatus ZEL_COM VsSymbolFromName(VS* self, const char* name, HostSymbol* out) {
  *out = ContextOf<VS, SymbolTable>(self)->Symbol(name);
  return kStatusOk;
}

HostStatus ZEL_COM VsValueType(VS*, const HostValue* v, std::int32_t* type) {
  *type = v->type;
  return kStatusOk;
}

// Only an integer converts; other types fail rather than being coerced.
HostStatus ZEL_COM VsToInteger(VS*, const HostValue* v, std::int32_t* out) {
  if (v->type != zel::kValueInteger) return kStatusFailed;
  *out = static_cast<std::int32_t>(v->data);
  return kStatusOk;
}

HostStatus ZEL_COM VsToSymbol(VS*, const HostValue* v, HostSymbol* out) {
  if (v->type != zel::kValueSymbol) return kStatusFailed;
  *out = static_cast<HostSymbol>(v->data);
  return kStatusOk;
}

HostStatus ZEL_COM VsToString(VS*, const HostValue* v, char* buffer, std::int32_t maxLength) {
  if (v->type != zel::kValueString || maxLength < 0) return kStatusFailed;
  const Value value = Value::Borrow(*v);
  const std::string& text = value.AsString();
  // Copies at most maxLength bytes, truncating longer text, then writes the terminator after them.
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(maxLength));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return kStatusOk;
}

// The interface orders coordinates vertical first.
HostStatus ZEL_COM VsToPoint(VS*, const HostValue* v, std::int32_t vh[2]) {
  if (v->type != zel::kValuePoint) return kStatusFailed;
  const Value value = Value::Borrow(*v);
  const std::int32_t* c = value.Coords();
  // Coordinates are held horizontal first, so point(5, -7) comes out as vh = {-7, 5}.
  vh[0] = c[1];
  vh[1] = c[0];
  return kStatusOk;
}

HostStatus ZEL_COM VsToRect(VS*, const HostValue* v, std::int32_t tlbr[4]) {
  if (v->type != zel::kValueRect) return kStatusFailed;
  const Value value = Value::Borrow(*v);
  const std::int32_t* c = value.Coords();
  // Held as left, top, right, bottom; rect(0, 0, 10, 20) comes out as tlbr = {0, 0, 20, 10}.
  tlbr[0] = c[1];
  tlbr[1] = c[0];
  tlbr[2] = c[3];
  tlbr[3] = c[2];
  return kStatusOk;
}

HostStatus ZEL_COM VsFromInteger(VS*, std::int32_t n, HostValue* out) {
  *out = Value::Integer(n).Detach();
  return kStatusOk;
}

HostStatus ZEL_COM VsFromSymbol(VS*, HostSymbol s, HostValue* out) {
  *out = Value::Symbol(s).Detach();
  return kStatusOk;
}

// A null text becomes the empty string instead of failing.
HostStatus ZEL_COM VsFromString(VS*, const char* text, HostValue* out) {
  *out = Value::String(text ? text : "").Detach();
  return kStatusOk;
}

HostStatus ZEL_COM VsFromPoint(VS*, const std::int32_t vh[2], HostValue* out) {
  *out = Value::Point(vh[1], vh[0]).Detach();
  return kStatusOk;
}

HostStatus ZEL_COM VsRelease(VS*, HostValue* v) {
  // The adopted Value is dropped at the end of the call, and the slot is cleared so the caller
  // holds nothing stale.
  Value drop = Value::Adopt(*v);
  *v = HostValue{};
  return kStatusOk;
}

// Positional initialization: entries must stay in the order of ValueServiceOps, or calls reach the
// wrong function.
const zel::ValueServiceOps kValueOps = {NoQueryInterface<VS>,
                                        KeptAddRef<VS, SymbolTable>,
                                        KeptRelease<VS, SymbolTable>,
                                        VsSymbolFromName,
                                        VsValueType,
                                        VsToInteger,
                                        VsToSymbol,
                                        VsToString,
                                        VsToPoint,
                                        VsToRect,
                                        VsFromInteger,
                                        VsFromSymbol,
                                        VsFromString,
                                        VsFromPoint,
                                        VsRelease};

// --- Lists -----------------------------------------------------------------

using LS = zel::ListService;

HostStatus ZEL_COM LsNew(LS*, HostValue* out) {
  *out = Value::List({}).Detach();
  return kStatusOk;
}

// Refused where the list would nest too deeply or hold itself (Value::Append).
HostStatus ZEL_COM LsAppend(LS*, HostValue* list, const HostValue* element) {
  // No type check here: a non-list target or a refused element is left to Value::Append, whose
  // false becomes kStatusFailed.
  return Value::Borrow(*list).Append(Value::Borrow(*element)) ? kStatusOk : kStatusFailed;
}

std::int32_t ZEL_COM LsCount(LS*, const HostValue* list) {
  // A non-list counts as 0, the same as an empty list.
  if (list->type != zel::kValueList) return 0;
  return static_cast<std::int32_t>(Value::Borrow(*list).Items().size());
}

HostStatus ZEL_COM LsGet(LS*, const HostValue* list, std::int32_t position, HostValue* out) {
  if (list->type != zel::kValueList) return kStatusFailed;
  const Value held = Value::Borrow(*list);
  const std::vector<Value>& items = held.Items();
  // Positions are 1-based as in Lingo: 1 reads items[0], and 0 or count + 1 fail.
  if (position < 1 || static_cast<std::size_t>(position) > items.size()) return kStatusFailed;
  *out = Value(items[position - 1]).Detach();
  return kStatusOk;
}

// Bound positionally like kValueOps, so the order must follow ListServiceOps.
const zel::ListServiceOps kListOps = {NoQueryInterface<LS>,
                                      KeptAddRef<LS, SymbolTable>,
                                      KeptRelease<LS, SymbolTable>,
                                      LsNew,
                                      LsAppend,
                                      LsCount,
                                      LsGet};

// --- Names -----------------------------------------------------------------

using NS = zel::NameService;

HostStatus ZEL_COM NsNameToSymbol(NS* self, const char* name, HostSymbol* out) {
  *out = ContextOf<NS, SymbolTable>(self)->Symbol(name);
  return kStatusOk;
}

const zel::NameServiceOps kNameOps = {NoQueryInterface<NS>, KeptAddRef<NS, SymbolTable>,
                                      KeptRelease<NS, SymbolTable>, NsNameToSymbol};

}  // namespace

// All three services share one SymbolTable as their context, so an id made by one reads back
// through another.
ValueServices::ValueServices(SymbolTable* symbols)
    : value{{&kValueOps}, symbols, 0},
      list{{&kListOps}, symbols, 0},
      name{{&kNameOps}, symbols, 0} {}

}  // namespace zelhost
