#pragma once
// Test helpers: a private temporary folder removed at the end of the test, and running other programs.
#include <sys/types.h>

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

// Sets an environment variable (unsets it when Value is null) while the object lives, then restores it.
struct TScopedEnv {
  TScopedEnv(const char* name, const char* value);
  ~TScopedEnv();
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  std::string name_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// A private temporary folder that stands in for the user's temporary folder (and so holds the work
// folder) while the object lives. The user's configuration and data homes (XDG_CONFIG_HOME,
// XDG_DATA_HOME) point at its subfolders "config" and "data" (not made) for the same time, so tests
// never touch the user's configuration folder, autostart entries or Send To folder.
struct TTempWorkFolder : TTempDir {
  std::string WorkFile(const std::string& name) const { return path + "/quorel/" + name; }
  std::string ConfigHome() const { return path + "/config"; }
  std::string DataHome() const { return path + "/data"; }

private:
  TScopedEnv temp_{"QUOREL_TEMP_DIR", path.c_str()};
  TScopedEnv config_{"XDG_CONFIG_HOME", ConfigHome().c_str()};
  TScopedEnv data_{"XDG_DATA_HOME", DataHome().c_str()};
};

// Readies this process's environment for starting the program for real on a test's X server: Qt's X11
// platform (no offscreen or Wayland), a private runtime folder "runtime" and the work folder "quorel"
// (both mode 0700) in Work.
void PrepareProgramEnvironment(const TTempWorkFolder& work);

// Runs a program with arguments (no shell); returns its exit status, its standard output in *out.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr, std::string* err = nullptr);
// True when the named program is on the PATH.
// A program's standard output without its trailing line ends and blanks (no shell).
std::string ProgramOutput(const std::vector<std::string>& argv);
// Starts a program in the background (no shell) with its standard error on a pipe whose reader is
// already gone and SIGPIPE at its default (ending the process), as a program started from a shell
// pipeline that has since closed; standard input and output are /dev/null. Its id, or 0.
pid_t SpawnWithDeadStderr(const std::vector<std::string>& argv);
bool HaveProgram(const std::string& name);
// The path of one of our own programs in the build's bin folder (imgtool), or in the folder
// QUOREL_PROGRAM_DIR names (another build's, such as the AddressSanitizer build of build-soak/bin).
std::string OwnProgram(const std::string& name);

}  // namespace quorel
