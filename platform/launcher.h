#pragma once
// The desktop launcher: the one way the program hands something to another program. It opens web
// addresses in the user's browser, opens files with the desktop's handler, launches desktop entries
// (the Send To entries) with files, hands attachments to the mail program through xdg-email, and
// starts programs with argument lists.
//
// Contract for every caller:
// - Programs are always started from an argument list, never through a shell; each path is one
//   argument however many blanks, quotes or leading dashes it holds. Starting never waits for the
//   program: a call returns as soon as the program is on its way.
// - Only http, https and ftp addresses are opened (OpenAddress, NavigateBrowser); any other address,
//   a plain path included, is refused with a message that names it.
// - Every call answers a LaunchResult; nothing raises. A failure that shows only later (a program that
//   ends with a non-zero status) is handed to the ExitReport of the call, on the GUI thread, with the
//   program's own message (its standard error). Addresses and files are opened by the desktop's opener
//   (xdg-open), which may run the opening program in the foreground and end only with it: an opener
//   still running counts as success, and one that ends with a failure is told to the call's ExitReport
//   as 'The desktop could not open "<address>".'.
// - The rules for checking addresses, reading desktop entries and finding programs live in this front
//   class, so the real backend and the fake apply them alike; a backend only opens and starts.
//
// The program installs the real backend when it wires itself to Qt (framework/qt/qtlauncher.h); tests
// install a FakeDesktopLauncher, which records every request and answers from a script. All calls come
// from the GUI thread.
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace quorel::platform {

enum class LaunchStatus {
  Ok,
  Refused,  // an address outside http, https and ftp
  Missing,  // the program to start is not installed (not found on PATH)
  Failed,   // anything else: a broken desktop entry, a start or open that did not work
};

struct LaunchResult {
  LaunchStatus status = LaunchStatus::Ok;
  std::string message;  // for the user; empty when Ok
  bool Ok() const { return status == LaunchStatus::Ok; }
};

// Receives the message of a program that ended with a failure.
using ExitReport = std::function<void(const std::string& message)>;

// True for an absolute http, https or ftp address (scheme in any case, "//" and a host following).
bool IsWebAddress(const std::string& address);
// The full path of Name: Name itself when it holds a "/" (and is an executable file), else the first
// executable file of that name in the folders of PATH; "" when there is none.
std::string FindProgram(const std::string& name);
// What the exit report of a program that ended with a failure says, in a line or two whatever the
// program wrote: the program (Name as the caller wrote it) and how it ended (End: "ended with status 3",
// "ended by signal 9"), then as its cause the last line of ErrorOutput that holds more than blanks, cut
// to kMaxReportLineBytes bytes (never inside a UTF-8 character). A helper's chatter before the
// last line (xdg-email tries six browsers before it gives up) is left out.
inline constexpr size_t kMaxReportLineBytes = 200;
std::string FailureReport(const std::string& name, const std::string& end, const std::string& errorOutput);
// The program that hands attachments to the mail program, and its arguments for Files.
inline constexpr const char kMailProgram[] = "xdg-email";
std::vector<std::string> MailArguments(const std::vector<std::string>& files);

class DesktopLauncher {
public:
  virtual ~DesktopLauncher() = default;

  // Opens a web address in the user's browser. OnFailure hears when the opener fails later.
  LaunchResult OpenAddress(const std::string& address, ExitReport onFailure = {});
  // The browser object's way of showing an address (make it visible, navigate), used where a browser
  // window is driven rather than the desktop asked; it opens the address as OpenAddress does.
  LaunchResult NavigateBrowser(const std::string& address, ExitReport onFailure = {});
  // Opens a local file (absolute path) with the desktop's handler for its type. OnFailure hears when
  // the opener fails later.
  LaunchResult OpenFile(const std::string& path, ExitReport onFailure = {});
  // Launches the desktop entry at EntryPath with Files (absolute paths) by its Exec key
  // (platform/desktopentry.h): every launch it asks for is started, or none when one cannot be.
  LaunchResult LaunchEntry(const std::string& entryPath, const std::vector<std::string>& files);
  // Hands Files to the user's mail program as attachments of a new message (xdg-email --attach ...).
  // Missing when xdg-email is not installed. OnFailure hears when xdg-email ends with a failure.
  LaunchResult MailAttachments(const std::vector<std::string>& files, ExitReport onFailure = {});
  // Starts Argv (Argv[0] a program name or path) in Folder ("" for the current one). OnFailure, when
  // given, hears when the program ends with a failure.
  LaunchResult StartProgram(const std::vector<std::string>& argv, const std::string& folder = "",
                            ExitReport onFailure = {});

protected:
  enum class OpenKind { Address, Browser, File };
  // Opens a checked address (Address, Browser) or a local file's path (File); false when it did not.
  // OnFailure (always given) hears, with the opener's own message, when the opening fails later.
  virtual bool Open(OpenKind kind, const std::string& target, ExitReport onFailure) = 0;
  // Starts Program (a full path) with Argv (Argv[0] as the caller wrote it) in Folder.
  virtual LaunchResult Spawn(const std::string& program, const std::vector<std::string>& argv,
                             const std::string& folder, ExitReport onFailure) = 0;
  // Finds a program to start (FindProgram by default).
  virtual std::string ResolveProgram(const std::string& name);

private:
  LaunchResult OpenWeb(OpenKind kind, const std::string& address, ExitReport onFailure);
  // Opens Target, turning a later failure into the launcher's own message for it.
  bool OpenTarget(OpenKind kind, const std::string& target, ExitReport onFailure);
};

// The installed launcher (never null; with none installed, every request fails with a message).
DesktopLauncher& GetDesktopLauncher();
// Installs Launcher (not owned; nullptr installs the one that fails). Returns the previous one.
DesktopLauncher* SetDesktopLauncher(DesktopLauncher* launcher);

// Records every request that passed the checks and answers from a script: opens succeed and programs
// start unless told otherwise, and every program is found except those named in Missing. Installs
// itself while it lives.
class FakeDesktopLauncher : public DesktopLauncher {
public:
  enum class Kind { Address, Browser, File, Program };
  struct Request {
    Kind kind;
    std::vector<std::string> args;  // the address or path; for a program its argument list
    std::string folder;             // a program's working folder
    bool operator==(const Request&) const = default;
  };

  FakeDesktopLauncher();
  ~FakeDesktopLauncher() override;
  FakeDesktopLauncher(const FakeDesktopLauncher&) = delete;
  FakeDesktopLauncher& operator=(const FakeDesktopLauncher&) = delete;

  // The argument lists of the programs started, in order.
  std::vector<std::vector<std::string>> Programs() const;
  // Makes the last program started, or the last address or file opened, report Message as its
  // failure (as when the program or the opener ended with one).
  void FailLastProgram(const std::string& message);

  std::vector<Request> requests;
  std::set<std::string> missing;     // program names not found
  std::deque<bool> openAnswers;      // answers of the next opens (true when none queued)
  std::deque<LaunchResult> starts;   // answers of the next starts (Ok when none queued)

protected:
  bool Open(OpenKind kind, const std::string& target, ExitReport onFailure) override;
  LaunchResult Spawn(const std::string& program, const std::vector<std::string>& argv,
                     const std::string& folder, ExitReport onFailure) override;
  std::string ResolveProgram(const std::string& name) override;

private:
  DesktopLauncher* previous_;
  ExitReport lastReport_;
};

}  // namespace quorel::platform
