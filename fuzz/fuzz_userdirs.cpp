// "user-dirs.dirs" on hostile input: a named folder found in any bytes is an absolute path without a
// trailing "/" (but "/" itself), and no other key's line can give it.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/userfolders.h"

using namespace quorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"DESKTOP", "TEMPLATES", "PICTURES"}) {
    const auto folder = UserDirectoryFromText(text, key, "/home/user");
    if (!folder) continue;
    if (folder->empty() || folder->front() != '/') __builtin_trap();
    if (folder->size() > 1 && folder->back() == '/') __builtin_trap();
    if (text.find(std::string("XDG_") + key + "_DIR=\"") == std::string_view::npos) __builtin_trap();
  }
  return 0;
}
