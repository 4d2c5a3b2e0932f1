// The mount table and the XDG user-folder file as the namespace reads them: arbitrary text must parse
// without fault, and every drive shown must have an absolute mount point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/core/fakefilesystem.h"
#include "shell/core/shellnamespace.h"

using namespace quorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto fs = std::make_shared<TFakeFileSystem>();
  fs->AddFile("/proc/self/mountinfo", text);
  fs->AddFile("/home/u/.config/user-dirs.dirs", text);
  fs->AddNode("/dev/sda1", TFileType::BlockDevice);
  fs->SetEnv("HOME", "/home/u");
  TShellNamespace ns(fs, std::make_shared<TFakeShellProvider>());
  for (const TDrive& drive : ns.Drives())
    if (drive.mount.mountPoint.empty() || drive.mount.mountPoint[0] != '/') std::abort();
  if (auto computer = ns.Bind(TItemIdList::Computer()))
    for (const TItemIdList& item : computer->EnumObjects(kEnumFolders)) computer->GetDisplayNameOf(item);
  if (auto desktop = ns.Desktop()) desktop->EnumObjects(kEnumFolders | kEnumNonFolders);
  return 0;
}
