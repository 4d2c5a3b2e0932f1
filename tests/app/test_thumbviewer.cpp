// The thumbnails viewer offscreen: the grid's geometry, the background fill (pictures centred, labels,
// missing and unreadable files, rebuilds that drop a running fill), the mouse selection with its frames
// and yellow labels, the cell count on every recount, the View items, and the commands through the
// dialog seam with their checks, texts and effects.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/core/capturefiles.h"
#include "app/core/linkdb.h"
#include "app/folderbrowsedlg.h"
#include "app/thumbcommands.h"
#include "app/thumbviewer.h"
#include "editor/editor.h"
#include "framework/dialogs.h"
#include "framework/workfolder.h"
#include "imaging/dibgraphic.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "platform/help.h"
#include "platform/launcher.h"
#include "support/fakeservices.h"
#include "support/imagecheck.h"
#include "support/peers.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

QRgb ColourOf(int i) { return qRgb((i * 40) % 256, 255 - (i * 20) % 256, (i * 90) % 256); }

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
}


struct ThumbViewer : ::testing::Test {
  ThumbViewer() {
    InitImagingLibrary();
    RegisterBitmapFormatIfMissing();
    platform::DisplayInfo info;
    info.width = 640;  // five small cells a row
    info.height = 480;
    platform::SetDisplayInfo(info);
  }
  ~ThumbViewer() override {
    viewer.reset();
    platform::SetDisplayInfo(platform::DisplayInfo{});
  }

  // A capture of one colour, wider than high, in the work folder (or Folder), added to the list.
  std::string Capture(int colour, const std::string& folder = "", const std::string& url = "") {
    TDibGraphic picture;
    picture.NewImage(200, 100, ifTrueColor, nullptr, 0, 0);
    const QRgb c = ColourOf(colour);
    for (int y = 0; y < picture.Height(); ++y) {
      uint8_t* row = picture.ScanLine(y);
      for (int x = 0; x < picture.Width(); ++x) {
        row[3 * x] = static_cast<uint8_t>(qBlue(c));
        row[3 * x + 1] = static_cast<uint8_t>(qGreen(c));
        row[3 * x + 2] = static_cast<uint8_t>(qRed(c));
      }
    }
    const std::string path = WriteCaptureFile(picture, cfBmp, folder.empty() ? WorkFolder() : folder);
    services.list.Add(path, url);
    return path;
  }
  void Captures(int count) {
    for (int i = 1; i <= count; ++i) Capture(i);
  }

  void Open() {
    viewer = std::make_unique<TfrmThumb>(services);
    InstallThumbCommands(*viewer);
    viewer->resize(640, 480);
    viewer->show();
    WaitFilled();
  }
  void WaitFilled() {
    QElapsedTimer clock;
    clock.start();
    while (viewer->Filling() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    ASSERT_FALSE(viewer->Filling());
  }
  // The colour at the centre of cell k's picture; 0 when it has none.
  QRgb CentreOf(int cell) {
    const QPixmap pixmap = viewer->CellImage(cell)->pixmap();
    if (pixmap.isNull()) return 0;
    const QImage image = pixmap.toImage();
    return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
  }
  void Click(int cell, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    viewer->CellMouseDown(cell, Qt::LeftButton);
    viewer->CellMouseUp(cell, Qt::LeftButton, modifiers);
  }
  std::vector<int> YellowCells() const {
    std::vector<int> cells;
    for (int k = 1; k <= viewer->FCellCount; ++k)
      if (viewer->LabelSelected(k)) cells.push_back(k);
    return cells;
  }
  static QRgb ClipboardCentre() {
    const QImage image = QGuiApplication::clipboard()->image();
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& r : messages.Requests()) texts.push_back(r.text);
    return texts;
  }

  TTempWorkFolder temp;
  TScriptedMessages messages;
  TRecordingServices services;
  std::unique_ptr<TfrmThumb> viewer;
};

TEST_F(ThumbViewer, FillsEveryCellCentredWithItsCaptureAndName) {
  Captures(12);
  Open();
  ASSERT_EQ(viewer->FCellCount, 12);
  EXPECT_EQ(viewer->FColumns, 5);
  EXPECT_EQ(viewer->CellWindow(1)->geometry(), QRect(20, 35, 88, 68));
  EXPECT_EQ(viewer->CellWindow(6)->geometry(), QRect(20, 138, 88, 68));
  EXPECT_EQ(viewer->CellImage(1)->size(), QSize(80, 60));
  EXPECT_EQ(viewer->CellLabel(6)->geometry().top(), 138 + 68 + 4);
  for (int k = 1; k <= 12; ++k) {
    EXPECT_TRUE(Near(CentreOf(k), ColourOf(k))) << k;
    EXPECT_EQ(viewer->CellLabel(k)->text().toStdString(), services.list.Entry(k - 1).FileName());
  }
  // 200 x 100 shrinks to 80 x 40, centred top to bottom on the white canvas: rows 0..9 stay white.
  const QImage first = viewer->CellImage(1)->pixmap().toImage();
  EXPECT_EQ(first.pixel(40, 9) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_TRUE(Near(first.pixel(40, 10), ColourOf(1)));
  EXPECT_TRUE(Near(first.pixel(40, 49), ColourOf(1)));
  EXPECT_EQ(first.pixel(40, 50) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_EQ(viewer->ProgressBar->value(), 0);
  // The main view was not used.
  EXPECT_TRUE(services.shownFiles.empty());
  EXPECT_TRUE(services.MainImage().Graphic().Empty());
}

TEST_F(ThumbViewer, MissingAndUnreadableCapturesKeepEmptyCellsAndSayWhichOnce) {
  Captures(2);
  const std::string gone = Capture(3);
  const std::string broken = WorkFolder() + "/pic90.bmp";
  std::ofstream(broken, std::ios::binary) << "not a picture";
  services.list.Add(broken);
  Capture(5);
  std::filesystem::remove(gone);
  Open();
  EXPECT_TRUE(Near(CentreOf(2), ColourOf(2)));
  EXPECT_TRUE(Near(CentreOf(5), ColourOf(5)));
  EXPECT_EQ(CentreOf(3), 0u);
  EXPECT_EQ(viewer->CellLabel(3)->text(), QString());
  EXPECT_EQ(CentreOf(4), 0u);
  EXPECT_EQ(viewer->CellLabel(4)->text(), QStringLiteral("pic90.bmp"));
  ASSERT_EQ(messages.Requests().size(), 2u);
  std::vector<std::string> texts = Texts();
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts[0].rfind(broken + " cannot be shown. ", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1], gone + " is missing.");
  for (const auto& r : messages.Requests()) {
    EXPECT_EQ(r.caption, "Error");
    EXPECT_EQ(r.type, TMsgDlgType::mtError);
  }
}

// A small damaged file may claim a huge picture (a run-length BMP of 1,080 bytes claiming 10000 x 10000
// pixels): its cell is not decoded beyond the budget, and the viewer says it cannot be shown, while a
// picture within the budget is shown as ever.
TEST_F(ThumbViewer, APictureBeyondTheBudgetIsNotDecoded) {
  Captures(1);
  const std::string huge = WorkFolder() + "/pic91.bmp";
  std::ofstream(huge, std::ios::binary) << BmpClaimingAHugePicture(10000, 10000);
  services.list.Add(huge);
  Open();
  EXPECT_TRUE(Near(CentreOf(1), ColourOf(1)));
  EXPECT_EQ(CentreOf(2), 0u);
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(Texts()[0], huge + " cannot be shown. The picture has 10000 x 10000 pixels, more than the 64000000 allowed");
  EXPECT_EQ(messages.Requests()[0].caption, "Error");
}

// A rebuild while the workers are busy: the old fill's results must never reach the new cells. Cell 3
// now names a file that is gone, so any picture in it came from the old fill.
TEST_F(ThumbViewer, ARebuildDropsTheRunningFill) {
  Captures(40);
  viewer = std::make_unique<TfrmThumb>(services);
  viewer->show();  // starts the first fill
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the workers post old results
  const std::string gone = WorkFolder() + "/gone.bmp";
  services.list.SetPath(2, gone);
  services.list.SetPath(4, services.list.Entry(30).path);
  Capture(41);  // a capture while the viewer is open
  viewer->Rebuild();
  WaitFilled();
  EXPECT_EQ(viewer->FCellCount, 41);
  EXPECT_EQ(CentreOf(3), 0u);
  EXPECT_EQ(viewer->CellLabel(3)->text(), QString());
  EXPECT_TRUE(Near(CentreOf(5), ColourOf(31)));
  EXPECT_TRUE(Near(CentreOf(41), ColourOf(41)));
  EXPECT_EQ(Texts(), std::vector<std::string>{gone + " is missing."});
}

TEST_F(ThumbViewer, MouseSelectsCellsWithRedFramesAndYellowLabels) {
  Captures(12);
  Open();
  viewer->Grid()->grab();  // the first paint draws no frames
  Click(3);
  EXPECT_EQ(services.list.SelectedIndexes(), std::vector<int>{2});
  EXPECT_EQ(services.shownFiles.back(), services.list.Entry(2).path);
  EXPECT_EQ(viewer->StatusPanel->text().toStdString(), services.list.Entry(2).path);
  Click(6, Qt::ShiftModifier);
  EXPECT_EQ(viewer->FSelection.Cells(), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(YellowCells(), (std::vector<int>{3, 4, 5, 6}));
  const QImage grid = viewer->Grid()->grab().toImage();
  const auto framed = [&](int cell) {
    const QRect r = viewer->CellWindow(cell)->geometry();
    return grid.pixel(r.left() - 3, r.top() + 10) == qRgb(255, 0, 0) &&
           grid.pixel(r.right() + 2, r.top() + 10) == qRgb(255, 0, 0) &&
           grid.pixel(r.left() + 10, r.bottom() + 2) == qRgb(255, 0, 0) &&
           grid.pixel(r.left() - 4, r.top() + 10) == qRgb(0, 0, 0);
  };
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(framed(k), k >= 3 && k <= 6) << k;
  Click(1, Qt::ShiftModifier);
  EXPECT_EQ(YellowCells(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  Click(4, Qt::ControlModifier);
  EXPECT_EQ(YellowCells(), (std::vector<int>{1, 2, 3, 5, 6}));
  EXPECT_EQ(viewer->FSelection.Count(), 5);
  Click(2, Qt::ShiftModifier | Qt::ControlModifier);  // neither exactly Shift nor exactly Ctrl
  EXPECT_TRUE(YellowCells().empty());
  EXPECT_TRUE(viewer->FSelection.Empty());
  // The right button only remembers the cell.
  viewer->CellMouseDown(9, Qt::RightButton);
  viewer->CellMouseUp(9, Qt::RightButton, Qt::NoModifier);
  EXPECT_EQ(viewer->LastPressedCell, 9);
  EXPECT_TRUE(viewer->FSelection.Empty());
  viewer->SelectAll1->trigger();
  EXPECT_EQ(YellowCells().size(), 12u);
}

TEST_F(ThumbViewer, NeverMoreThan255CellsOnAnyRecount) {
  TDibGraphic tiny;
  tiny.NewImage(4, 3, ifTrueColor, nullptr, 0, 0);
  for (int i = 0; i < 300; ++i) services.list.Add(WriteCaptureFile(tiny, cfBmp, WorkFolder()));
  Open();
  EXPECT_EQ(viewer->FCellCount, 255);
  EXPECT_EQ(viewer->CellWindow(256), nullptr);
  Click(1);
  messages.Answer(mrYes);
  viewer->DeleteSelectedImages1->trigger();  // 299 left
  EXPECT_EQ(services.list.Count(), 299);
  EXPECT_EQ(viewer->FCellCount, 255);
  services.list.Add(WriteCaptureFile(tiny, cfBmp, WorkFolder()));
  viewer->Rebuild();  // a capture; a link-viewer change rebuilds the same way
  EXPECT_EQ(viewer->FCellCount, 255);
  EXPECT_NE(viewer->CellWindow(255), nullptr);
  EXPECT_EQ(viewer->CellWindow(256), nullptr);
  WaitFilled();
}

TEST_F(ThumbViewer, ViewItemsChangeTheSizeOnceAndRememberIt) {
  Captures(3);
  Open();
  viewer->FQuality = 0;
  viewer->ViewItems[0][0]->trigger();  // the ticked item: nothing
  EXPECT_FALSE(std::filesystem::exists(WorkFolderPath("quality.dat")));
  viewer->ViewItems[1][2]->trigger();  // high quality, large
  EXPECT_EQ(viewer->FSizeMode, 3);
  EXPECT_EQ(viewer->FQuality, 2);
  EXPECT_EQ(ReadFileBytes(WorkFolderPath("thumbview.dat")), "3\r\n");
  EXPECT_EQ(ReadFileBytes(WorkFolderPath("quality.dat")), "2\r\n");
  EXPECT_TRUE(viewer->ViewItems[1][2]->isChecked());
  EXPECT_FALSE(viewer->ViewItems[0][0]->isChecked());
  EXPECT_EQ(viewer->FColumns, 3);
  EXPECT_EQ(viewer->CellImage(1)->size(), QSize(160, 120));
  WaitFilled();
  EXPECT_TRUE(Near(CentreOf(2), ColourOf(2)));
  // The viewer remembers its size when it closes; a damaged file means small.
  viewer.reset();
  EXPECT_EQ(ReadFileBytes(WorkFolderPath("thumbview.dat")), "3\r\n");
  std::ofstream(WorkFolderPath("thumbview.dat"), std::ios::trunc) << "0\r\n";
  TfrmThumb again(services);
  EXPECT_EQ(again.FSizeMode, 1);
}

// Every check of the commands: the text and the icon, with no and with two selected cells.
TEST_F(ThumbViewer, CommandsCheckTheSelection) {
  Captures(3);
  Open();
  struct Case {
    QAction* item;
    int selected;
    const char* text;
    TMsgDlgType type;
  };
  const TMsgDlgType warn = TMsgDlgType::mtWarning;
  const Case cases[] = {
      {viewer->SaveSelectedToFolder1, 0, "Please select an image name", warn},
      {viewer->SaveSelectedToFolder2, 0, "Please select an image name", warn},
      {viewer->SaveSelectedAs1, 0, "Please select an image.", warn},
      {viewer->SaveSelectedAs2, 0, "Please select an image.", warn},
      {viewer->DeleteSelectedImages1, 0, "Please select an image.", warn},
      {viewer->DeleteSelectedImages2, 0, "Please select an image.", warn},
      {viewer->CopyToClipboard2, 0, "Please select an image.", warn},
      {viewer->CopyToClipboard1, 2, "Only one image can be copied to the clipboard.", warn},
      {viewer->CopyToMSWord97or20001, 0, "Please select an image", warn},
      {viewer->MSWord1, 2, "Only one image can be copied to MS Word at a time.", warn},
      {viewer->PowerPoint1, 0, "Please select an image", warn},
      {viewer->PowerPoint2, 2, "Only one image can be copied to PowerPoint at a time.", warn},
      {viewer->ImageEditor1, 0, "Please select an image.", warn},
      {viewer->EditSelectedImage1, 2, "Please only select one image.", warn},
      {viewer->GoToURL2, 0, "Please select an image.", warn},
      {viewer->GoToURL1, 2, "Please only select one image.", warn},
      {viewer->FMainMailItems[0], 0, "Please select an image.", warn},
      {viewer->FPopupMailItems[0], 0, "Please select an image.", warn},
      // No word processor or presentation program can be driven here; the picture is on the clipboard.
      {viewer->CopyToMSWord97or20001, 1, "MS Word 97 or MS Word 2000 is not installed\nor you have an old version MS Word.",
       TMsgDlgType::mtError},
      {viewer->PowerPoint2, 1, "MS PowerPoint is not installed or you\nhave an old version PowerPoint.",
       TMsgDlgType::mtError},
  };
  for (const Case& c : cases) {
    viewer->ClearSelection();
    for (int k = 1; k <= c.selected; ++k) Click(k, Qt::ControlModifier);
    const size_t before = messages.Requests().size();
    c.item->setEnabled(true);
    c.item->trigger();
    ASSERT_EQ(messages.Requests().size(), before + 1) << c.item->objectName().toStdString();
    const TMessageRequest& r = messages.Requests().back();
    EXPECT_EQ(r.text, c.text) << c.item->objectName().toStdString();
    EXPECT_EQ(r.caption, "Error");
    EXPECT_EQ(r.type, c.type) << c.text;
  }
}

TEST_F(ThumbViewer, DeletingEveryCaptureClosesTheViewer) {
  Captures(3);
  Open();
  bool closed = false;
  QObject::connect(viewer.get(), &TfrmThumb::closed, [&] { closed = true; });
  viewer->SelectAll2->trigger();
  messages.Answer(mrYes);
  viewer->DeleteSelectedImages1->trigger();
  EXPECT_TRUE(services.list.Empty());
  EXPECT_TRUE(closed);
  EXPECT_FALSE(viewer->isVisible());
}

TEST_F(ThumbViewer, AutoSaveCopiesInSelectionOrderAndRelabels) {
  const std::string shots = temp.File("shots");
  std::filesystem::create_directory(shots);
  Captures(6);
  Open();
  Click(5);
  Click(2, Qt::ControlModifier);
  messages.AnswerModal([&](const TModalRequest& request) {
    auto* w = static_cast<TFolderBrowseWindow*>(request.window);
    w->SelectPath(shots);
    w->btnOK->click();
    return w->result();
  });
  viewer->SaveSelectedToFolder2->trigger();
  // Cell 5 was selected first, so it gets pic1.
  EXPECT_EQ(services.list.Entry(4).path, shots + "/pic1.bmp");
  EXPECT_EQ(services.list.Entry(1).path, shots + "/pic2.bmp");
  EXPECT_TRUE(services.list.Entry(4).saved);
  EXPECT_TRUE(services.list.Entry(1).saved);
  EXPECT_FALSE(services.list.Entry(0).saved);
  EXPECT_EQ(viewer->CellLabel(5)->text(), QStringLiteral("pic1.bmp"));
  EXPECT_EQ(viewer->CellLabel(2)->text(), QStringLiteral("pic2.bmp"));
  EXPECT_EQ(ReadFileBytes(WorkFolderPath("lastsave.dat")), shots + "\r\n");
  EXPECT_EQ(viewer->ProgressBar->value(), 0);
  EXPECT_TRUE(messages.Requests().empty());

  // The work folder is refused with the viewer's own text.
  messages.AnswerModal([&](const TModalRequest& request) {
    auto* w = static_cast<TFolderBrowseWindow*>(request.window);
    w->SelectPath(WorkFolder());
    w->btnOK->click();
    return w->result();
  });
  viewer->SaveSelectedToFolder1->trigger();
  EXPECT_EQ(Texts(), std::vector<std::string>{"You cannot save to same folder as Quorel."});
  EXPECT_EQ(messages.Requests().back().type, TMsgDlgType::mtWarning);
}

TEST_F(ThumbViewer, MailHelpAndAddressesGoThroughTheDesktop) {
  const std::string entries = temp.File("sendto");
  std::filesystem::create_directory(entries);
  services.FSendToList = {"Mail Recipient.MAPIFILE", entries + "/One.desktop", entries + "/Two.desktop",
                          entries + "/Three.desktop"};
  for (size_t j = 1; j < services.FSendToList.size(); ++j)
    std::ofstream(services.FSendToList[j]) << "[Desktop Entry]\nType=Application\nName=Entry\nExec=sendto %F\n";
  Capture(1);
  Capture(2, "", "http://example.com/page");
  Capture(3, "", "ab");
  Open();
  ASSERT_EQ(viewer->FMainMailItems.size(), 4u);
  EXPECT_EQ(viewer->FMainMailItems[3]->text(), QStringLiteral("Three"));
  platform::FakeDesktopLauncher launcher;
  Click(3);
  Click(1, Qt::ControlModifier);
  viewer->FPopupMailItems[3]->trigger();
  EXPECT_EQ(ReadFileBytes(WorkFolderPath("defmail.dat")), "3\r\n");
  ASSERT_EQ(launcher.requests.size(), 1u);
  // The files go in selection order.
  EXPECT_EQ(launcher.requests[0].args,
            (std::vector<std::string>{"sendto", services.list.Entry(2).path, services.list.Entry(0).path}));

  // Go To URL: the main menu's item from 3 characters, the pop-up's from 1.
  viewer->ClearSelection();
  Click(3);
  emit viewer->Image1->aboutToShow();
  emit viewer->PopThumbMenu->aboutToShow();
  EXPECT_FALSE(viewer->GoToURL1->isEnabled());
  EXPECT_TRUE(viewer->GoToURL2->isEnabled());
  Click(2);
  emit viewer->Image1->aboutToShow();
  EXPECT_TRUE(viewer->GoToURL1->isEnabled());
  viewer->GoToURL1->trigger();
  EXPECT_EQ(launcher.requests.back().kind, platform::FakeDesktopLauncher::Kind::Address);
  EXPECT_EQ(launcher.requests.back().args, std::vector<std::string>{"http://example.com/page"});
  // An address the desktop cannot open is said, at once or when its opener fails later.
  const size_t said = messages.Requests().size();
  launcher.openAnswers.push_back(false);
  viewer->GoToURL1->trigger();
  viewer->GoToURL1->trigger();
  launcher.FailLastProgram("no browser");
  ASSERT_EQ(messages.Requests().size(), said + 2);
  for (size_t i = said; i < said + 2; ++i)
    EXPECT_EQ(messages.Requests()[i].text, "The desktop could not open \"http://example.com/page\".");

  platform::FakeHelpViewer help;
  viewer->Help1->trigger();
  EXPECT_EQ(help.requests, (std::vector<platform::FakeHelpViewer::Request>{{platform::HelpCommand::Context, 104}}));
}

TEST_F(ThumbViewer, CopyTakesTheCellLastPressed) {
  Captures(4);
  Open();
  Click(2);
  viewer->CellMouseDown(4, Qt::RightButton);  // the pop-up's cell
  viewer->CopyToClipboard1->trigger();
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_TRUE(Near(ClipboardCentre(), ColourOf(4)));
  // Select All without a click after a rebuild: the one selected cell.
  viewer->Rebuild();
  WaitFilled();
  viewer->LastPressedCell = 0;
  Click(3);
  viewer->LastPressedCell = 0;
  viewer->CopyToClipboard2->trigger();
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_TRUE(Near(ClipboardCentre(), ColourOf(3)));
}

// The editor writes into the selected capture-list row, so the cell's row is selected before it opens
// (here the list had another row selected); the viewer says the editor is open while it runs, and the
// cell shows the edited file afterwards. A capture that is gone opens no editor.
TEST_F(ThumbViewer, ImageEditorOpensOnTheSelectedCellAndShowsTheEditedPicture) {
  Captures(4);
  Open();
  Click(2);
  Click(3, Qt::ControlModifier);
  Click(3, Qt::ControlModifier);  // cell 3 leaves the selection, its row stays selected in the list
  ASSERT_EQ(viewer->FSelection.Cells(), std::vector<int>{2});
  ASSERT_EQ(services.list.SelectedIndexes(), std::vector<int>{2});
  bool ran = false;
  messages.AnswerModal([&](const TModalRequest& request) {
    ran = true;
    auto* editor = static_cast<TfrmEditor*>(request.window);
    EXPECT_EQ(editor->FileName(), services.list.Entry(1).path);
    EXPECT_EQ(services.list.SelectedIndexes(), std::vector<int>{1});
    EXPECT_TRUE(viewer->FEditorOpen);
    QImage edited(200, 100, QImage::Format_RGB32);
    edited.fill(ColourOf(9));
    EXPECT_TRUE(edited.save(QString::fromStdString(services.list.Entry(1).path), "BMP"));
    return int(mrOk);
  });
  viewer->ImageEditor1->setEnabled(true);
  viewer->ImageEditor1->trigger();
  ASSERT_TRUE(ran);
  EXPECT_FALSE(viewer->FEditorOpen);
  EXPECT_TRUE(Near(CentreOf(2), ColourOf(9)));
  EXPECT_TRUE(Near(CentreOf(1), ColourOf(1)));
  EXPECT_TRUE(messages.Requests().empty());

  const std::string gone = services.list.Entry(3).path;
  std::filesystem::remove(gone);
  Click(4);
  viewer->EditSelectedImage1->setEnabled(true);
  viewer->EditSelectedImage1->trigger();
  ASSERT_EQ(Texts(), std::vector<std::string>{gone + " is missing."});
  EXPECT_EQ(messages.Requests().back().type, TMsgDlgType::mtError);
  EXPECT_EQ(messages.Records().back().kind, TScriptedMessages::TKind::Message);
}

// A capture in a folder whose name is not valid UTF-8 is a capture like any other: after the editor
// changed it, its cell shows the new picture rather than taking the file for missing.
TEST_F(ThumbViewer, ACaptureInAFolderOfAnyNameShowsAgainAfterTheEditor) {
  const std::string folder = temp.path + "/odd \xff";
  std::filesystem::create_directory(folder);
  Capture(1, folder);
  const std::string edited = Capture(2, folder);
  const std::string replacement = Capture(9, folder);
  Open();
  ASSERT_TRUE(Near(CentreOf(2), ColourOf(2)));
  Click(2);
  messages.AnswerModal([&](const TModalRequest&) {
    std::filesystem::copy_file(replacement, edited, std::filesystem::copy_options::overwrite_existing);
    return int(mrOk);
  });
  viewer->ImageEditor1->setEnabled(true);
  viewer->ImageEditor1->trigger();
  EXPECT_TRUE(Near(CentreOf(2), ColourOf(9)));
  EXPECT_TRUE(messages.Requests().empty());
}

}  // namespace
