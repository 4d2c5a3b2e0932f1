#pragma once
// The per-user temporary folder (what Windows calls the temp path): "quorel-<uid>" inside $TMPDIR (or
// /tmp), mode 0700, created when missing. A folder of that name that is not a plain directory owned by
// this user (a symbolic link, another user's folder) is refused, so nobody can plant files in it.
#include <optional>
#include <string>

namespace quorel::platform {

// The folder's path with a trailing "/", or nothing when it cannot be made safe.
std::optional<std::string> UserTempFolder();

}  // namespace quorel::platform
