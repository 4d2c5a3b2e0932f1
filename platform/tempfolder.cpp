#include "platform/tempfolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quorel::platform {

std::optional<std::string> UserTempFolder() {
  std::string base = "/tmp";
  if (const char* env = std::getenv("TMPDIR"); env && env[0] == '/') base = env;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const uid_t uid = ::getuid();
  const std::string dir = (base == "/" ? "" : base) + "/quorel-" + std::to_string(uid);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) return std::nullopt;
  // Our own folder that others can enter (made by an older program or by hand) is closed again.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::nullopt;
  return dir + "/";
}

}  // namespace quorel::platform
