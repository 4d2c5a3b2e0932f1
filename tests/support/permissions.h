#pragma once
// File permissions that hold for a test running as root: TPermissionsHold takes the calling thread's
// powers to pass over them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) out of its effective set while it
// lives, and gives them back after. So a file of mode 000 cannot be read, as for any user. For a test
// run by a normal user it changes nothing.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorel {

class TPermissionsHold {
public:
  TPermissionsHold() {
    if (Get(saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) reduced[cap / 32].effective &= ~(1u << (cap % 32));
    held_ = Set(reduced) == 0;
  }
  ~TPermissionsHold() {
    if (held_) Set(saved_);
  }
  TPermissionsHold(const TPermissionsHold&) = delete;
  TPermissionsHold& operator=(const TPermissionsHold&) = delete;

private:
  static int Get(__user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return static_cast<int>(::syscall(SYS_capget, &header, data));
  }
  static int Set(__user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return static_cast<int>(::syscall(SYS_capset, &header, data));
  }

  __user_cap_data_struct saved_[2]{};
  bool held_ = false;
};

}  // namespace quorel
