/*
 * Appends a stage name and a monotonic nanosecond time to the file named by QUOREL_CAPTURE_TIMES,
 * which is opened on the first mark and kept open.
 */
#include "app/core/captureclock.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quorel {

void MarkCaptureStage(const char* stage) {
  static const int fd = [] {
    const char* path = std::getenv("QUOREL_CAPTURE_TIMES");
    return path && *path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  }();
  if (fd < 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  char line[96];
  // The time is seconds times 10^9 plus nanoseconds, so 2 s and 5 ns give 2000000005.
  const int n = std::snprintf(line, sizeof line, "%s %lld\n", stage,
                              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  if (n > 0) (void)!::write(fd, line, static_cast<size_t>(n));
}

}  // namespace quorel
