// The link database on hostile input: any bytes parse into records with a path, and the records written
// back parse into the same records.
#include <cstdint>
#include <string_view>

#include "app/core/linkdb.h"

using namespace quorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto records = ParseLinkRecords(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const TLinkRecord& r : records)
    if (r.path.empty()) __builtin_trap();
  const auto again = ParseLinkRecords(FormatLinkRecords(records));
  if (again.size() != records.size()) __builtin_trap();
  for (size_t i = 0; i < records.size(); ++i)
    if (again[i].path != records[i].path || again[i].url != records[i].url || again[i].notePath != records[i].notePath)
      __builtin_trap();
  return 0;
}
