// The settings record and the choice files on hostile input: the same bytes read as "quorel.cfg" (the
// decoded record must hold its table indexes in range and give back the bytes it came from where no
// field was repaired) and as a one-line or four-line choice file.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/choicefiles.h"
#include "app/core/settings.h"

using namespace quorel;

namespace {
std::string g_dir;  // a private folder for the choice file, removed when the fuzzer ends
void RemoveFolder() {
  unlink((g_dir + "/choice.dat").c_str());
  rmdir(g_dir.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TConfigRecord rec = DecodeConfigRecord(data, size);
  if (rec.CaptureMode < 0 || rec.CaptureMode >= 13 || rec.PrintMode < 0 || rec.PrintMode >= 3 ||
      rec.CaptureFormat < 0 || rec.CaptureFormat >= 7)
    __builtin_trap();
  if (size >= kConfigRecordSize) {
    const auto bytes = EncodeConfigRecord(rec);
    const auto stored = DecodeConfigRecord(bytes.data(), bytes.size());
    if (!(stored == rec)) __builtin_trap();
    for (size_t i = 0; i < kConfigRecordSize; ++i) {
      const size_t field = i / 4;
      const bool repaired = field == 0 || field == 1 || field == 5;
      if (!repaired && bytes[i] != data[i]) __builtin_trap();
    }
  }

  if (g_dir.empty()) {
    char tmpl[] = "/tmp/quorel-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) __builtin_trap();
    g_dir = tmpl;
    std::atexit(RemoveFolder);
  }
  const std::string path = g_dir + "/choice.dat";
  WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
  const auto line = ReadFirstLine(path);
  if (line && (line->empty() || line->find('\n') != std::string::npos)) __builtin_trap();
  ReadIntLine(path, -100, 100);
  if (const auto d = ReadDecimalLine(path); d && !(*d == *d)) __builtin_trap();
  if (const auto values = ReadIntLines(path, 4); values && values->size() != 4) __builtin_trap();
  return 0;
}
