// Drop and clipboard data from other programs: uri-lists, the file managers' copied-files text and the
// item-list block. Every path read back is absolute, holds no NUL and survives being written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "shell/core/dragdrop.h"
#include "shell/core/fakefilesystem.h"
#include "shell/core/shellnamespace.h"

using namespace quorel;

namespace {
void Check(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) std::abort();
  if (ParseUriList(PathToFileUrl(path)) != std::vector<std::string>{path}) std::abort();
}

const TShellNamespace& Namespace() {
  static const auto ns = [] {
    auto fs = std::make_shared<TFakeFileSystem>();
    fs->AddFile("/proc/self/mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    fs->AddFile("/home/u/a.txt", "a");
    fs->AddFolder("/home/u/sub");
    fs->SetEnv("HOME", "/home/u");
    return std::make_unique<TShellNamespace>(fs, std::make_shared<TFakeShellProvider>());
  }();
  return *ns;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& path : ParseUriList(text)) Check(path);
  if (const auto copied = ParseGnomeCopiedFiles(text))
    for (const std::string& path : copied->paths) Check(path);
  const std::vector<uint8_t> block(data, data + size);
  if (const auto dropped = ReadDroppedItems(Namespace(), &block, text)) {
    if (dropped->items.empty()) std::abort();
    for (const std::string& path : dropped->paths) Check(path);
  }
  GetDropEffects(Namespace(), &block);
  return 0;
}
