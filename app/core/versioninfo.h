#pragma once
// The program's version as the about box shows it. A Linux program file has no version resource: the
// numbers are the build's version constants (the project version of the build files), and the build
// number is 0.
#include <string>

namespace quorel {

struct TFileVersionInfo {
  std::string Version;  // Major.Minor.Release
  int Major = 0;
  int Minor = 0;
  int Release = 0;
  int Build = 0;

  // Fills the fields with the running program's version; true when there is one (always, here).
  bool ReadProgramVersion();
};

// The about box's version text: "version: " + Major.Minor.Release.Build.
std::string VersionLabel(const TFileVersionInfo& info);

}  // namespace quorel
