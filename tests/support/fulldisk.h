#pragma once
// Disks that run full, for the tests of what the program says then. Two ways, each undone when the
// object goes:
// - TFileSizeLimit: the file-size limit of this process (and of the programs it starts) at a number of
//   bytes, with SIGXFSZ ignored, so that a longer write fails with "File too large" for root as for
//   anyone. Works everywhere.
// - TSmallDisk: a small tmpfs mounted on a folder, which runs out of room with "No space left on
//   device". Mounting needs the right to mount (root outside a restricted container); Mounted() says
//   whether it worked, and a test skips what needs it otherwise.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace quorel {

class TFileSizeLimit {
public:
  explicit TFileSizeLimit(uint64_t bytes) {
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit small = old_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
};

class TSmallDisk {
public:
  // Mounts a tmpfs of Bytes on Folder (made when missing).
  TSmallDisk(const std::string& folder, uint64_t bytes) : folder_(folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~TSmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Folder() const { return folder_; }

private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace quorel
