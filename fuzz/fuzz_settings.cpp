// The settings record and the choice files on hostile input: the same bytes read as "quorel.cfg" (the
// decoded record must hold every field in its range and give back the bytes it came from where no field
// was repaired) and as a one-line or four-line choice file, written where nothing is synced so that runs
// are fast enough to reach the choice files' length limit.
#include <cstdint>
#include <string>

#include "app/core/choicefiles.h"
#include "app/core/settings.h"
#include "scratch_folder.h"

using namespace quorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TConfigRecord rec = DecodeConfigRecord(data, size);
  // Every field lies in its range (the yes/no fields 0 or 1, the choices inside their lists); a stored
  // value inside it is kept, a key past Z reads as Z.
  static constexpr int32_t kMin[kConfigRecordFields] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  static constexpr int32_t kMax[kConfigRecordFields] = {12, 2, 2, 1, 1, 6, 1, 1, 1, 1, 1, 1, 1, 1, 37, 1};
  for (size_t i = 0; i < kConfigRecordFields; ++i) {
    const int32_t v = rec.*kConfigRecordFieldList[i];
    if (v < kMin[i] || v > kMax[i]) __builtin_trap();
    if ((i + 1) * 4 > size) continue;
    const auto stored = static_cast<int32_t>(uint32_t(data[i * 4]) | uint32_t(data[i * 4 + 1]) << 8 |
                                             uint32_t(data[i * 4 + 2]) << 16 | uint32_t(data[i * 4 + 3]) << 24);
    if (stored >= kMin[i] && stored <= kMax[i] && v != stored) __builtin_trap();
    if (i == 14 && stored > 37 && v != 37) __builtin_trap();
  }
  const auto bytes = EncodeConfigRecord(rec);
  if (!(DecodeConfigRecord(bytes.data(), bytes.size()) == rec)) __builtin_trap();

  const std::string path = ScratchFolder() + "/choice.dat";
  ScratchWrite(path, data, size);
  const auto line = ReadFirstLine(path);
  if (line && (line->empty() || line->find('\n') != std::string::npos)) __builtin_trap();
  ReadIntLine(path, -100, 100);
  if (const auto d = ReadDecimalLine(path); d && !(*d == *d)) __builtin_trap();
  if (const auto values = ReadIntLines(path, 4); values && values->size() != 4) __builtin_trap();
  return 0;
}
