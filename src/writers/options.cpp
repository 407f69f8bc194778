#include "writers/options.h"

#include <cstring>

#include "writers/format_table.h"

namespace zel {

void ResetExportOptions(ExportOptions* o) {
  std::memset(o, 0, sizeof *o);
  // Until the save path gives its own: only the image model's bounds.
  o->limits = kModelLimits;
  for (std::size_t i = 0; i < OptionCount(); ++i) {
    const OptionRow& row = OptionAt(i);
    // Colours start black, size lists empty.
    if (row.kind == OptionKind::Colour || row.kind == OptionKind::SizeList) continue;
    std::int32_t* field = OptionField(*o, row);
    field[0] = row.initial;
    if (row.kind == OptionKind::Point) field[1] = row.initial;
  }
}

}  // namespace zel
