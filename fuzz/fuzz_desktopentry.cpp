// Send To desktop entries on hostile input: whatever the entry, every launch names a program, and the
// program never depends on the files sent (a sent file is never run), only on the entry itself.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktopentry.h"

using namespace quorel::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto entry = ParseDesktopEntry(text);
  if (!entry) return 0;
  static const std::vector<std::vector<std::string>> fileSets = {
      {}, {"/w/sent one.png"}, {"/w/-a.png", "/w/b%f.png", "/w/c"}};
  std::string program;
  for (const auto& files : fileSets) {
    std::string error;
    const auto launches = ExpandExec(*entry, "/e/m.desktop", files, &error);
    if (launches.empty()) {
      if (error.empty()) __builtin_trap();
      continue;
    }
    for (const auto& argv : launches) {
      if (argv.empty() || argv[0].empty()) __builtin_trap();
      if (program.empty()) program = argv[0];
      if (argv[0] != program) __builtin_trap();
      for (const std::string& file : files)
        if (argv[0] == file) __builtin_trap();
    }
  }
  return 0;
}
