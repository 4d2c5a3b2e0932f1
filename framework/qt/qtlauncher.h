#pragma once
// The real desktop launcher (platform/launcher.h) over Qt and POSIX: addresses and files go to the
// desktop's opener, xdg-open, started and watched like any program with an exit report; programs are
// started from their argument lists with posix_spawn, never through a shell. A program started without an exit report is detached
// at once; one started with a report is watched from the event loop: its standard error is collected
// (the first 4 KiB) and, when it ends with a non-zero status or a signal, the report hears that text.
// Nothing ever waits for a program. Programs still running when the launcher goes are left running.
#include <memory>

#include "platform/launcher.h"

namespace quorel {

class QtDesktopLauncher : public platform::DesktopLauncher {
public:
  QtDesktopLauncher();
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
  void Finish(Watched* watched);
  std::vector<std::unique_ptr<Watched>> watched_;
};

// Installs one QtDesktopLauncher for the program's lifetime (InstallQtFramework does).
void InstallQtDesktopLauncher();

}  // namespace quorel
