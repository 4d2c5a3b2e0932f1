#include "support/cupsd.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/xserver.h"

extern char** environ;

namespace quorel {
namespace {

namespace fs = std::filesystem;

// A printer description that hands a PDF document on unchanged (gziptoany passes uncompressed data
// through), so the queue's file holds the document as the program sent it.
constexpr char kPassThroughPpd[] = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "QTEST.PPD"
*Manufacturer: "Quorel"
*Product: "(Test Queue)"
*ModelName: "Quorel Test Queue"
*ShortNickName: "Quorel Test Queue"
*NickName: "Quorel Test Queue"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/pdf 0 gziptoany"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea Letter/US Letter: "0 0 612 792"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/US Letter: "612 792"
)ppd";

}  // namespace

bool TCupsd::Available() {
  // The scheduler runs its filters as its own user, which only a scheduler started as root can.
  return ::geteuid() == 0 && HaveProgram("setpriv") && HaveProgram("lpadmin") && HaveProgram("cupsreject") && fs::exists("/usr/sbin/cupsd") &&
         fs::exists("/usr/lib/cups/filter/gziptoany");
}

TCupsd::TCupsd() {
  // The scheduler's filters run as its own user, who must reach the spool and the queues' files.
  ::chmod(dir_.path.c_str(), 0755);
  for (const char* sub : {"spool", "cache", "state", "log", "out"}) fs::create_directories(dir_.path + "/" + sub);
  ::chmod((dir_.path + "/out").c_str(), 0777);
  socket_ = dir_.path + "/cups.sock";
  std::ofstream(dir_.path + "/cupsd.conf") << "Listen " << socket_ << "\n"
                                           << "LogLevel info\nWebInterface No\nBrowsing No\n"
                                              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                              "</Policy>\n";
  std::ofstream files(dir_.path + "/cups-files.conf");
  files << "FileDevice Yes\nSandboxing Relaxed\n";
  files << "ServerRoot " << dir_.path << "\n";
  for (const char* line : {"RequestRoot spool", "TempDir spool", "CacheDir cache", "StateDir state",
                           "AccessLog log/access_log", "ErrorLog log/error_log", "PageLog log/page_log",
                           "Printcap printcap"}) {
    const std::string text = line;
    const size_t space = text.find(' ');
    files << text.substr(0, space) << " " << dir_.path << "/" << text.substr(space + 1) << "\n";
  }
  files.close();
  std::ofstream(dir_.path + "/passthrough.ppd") << kPassThroughPpd;
  server_ = std::make_unique<TScopedEnv>("CUPS_SERVER", socket_.c_str());
  Start();
}

TCupsd::~TCupsd() { Stop(); }

bool TCupsd::Start() {
  if (pid_ > 0) return true;
  const std::string conf = dir_.path + "/cupsd.conf", files = dir_.path + "/cups-files.conf";
  // The scheduler ends with this process however it ends, as the X servers do (setpriv sets the signal
  // and becomes the scheduler, keeping the process id).
  const char* argv[] = {"setpriv", "--pdeathsig", "TERM", "--", "/usr/sbin/cupsd", "-f", "-c", conf.c_str(),
                        "-s", files.c_str(), nullptr};
  fs::remove(socket_);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid_, argv[0], &fa, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) {
    pid_ = 0;
    return false;
  }
  // Up once it answers on its socket.
  if (!WaitUntil([this] { return fs::exists(socket_) && RunProgram({"lpstat", "-r"}) == 0; }, 20000)) {
    Stop();
    return false;
  }
  return true;
}

bool TCupsd::Pause() {
  if (pid_ <= 0 || paused_) return false;
  paused_ = ::kill(pid_, SIGSTOP) == 0;
  return paused_;
}

bool TCupsd::Resume() {
  if (pid_ <= 0 || !paused_) return false;
  paused_ = ::kill(pid_, SIGCONT) != 0;
  return !paused_;
}

void TCupsd::Stop() {
  if (pid_ <= 0) return;
  Resume();  // a stopped process would not end on SIGTERM until continued
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

bool TCupsd::AddQueue(const std::string& name, bool makeDefault, const std::string& device) {
  if (!Run({"lpadmin", "-p", name, "-v", device.empty() ? "file://" + Output(name) : device, "-P",
            dir_.path + "/passthrough.ppd", "-E"}))
    return false;
  return !makeDefault || Run({"lpadmin", "-d", name});
}

bool TCupsd::Run(const std::vector<std::string>& argv) const { return RunProgram(argv) == 0; }

int TCupsd::PendingJobs(const std::string& name) const {
  std::string out;
  if (RunProgram({"lpstat", "-o", name}, &out) != 0) return -1;
  int lines = 0;
  for (char c : out) lines += c == '\n';
  return lines;
}

}  // namespace quorel
