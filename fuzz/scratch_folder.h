#pragma once
// A private scratch folder for the fuzz targets that read stored files from disk, made once per run
// and removed when the fuzzer ends. It lies in /dev/shm where that is a memory file system, so the
// files a target writes on every run are never synced to a disk (thousands of runs a second, not
// hundreds); ScratchWrite itself writes without any sync.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

inline const std::string& ScratchFolder() {
  struct TScratch {
    std::string path = (std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/quorel-fuzz-XXXXXX");
    TScratch() {
      if (!::mkdtemp(path.data())) __builtin_trap();
    }
    ~TScratch() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const TScratch scratch;
  return scratch.path;
}

// Writes Size bytes of Data as the whole file at Path, plainly: no temporary file, no sync.
inline void ScratchWrite(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) __builtin_trap();
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) __builtin_trap();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}
