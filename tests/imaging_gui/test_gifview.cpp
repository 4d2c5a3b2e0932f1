// Animated GIFs in the program: a .gif opened in the viewer shows its first frame as a still picture,
// and a timed painter plays on a Qt canvas from Qt's timers.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPainter>

#include "framework/qt/qtframework.h"
#include "imaging/gif_animations.h"
#include "imaging/qt/dibqt.h"
#include "imaging/qt/imagescrollbox.h"
#include "imaging/registry.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::giftest;

namespace {

void SetUpProgram() {
  TestApp();
  static bool installed = false;
  if (!installed) InstallQtFramework();
  installed = true;
  InitImagingLibrary();
}

Picture QImagePicture(const QImage& image) {
  TDibGraphic dib;
  AssignFromQImage(dib, image.convertToFormat(QImage::Format_RGB888));
  return Snapshot(dib);
}

}  // namespace

TEST(GIFView, TheViewerShowsTheFirstFrameOfAnAnimation) {
  SetUpProgram();
  auto gif = DisposalAnimation(true);
  const std::vector<Picture> frames = PaintFrames(*gif, doAnimate | doTransparent | doDirectDraw);
  TTempDir dir;
  const std::string path = dir.File("anim.gif");
  gif->SaveToFile(path);

  TImageScrollBox view;
  view.LoadFromFile(path, 1);
  EXPECT_EQ(view.Graphic().ImageFormat(), ifTrueColor);
  EXPECT_EQ(Snapshot(view.Graphic()), frames[0]);
  // Nothing animates afterwards: the picture stays as it is.
  QElapsedTimer wait;
  wait.start();
  while (wait.elapsed() < 150) QCoreApplication::processEvents();
  EXPECT_EQ(Snapshot(view.Graphic()), frames[0]);
}

TEST(GIFView, ATimedPainterPlaysOnAQtCanvas) {
  SetUpProgram();
  auto gif = DisposalAnimation(true);
  const std::vector<Picture> frames = PaintFrames(*gif, doAnimate | doTransparent | doDirectDraw);
  QImage image(24, 16, QImage::Format_RGB888);
  image.fill(QColor(GetRValue(kPalette[0]), GetGValue(kPalette[0]), GetBValue(kPalette[0])));
  QPainter painter(&image);
  TQtCanvas canvas(painter);
  std::vector<Picture> painted;
  bool ended = false;
  gif->DrawOptions = doAnimate | doTransparent | doDirectDraw | doAsync;
  gif->OnFramePainted = [&](TGIFPainter&) { painted.push_back(QImagePicture(image)); };
  gif->OnPaintEnd = [&](TGIFPainter&) { ended = true; };
  gif->Draw(canvas, Rect(0, 0, 24, 16));
  EXPECT_EQ(painted.size(), 1u);
  QElapsedTimer wait;
  wait.start();
  while (!ended && wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_TRUE(ended);
  EXPECT_EQ(painted, frames);

  // A painter that validates its canvas ends when the painter on the picture has ended.
  ended = false;
  gif->DrawOptions |= doValidateCanvas;
  gif->Draw(canvas, Rect(0, 0, 24, 16));
  painter.end();
  wait.restart();
  while (!ended && wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_TRUE(ended);
  EXPECT_EQ(painted.size(), frames.size() + 1);
}
