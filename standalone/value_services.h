// The services through which the module makes and reads Lingo values: the
// symbol table, the value service, the list service and the name service.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host_objects.h"
#include "host_value.h"

namespace zelhost {

// Symbols are made on first use with that spelling; names compare without
// regard to case.
class SymbolTable {
 public:
  zel::HostSymbol Symbol(std::string_view name);
  // The first spelling; empty for a number that names no symbol.
  const std::string& Name(zel::HostSymbol s) const;

 private:
  std::vector<std::string> spellings_;  // id - 1 indexes the first spelling
  std::unordered_map<std::string, zel::HostSymbol> ids_;
};

// The three services, kept for as long as their symbol table.
struct ValueServices {
  explicit ValueServices(SymbolTable* symbols);
  ValueServices(const ValueServices&) = delete;
  ValueServices& operator=(const ValueServices&) = delete;

  Counted<zel::ValueService, SymbolTable> value;
  Counted<zel::ListService, SymbolTable> list;
  Counted<zel::NameService, SymbolTable> name;
};

// Names compared as Lingo compares them: without regard to case.
bool SameText(std::string_view a, std::string_view b);

}  // namespace zelhost
