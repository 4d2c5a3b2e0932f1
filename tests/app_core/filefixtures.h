/*
 * Helpers to write, read and inspect files from tests; each one stands alone and shares no state,
 * and none of them reports a failed write or read.
 */
#pragma once
// Small file helpers shared by the application core's tests.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace quorel::testing {

// Truncates, so the file holds exactly these bytes; binary mode keeps CR LF pairs as given.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// lstat, so a symlink to a folder counts as no folder.
inline bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace quorel::testing
