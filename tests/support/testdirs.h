#pragma once
// Test helpers: a private temporary folder removed at the end of the test, and running other programs.
#include <string>
#include <vector>

namespace quorel {

struct TTempDir {
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  std::string path;
  std::string File(const std::string& name) const { return path + "/" + name; }
};

// A private temporary folder that stands in for the user's temporary folder (and so holds the work
// folder) while the object lives.
struct TTempWorkFolder : TTempDir {
  TTempWorkFolder();
  ~TTempWorkFolder();
  std::string WorkFile(const std::string& name) const { return path + "/quorel/" + name; }

private:
  std::string previous_;
  bool hadPrevious_ = false;
};

// Runs a program with arguments (no shell); returns its exit status, its standard output in *out.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr, std::string* err = nullptr);
// True when the named program is on the PATH.
bool HaveProgram(const std::string& name);
// The path of one of our own programs in the build's bin folder (imgtool).
std::string OwnProgram(const std::string& name);

}  // namespace quorel
