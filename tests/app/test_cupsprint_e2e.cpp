// Printing through a real print system, as a user meets it: the program on a private X server with
// openbox, "Print and Capture" as the print mode, and a CUPS scheduler of the test's own whose default
// queue writes each job's document into a file the test reads. Hotkey prints and a Print menu layout
// arrive there with the capture; a queue that refuses jobs, a stopped scheduler and a deleted queue are
// each said in an "Error" box, a paused queue in a "Print" box, every capture is kept, and after each
// fault is undone the next print arrives without a restart. A print dialog cancelled while the scheduler
// is stopped changes nothing. A scheduler that hangs is said within the limit while the windows answer
// the window manager's pings; a job the print system takes and then stops is said in one "Error" box;
// an instance saved as the default is printed on without a word. (The boxes' texts are checked by the
// print-system tests of the printer.)
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/core/settings.h"
#include "framework/qt/printqueues.h"
#include "support/bannerscreen.h"
#include "support/cupsd.h"
#include "support/pdfpeers.h"
#include "support/programonx.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

constexpr char kQueue[] = "Desk";

class CupsPrintEndToEndTest : public TProgramOnXTest {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    if (!TCupsd::Available()) GTEST_SKIP() << "the CUPS scheduler is not installed";
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
    // A home of the test's own: the user's print options (lpoptions) are written there.
    home_ = std::make_unique<TScopedEnv>("HOME", homeDir_.path.c_str());
    cupsd_ = std::make_unique<TCupsd>();
    ASSERT_TRUE(cupsd_->Running());
    ASSERT_TRUE(cupsd_->AddQueue(kQueue));
    ASSERT_NO_FATAL_FAILURE(StartServer());
    TConfigRecord rec = ReadSettings();
    rec.CaptureMode = 0;  // full screen
    rec.PrintMode = 0;    // print and capture
    rec.CaptureFormat = 4;
    WriteSettings(rec);
    window_ = StartProgramToMainWindow(*server_, {}, &pid_);
    ASSERT_FALSE(window_.empty());
  }

  void TearDown() override {
    TProgramOnXTest::TearDown();
    cupsd_.reset();
  }

  bool Running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  // Waits for a box titled Title and presses Return in it, as a user reads and closes it.
  bool CloseBox(const std::string& title) {
    if (!WaitUntil([&] { return !VisibleWindows(title).empty(); }, 20000)) return false;
    ProgramOutput({"xdotool", "windowactivate", "--sync", VisibleWindows(title).front()});
    ProgramOutput({"xdotool", "key", "Return"});
    return WaitUntil([&] { return VisibleWindows(title).empty(); });
  }

  // Presses Print for capture number N: the capture is kept, and the banner screen that follows a
  // print in this mode is clicked away. Box, when given, is the title of the box the print shows.
  void HotkeyPrint(int n, const std::string& box = "") {
    fs::remove(Output());
    ProgramOutput({"xdotool", "key", "Print"});
    if (!box.empty()) {
      EXPECT_TRUE(CloseBox(box)) << "no \"" << box << "\" box";
    }
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(Work("pic" + std::to_string(n) + ".png")); }, 20000));
    EXPECT_TRUE(ClickBannerScreenAway());
    EXPECT_TRUE(Running());
  }

  std::string Output() const { return cupsd_->Output(kQueue); }

  // True once the queue's file holds a one-page document with the whole screen's capture on it.
  bool ArrivedWithCapture() {
    if (!WaitUntil([&] { return fs::exists(Output()) && ReadPdfInfo(Output()).pages == 1; }, 20000)) return false;
    const std::vector<TPdfImage> images = ReadPdfImages(Output());
    return images.size() == 1 && images[0].width == 800 && images[0].height == 600;
  }

  // Print > Image(s) on the main window, for the print dialog to come up; its id, or "".
  std::string OpenPrintDialog() {
    ProgramOutput({"xdotool", "windowactivate", "--sync", window_});
    ProgramOutput({"xdotool", "key", "--clearmodifiers", "alt+p"});
    ProgramOutput({"xdotool", "sleep", "0.5", "key", "Return"});
    if (!WaitUntil([] { return !VisibleWindows("Print").empty(); }, 10000)) return "";
    const std::string dialog = VisibleWindows("Print").front();
    ProgramOutput({"xdotool", "windowactivate", "--sync", dialog});
    return dialog;
  }

  // Pings the main window for Seconds in the background; the slowest answer in ms when Finished says
  // it is done.
  void StartPinging(int seconds) {
    ASSERT_NE(server_->Spawn({"python3", std::string(QUOREL_SOURCE_DIR) + "/tests/app/pingwatch.py", window_,
                              std::to_string(seconds), File("pings.txt")}),
              0);
  }
  int SlowestAnswerMs() {
    if (!WaitUntil([&] { return fs::exists(File("pings.txt")); }, 60000)) return -1;
    int slowest = -1, pings = 0;
    std::ifstream(File("pings.txt")) >> slowest >> pings;
    return pings > 10 ? slowest : -1;
  }

  TTempDir homeDir_;
  std::unique_ptr<TScopedEnv> home_;
  std::unique_ptr<TCupsd> cupsd_;
  std::string window_;
  pid_t pid_ = 0;
};

}  // namespace

TEST_F(CupsPrintEndToEndTest, HotkeyPrintsArriveAndEachFaultIsSaidThenMended) {
  HotkeyPrint(1);
  EXPECT_TRUE(ArrivedWithCapture());

  struct TFault {
    const char* name;
    std::function<bool()> make, undo;
    const char* box;
  };
  const TFault faults[] = {
      {"refused", [&] { return cupsd_->Run({"cupsreject", kQueue}); },
       [&] { return cupsd_->Run({"cupsaccept", kQueue}); }, "Error"},
      {"scheduler stopped", [&] { cupsd_->Stop(); return true; }, [&] { return cupsd_->Start(); }, "Error"},
      {"queue deleted", [&] { return cupsd_->Run({"lpadmin", "-x", kQueue}); },
       [&] { return cupsd_->AddQueue(kQueue); }, "Error"},
      {"paused", [&] { return cupsd_->Run({"cupsdisable", kQueue}); },
       [&] { return cupsd_->Run({"cupsenable", kQueue}); }, "Print"},
  };
  int capture = 1;
  for (const TFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    ASSERT_TRUE(fault.make());
    HotkeyPrint(++capture, fault.box);
    const bool held = std::string(fault.box) == "Print";
    if (held) {
      EXPECT_EQ(cupsd_->PendingJobs(kQueue), 1);
    }
    EXPECT_FALSE(fs::exists(Output()));
    ASSERT_TRUE(fault.undo());
    // The held job prints once the queue is resumed; after any other fault the next print arrives.
    if (!held) HotkeyPrint(++capture);
    EXPECT_TRUE(ArrivedWithCapture());
  }
}

TEST_F(CupsPrintEndToEndTest, APrintMenuLayoutArrivesAndADialogCancelledInAnOutageChangesNothing) {
  // Print > Image(s), the dialog's printer left as the default queue.
  HotkeyPrint(1);
  ASSERT_TRUE(ArrivedWithCapture());
  fs::remove(Output());
  ASSERT_FALSE(OpenPrintDialog().empty());
  ProgramOutput({"xdotool", "key", "--clearmodifiers", "Return"});
  EXPECT_TRUE(WaitUntil([] { return VisibleWindows("Print").empty(); }, 10000));
  EXPECT_TRUE(ArrivedWithCapture());

  // The scheduler stops; the dialog, opened and cancelled, changes nothing once it is back.
  cupsd_->Stop();
  ASSERT_FALSE(OpenPrintDialog().empty());
  ProgramOutput({"xdotool", "key", "--clearmodifiers", "Escape"});
  EXPECT_TRUE(WaitUntil([] { return VisibleWindows("Print").empty(); }, 10000));
  ASSERT_TRUE(cupsd_->Start());
  HotkeyPrint(2);
  EXPECT_TRUE(ArrivedWithCapture());
  EXPECT_TRUE(VisibleWindows("Error").empty());
}

// A hung print server (the scheduler stopped with SIGSTOP): the hotkey print says so within the limit,
// the main window answers the window manager's pings all the while, the capture is kept, and once the
// scheduler goes on the next print arrives.
TEST_F(CupsPrintEndToEndTest, AHungSchedulerIsSaidWithinTheLimitAndTheWindowsAnswerThroughout) {
  HotkeyPrint(1);
  ASSERT_TRUE(ArrivedWithCapture());
  ASSERT_TRUE(cupsd_->Pause());
  ASSERT_NO_FATAL_FAILURE(StartPinging(12));
  fs::remove(Output());
  const auto pressed = std::chrono::steady_clock::now();
  ProgramOutput({"xdotool", "key", "Print"});
  EXPECT_TRUE(WaitUntil([] { return !VisibleWindows("Error").empty(); }, 30000));
  const auto said = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
  // The capture comes first; then one question waits out the limit (before the mend: 61 s).
  EXPECT_LE(said.count(), kPrintSystemLimitMs + 5000) << "the hung scheduler was said after " << said.count() << " ms";
  const int slowest = SlowestAnswerMs();
  EXPECT_GE(slowest, 0) << "no pings were answered";
  EXPECT_LT(slowest, 3000) << "the main window did not answer a ping for " << slowest << " ms";
  EXPECT_TRUE(CloseBox("Error"));
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(Work("pic2.png")); }, 20000));
  EXPECT_TRUE(ClickBannerScreenAway());
  EXPECT_TRUE(Running());

  ASSERT_TRUE(cupsd_->Resume());
  HotkeyPrint(3);
  EXPECT_TRUE(ArrivedWithCapture());
}

// The windows of the X server in stacking order, bottom first, as the window manager lists them.
std::vector<std::string> StackingOrder() {
  const std::string out = ProgramOutput({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
  std::vector<std::string> ids;
  for (size_t at = out.find("0x"); at != std::string::npos; at = out.find("0x", at + 2))
    ids.push_back(std::to_string(std::stoul(out.substr(at), nullptr, 16)));
  return ids;
}

// A queue whose device cannot be written (its folder does not exist): the scheduler takes the job and
// stops it. The program says so in one "Error" box, above the banner screen that follows the print (a
// box under it would block the banner unseen), and keeps the capture.
TEST_F(CupsPrintEndToEndTest, AJobTheQueueStopsIsSaidInOneErrorBox) {
  if (!HaveProgram("xprop")) GTEST_SKIP() << "xprop is missing";
  ASSERT_TRUE(cupsd_->AddQueue("Broken", true, "file://" + File("missing") + "/out.pdf"));
  ProgramOutput({"xdotool", "key", "Print"});
  ASSERT_TRUE(WaitUntil([] { return !VisibleWindows("Error").empty(); }, 20000));
  const std::string box = VisibleWindows("Error").front();
  const std::vector<std::string> banners = VisibleWindows("Quorel 4.5");
  if (!banners.empty()) {
    const std::vector<std::string> order = StackingOrder();
    const auto place = [&](const std::string& id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    EXPECT_GT(place(box), place(banners.front())) << "the box is under the banner screen";
  }
  EXPECT_TRUE(CloseBox("Error"));
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(Work("pic1.png")); }, 20000));
  EXPECT_TRUE(ClickBannerScreenAway());
  // Said once: no second box while the job is watched on.
  EXPECT_FALSE(WaitUntil([] { return !VisibleWindows("Error").empty(); }, 4000));
  EXPECT_EQ(cupsd_->PendingJobs("Broken"), 1);  // stopped in the queue, not printed
}

// An instance of the queue saved with lpoptions as the user's default (as the print dialog offers it):
// the hotkey print goes to its queue with nothing said.
TEST_F(CupsPrintEndToEndTest, AnInstanceAsTheDefaultIsPrintedOnWithoutAWord) {
  ASSERT_TRUE(cupsd_->Run({"lpoptions", "-p", std::string(kQueue) + "/draft", "-o", "print-quality=3"}));
  ASSERT_TRUE(cupsd_->Run({"lpoptions", "-d", std::string(kQueue) + "/draft"}));
  for (int capture = 1; capture <= 2; ++capture) {
    HotkeyPrint(capture);
    EXPECT_TRUE(ArrivedWithCapture());
    EXPECT_TRUE(VisibleWindows("Print").empty());
    EXPECT_TRUE(VisibleWindows("Error").empty());
  }
}
