/*
 * Runs a private Xvfb for tests and examines the windows on it with xdotool, xprop and xwininfo.
 * TXServer learns the server's display number over a pipe and points DISPLAY at it. Helpers
 * started through Spawn are recorded and ended, newest first, before the server when the object
 * dies. The free functions poll with WaitUntil, running a fresh external program on each check.
 */
#include "support/xserver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "support/testdirs.h"

extern char** environ;

namespace quorel {

const char* const kOpenboxCloseKeyOnly = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
)";

namespace {

pid_t SpawnWith(const std::vector<std::string>& argv, posix_spawn_file_actions_t* fa) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH. The result 0 stands for failure, since no child has that id.
  if (posix_spawnp(&pid, args[0], fa, nullptr, args.data(), environ) != 0) return 0;
  return pid;
}

void EndProcess(pid_t pid) {
  // A pid of 0 or less is refused because kill would then signal a whole process group, or every
  // process it may signal.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // After SIGTERM the process gets up to 100 polls 20 ms apart, about two seconds, before SIGKILL.
  // Either way the child is reaped.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(20000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

TXServer::TXServer(const std::string& screen, const std::vector<std::string>& extra) {
  int fds[2];
  if (pipe(fds) != 0) return;
  // The server ends with this process too, however it ends: a test killed at its time limit, or one
  // that keeps its server for the whole program (its Qt application is never torn down), leaves no
  // server behind. (setpriv sets the signal and becomes Xvfb, keeping the process id.)
  std::vector<std::string> argv = {"setpriv", "--pdeathsig", "TERM", "--", "Xvfb", "-displayfd", std::to_string(fds[1]),
                                   "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child drops the read end but keeps the write end, whose number -displayfd names.
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  server_ = SpawnWith(argv, &fa);
  posix_spawn_file_actions_destroy(&fa);
  // With the parent's write end closed, a server that dies before writing gives end of file
  // instead of a read that never returns.
  close(fds[1]);
  // Xvfb writes its display number and a line break once it accepts connections.
  std::string number;
  char c;
  while (server_ && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  // No number means the server did not start. display_ stays empty, so Running() is false and
  // DISPLAY is left as it was.
  if (number.empty()) {
    EndProcess(server_);
    server_ = 0;
    return;
  }
  // If Xvfb writes "5\n", display_ becomes ":5".
  display_ = ":" + number;
  if (const char* old = std::getenv("DISPLAY")) {
    hadDisplay_ = true;
    oldDisplay_ = old;
  }
  setenv("DISPLAY", display_.c_str(), 1);
}

TXServer::~TXServer() {
  for (auto it = helpers_.rbegin(); it != helpers_.rend(); ++it) EndProcess(*it);
  EndProcess(server_);
  if (hadDisplay_) {
    setenv("DISPLAY", oldDisplay_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

pid_t TXServer::Spawn(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const pid_t pid = SpawnWith(argv, &fa);
  posix_spawn_file_actions_destroy(&fa);
  // Only programs that started are recorded, so the destructor never ends a pid of 0.
  if (pid) helpers_.push_back(pid);
  return pid;
}

void TXServer::Stop(pid_t pid) {
  for (auto it = helpers_.begin(); it != helpers_.end(); ++it) {
    if (*it == pid) {
      // Erasing first and returning at once means the invalidated iterator is never used. A pid
      // that Spawn did not start is ignored.
      helpers_.erase(it);
      EndProcess(pid);
      return;
    }
  }
}

bool TXServer::StartOpenbox(const std::string& configFile) {
  std::vector<std::string> argv = {"openbox"};
  if (!configFile.empty()) argv.insert(argv.end(), {"--config-file", configFile});
  if (!Spawn(argv)) return false;
  // Ready once the root window carries _NET_SUPPORTING_WM_CHECK, the property an EWMH window
  // manager sets, so that xprop prints a window id.
  return WaitUntil([] {
    std::string out;
    return RunProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out) == 0 &&
           out.find("window id") != std::string::npos;
  }, 30000);  // well under a second as a rule; over ten seconds has been seen on a fully loaded machine
}

unsigned long TXServer::WaitForWindow(const std::string& title) {
  unsigned long id = 0;
  WaitUntil([&] {
    std::string out;
    if (RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, &out) != 0) return false;
    // xdotool prints one id per line. strtoul stops at the first line end, so only the first match
    // is taken.
    id = std::strtoul(out.c_str(), nullptr, 10);
    return id != 0;
  }, 10000);
  return id;
}

TWindowArea WindowArea(const std::string& window) {
  const std::string info = ProgramOutput({"xwininfo", "-id", window});
  const auto value = [&](const std::string& key) {
    const size_t at = info.find(key);
    // atoi skips the blank after the key, so "Width: 760" gives 760.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
  };
  return {value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:")};
}

std::vector<std::string> VisibleWindows(const std::string& title) {
  std::vector<std::string> ids;
  std::istringstream found(ProgramOutput({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}));
  for (std::string id; std::getline(found, id);)
    if (!id.empty()) ids.push_back(id);
  return ids;
}

std::string FindWindow(const std::string& pattern, const std::string& old, int timeoutMs) {
  std::string id;
  WaitUntil([&] {
    std::istringstream ids(ProgramOutput({"xdotool", "search", "--onlyvisible", "--name", pattern}));
    while (std::getline(ids, id))
      if (!id.empty() && id != old) return true;
    // id still holds the last line read, so it is cleared when no line qualifies.
    id.clear();
    return false;
  }, timeoutMs);
  return id;
}

namespace {

// How many menus are on the screen: mapped windows typed as a drop-down or popup menu.
int MenusShown() {
  int count = 0;
  // The class pattern "." matches any window with a nonempty class, and each match then costs one
  // xprop run.
  std::istringstream ids(ProgramOutput({"xdotool", "search", "--onlyvisible", "--class", "."}));
  for (std::string id; std::getline(ids, id);)
    if (!id.empty() && ProgramOutput({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"}).find("_MENU") != std::string::npos)
      ++count;
  return count;
}

}  // namespace

bool PressMenuKeys(const std::vector<std::string>& keys, int timeoutMs) {
  const int before = MenusShown();
  for (size_t i = 0; i < keys.size(); ++i) {
    ProgramOutput({"xdotool", "key", keys[i]});
    // After key i the wait is for i+1 new menus. For {"alt+f", "b"} with none open before, it
    // waits for one menu after alt+f and for nothing after b.
    if (i + 1 < keys.size() && !WaitUntil([&] { return MenusShown() > before + static_cast<int>(i); }, timeoutMs))
      return false;
  }
  return true;
}

}  // namespace quorel
