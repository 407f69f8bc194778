// What the module itself says it accepts and writes, found by asking it (so
// the lists follow the module and cannot drift from it): its properties are
// the symbols it registers that ZelGetProp answers; what each accepts is
// found by ZelSetProp on fresh instances; its formats are the symbols the
// save methods take as a format, and their extensions and depths are found by
// saving a small picture.
#pragma once
#include <string>
#include <vector>

#include "host_session.h"

namespace zelcli {

struct PropertyInfo {
  std::string name;
  std::string type;      // integer, boolean, symbol, point, list, string
  std::string accepted;  // "0 to 100", "#TRUE, #FALSE", "read-only", ...
  std::string initial;   // the value of a new instance, as Lingo writes it
};

// The module must be loaded. False with *error when no instance can be made.
bool ListProperties(zelhost::Session& session, std::vector<PropertyInfo>* out, std::string* error);
// One property by name (compared without regard to case); false when the
// module has no such property.
bool DescribeProperty(zelhost::Session& session, const std::string& name, PropertyInfo* out);

// Whether a new instance takes `value` for `property` without an error
// number. When not, *refusal holds "error N: TEXT" and what the property
// accepts.
bool TakesValue(zelhost::Session& session, const std::string& property, const zelhost::Value& value,
                std::string* refusal);

struct FormatInfo {
  std::string symbol;
  std::vector<std::string> extensions;  // lower case, without the dot
  std::vector<std::string> depths;      // "8", or "16>24" when stored at another depth
};

// The module must be loaded; member 1 of cast 1 is replaced by a small picture.
bool ListFormats(zelhost::Session& session, std::vector<FormatInfo>* out, std::string* error);

// The tables as `--list-properties` and `--list-formats` print them.
std::string PropertiesTable(const std::vector<PropertyInfo>& properties);
std::string FormatsTable(const std::vector<FormatInfo>& formats);

}  // namespace zelcli
