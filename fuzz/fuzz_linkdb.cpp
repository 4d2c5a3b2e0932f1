// The link database on hostile input: any bytes parse into records with a path, the records written
// back parse into the same records, and a bound on the count refuses exactly the inputs beyond it.
#include <cstdint>
#include <string_view>

#include "app/core/linkdb.h"

using namespace quorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto parsed = ParseLinkRecords(bytes);
  if (!parsed) __builtin_trap();  // fuzz inputs hold far fewer records than the bound
  const auto& records = *parsed;
  for (const TLinkRecord& r : records)
    if (r.path.empty()) __builtin_trap();
  const auto again = ParseLinkRecords(FormatLinkRecords(records));
  if (!again || again->size() != records.size()) __builtin_trap();
  for (size_t i = 0; i < records.size(); ++i)
    if ((*again)[i].path != records[i].path || (*again)[i].url != records[i].url ||
        (*again)[i].notePath != records[i].notePath)
      __builtin_trap();
  constexpr size_t kSmallBound = 8;
  if (ParseLinkRecords(bytes, kSmallBound).has_value() != (records.size() <= kSmallBound)) __builtin_trap();
  return 0;
}
