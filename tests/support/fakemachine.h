#pragma once
// A scripted machine for the shell views' tests: "/" and /home on two disks, a USB stick at /media/usb
// (which can be pulled and put back), user u with a desktop folder, a trash, pictures and a stick with
// photos; and a bare one-disk machine for tests that add their own files. Header only: used by the
// shell tests of the plain and the Qt trees.
#include <memory>
#include <string>

#include "shell/core/fakefilesystem.h"

namespace quorel {

// The mount table with or without the stick (call the namespace's FlushCache afterwards).
inline void SetStickMounted(TFakeFileSystem& fs, bool mounted) {
  std::string table =
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "3 1 8:2 / /home rw - ext4 /dev/sda2 rw\n";
  if (mounted) table += "4 1 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n";
  fs.AddFile("/proc/self/mountinfo", table);
}

// A block device node with its device numbers, as a mount's source names it.
inline void AddBlockDevice(TFakeFileSystem& fs, const std::string& path, uint32_t major, uint32_t minor) {
  auto& node = fs.AddNode(path, TFileType::BlockDevice);
  node.rdevMajor = major;
  node.rdevMinor = minor;
}

// A machine with one disk at "/" and the home folder /home/u, and nothing in it yet.
inline std::shared_ptr<TFakeFileSystem> MakeOneDiskMachine() {
  auto fs = std::make_shared<TFakeFileSystem>();
  fs->AddFile("/proc/self/mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
  fs->SetEnv("HOME", "/home/u");
  return fs;
}

inline std::shared_ptr<TFakeFileSystem> MakeFakeMachine() {
  auto fs = std::make_shared<TFakeFileSystem>();
  SetStickMounted(*fs, true);
  AddBlockDevice(*fs, "/dev/sda1", 8, 1);
  AddBlockDevice(*fs, "/dev/sda2", 8, 2);
  AddBlockDevice(*fs, "/dev/sdb1", 8, 17);
  fs->AddFolder("/media/usb/photos/2024");
  fs->AddFile("/media/usb/photos/a.png", "x");
  fs->AddFolder("/home/u/pics");
  fs->AddFolder("/home/u/Desktop/project");
  fs->AddFolder("/home/u/.local/share/Trash/files");
  fs->SetEnv("HOME", "/home/u");
  return fs;
}

}  // namespace quorel
