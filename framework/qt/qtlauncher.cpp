#include "framework/qt/qtlauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "framework/guard.h"
#include "framework/qt/qtpaths.h"

extern char** environ;

namespace quorel {
namespace {

// The desktop's opener of addresses and files.
constexpr char kOpener[] = "xdg-open";
// How much of a program's standard error a report carries.
constexpr size_t kMaxReportBytes = 4096;
// How often a watched program whose error output has closed is asked whether it has ended.
constexpr int kReapIntervalMs = 50;

std::string TrimmedMessage(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first == std::string::npos ? "" : text.substr(first);
}

}  // namespace

struct QtDesktopLauncher::Watched {
  pid_t pid = -1;
  int errorFd = -1;
  std::string name;  // argv[0] as the caller wrote it
  std::string errors;
  platform::ExitReport report;
  QSocketNotifier* notifier = nullptr;
  QTimer* reaper = nullptr;

  void Release() {
    if (notifier) {
      notifier->setEnabled(false);
      notifier->deleteLater();
      notifier = nullptr;
    }
    if (reaper) {
      reaper->stop();
      reaper->deleteLater();
      reaper = nullptr;
    }
    if (errorFd >= 0) ::close(errorFd);
    errorFd = -1;
  }
};

QtDesktopLauncher::QtDesktopLauncher() = default;

QtDesktopLauncher::~QtDesktopLauncher() {
  for (const std::unique_ptr<Watched>& watched : watched_) watched->Release();
}

int QtDesktopLauncher::WatchedCount() const { return static_cast<int>(watched_.size()); }

bool QtDesktopLauncher::Open(OpenKind, const std::string& target, platform::ExitReport onFailure) {
  // The front class has checked the address or the file; xdg-open takes either as its one argument.
  const std::string opener = ResolveProgram(kOpener);
  return !opener.empty() && Spawn(opener, {kOpener, target}, "", std::move(onFailure)).Ok();
}

platform::LaunchResult QtDesktopLauncher::Spawn(const std::string& program, const std::vector<std::string>& argv,
                                                const std::string& folder, platform::ExitReport onFailure) {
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

  auto watched = std::make_unique<Watched>();
  Watched* w = watched.get();
  w->pid = pid;
  w->errorFd = pipeFds[0];
  w->name = argv[0];
  w->report = std::move(onFailure);
  w->notifier = new QSocketNotifier(w->errorFd, QSocketNotifier::Read);
  QObject::connect(w->notifier, &QSocketNotifier::activated, w->notifier, [this, w] {
    char buffer[1024];
    const ssize_t n = ::read(w->errorFd, buffer, sizeof buffer);
    if (n > 0) {
      w->errors.append(buffer, std::min(static_cast<size_t>(n), kMaxReportBytes - std::min(kMaxReportBytes, w->errors.size())));
      return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The error output is closed: the program has ended or is about to.
    w->notifier->setEnabled(false);
    w->reaper = new QTimer;
    QObject::connect(w->reaper, &QTimer::timeout, w->reaper, [this, w] { Finish(w); });
    w->reaper->start(kReapIntervalMs);
    Finish(w);
  });
  watched_.push_back(std::move(watched));
  return {};
}

void QtDesktopLauncher::Finish(Watched* w) {
  int status = 0;
  const pid_t done = ::waitpid(w->pid, &status, WNOHANG);
  if (done == 0) return;  // still running: the reaper asks again
  std::string message;
  if (done < 0) {
    message = "";  // already reaped elsewhere: nothing is known of its end
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    message = TrimmedMessage(w->errors);
    if (message.empty()) message = "\"" + w->name + "\" ended with status " + std::to_string(WEXITSTATUS(status)) + ".";
  } else if (WIFSIGNALED(status)) {
    message = "\"" + w->name + "\" ended by signal " + std::to_string(WTERMSIG(status)) + ".";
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
