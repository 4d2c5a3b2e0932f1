#include "framework/qt/qtlauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "framework/guard.h"
#include "framework/qt/qtpaths.h"

extern char** environ;

namespace quorel {
namespace {

// The desktop's opener of addresses and files.
constexpr char kOpener[] = "xdg-open";
// How much of a program's standard error is kept for its report: the last bytes, where its final word is.
constexpr size_t kMaxReportBytes = 4096;
// How often a watched program is asked whether it has ended, where the system gives no process
// descriptor to wait on.
constexpr int kReapIntervalMs = 50;

// A descriptor that becomes readable when the child Pid ends, or -1 where the system has none.
int OpenProcessFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Reads and drops what comes through Fd until its writers have all closed it, then closes it: a helper
// that still writes to the error output of a program that has ended must not meet a closed pipe.
void DrainUntilClosed(int fd) {
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {}
    if (n == 0) {
      notifier->setEnabled(false);
      notifier->deleteLater();
      ::close(fd);
    }
  });
}

}  // namespace

struct QtDesktopLauncher::Watched {
  pid_t pid = -1;
  int errorFd = -1;
  int processFd = -1;
  std::string name;  // argv[0] as the caller wrote it
  std::string errors;
  platform::ExitReport report;
  // An end after this time is not reported (the opener's); none for other programs.
  std::optional<std::chrono::steady_clock::time_point> reportUntil;
  QSocketNotifier* notifier = nullptr;
  QSocketNotifier* ended = nullptr;
  QTimer* reaper = nullptr;

  // Takes what the program has written to its error output so far, without waiting for more. True
  // once the output is closed.
  bool ReadErrors() {
    if (errorFd < 0) return true;
    char buffer[1024];
    for (;;) {
      const ssize_t n = ::read(errorFd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n == 0;
      errors.append(buffer, static_cast<size_t>(n));
      if (errors.size() > kMaxReportBytes) errors.erase(0, errors.size() - kMaxReportBytes);
    }
  }

  void Release() {
    for (QSocketNotifier** n : {&notifier, &ended}) {
      if (!*n) continue;
      (*n)->setEnabled(false);
      (*n)->deleteLater();
      *n = nullptr;
    }
    if (reaper) {
      reaper->stop();
      reaper->deleteLater();
      reaper = nullptr;
    }
    for (int* fd : {&errorFd, &processFd}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }
};

QtDesktopLauncher::QtDesktopLauncher(std::chrono::milliseconds openerJudgement) : openerJudgement_(openerJudgement) {}

QtDesktopLauncher::~QtDesktopLauncher() {
  for (const std::unique_ptr<Watched>& watched : watched_) watched->Release();
}

int QtDesktopLauncher::WatchedCount() const { return static_cast<int>(watched_.size()); }

bool QtDesktopLauncher::Open(OpenKind, const std::string& target, platform::ExitReport onFailure) {
  // The front class has checked the address or the file; xdg-open takes either as its one argument.
  const std::string opener = ResolveProgram(kOpener);
  // A browser the opener runs in the foreground makes it end only when the browser does, perhaps
  // with a failure status once the page has long been read: only an end soon after the start tells
  // whether the address could be opened.
  return !opener.empty() && Watch(opener, {kOpener, target}, "", std::move(onFailure), openerJudgement_).Ok();
}

platform::LaunchResult QtDesktopLauncher::Spawn(const std::string& program, const std::vector<std::string>& argv,
                                                const std::string& folder, platform::ExitReport onFailure) {
  return Watch(program, argv, folder, std::move(onFailure), std::nullopt);
}

platform::LaunchResult QtDesktopLauncher::Watch(const std::string& program, const std::vector<std::string>& argv,
                                                const std::string& folder, platform::ExitReport onFailure,
                                                std::optional<std::chrono::milliseconds> judgement) {
  const auto failed = [&](const std::string& reason) {
    return platform::LaunchResult{platform::LaunchStatus::Failed, "Cannot start \"" + argv[0] + "\": " + reason};
  };
  if (!onFailure) {
    // Detached: the program outlives any interest in it, and leaves no child behind. Qt passes its
    // arguments on as text: one it cannot hold would reach the program as another name.
    std::vector<std::string> strings{program, folder};
    strings.insert(strings.end(), argv.begin() + 1, argv.end());
    for (const std::string& s : strings)
      if (!QtPath(s)) return failed("\"" + s + "\" cannot be passed on: its name is not valid UTF-8.");
    QStringList arguments;
    for (size_t i = 1; i < argv.size(); ++i) arguments << *QtPath(argv[i]);
    if (!QProcess::startDetached(*QtPath(program), arguments, *QtPath(folder)))
      return failed("the program could not be run.");
    return {};
  }

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return failed(std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (error != 0) {
    ::close(pipeFds[0]);
    return failed(std::strerror(error));
  }

  // The error output is read as it comes, never waited for: a helper the program leaves running may
  // hold it open long after the program itself has ended.
  ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
  auto watched = std::make_unique<Watched>();
  Watched* w = watched.get();
  w->pid = pid;
  w->errorFd = pipeFds[0];
  w->name = argv[0];
  w->report = std::move(onFailure);
  if (judgement) w->reportUntil = std::chrono::steady_clock::now() + *judgement;
  w->notifier = new QSocketNotifier(w->errorFd, QSocketNotifier::Read);
  QObject::connect(w->notifier, &QSocketNotifier::activated, w->notifier, [w] {
    // A closed output stays readable: it is asked no more. The program's end is watched apart.
    if (w->ReadErrors()) w->notifier->setEnabled(false);
  });
  // The program is reaped as soon as it ends, whatever its error output does.
  w->processFd = OpenProcessFd(pid);
  if (w->processFd >= 0) {
    w->ended = new QSocketNotifier(w->processFd, QSocketNotifier::Read);
    QObject::connect(w->ended, &QSocketNotifier::activated, w->ended, [this, w] { Finish(w); });
  } else {
    w->reaper = new QTimer;
    QObject::connect(w->reaper, &QTimer::timeout, w->reaper, [this, w] { Finish(w); });
    w->reaper->start(kReapIntervalMs);
  }
  watched_.push_back(std::move(watched));
  return {};
}

void QtDesktopLauncher::Finish(Watched* w) {
  int status = 0;
  const pid_t done = ::waitpid(w->pid, &status, WNOHANG);
  if (done == 0) return;  // still running: the reaper asks again
  if (!w->ReadErrors()) {
    DrainUntilClosed(w->errorFd);
    w->errorFd = -1;
  }
  std::string message;
  if (w->reportUntil && std::chrono::steady_clock::now() > *w->reportUntil) {
    message = "";  // a late end says nothing of the start
  } else if (done < 0) {
    message = "";  // already reaped elsewhere: nothing is known of its end
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    message = platform::FailureReport(w->name, "ended with status " + std::to_string(WEXITSTATUS(status)), w->errors);
  } else if (WIFSIGNALED(status)) {
    message = platform::FailureReport(w->name, "ended by signal " + std::to_string(WTERMSIG(status)), w->errors);
  }
  platform::ExitReport report = std::move(w->report);
  w->Release();
  std::erase_if(watched_, [w](const std::unique_ptr<Watched>& p) { return p.get() == w; });
  // The report may show a modal box; the record is gone by then. It runs straight from the event loop.
  if (!message.empty() && report) RunGuarded([&] { report(message); });
}

void InstallQtDesktopLauncher() {
  static QtDesktopLauncher launcher;
  platform::SetDesktopLauncher(&launcher);
}

}  // namespace quorel
