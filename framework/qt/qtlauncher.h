#pragma once
// The real desktop launcher (platform/launcher.h) over Qt and POSIX: addresses and files go to the
// desktop's opener, xdg-open, started and watched like any program with an exit report; programs are
// started from their argument lists with posix_spawn, never through a shell. A program started without an exit report is detached
// at once; one started with a report is watched from the event loop: its standard error is collected
// (the last 4 KiB) and, when it ends with a non-zero status or a signal, the report hears the program's
// name, how it ended and the last line of that output (platform::FailureReport).
// It is reaped as soon as it ends (through a process descriptor), even while a helper it left running
// still holds its error output. The opener's end is reported only within its first seconds: a browser
// it ran in the foreground and that was closed later is no failure to open. Nothing ever waits for a
// program. Programs still running when the launcher goes are left running.
#include <chrono>
#include <memory>
#include <optional>

#include "platform/launcher.h"

namespace quorel {

class QtDesktopLauncher : public platform::DesktopLauncher {
public:
  // How long after its start the opener's failing end still means it could not open its target.
  static constexpr std::chrono::milliseconds kOpenerJudgement{5000};

  explicit QtDesktopLauncher(std::chrono::milliseconds openerJudgement = kOpenerJudgement);
  ~QtDesktopLauncher() override;
  QtDesktopLauncher(const QtDesktopLauncher&) = delete;
  QtDesktopLauncher& operator=(const QtDesktopLauncher&) = delete;

  // Programs started with an exit report that have not yet been reported or ended.
  int WatchedCount() const;

protected:
  bool Open(OpenKind kind, const std::string& target, platform::ExitReport onFailure) override;
  platform::LaunchResult Spawn(const std::string& program, const std::vector<std::string>& argv,
                               const std::string& folder, platform::ExitReport onFailure) override;

private:
  struct Watched;
  // Starts Program watched; with Judgement, an end later than that after the start is not reported.
  platform::LaunchResult Watch(const std::string& program, const std::vector<std::string>& argv,
                               const std::string& folder, platform::ExitReport onFailure,
                               std::optional<std::chrono::milliseconds> judgement);
  void Finish(Watched* watched);
  std::chrono::milliseconds openerJudgement_;
  std::vector<std::unique_ptr<Watched>> watched_;
};

// Installs one QtDesktopLauncher for the program's lifetime (InstallQtFramework does).
void InstallQtDesktopLauncher();

}  // namespace quorel
