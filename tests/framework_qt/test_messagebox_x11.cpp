// The program's message boxes under a real window manager: a private X server with openbox, whose title
// bar holds an icon and three buttons around the caption. A box with a short text ("Done", captioned
// "Conversion", as the batch conversion ends) must still be wide enough for its whole caption: the
// caption drawn in its title bar (in a screenshot) must be the one drawn in the title bar of a wide box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "framework/dialogs.h"
#include "framework/qt/qtframework.h"
#include "support/testdirs.h"
#include "support/xcbapp.h"
#include "support/xserver.h"

using namespace quorel;

namespace {

int Distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The frame the window manager put around Window: its left, right, top and bottom widths, read from
// _NET_FRAME_EXTENTS; nothing before it has framed the window.
std::optional<std::array<int, 4>> FrameExtents(const std::string& window) {
  const std::string out = ProgramOutput({"xprop", "-id", window, "_NET_FRAME_EXTENTS"});
  std::array<int, 4> e{};
  if (std::sscanf(out.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &e[0], &e[1], &e[2], &e[3]) != 4) return {};
  return e;
}

// Shows the box of Text and Caption through the program's message handler and returns the screenshot
// of its title bar (the frame above the box) once the window manager has framed and activated it, and
// the width of the framed box.
QImage TitleBarOfBox(const std::string& text, const std::string& caption, const std::string& shotFile, int* boxWidth) {
  QImage title;
  QTimer poll;
  int waited = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
    const std::string id = std::to_string(box->winId());
    const auto extents = FrameExtents(id);
    if ((!extents || !box->isActiveWindow()) && ++waited < 300) return;
    poll.stop();
    PumpUntil([] { return false; }, 500);
    const TWindowArea area = WindowArea(id);
    if (extents && area.width > 0 && RunProgram({"import", "-window", "root", shotFile}) == 0) {
      const auto [left, right, top, bottom] = *extents;
      *boxWidth = area.width + left + right;
      title = QImage(QString::fromStdString(shotFile))
                  .convertToFormat(QImage::Format_RGB32)
                  .copy(area.x - left, area.y - top, *boxWidth, top);
    }
    box->accept();
  });
  poll.start(20);
  MessageDlg(text, caption, TMsgDlgType::mtWarning, mbOK);
  return title;
}

// The columns of Strip (a title bar) between From and To that hold ink: pixels away from their row's
// most common colour. {-1, -1} when none.
std::pair<int, int> InkColumns(const QImage& strip, int from, int to) {
  int first = -1, last = -1;
  for (int y = 0; y < strip.height(); ++y) {
    std::map<QRgb, int> counts;
    for (int x = 0; x < strip.width(); ++x) ++counts[strip.pixel(x, y)];
    const auto most = [](const auto& a, const auto& b) { return a.second < b.second; };
    const QRgb background = std::max_element(counts.begin(), counts.end(), most)->first;
    for (int x = from; x < to; ++x)
      if (Distance(strip.pixel(x, y), background) > 90) {
        if (first < 0 || x < first) first = x;
        last = std::max(last, x);
      }
  }
  return {first, last};
}

// Whether Piece appears in Strip at some horizontal offset, pixel for pixel within a small tolerance.
bool Contains(const QImage& strip, const QImage& piece) {
  if (piece.height() != strip.height()) return false;
  for (int offset = 0; offset + piece.width() <= strip.width(); ++offset) {
    bool same = true;
    for (int y = 0; y < piece.height() && same; ++y)
      for (int x = 0; x < piece.width() && same; ++x) same = Distance(strip.pixel(offset + x, y), piece.pixel(x, y)) <= 24;
    if (same) return true;
  }
  return false;
}

}  // namespace

TEST(MessageBoxX11, AShortBoxIsWideEnoughForItsCaption) {
  for (const char* tool : {"Xvfb", "openbox", "import", "xprop", "xwininfo"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  TTempWorkFolder tmp;
  TXServer server("800x600x24");
  ASSERT_TRUE(server.Running());
  std::ofstream(tmp.path + "/rc.xml") << kOpenboxCloseKeyOnly;
  ASSERT_TRUE(server.StartOpenbox(tmp.path + "/rc.xml"));
  const std::string runtime = tmp.File("runtime");
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  const TScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.c_str());
  std::unique_ptr<QApplication> app = MakeXcbApplication();
  InstallQtFramework();
  const char* keep = std::getenv("QUOREL_KEEP_SCREENSHOTS");
  const std::string shots = keep ? keep : tmp.path;

  // The caption as the window manager draws it with room to spare: the ink between the icon and the
  // buttons of a box made wide by its text.
  int wideWidth = 0, shortWidth = 0;
  const QImage wide = TitleBarOfBox("A message long enough to make its box far wider than the caption needs it to be.",
                                    "Conversion", shots + "/box-wide.png", &wideWidth);
  ASSERT_FALSE(wide.isNull()) << "no wide box";
  const auto [first, last] = InkColumns(wide, 40, wide.width() - 100);
  ASSERT_GT(last, first) << "no caption in the wide box's title bar";
  const QImage caption = wide.copy(first - 1, 0, last - first + 3, wide.height());

  const QImage box = TitleBarOfBox("Done", "Conversion", shots + "/box-done.png", &shortWidth);
  ASSERT_FALSE(box.isNull()) << "no \"Done\" box";
  EXPECT_TRUE(Contains(box, caption)) << "the caption is cut in a box " << shortWidth << " pixels wide";
  EXPECT_LT(shortWidth, wideWidth);
  SetMessageHandler(nullptr);
  app.reset();
}
