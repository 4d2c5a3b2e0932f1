// The thumbnails viewer's print commands on the program's printer writing a PDF file (100-dpi Letter,
// printable area 725 x 975, a 640 x 480 screen), checked with poppler's tools: the selected cells print
// in the order they were selected, "Image(s)" puts a capture at its own resolution or, taller than 1024
// rows, in page-high strips, the layouts that cannot take a tall capture name it and go on, and the
// thumbnail sheet names each cell by its file name.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <filesystem>

#include "app/core/capturefiles.h"
#include "app/thumbcommands.h"
#include "app/thumbviewer.h"
#include "framework/dialogs.h"
#include "framework/workfolder.h"
#include "imaging/canvas.h"
#include "imaging/dibgraphic.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "support/fakeservices.h"
#include "support/pdfpeers.h"
#include "support/pdfprinter.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

struct ThumbPrint : ::testing::Test {
  ThumbPrint() {
    InitImagingLibrary();
    RegisterBitmapFormatIfMissing();
    platform::DisplayInfo screen;
    screen.width = 640;
    screen.height = 480;
    platform::SetDisplayInfo(screen);
    PrintIntoPdf(pdf);
  }
  ~ThumbPrint() override {
    viewer.reset();
    platform::SetDisplayInfo(platform::DisplayInfo{});
  }

  // A black capture of W x H, listed; cell k is the k-th made.
  void Capture(int w, int h) {
    TBitmapGraphic picture;
    picture.NewImage(w, h, ifTrueColor, nullptr, 0, 0);
    TDibCanvas(picture).FillRect(Rect(0, 0, w, h), RGB(0, 0, 0));
    services.list.Add(WriteCaptureFile(picture, cfBmp, WorkFolder()));
  }
  void Open() {
    viewer = std::make_unique<TfrmThumb>(services);
    InstallThumbCommands(*viewer);
    viewer->show();
    QElapsedTimer clock;
    clock.start();
    while (viewer->Filling() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Selects Cells in that order.
  void Select(std::initializer_list<int> cells) {
    viewer->ClearSelection();
    for (int k : cells) {
      viewer->CellMouseDown(k, Qt::LeftButton);
      viewer->CellMouseUp(k, Qt::LeftButton, Qt::ControlModifier);
    }
  }
  void Print(QAction* item) {
    script.AnswerPrint(true);
    item->trigger();
  }
  std::vector<std::pair<int, int>> ImageSizes() const {
    std::vector<std::pair<int, int>> sizes;
    for (const TPdfImage& i : ReadPdfImages(pdf)) sizes.push_back({i.width, i.height});
    return sizes;
  }
  std::vector<std::string> Modals() const {
    std::vector<std::string> names;
    for (const auto& r : script.Records())
      if (r.kind == TScriptedMessages::TKind::Modal) names.push_back(r.text);
    return names;
  }
  // The file names printed, in reading order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TPdfWord& w : ReadPdfWords(pdf))
      if (w.text.rfind("pic", 0) == 0) names.push_back(w.text);
    return names;
  }

  TTempWorkFolder temp;
  TScriptedMessages script;
  TRecordingServices services;
  std::string pdf = temp.path + "/printed.pdf";
  std::unique_ptr<TfrmThumb> viewer;
};

// Every print item of both menus: nothing selected says so; a cancelled print dialog prints nothing.
TEST_F(ThumbPrint, EveryPrintItemChecksTheSelectionAndTheDialog) {
  Capture(40, 30);
  Open();
  const std::vector<QAction*> items = {
      viewer->Images1perpage1,      viewer->Images1,
      viewer->CaptionAboveImage,    viewer->CaptionAboveImage2,
      viewer->CaptionBelowImage,    viewer->CaptionBelowImage2,
      viewer->TimeDateAboveImage,   viewer->TimeDateAboveImage2,
      viewer->TimeDateBelowImage,   viewer->TimeDateBelowImage2,
      viewer->ImagesStretchToFullPage1, viewer->ImagesStretchToFullPage2,
      viewer->ImagesAsManyToAPage1, viewer->ImagesAsManyToAPage2,
      viewer->ImagesAsThumbnails1,  viewer->ImagesAsThumbnails2};
  for (QAction* item : items) {
    const std::string name = item->objectName().toStdString();
    ASSERT_TRUE(item->isEnabled()) << name;
    TScriptedMessages messages;
    Select({});
    item->trigger();
    ASSERT_EQ(messages.Requests().size(), 1u) << name;
    EXPECT_EQ(messages.Requests()[0].text, "Please select an image.") << name;
    EXPECT_EQ(messages.Requests()[0].caption, "Error");
    EXPECT_EQ(messages.Requests()[0].type, TMsgDlgType::mtWarning);
    EXPECT_TRUE(messages.PrintRequests().empty()) << name;
    Select({1});
    messages.AnswerPrint(false);
    item->trigger();
    EXPECT_EQ(messages.PrintRequests().size(), 1u) << name;
    EXPECT_EQ(messages.Records().size(), 2u) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

// Cell 3 (taller than 1024 rows) selected before cell 1: its strips come first, then cell 1 at its own
// resolution (400 pixels at 96 dpi: about 417 printer pixels, not the page's 725).
TEST_F(ThumbPrint, ImagesPrintInSelectionOrderAtTheirResolutionOrInStrips) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  Capture(400, 300);
  Capture(64, 48);
  Capture(300, 1100);
  Open();
  Select({3, 1});
  Print(viewer->Images1);
  const TPdfInfo info = ReadPdfInfo(pdf);
  EXPECT_EQ(info.title, "Quorel");
  const std::vector<std::pair<int, int>> sizes = ImageSizes();
  ASSERT_GE(sizes.size(), 3u);
  int rows = 0;
  for (size_t i = 0; i + 1 < sizes.size(); ++i) {
    EXPECT_EQ(sizes[i].first, 300) << i;
    rows += sizes[i].second;
  }
  EXPECT_EQ(rows, 1100);
  EXPECT_EQ(sizes.back(), std::make_pair(400, 300));
  EXPECT_EQ(info.pages, static_cast<int>(sizes.size()));
  const TPixelBox ink = RenderPdfPage(pdf, info.pages, temp.path).InkBox();
  EXPECT_NEAR(ink.right - ink.left, 417, 2);
  EXPECT_NEAR(ink.bottom - ink.top, 313, 2);
  EXPECT_EQ(viewer->ProgressBar->value(), 0);
  EXPECT_TRUE(script.Requests().empty());
}

// The layouts that refuse a capture taller than 1024 rows name it in the print-error window and print
// the others in selection order.
TEST_F(ThumbPrint, TallCapturesAreRefusedByTheOtherLayouts) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  Capture(400, 300);
  Capture(200, 150);
  Capture(300, 1100);
  Open();
  struct Case {
    QAction* item;
    int pages;
    std::vector<std::string> names;
    int captions;  // input boxes asked
  };
  const Case cases[] = {
      {viewer->ImagesStretchToFullPage2, 2, {}, 0},
      {viewer->ImagesAsManyToAPage1, 1, {"pic2.bmp", "pic1.bmp"}, 0},
      {viewer->CaptionBelowImage2, 2, {}, 2},
  };
  for (const Case& c : cases) {
    const std::string name = c.item->objectName().toStdString();
    std::filesystem::remove(pdf);
    const size_t before = Modals().size();
    Select({2, 3, 1});
    for (int i = 0; i < c.captions; ++i) script.CancelInput();
    const size_t records = script.Records().size();
    Print(c.item);
    int inputs = 0;
    for (size_t i = records; i < script.Records().size(); ++i)
      inputs += script.Records()[i].kind == TScriptedMessages::TKind::Input;
    EXPECT_EQ(inputs, c.captions) << name;
    EXPECT_EQ(Modals().size(), before + 1) << name;
    EXPECT_EQ(Modals().back(), "frmPrintError") << name;
    EXPECT_EQ(ReadPdfInfo(pdf).pages, c.pages) << name;
    EXPECT_EQ(ImageSizes(), (std::vector<std::pair<int, int>>{{200, 150}, {400, 300}})) << name;
    EXPECT_EQ(Names(), c.names) << name;
  }
}

// The thumbnail sheet in selection order, each cell captioned with its file name.
TEST_F(ThumbPrint, ThumbnailSheetFollowsTheSelectionOrderWithFileNames) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  Capture(400, 300);
  Capture(200, 150);
  Capture(300, 1100);
  Open();
  Select({3, 1, 2});
  Print(viewer->ImagesAsThumbnails2);
  EXPECT_EQ(ReadPdfInfo(pdf).pages, 1);
  EXPECT_EQ(ReadPdfImages(pdf).size(), 3u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"pic3.bmp", "pic1.bmp", "pic2.bmp"}));
  EXPECT_EQ(viewer->ProgressBar->value(), 0);
  EXPECT_TRUE(script.Requests().empty());
}

}  // namespace
