/*
 * Drives the program's start under X with xdotool. ClickBannerScreenAway polls for a visible
 * window titled "Quorel 4.5", clicks a point worked out from its geometry, then waits up to five
 * seconds for it to vanish. StartProgramToMainWindow spawns the program on the server, clears the
 * banner, then polls for exactly one visible window titled "Quorel".
 */
#include "support/bannerscreen.h"

#include <cstdlib>
#include <string>

#include "support/testdirs.h"
#include "support/xserver.h"

namespace quorel {

bool ClickBannerScreenAway(int timeoutMs) {
  std::string window;
  const bool found = WaitUntil([&] {
    std::string out;
    RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^Quorel 4\\.5$"}, &out);
    // Only the first line of the search output is kept, so when several windows match, the first
    // id is clicked.
    window = out.substr(0, out.find('\n'));
    return !window.empty();
  }, timeoutMs);
  if (!found) return false;
  // The banner sits in the middle of the screen's upper half (72 .. 132 of its 269 rows).
  std::string geometry;
  RunProgram({"xdotool", "getwindowgeometry", "--shell", window}, &geometry);
  const auto value = [&](const char* key) {
    const size_t at = geometry.find(std::string(key) + "=");
    // A key missing from the output yields 0.
    return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + std::string(key).size() + 1);
  };
  // Taken from the window's size, so that a screen scaled by a device pixel ratio is clicked alike.
  const int x = value("X") + value("WIDTH") / 2;
  // For a window at Y 100 that is 269 rows high, y = 100 + 102 = 202.
  const int y = value("Y") + value("HEIGHT") * 102 / 269;
  RunProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  return WaitUntil([&] {
    std::string out;
    RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^Quorel 4\\.5$"}, &out);
    return out.empty();
  }, 5000);
}

std::string StartProgramToMainWindow(TXServer& server, int timeoutMs) {
  pid_t pid = 0;
  return StartProgramToMainWindow(server, {}, &pid, timeoutMs);
}

std::string StartProgramToMainWindow(TXServer& server, const std::vector<std::string>& launch, pid_t* pid,
                                     int timeoutMs) {
  std::vector<std::string> argv = launch;
  argv.push_back(OwnProgram("quorel"));
  *pid = server.Spawn(argv);
  // A process id of 0 means the spawn failed.
  if (*pid == 0) return {};
  if (!ClickBannerScreenAway()) return {};
  std::string window;
  WaitUntil([&] {
    window = ProgramOutput({"xdotool", "search", "--onlyvisible", "--name", "^Quorel$"});
    // The wait goes on while the search finds no window or several newline-separated ids.
    return !window.empty() && window.find('\n') == std::string::npos;
  }, timeoutMs);
  // If several windows still match after the timeout, the result is empty.
  return window.find('\n') == std::string::npos ? window : std::string();
}

}  // namespace quorel
