/*
 * Fills the version fields from the build's version constants with build number 0, and formats
 * them for the about box as "version: " plus Major.Minor.Release.Build.
 */
#include "app/core/versioninfo.h"

#include "quorel_version.h"

namespace quorel {

bool TFileVersionInfo::ReadProgramVersion() {
  Major = QUOREL_VERSION_MAJOR;
  Minor = QUOREL_VERSION_MINOR;
  Release = QUOREL_VERSION_PATCH;
  Build = 0;
  Version = std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release);
  return true;
}

std::string VersionLabel(const TFileVersionInfo& info) {
  return "version: " + info.Version + "." + std::to_string(info.Build);
}

}  // namespace quorel
