// "jpeg.cfg" on hostile input: any bytes give nothing or a quality within 0..100, and a choice written
// back reads as the same choice.
#include <cstdint>
#include <string_view>

#include "editor/core/jpegconfigfile.h"

using namespace quorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto config = ParseJpegConfig(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!config) return 0;
  if (config->Quality < 0 || config->Quality > 100) __builtin_trap();
  const auto again = ParseJpegConfig(FormatJpegConfig(*config));
  if (!again || again->Quality != config->Quality || again->Progressive != config->Progressive) __builtin_trap();
  return 0;
}
