/*
 * Keeps one process-wide DisplayInfo behind a mutex: GetDisplayInfo returns a copy, and
 * SetDisplayInfo replaces it whole.
 */
#include "platform/displayinfo.h"

#include <mutex>

namespace quorel::platform {
namespace {
std::mutex g_mutex;
DisplayInfo g_info;
}  // namespace

DisplayInfo GetDisplayInfo() {
  std::lock_guard lock(g_mutex);
  return g_info;
}

void SetDisplayInfo(const DisplayInfo& info) {
  std::lock_guard lock(g_mutex);
  g_info = info;
}

}  // namespace quorel::platform
