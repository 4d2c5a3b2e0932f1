// One print at a time, as a user meets it: the program on a private X server (1280 x 1024) with
// openbox and no print system, so its print dialog offers "Print to File (PDF)" into $HOME/print.pdf.
// Sixty captures of the screen's size are printed with Edit > Select All and Print > Image(s); while
// that print runs (while it reads its pictures, and between its pages) the capture hotkey is pressed or
// a text or a picture is copied in a terminal (console modes 8, 9 and 10). Each version of the PDF file
// is kept as it appears: the sixty pages arrive whole first, then the second print's one page, and no
// "Error" box comes. A close request during the print is answered after it. Without a print system,
// Print Only keeps each capture whose print failed.
//
// QUOREL_PROGRAM_DIR runs another build of the program (the AddressSanitizer one of build-soak/bin).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/choicefiles.h"
#include "app/core/settings.h"
#include "support/bannerscreen.h"
#include "support/cupsd.h"
#include "support/pdfpeers.h"
#include "support/programonx.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

constexpr int kCaptures = 60;

// Keeps every version of one file as it appears in its folder, before a later version can replace it.
// A version renamed into place (the program writes through a temporary file ".<name>.XXXXXX") is kept
// by a link to its temporary file made when that file is created, so however soon the next version
// follows (a one-page print comes within 5 ms of the last), the kept version is exactly the file that
// was renamed; one whose temporary file the watch did not see is linked from the name at once. A
// version written in place (the print system's file device) is copied when it is closed (an empty one
// is none: the print dialog makes and removes the file to see that it can). Missed()
// tells a version the watch was too late for, so that a test never takes the watch's lateness for a
// print the program lost.
class TFileVersions {
public:
  explicit TFileVersions(const std::string& path)
      : folder_(fs::path(path).parent_path().string()), name_(fs::path(path).filename().string()) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 ||
        ::inotify_add_watch(fd_, folder_.c_str(), IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
      return;
    thread_ = std::thread([this] { Run(); });
  }
  ~TFileVersions() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  // The versions kept so far, oldest first.
  std::vector<std::string> Versions() const {
    std::lock_guard lock(lock_);
    return versions_;
  }
  // True when a version renamed into place was replaced before the watch could keep it (two versions
  // kept are one file).
  bool Missed() const {
    std::lock_guard lock(lock_);
    for (size_t i = 1; i < files_.size(); ++i)
      if (files_[i] != 0 && files_[i] == files_[i - 1]) return true;
    return false;
  }

private:
  std::string At(const std::string& name) const { return folder_ + "/" + name; }

  void Keep(const std::string& from, bool link) {
    const std::string kept = At(name_ + "." + std::to_string(versions_.size() + 1));
    std::error_code ec;
    if (link ? ::link(from.c_str(), kept.c_str()) != 0 : !fs::copy_file(from, kept, ec)) return;
    if (!link && fs::file_size(kept, ec) == 0) {
      fs::remove(kept, ec);  // an empty file a dialog made to see that it could, and removed
      return;
    }
    struct stat st {};
    versions_.push_back(kept);
    files_.push_back(link && ::stat(kept.c_str(), &st) == 0 ? st.st_ino : 0);
  }

  void Run() {
    alignas(inotify_event) char buffer[4096];
    pollfd wait{fd_, POLLIN, 0};
    while (!stop_) {
      if (::poll(&wait, 1, 50) <= 0) continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + e->len);
        if (e->len == 0) continue;
        const std::string name = e->name;
        std::lock_guard lock(lock_);
        if ((e->mask & IN_CREATE) && name.starts_with("." + name_ + ".")) {
          const std::string hold = At(name_ + ".held" + std::to_string(held_.size()));
          if (::link(At(name).c_str(), hold.c_str()) == 0) held_[name] = hold;
        } else if (e->mask & IN_MOVED_FROM) {
          renamed_[e->cookie] = name;
        } else if ((e->mask & IN_MOVED_TO) && name == name_) {
          const auto from = renamed_.find(e->cookie);
          const auto hold = from == renamed_.end() ? held_.end() : held_.find(from->second);
          Keep(hold == held_.end() ? At(name_) : hold->second, true);
        } else if ((e->mask & IN_CLOSE_WRITE) && name == name_) {
          Keep(At(name_), false);
        }
      }
    }
  }

  std::string folder_, name_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex lock_;
  std::vector<std::string> versions_;
  std::vector<ino_t> files_;                   // the file each linked version is (0: a copy)
  std::map<std::string, std::string> held_;    // temporary file -> the link that holds it
  std::map<uint32_t, std::string> renamed_;    // rename cookie -> the name moved from
};

// The program on a 1280 x 1024 screen with sixty captures of that size in its list and no print system.
class TOnePrintTest : public TProgramOnXTest {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xclip", "xterm"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
    ASSERT_NO_FATAL_FAILURE(StartServer("1280x1024x24"));
    fs::create_directories(File("home"));
    fs::create_directories(File("logs"));
    home_.emplace("HOME", File("home").c_str());
    noCups_.emplace("CUPS_SERVER", File("no-print-system.sock").c_str());
    for (int k = 1; k <= kCaptures; ++k) {
      QImage picture(1280, 1024, QImage::Format_RGB32);
      picture.fill(QColor::fromHsv(k * 6 % 360, 200, 200));
      ASSERT_TRUE(picture.save(QString::fromStdString(Work("pic" + std::to_string(k) + ".png"))));
    }
    WriteLine(Work("dospath.dat"), File("logs"));
  }

  void StartWith(int mode, int printMode) {
    TConfigRecord rec = ReadSettings();
    rec.CaptureMode = mode;
    rec.PrintMode = printMode;
    rec.CaptureFormat = 4;
    WriteSettings(rec);
    main_ = StartProgramToMainWindow(*server_, {}, &pid_, 30000);
    ASSERT_FALSE(main_.empty());
    if (mode >= 8) {
      ASSERT_NE(server_->Spawn({"xterm", "-title", "console"}), 0);
      terminal_ = std::to_string(server_->WaitForWindow("console"));
      ASSERT_NE(terminal_, "0");
    }
  }

  bool Running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  std::string Pdf() const { return File("home/print.pdf"); }
  int Pages(const std::string& pdf) const { return ReadPdfInfo(pdf).pages; }
  int Captures() const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(work_.path + "/quorel"))
      n += entry.path().extension() == ".png";
    return n;
  }

  // Edit > Select All, Print > Image(s), and Return in the print dialog, which prints into print.pdf.
  void PrintAll() {
    ProgramOutput({"xdotool", "windowactivate", "--sync", main_});
    ProgramOutput({"xdotool", "key", "--clearmodifiers", "alt+e"});
    ProgramOutput({"xdotool", "sleep", "0.5", "key", "a"});
    ProgramOutput({"xdotool", "sleep", "0.3", "key", "--clearmodifiers", "alt+p"});
    ProgramOutput({"xdotool", "sleep", "0.5", "key", "Return"});
    ASSERT_TRUE(WaitUntil([] { return !VisibleWindows("Print").empty(); }, 20000)) << "no print dialog";
    ProgramOutput({"xdotool", "windowactivate", "--sync", VisibleWindows("Print").front()});
    ProgramOutput({"xdotool", "key", "--clearmodifiers", "Return"});
    ASSERT_TRUE(WaitUntil([] { return VisibleWindows("Print").empty(); }, 20000));
  }

  // A console mode copies in the terminal: it is made the active window first.
  void ActivateTerminal() {
    if (!terminal_.empty()) ProgramOutput({"xdotool", "windowactivate", "--sync", terminal_});
  }

  // What a user does in the middle of the print: the hotkey, or a copy in the terminal by the mode.
  void Interrupt(int mode) {
    if (mode < 8) {
      ProgramOutput({"xdotool", "key", "Print"});
      return;
    }
    if (mode == 10) {
      QImage picture(200, 100, QImage::Format_RGB32);
      picture.fill(Qt::darkCyan);
      picture.save(QString::fromStdString(File("copied.png")));
      RunProgram({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", File("copied.png")});
    } else {
      RunProgram({"sh", "-c", "printf 'copied in a terminal during a print\\n' | xclip -selection clipboard -i"});
    }
  }

  std::optional<TScopedEnv> home_, noCups_;
  std::string main_, terminal_;
  pid_t pid_ = 0;
};

struct TMoment {
  int mode;         // 0: the hotkey in Full Screen; 8, 9, 10: a copy in the console mode
  double fraction;  // when, as a part of the time a print alone takes
};

void PrintTo(const TMoment& m, std::ostream* os) { *os << "mode " << m.mode << " at " << m.fraction; }

std::string MomentName(const ::testing::TestParamInfo<TMoment>& info) {
  return "Mode" + std::to_string(info.param.mode) + (info.param.fraction < 0.3 ? "WhileReading" : "BetweenPages");
}

class OnePrintAtATime : public TOnePrintTest, public ::testing::WithParamInterface<TMoment> {
protected:
  // Prints every capture while Versions watches the output file, interrupts that print at the moment
  // M names (a part of Alone, the time the print alone took), and answers the versions of the file once
  // two have come or the time for them is over (the banner screen a hotkey print shows is clicked away).
  std::vector<std::string> PrintAndInterrupt(const TMoment& m, TFileVersions& versions,
                                             std::chrono::steady_clock::duration alone) {
    PrintAll();
    if (HasFatalFailure()) return {};
    const auto printing = std::chrono::steady_clock::now();
    ActivateTerminal();
    std::this_thread::sleep_until(printing + std::chrono::duration_cast<std::chrono::milliseconds>(alone * m.fraction));
    Interrupt(m.mode);
    const auto wait = std::max<std::chrono::steady_clock::duration>(std::chrono::seconds(60), alone * 4);
    EXPECT_TRUE(WaitUntil([&] { return versions.Versions().size() >= 2; },
                          int(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count())));
    if (m.mode < 8) {
      EXPECT_TRUE(ClickBannerScreenAway(20000));
    }
    WaitUntil([] { return false; }, 1000);  // anything more would have come by now
    return versions.Versions();
  }
};

}  // namespace

// The sixty pages and the second print each arrive whole, in that order; the second capture is kept as
// its mode says; no "Error" box; the program runs on.
TEST_P(OnePrintAtATime, APrintAskedForDuringAPrintFollowsIt) {
  const TMoment m = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartWith(m.mode, 0));
  // The print alone first, timed, so that the second comes at the same part of it on any machine.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(PrintAll());
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Pdf()); }, 240000));
  const auto alone = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(Pages(Pdf()), kCaptures);
  fs::remove(Pdf());

  TFileVersions versions(Pdf());
  const int before = Captures();
  const std::vector<std::string> kept = PrintAndInterrupt(m, versions, alone);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(versions.Missed()) << "the second print replaced the file before the watch could keep the first";
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(Pages(kept[0]), kCaptures);
  EXPECT_EQ(Pages(kept[1]), 1);
  EXPECT_TRUE(VisibleWindows("Error").empty());
  EXPECT_TRUE(Running());
  if (m.mode == 9)
    EXPECT_TRUE(fs::exists(File("logs/dostext1.txt")));
  else
    EXPECT_EQ(Captures(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(HotkeyAndConsoleCopies, OnePrintAtATime,
                         ::testing::Values(TMoment{0, 0.05}, TMoment{0, 0.5}, TMoment{8, 0.05}, TMoment{8, 0.5},
                                           TMoment{9, 0.05}, TMoment{9, 0.5}, TMoment{10, 0.05}, TMoment{10, 0.5}),
                         MomentName);

// The same on a printer queue of the tests' own print system, which writes each job into one file: the
// sixty pages reach the queue whole, then the hotkey's or the copy's print.
class OnePrintAtATimeOnAQueue : public OnePrintAtATime {
protected:
  void SetUp() override {
    if (!TCupsd::Available()) GTEST_SKIP() << "the CUPS scheduler is not installed or this is not root";
    ASSERT_NO_FATAL_FAILURE(OnePrintAtATime::SetUp());
    noCups_.reset();
    cupsd_ = std::make_unique<TCupsd>();
    ASSERT_TRUE(cupsd_->Running());
    ASSERT_TRUE(cupsd_->AddQueue("Desk"));
  }
  void TearDown() override {
    OnePrintAtATime::TearDown();
    cupsd_.reset();
  }
  std::unique_ptr<TCupsd> cupsd_;
};

TEST_P(OnePrintAtATimeOnAQueue, APrintAskedForDuringAPrintFollowsIt) {
  const TMoment m = GetParam();
  const std::string output = cupsd_->Output("Desk");
  ASSERT_NO_FATAL_FAILURE(StartWith(m.mode, 0));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(PrintAll());
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(output) && Pages(output) == kCaptures; }, 240000));
  const auto alone = std::chrono::steady_clock::now() - started;
  fs::remove(output);

  TFileVersions versions(output);
  const std::vector<std::string> kept = PrintAndInterrupt(m, versions, alone);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(versions.Missed()) << "the second print replaced the file before the watch could keep the first";
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(Pages(kept[0]), kCaptures);
  EXPECT_EQ(Pages(kept[1]), 1);
  EXPECT_TRUE(VisibleWindows("Error").empty());
  EXPECT_TRUE(Running());
}

INSTANTIATE_TEST_SUITE_P(HotkeyAndConsoleCopies, OnePrintAtATimeOnAQueue,
                         ::testing::Values(TMoment{0, 0.05}, TMoment{0, 0.5}, TMoment{8, 0.5}),
                         MomentName);

// The window manager's close (Alt+F4) in the middle of the print: nothing asks until the print is whole,
// then the close asks once whether to delete the unsaved captures; No keeps the program.
TEST_F(TOnePrintTest, ACloseDuringAPrintIsAnsweredAfterIt) {
  TConfigRecord rec = ReadSettings();
  rec.ConfirmUnsaved = 1;
  WriteSettings(rec);
  ASSERT_NO_FATAL_FAILURE(StartWith(0, 2));
  TFileVersions versions(Pdf());
  ASSERT_NO_FATAL_FAILURE(PrintAll());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A click on the close button of the window's title bar (openbox draws it at the bar's right end).
  const TWindowArea area = WindowArea(main_);
  ASSERT_GT(area.width, 0);
  ProgramOutput({"xdotool", "mousemove", std::to_string(area.x + area.width - 10), std::to_string(area.y - 9), "click", "1"});
  bool askedDuring = false;
  EXPECT_TRUE(WaitUntil([&] {
    askedDuring = askedDuring || VisibleWindows("Quorel").size() > 1;
    return !versions.Versions().empty();
  }, 240000));
  EXPECT_FALSE(askedDuring);
  ASSERT_EQ(versions.Versions().size(), 1u);
  EXPECT_EQ(Pages(versions.Versions()[0]), kCaptures);
  // The question is a second window titled "Quorel" besides the main window.
  const bool asked = WaitUntil([] { return VisibleWindows("Quorel").size() == 2; }, 20000);
  ASSERT_TRUE(asked) << "the close was lost";
  ProgramOutput({"xdotool", "key", "--clearmodifiers", "Escape"});
  EXPECT_TRUE(WaitUntil([] { return VisibleWindows("Quorel").size() == 1; }, 10000));
  EXPECT_TRUE(Running());
  EXPECT_EQ(Captures(), kCaptures);
}

// Print Only with nowhere to print: the hotkey's capture, mode 8's text and mode 10's picture each say
// the failure in an "Error" box and are kept in the capture list.
TEST_F(TOnePrintTest, PrintOnlyKeepsEachCaptureWhosePrintFailed) {
  for (const int mode : {0, 8, 10}) {
    SCOPED_TRACE(mode);
    if (mode != 0) server_->Stop(pid_);
    ASSERT_NO_FATAL_FAILURE(StartWith(mode, 1));
    const int before = Captures();
    ActivateTerminal();
    Interrupt(mode);
    ASSERT_TRUE(WaitUntil([] { return !VisibleWindows("Error").empty(); }, 30000)) << "no \"Error\" box";
    ProgramOutput({"xdotool", "windowactivate", "--sync", VisibleWindows("Error").front()});
    ProgramOutput({"xdotool", "key", "Return"});
    if (mode == 0) {
      EXPECT_TRUE(ClickBannerScreenAway(20000));
    }
    EXPECT_TRUE(WaitUntil([&] { return Captures() == before + 1; }, 20000));
    EXPECT_TRUE(Running());
  }
}
