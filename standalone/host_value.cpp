/*
 * Gives script values a copyable, reference-counted form around zel::HostValue records. Integers
 * and symbols live in the record's data word. Strings, lists, points, rects and instances make
 * data point at a heap ValueNode whose refs counts the Values and records sharing it: a copy adds
 * one, a move takes the count along, and the last Release deletes the node. Lists also keep their
 * bracket depth and how many list items refer to them, which Append checks before a list may
 * deepen.
 */
#include "host_value.h"

#include <algorithm>

#include "host_objects.h"

namespace zelhost {

namespace {

struct ValueNode;
ValueNode* NodeOf(const zel::HostValue& v);

// What a value of a type with contents points at.
struct ValueNode {
  // Starts at 1, the reference that the making function hands to Adopt, which adds none.
  long refs = 1;
  long holders = 0;  // items of lists that refer to this node
  int nesting = 0;   // a list's depth in brackets
  std::string text;
  std::vector<Value> items;
  std::int32_t coords[4] = {0, 0, 0, 0};
  InstanceObject* instance = nullptr;
  ValueNode() { CountObjectMade(); }
  ~ValueNode() {
    CountObjectGone();
    // Drops this node's hold on each item before the vector itself is destroyed and releases them;
    // List and Append add what is dropped here.
    for (const Value& item : items)
      if (ValueNode* held = NodeOf(item.raw())) --held->holders;
    if (instance) ReleaseInstanceValue(instance);
  }
};

// Only the five types with contents carry a node pointer in data; all others give null, which lets
// AddRef and Release pass them by.
ValueNode* NodeOf(const zel::HostValue& v) {
  switch (v.type) {
    case zel::kValueString:
    case zel::kValueList:
    case zel::kValuePoint:
    case zel::kValueRect:
    case zel::kValueObject:
      return reinterpret_cast<ValueNode*>(v.data);
    default:
      return nullptr;
  }
}

zel::HostValue RecordOf(std::int32_t type, ValueNode* node) {
  zel::HostValue v{};
  v.type = type;
  v.data = reinterpret_cast<std::uintptr_t>(node);
  return v;
}

void AddRef(const zel::HostValue& v) {
  if (ValueNode* n = NodeOf(v)) ++n->refs;
}

// Statics, so the references and pointer that the accessors return for a value of the wrong type
// stay valid.
const std::string kEmptyText;
const std::vector<Value> kNoItems;
const std::int32_t kNoCoords[4] = {0, 0, 0, 0};

}  // namespace

// The record is voided before the node may be deleted, so the Value is void afterwards either way.
void Value::Release() {
  ValueNode* n = NodeOf(raw_);
  raw_ = zel::HostValue{};
  if (n && --n->refs == 0) delete n;
}

Value::Value() = default;
Value::Value(const Value& o) : raw_(o.raw_) { AddRef(raw_); }
Value::Value(Value&& o) noexcept : raw_(o.raw_) { o.raw_ = zel::HostValue{}; }
Value& Value::operator=(const Value& o) {
  if (this != &o) {
    AddRef(o.raw_);
    Release();
    raw_ = o.raw_;
  }
  return *this;
}
Value& Value::operator=(Value&& o) noexcept {
  if (this != &o) {
    Release();
    raw_ = o.raw_;
    o.raw_ = zel::HostValue{};
  }
  return *this;
}
Value::~Value() { Release(); }

Value Value::Integer(std::int32_t n) {
  Value v;
  v.raw_.type = zel::kValueInteger;
  // The bits of n stay in data and AsInteger casts them back, so -1 survives the round trip.
  v.raw_.data = static_cast<std::uint32_t>(n);
  return v;
}

Value Value::Symbol(zel::HostSymbol s) {
  Value v;
  v.raw_.type = zel::kValueSymbol;
  v.raw_.data = static_cast<std::uint32_t>(s);
  return v;
}

Value Value::String(std::string_view text) {
  auto* n = new ValueNode;
  n->text = std::string(text);
  return Adopt(RecordOf(zel::kValueString, n));
}

Value Value::Point(std::int32_t x, std::int32_t y) {
  auto* n = new ValueNode;
  n->coords[0] = x;
  n->coords[1] = y;
  return Adopt(RecordOf(zel::kValuePoint, n));
}

Value Value::Rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  auto* n = new ValueNode;
  n->coords[0] = left;
  n->coords[1] = top;
  n->coords[2] = right;
  n->coords[3] = bottom;
  return Adopt(RecordOf(zel::kValueRect, n));
}

Value Value::List(std::vector<Value> items) {
  auto* n = new ValueNode;
  int deepest = 0;
  for (const Value& item : items) {
    deepest = std::max(deepest, item.Nesting());
    if (ValueNode* held = NodeOf(item.raw_)) ++held->holders;
  }
  // Depth is one more than the deepest item's: [[], [[]]] has items of depth 1 and 2, so it gets
  // 3. Each item node's holders rose by one above, undone in ~ValueNode.
  n->nesting = deepest + 1;
  n->items = std::move(items);
  return Adopt(RecordOf(zel::kValueList, n));
}

Value Value::Instance(InstanceObject* instance) {
  auto* n = new ValueNode;
  n->instance = instance;
  return Adopt(RecordOf(zel::kValueObject, n));
}

std::int32_t Value::AsInteger() const {
  return raw_.type == zel::kValueInteger ? static_cast<std::int32_t>(raw_.data) : 0;
}
zel::HostSymbol Value::AsSymbol() const {
  return raw_.type == zel::kValueSymbol ? static_cast<zel::HostSymbol>(raw_.data) : 0;
}
const std::string& Value::AsString() const {
  return raw_.type == zel::kValueString ? NodeOf(raw_)->text : kEmptyText;
}
const std::vector<Value>& Value::Items() const {
  return raw_.type == zel::kValueList ? NodeOf(raw_)->items : kNoItems;
}
int Value::Nesting() const { return raw_.type == zel::kValueList ? NodeOf(raw_)->nesting : 0; }

// A list that another holds must not grow deeper: the holder's depth was
// reckoned when it was made. That also rules out a list inside itself.
bool Value::Append(const Value& item) {
  if (raw_.type != zel::kValueList) return false;
  ValueNode* list = NodeOf(raw_);
  ValueNode* added = NodeOf(item.raw_);
  if (added == list) return false;
  // Appending an integer to [1] keeps depth 1; appending [[]] (depth 2) to it makes 3, which is
  // refused if any list already holds this one.
  const int nesting = std::max(list->nesting, item.Nesting() + 1);
  if (nesting > kMaxNesting || (nesting > list->nesting && list->holders > 0)) return false;
  list->items.push_back(item);
  if (added) ++added->holders;
  list->nesting = nesting;
  return true;
}
const std::int32_t* Value::Coords() const {
  if (raw_.type == zel::kValuePoint || raw_.type == zel::kValueRect) return NodeOf(raw_)->coords;
  return kNoCoords;
}
InstanceObject* Value::AsInstance() const {
  return raw_.type == zel::kValueObject ? NodeOf(raw_)->instance : nullptr;
}

// Adds no reference: the record's existing count passes to the Value.
Value Value::Adopt(zel::HostValue v) {
  Value out;
  out.raw_ = v;
  return out;
}

Value Value::Borrow(const zel::HostValue& v) {
  AddRef(v);
  return Adopt(v);
}

// raw_ is voided so the destructor releases nothing; the count now belongs to whoever receives the
// record.
zel::HostValue Value::Detach() {
  zel::HostValue v = raw_;
  raw_ = zel::HostValue{};
  return v;
}

}  // namespace zelhost
