/*
 * Puts the launcher's checks in the front class: addresses are vetted by IsWebAddress, files by an
 * existence check, desktop entries are read, parsed and expanded, and program names are resolved
 * through ResolveProgram, all before the backend's Open or Spawn is reached. OpenAddress and
 * NavigateBrowser go through OpenWeb and OpenTarget, which wrap the caller's ExitReport so a later
 * failure carries the launcher's own message. A global pointer holds the installed backend,
 * falling back to NoLauncher, whose opens and starts fail. FakeDesktopLauncher installs itself for
 * its lifetime, records what reaches Open or Spawn, answers from its queues and keeps the last
 * ExitReport for FailLastProgram.
 */
#include "platform/launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/desktopentry.h"

namespace quorel::platform {
namespace {

// A desktop entry is a few lines; anything larger is not one.
constexpr std::streamsize kMaxDesktopEntryBytes = 1 << 20;

// A folder with execute permission fails S_ISREG, so only a regular file the process may execute
// counts.
bool IsExecutableFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
std::string CannotOpen(const std::string& target) { return "The desktop could not open " + Quoted(target) + "."; }

class NoLauncher final : public DesktopLauncher {
protected:
  // Always false, so OpenAddress and OpenFile answer Failed with the cannot-open message.
  bool Open(OpenKind, const std::string&, ExitReport) override { return false; }
  LaunchResult Spawn(const std::string& program, const std::vector<std::string>&, const std::string&,
                     ExitReport) override {
    return {LaunchStatus::Failed, "No desktop launcher is installed to start " + Quoted(program) + "."};
  }
};

NoLauncher noLauncher;
DesktopLauncher* installed = &noLauncher;

}  // namespace

bool IsWebAddress(const std::string& address) {
  const size_t colon = address.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(address[i])));
  if (scheme != "http" && scheme != "https" && scheme != "ftp") return false;
  // "//" and a host must follow; no control characters anywhere.
  if (address.compare(colon + 1, 2, "//") != 0) return false;
  const size_t host = colon + 3;
  if (host >= address.size() || address[host] == '/' || address[host] == '?' || address[host] == '#')
    return false;
  // Any byte below 0x20, or 0x7f, anywhere in the address refuses it; bytes of 0x80 and up pass.
  for (const char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

std::string FindProgram(const std::string& name) {
  if (name.empty()) return "";
  // A name holding a slash is a path, relative or absolute, and is never searched for on PATH.
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= gives one more pass after a trailing colon: "/bin:" searches "/bin", then "." for the
  // empty element; start passes the size only after the last element.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) folder = ".";  // an empty PATH element is the current folder
    const std::string candidate = folder + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return "";
}

std::string FailureReport(const std::string& name, const std::string& end, const std::string& errorOutput) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  // Trailing blanks, CR and line breaks go first, so output made only of blanks gives just the
  // head and a period.
  size_t stop = errorOutput.size();
  while (stop > 0 && blank(errorOutput[stop - 1])) --stop;
  const std::string head = Quoted(name) + " " + end;
  if (stop == 0) return head + ".";
  // The last line: back to the line break before it (a CR of a CR LF end counts as a blank).
  size_t start = errorOutput.find_last_of('\n', stop - 1);
  start = start == std::string::npos ? 0 : start + 1;
  while (start < stop && blank(errorOutput[start])) ++start;
  std::string line = errorOutput.substr(start, stop - start);
  if (line.size() > kMaxReportLineBytes) {
    size_t cut = kMaxReportLineBytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line = line.substr(0, cut) + "...";
  }
  return head + ": " + line;
}

std::vector<std::string> MailArguments(const std::vector<std::string>& files) {
  // Each file gets its own --attach: {"a", "b"} gives xdg-email --attach a --attach b.
  std::vector<std::string> argv{kMailProgram};
  for (const std::string& file : files) {
    argv.push_back("--attach");
    argv.push_back(file);
  }
  return argv;
}

std::string DesktopLauncher::ResolveProgram(const std::string& name) { return FindProgram(name); }

bool DesktopLauncher::OpenTarget(OpenKind kind, const std::string& target, ExitReport onFailure) {
  // The opener's message is dropped in favour of CannotOpen; even an empty onFailure is wrapped,
  // so the backend always receives a callable.
  return Open(kind, target, [target, onFailure = std::move(onFailure)](const std::string&) {
    if (onFailure) onFailure(CannotOpen(target));
  });
}

LaunchResult DesktopLauncher::OpenWeb(OpenKind kind, const std::string& address, ExitReport onFailure) {
  // Refused addresses never reach the backend, so the fake records none of them.
  if (!IsWebAddress(address))
    return {LaunchStatus::Refused,
            "The address " + Quoted(address) + " was not opened: only http, https and ftp addresses are opened."};
  if (!OpenTarget(kind, address, std::move(onFailure))) return {LaunchStatus::Failed, CannotOpen(address)};
  return {};
}

LaunchResult DesktopLauncher::OpenAddress(const std::string& address, ExitReport onFailure) {
  return OpenWeb(OpenKind::Address, address, std::move(onFailure));
}

LaunchResult DesktopLauncher::NavigateBrowser(const std::string& address, ExitReport onFailure) {
  return OpenWeb(OpenKind::Browser, address, std::move(onFailure));
}

LaunchResult DesktopLauncher::OpenFile(const std::string& path, ExitReport onFailure) {
  struct stat st{};
  // Only an absolute path to something that exists goes on; a relative path is refused even when
  // it exists.
  if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0)
    return {LaunchStatus::Failed, "The file " + Quoted(path) + " does not exist."};
  if (!OpenTarget(OpenKind::File, path, std::move(onFailure))) return {LaunchStatus::Failed, CannotOpen(path)};
  return {};
}

LaunchResult DesktopLauncher::LaunchEntry(const std::string& entryPath, const std::vector<std::string>& files) {
  auto broken = [&](const std::string& reason) {
    return LaunchResult{LaunchStatus::Failed, "Cannot start " + Quoted(entryPath) + ": " + reason};
  };
  // Only a regular file is opened: opening a pipe would wait for a writer.
  struct stat st{};
  // The stat check comes before opening so that a pipe is never opened.
  if (::stat(entryPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return broken("the file cannot be read.");
  std::ifstream in(entryPath, std::ios::binary);
  if (!in) return broken("the file cannot be read.");
  std::string text;
  // Reading one byte past the limit accepts a file of exactly the limit and catches a longer one
  // without reading the rest.
  text.resize(static_cast<size_t>(kMaxDesktopEntryBytes) + 1);
  in.read(text.data(), kMaxDesktopEntryBytes + 1);
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > static_cast<size_t>(kMaxDesktopEntryBytes)) return broken("the file is too large for a desktop entry.");

  std::string error;
  const std::optional<DesktopEntry> entry = ParseDesktopEntry(text, &error);
  if (!entry) return broken(error);
  if (entry->type != "Application") return broken("it is not an application entry.");
  const std::vector<std::vector<std::string>> launches = ExpandExec(*entry, entryPath, files, &error);
  // An empty list is taken as failure, with ExpandExec's error as the reason.
  if (launches.empty()) return broken(error);
  // Every program is found before the first starts, so a broken entry starts nothing.
  std::vector<std::string> programs;
  for (const std::vector<std::string>& argv : launches) {
    programs.push_back(ResolveProgram(argv[0]));
    if (programs.back().empty())
      return {LaunchStatus::Missing, "Cannot start " + Quoted(entryPath) + ": the program " + Quoted(argv[0]) + " was not found."};
  }
  for (size_t i = 0; i < launches.size(); ++i) {
    // Each start gets the entry's path as its folder and an empty ExitReport; a start that fails
    // returns at once without undoing those already started.
    const LaunchResult started = Spawn(programs[i], launches[i], entry->path, {});
    if (!started.Ok()) return started;
  }
  return {};
}

LaunchResult DesktopLauncher::MailAttachments(const std::vector<std::string>& files, ExitReport onFailure) {
  return StartProgram(MailArguments(files), "", std::move(onFailure));
}

LaunchResult DesktopLauncher::StartProgram(const std::vector<std::string>& argv, const std::string& folder,
                                           ExitReport onFailure) {
  // An empty list or program name fails before any lookup.
  if (argv.empty() || argv[0].empty()) return {LaunchStatus::Failed, "No program was given to start."};
  const std::string program = ResolveProgram(argv[0]);
  // Not found answers Missing, separate from Failed, and Spawn is never called.
  if (program.empty()) return {LaunchStatus::Missing, "The program " + Quoted(argv[0]) + " was not found."};
  return Spawn(program, argv, folder, std::move(onFailure));
}

DesktopLauncher& GetDesktopLauncher() { return *installed; }

DesktopLauncher* SetDesktopLauncher(DesktopLauncher* launcher) {
  DesktopLauncher* previous = installed;
  // Null maps to NoLauncher, so GetDesktopLauncher always has a target.
  installed = launcher ? launcher : &noLauncher;
  return previous;
}

// Each fake restores whatever was installed when it was built, so nested fakes must end in reverse
// order of creation.
FakeDesktopLauncher::FakeDesktopLauncher() : previous_(SetDesktopLauncher(this)) {}

FakeDesktopLauncher::~FakeDesktopLauncher() { SetDesktopLauncher(previous_); }

std::vector<std::vector<std::string>> FakeDesktopLauncher::Programs() const {
  std::vector<std::vector<std::string>> programs;
  for (const Request& request : requests)
    if (request.kind == Kind::Program) programs.push_back(request.args);
  return programs;
}

// Calls the ExitReport of the latest Open or Spawn; LaunchEntry's empty one does nothing, and for
// an open the OpenTarget wrapper reports the cannot-open text instead of Message.
void FakeDesktopLauncher::FailLastProgram(const std::string& message) {
  if (lastReport_) lastReport_(message);
}

bool FakeDesktopLauncher::Open(OpenKind kind, const std::string& target, ExitReport onFailure) {
  // Maps the protected OpenKind onto the public Kind the test reads.
  const Kind recorded = kind == OpenKind::Address ? Kind::Address : kind == OpenKind::Browser ? Kind::Browser : Kind::File;
  requests.push_back({recorded, {target}, ""});
  lastReport_ = std::move(onFailure);
  // With the queue empty the open succeeds; otherwise each queued answer is used once, in order.
  if (openAnswers.empty()) return true;
  const bool answer = openAnswers.front();
  openAnswers.pop_front();
  return answer;
}

LaunchResult FakeDesktopLauncher::Spawn(const std::string&, const std::vector<std::string>& argv,
                                        const std::string& folder, ExitReport onFailure) {
  requests.push_back({Kind::Program, argv, folder});
  lastReport_ = std::move(onFailure);
  // With no queued answer the start is Ok; otherwise each queued result is used once, in order.
  if (starts.empty()) return {};
  LaunchResult answer = starts.front();
  starts.pop_front();
  return answer;
}

std::string FakeDesktopLauncher::ResolveProgram(const std::string& name) {
  // Names not in missing resolve to themselves, so recorded argument lists keep the program name
  // as written.
  return missing.count(name) ? "" : name;
}

}  // namespace quorel::platform
