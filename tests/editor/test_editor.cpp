// The editor window offscreen, driven through its commands with the dialog seam and a recording host:
// undo counts, commands that fail or change nothing, the Save As checks and their order, saving by
// extension (checked with ImageMagick), the note and link order, the save-changes question, crop at a
// zoom, cut, open and resize.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <sstream>
#include <fstream>

#include "editor/core/editorhost.h"
#include "editor/editor.h"
#include "editor/jpegconfig.h"
#include "editor/resize.h"
#include "framework/dialogs.h"
#include "framework/workfolder.h"
#include "framework/qt/printer.h"
#include "imaging/printfit.h"
#include "imaging/qt/dibprinter.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "platform/help.h"
#include <QPrinter>
#include <QPageSize>
#include "support/imagecheck.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

namespace quorel {
namespace {

// A host over one capture-list entry that records what the editor asks of it, in order.
struct TRecordingHost : TEditorHost {
  bool entry = true;
  std::string path, url;
  std::vector<std::string> listFiles;
  std::vector<std::string> calls;
  std::deque<int> confirmAnswers;
  bool hasRecord = false;
  std::vector<std::string> noteLines;

  bool HasEntry() const override { return entry; }
  std::string EntryPath() const override { return path; }
  std::string EntryUrl() const override { return url; }
  void SetEntryPath(const std::string& p) override {
    calls.push_back("SetEntryPath " + p);
    path = p;
  }
  void MarkEntrySaved(const std::string& p, bool icon) override {
    calls.push_back("MarkEntrySaved " + p + (icon ? " icon" : ""));
  }
  bool IsCaptureListFile(const std::string& p) const override {
    return std::find(listFiles.begin(), listFiles.end(), p) != listFiles.end();
  }
  int ConfirmOverwriteLinked(const std::string& p) override {
    calls.push_back("ConfirmOverwriteLinked " + p);
    if (confirmAnswers.empty()) return 1;
    const int a = confirmAnswers.front();
    confirmAnswers.pop_front();
    return a;
  }
  void EditNote(std::vector<std::string>& lines) override {
    calls.push_back("EditNote");
    lines = noteLines;
  }
  bool UpdateLink(const std::string& p, const std::string& u, const std::vector<std::string>& lines) override {
    calls.push_back("UpdateLink " + p + " " + u + " " + std::to_string(lines.size()));
    return hasRecord;
  }
  void AddLink(const std::string& p, const std::string& u, const std::vector<std::string>& lines) override {
    calls.push_back("AddLink " + p + " " + u + " " + std::to_string(lines.size()));
  }
};

std::unique_ptr<TDibGraphic> Pattern(int w, int h) {
  auto g = std::make_unique<TDibGraphic>();
  g->NewImage(w, h, ifTrueColor, nullptr, 96, 96);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g->SetPixelColor(x, y, RGB(uint8_t(x * 7), uint8_t(y * 5), uint8_t((x + y) * 3)));
  return g;
}

std::string Peer(const std::vector<std::string>& argv) {
  std::string out;
  RunProgram(argv, &out);
  return out;
}

struct EditorTest : testing::Test {
  EditorTest() {
    TestApp();
    InitImagingLibrary();
    host.path = temp.File("pic1.png");
    editor = std::make_unique<TfrmEditor>(host);
    editor->OpenPicture(*Pattern(40, 30), host.path, true);
  }
  TfrmEditor& E() { return *editor; }
  const TDibGraphic& Picture() { return editor->editImage->Graphic(); }

  TTempWorkFolder temp;
  TScriptedMessages messages;
  TRecordingHost host;
  std::unique_ptr<TfrmEditor> editor;
};

TEST_F(EditorTest, SixChangesKeepFiveUndoStepsAndPictureStaysChanged) {
  const uint32_t first = Picture().GetPixelColor(0, 0);
  for (int i = 0; i < 6; ++i) E().Inverted1->trigger();
  EXPECT_EQ(E().UndoCount(), 5);
  EXPECT_EQ(E().ChangeCount(), 6);
  for (int i = 0; i < 5; ++i) E().Undo1->trigger();
  EXPECT_FALSE(E().Undo1->isEnabled());
  EXPECT_TRUE(E().Modified());
  EXPECT_EQ(E().ChangeCount(), 1);
  EXPECT_NE(Picture().GetPixelColor(0, 0), first);  // one negative is left
  E().Undo1->trigger();                             // nothing left to undo
  EXPECT_EQ(E().ChangeCount(), 1);
}

TEST_F(EditorTest, CommandsThatFailOrChangeNothingLeaveEverything) {
  // Rotation by a text that is not a number: an error, no change, no undo step.
  messages.AnswerInput("abc");
  E().ByAngleDegrees1->trigger();
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].caption, "Error");
  // Cancelled rotation, resize and wave dialogs.
  messages.CancelInput();
  E().ByAngleDegrees1->trigger();
  E().Resize1->trigger();
  E().Wave1->trigger();
  EXPECT_FALSE(std::filesystem::exists(WorkFolderPath("del1.bmp")));
  // Crop and cut without a selection.
  E().Crop1->trigger();
  E().Cut1->trigger();
  EXPECT_EQ(E().UndoCount(), 0);
  EXPECT_EQ(E().ChangeCount(), 0);
  EXPECT_FALSE(E().Modified());
  EXPECT_EQ(Picture().Width(), 40);
  // Every command on an empty picture does nothing.
  TfrmEditor empty(host);
  for (QAction* a : {empty.Grayscale1, empty.Inverted1, empty.Horizontal1, empty.Vertical1, empty.Sharpen1,
                     empty.Smooth1, empty.Emboss1, empty.Right1, empty.Down1, empty.Blur2, empty.ByAngleDegrees1})
    a->trigger();
  EXPECT_EQ(empty.ChangeCount(), 0);
  EXPECT_EQ(empty.UndoCount(), 0);
}

TEST_F(EditorTest, RotationAcceptsCommaDecimalAndKeepsOneStep) {
  messages.AnswerInput("90,0");
  E().ByAngleDegrees1->trigger();
  EXPECT_EQ(Picture().Width(), 30);
  EXPECT_EQ(Picture().Height(), 40);
  EXPECT_EQ(E().UndoCount(), 1);
}

TEST_F(EditorTest, SaveAsRefusalsComeBeforeAnyQuestionAndChangeNothing) {
  const std::string program = QCoreApplication::applicationDirPath().toStdString();
  struct Case {
    std::string chosen;
    std::string message;
  } cases[] = {
      {program + "/x.png", "You cannot save to the same folder as Quorel."},
      {WorkFolderPath("x.png"), "You cannot save to the same folder as Quorel."},
      {temp.File("noext"), "Please enter the proper image extension (.bmp, .gif, .jpg, .pcx, .png, .tga, or .tif)."},
      {temp.File("x.webp"), "Valid formats are:\nBMP, GIF, JPG, PCX, PNG, TGA, and TIF"},
  };
  E().Inverted1->trigger();
  for (const Case& c : cases) {
    TScriptedMessages m;
    m.AnswerFile({c.chosen});
    EXPECT_FALSE(E().SaveAs1Click());
    ASSERT_EQ(m.Requests().size(), 1u) << c.chosen;
    EXPECT_EQ(m.Requests()[0].text, c.message);
    EXPECT_FALSE(std::filesystem::exists(c.chosen));
  }
  EXPECT_TRUE(host.calls.empty());  // neither asked about links nor renamed
  EXPECT_EQ(E().FileName(), host.path);
  EXPECT_TRUE(E().Modified());
}

TEST_F(EditorTest, SaveAsLoopsOnNameInUseAndDeclinedLinkThenSavesAndUpdatesEntry) {
  const std::string inUse = temp.File("pic2.png"), linked = temp.File("linked.png"), chosen = temp.File("new.png");
  host.listFiles = {inUse};
  host.confirmAnswers = {0};
  host.url = "http://example.com/page";
  host.noteLines = {"a", "b"};
  messages.AnswerFile({inUse});
  messages.AnswerFile({linked});
  messages.AnswerFile({chosen});
  messages.Answer(mrOk);   // "is currently being used"
  messages.Answer(mrYes);  // add comments
  E().Inverted1->trigger();
  ASSERT_TRUE(E().SaveAs1Click());
  EXPECT_TRUE(std::filesystem::exists(chosen));
  EXPECT_FALSE(std::filesystem::exists(linked));
  EXPECT_EQ(messages.FileRequests().front().fileName, "pic1.png");
  EXPECT_EQ(messages.FileRequests().front().filterIndex, 5);
  EXPECT_EQ(messages.FileRequests().front().initialDir, temp.path);
  ASSERT_TRUE(messages.FileRequests().front().onTypeChange);
  EXPECT_EQ(messages.FileRequests().front().onTypeChange("shot.png", 3), "shot.jpg");
  ASSERT_EQ(messages.Requests().size(), 2u);
  EXPECT_EQ(messages.Requests()[0].text, inUse + " is currently being used by Quorel.\nPlease select another name.");
  EXPECT_EQ(messages.Requests()[1].text, chosen + " has a URL. Do you want to add comments for this image?");
  const std::vector<std::string> want = {
      "ConfirmOverwriteLinked " + linked,  "ConfirmOverwriteLinked " + chosen, "SetEntryPath " + chosen,
      "MarkEntrySaved " + chosen + " icon", "EditNote",                          "UpdateLink " + chosen + " http://example.com/page 2",
      "AddLink " + chosen + " http://example.com/page 2"};
  EXPECT_EQ(host.calls, want);
  EXPECT_EQ(E().FileName(), chosen);
  EXPECT_FALSE(E().Modified());
  // Undo after the save marks the picture changed again.
  E().Undo1->trigger();
  EXPECT_TRUE(E().Modified());
}

TEST_F(EditorTest, SaveAsOverTheOpenFileSkipsNameInUse) {
  host.listFiles = {host.path};
  messages.AnswerFile({host.path});
  messages.Answer(mrNo);  // no note; the link is still updated
  host.url = "http://x";
  host.hasRecord = true;
  ASSERT_TRUE(E().SaveAs1Click());
  EXPECT_EQ(Peer({"identify", "-format", "%w %h %m", host.path}), "40 30 PNG");
  const std::vector<std::string> want = {"ConfirmOverwriteLinked " + host.path, "MarkEntrySaved " + host.path + " icon",
                                         "UpdateLink " + host.path + " http://x 0"};
  EXPECT_EQ(host.calls, want);
}

TEST_F(EditorTest, WorkFolderCaptureOpensSaveAsAtTheDialogDefaultFolder) {
  E().OpenPicture(*Pattern(4, 4), WorkFolderPath("pic3.bmp"), true);
  messages.CancelFile();
  EXPECT_FALSE(E().SaveAs1Click());
  EXPECT_EQ(messages.FileRequests().front().initialDir, "");
  EXPECT_EQ(messages.FileRequests().front().filterIndex, 1);
}

TEST_F(EditorTest, SavedFilesByExtension) {
  host.entry = false;
  WriteJpegConfig(TJpegConfig{37, true});
  // ImageMagick's format name; for the JPEG also the quality and interlace "jpeg.cfg" asked for.
  const std::pair<const char*, const char*> cases[] = {
      {"a.gif", "GIF"}, {"a.jpg", "JPEG 37 JPEG"}, {"a.bmp", "BMP3"}, {"a.pcx", "PCX"},
      {"a.png", "PNG"}, {"a.tga", "TGA"},          {"a.tif", "TIFF"}};
  for (const auto& [name, want] : cases) {
    TScriptedMessages m;
    m.AnswerFile({temp.File(name)});
    m.AnswerModal(mrOk);  // the JPEG options dialog
    ASSERT_TRUE(E().SaveAs1Click()) << name;
    const bool jpeg = std::string(name) == "a.jpg";
    EXPECT_EQ(Peer({"identify", "-format", jpeg ? "%m %Q %[interlace]" : "%m", temp.File(name)}), want);
    EXPECT_EQ(Peer({"identify", "-format", "%w %h", temp.File(name)}), "40 30") << name;
  }
  // A GIF is reduced to a palette of at most 256 colours.
  EXPECT_LE(std::stoi(Peer({"identify", "-format", "%k", temp.File("a.gif")})), 256);
}

TEST_F(EditorTest, PaletteDisplaysReduceBeforeSavingAndJpegGoesTrueColour) {
  host.entry = false;
  struct Case {
    int depth;
    const char* name;
    TImageFormat viewerAfter;
  } cases[] = {{8, "a.bmp", ifColor256}, {8, "b.png", ifColor256}, {4, "c.bmp", ifColor16}, {4, "c.pcx", ifColor16},
               {8, "d.jpg", ifTrueColor}, {24, "e.bmp", ifTrueColor}};
  for (const Case& c : cases) {
    platform::DisplayInfo display;
    display.colorDepth = c.depth;
    display.hasPalette = c.depth <= 8;
    platform::SetDisplayInfo(display);
    E().OpenPicture(*Pattern(40, 30), "", false);
    TScriptedMessages m;
    m.AnswerFile({temp.File(c.name)});
    m.AnswerModal(mrOk);
    ASSERT_TRUE(E().SaveAs1Click()) << c.name << (m.Requests().empty() ? "" : m.Requests().back().text);
    EXPECT_EQ(Picture().ImageFormat(), c.viewerAfter) << c.name;
    const int colors = std::stoi(Peer({"identify", "-format", "%k", temp.File(c.name)}));
    EXPECT_LE(colors, c.viewerAfter == ifColor16 ? 16 : c.viewerAfter == ifColor256 ? 256 : 40 * 30) << c.name;
  }
  platform::SetDisplayInfo(platform::DisplayInfo{});
}

TEST_F(EditorTest, PasteAsNewFollowsTheClipboardAndReplacesThePictureWithOneStep) {
  QApplication::clipboard()->clear();
  EXPECT_FALSE(E().Paste1->isEnabled());
  E().Paste1Click();  // nothing on the clipboard: nothing changes
  EXPECT_EQ(E().ChangeCount(), 0);
  EXPECT_TRUE(E().FromCaptureList());
  QImage image(5, 3, QImage::Format_RGB32);
  image.fill(Qt::red);
  QApplication::clipboard()->setImage(image);
  EXPECT_TRUE(E().Paste1->isEnabled());
  E().Paste1->trigger();  // not modified: no question
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_EQ(Picture().Width(), 5);
  EXPECT_EQ(E().UndoCount(), 1);
  EXPECT_FALSE(E().FromCaptureList());
  EXPECT_EQ(E().FileName(), "");
  EXPECT_EQ(E().StatusText(), "5 x 3");
  // Modified: Yes, then a cancelled Save As, stops the paste.
  messages.Answer(mrYes);
  messages.CancelFile();
  E().Paste1->trigger();
  EXPECT_EQ(E().UndoCount(), 1);
}

// Palette PNGs as ImageMagick writes them (a flat colour as a 1-bit palette of that colour and white, two
// colours as 2 bits, a 4-bit palette), pasted as another program's copy arrives: decoded from PNG. The
// pasted picture shows the file's colours and its negative each colour inverted.
TEST_F(EditorTest, PastedPalettePicturesKeepTheirColoursAndNegateEachColour) {
  const std::vector<std::vector<std::string>> pictures = {
      {"-size", "20x10", "xc:#3060a0"},
      {"-size", "20x10", "xc:#3060a0", "-fill", "#f0c020", "-draw", "rectangle 0,0 9,9"},
      {"-size", "24x6", "gradient:#3060a0-#f0c020", "-colors", "12", "-define", "png:bit-depth=4", "-define",
       "png:color-type=3"},
  };
  const std::string file = temp.File("copied.png");
  for (const std::vector<std::string>& make : pictures) {
    std::vector<std::string> argv{"convert"};
    argv.insert(argv.end(), make.begin(), make.end());
    argv.push_back(file);
    ASSERT_EQ(RunProgram(argv), 0) << make[2];
    const std::string rgb = Peer({"convert", file, "-depth", "8", "rgb:-"});
    std::string negative = rgb;
    for (char& byte : negative) byte = char(255 - uint8_t(byte));
    QApplication::clipboard()->setImage(QImage(QString::fromStdString(file), "PNG"));
    if (E().Modified()) messages.Answer(mrNo);  // the negative before is not saved
    E().Paste1->trigger();
    const std::vector<uint8_t> pasted = RgbOf(Picture());
    EXPECT_EQ(std::string(pasted.begin(), pasted.end()), rgb) << make[2];
    E().Inverted1->trigger();
    const std::vector<uint8_t> negated = RgbOf(Picture());
    EXPECT_EQ(std::string(negated.begin(), negated.end()), negative) << make[2];
  }
}

TEST_F(EditorTest, HelpOpensTheEditorPage) {
  platform::FakeHelpViewer help;
  E().Help1->trigger();
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0], (platform::FakeHelpViewer::Request{platform::HelpCommand::Context, 102}));
}

TEST_F(EditorTest, YesThenCancelledSaveStopsClosing) {
  E().show();
  // A picture without a file: Yes to the question runs Save As, which is cancelled.
  E().OpenPicture(*Pattern(4, 4), "", false);
  E().Inverted1->trigger();
  messages.Answer(mrYes);
  messages.CancelFile();
  EXPECT_FALSE(E().close());
  EXPECT_TRUE(E().isVisible());
  messages.Answer(mrNo);
  EXPECT_TRUE(E().close());
}

TEST_F(EditorTest, CropAtTwoHundredPercentAndCutFillsWhite) {
  E().cboZoomClick(8);  // 200 %
  E().Select1->trigger();
  E().editImageQuickSelect(*Pattern(2, 2), TRect{10, 8, 30, 28});
  EXPECT_TRUE(E().HasSelection());
  E().Crop1->trigger();
  EXPECT_EQ(Picture().Width(), 10);
  EXPECT_EQ(Picture().Height(), 10);
  EXPECT_EQ(Picture().GetPixelColor(0, 0), RGB(5 * 7, 4 * 5, 9 * 3));
  EXPECT_EQ(E().StatusText(), "10 x 10");
  E().Undo1->trigger();
  E().cboZoomClick(4);
  E().Select1->trigger();
  E().editImageQuickSelect(*Pattern(2, 2), TRect{2, 2, 5, 4});
  E().Cut1->trigger();
  EXPECT_EQ(Picture().GetPixelColor(2, 2), RGB(255, 255, 255));
  EXPECT_EQ(Picture().GetPixelColor(4, 3), RGB(255, 255, 255));
  EXPECT_EQ(Picture().GetPixelColor(5, 3), RGB(35, 15, 24));
  EXPECT_EQ(E().editImage->ZoomPercent(), 100.0f);
  EXPECT_EQ(E().UndoCount(), 1);
}

// Select after an earlier selection starts without a rectangle: Cut or Crop before a new one is drawn
// changes nothing (not the earlier area), and a rectangle drawn then is the one they take.
TEST_F(EditorTest, SelectForgetsTheEarlierRectangle) {
  for (QAction* command : {E().Cut1, E().Crop1}) {
    E().Select1->trigger();
    E().editImageQuickSelect(*Pattern(2, 2), TRect{2, 2, 5, 4});
    E().CopytoClipboard1->trigger();  // ends that selection
    E().Select1->trigger();
    EXPECT_TRUE(E().Cut1->isEnabled() && E().Crop1->isEnabled()) << command->text().toStdString();
    command->trigger();
    EXPECT_EQ(E().UndoCount(), 0) << command->text().toStdString();
    EXPECT_EQ(Picture().GetPixelColor(2, 2), RGB(14, 10, 12)) << command->text().toStdString();
    EXPECT_EQ(Picture().Width(), 40) << command->text().toStdString();
  }
  E().Select1->trigger();
  E().editImageQuickSelect(*Pattern(2, 2), TRect{10, 10, 14, 13});
  E().Crop1->trigger();
  EXPECT_EQ(Picture().Width(), 4);
  EXPECT_EQ(Picture().Height(), 3);
}

// Select pressed again within seconds of a drag: the old outline goes at once, and the drag's timer,
// which returns the mouse to panning, no longer ends the new selection before it is drawn; the next
// drag selects and Cut whitens what it selected.
TEST_F(EditorTest, SelectAgainSoonAfterADragStartsAFreshSelection) {
  // Larger than the window, so the picture starts at the viewer's corner at 100 %.
  E().OpenPicture(*Pattern(900, 700), host.path, true);
  E().resize(500, 400);
  E().show();
  QWidget* vp = E().editImage->viewport();
  const auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(p), QPointF(vp->mapToGlobal(p)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &e);
  };
  const auto drag = [&](QPoint from, QPoint to) {
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  };
  const auto shot = [&] { return vp->grab().toImage(); };
  E().Select1->trigger();
  const QImage plain = shot();
  drag({20, 20}, {100, 80});
  ASSERT_TRUE(shot() != plain) << "the drag's outline shows";
  E().Select1->trigger();
  EXPECT_TRUE(shot() == plain) << "the old outline is gone";
  QTest::qWait(E().SelectTimer->interval() + 300);  // the first drag's timer would have run out
  EXPECT_EQ(int(E().editImage->MouseMode()), int(mmQuickSelectKeep));
  drag({200, 140}, {300, 240});
  E().Cut1->trigger();
  EXPECT_EQ(E().UndoCount(), 1);
  EXPECT_EQ(Picture().GetPixelColor(250, 190), RGB(255, 255, 255));
  EXPECT_NE(Picture().GetPixelColor(60, 50), RGB(255, 255, 255));
}

// The status line follows the picture's size through every change and its undo.
TEST_F(EditorTest, StatusLineShowsTheSizeAfterEveryChange) {
  const auto shows = [&] { return QStringLiteral("%1 x %2").arg(Picture().Width()).arg(Picture().Height()); };
  EXPECT_EQ(E().StatusText(), "40 x 30");
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"rotate", [&] {
         messages.AnswerInput("90");
         E().ByAngleDegrees1->trigger();
       }},
      {"crop", [&] {
         E().Select1->trigger();
         E().editImageQuickSelect(*Pattern(2, 2), TRect{1, 1, 11, 6});
         E().Crop1->trigger();
       }},
      {"undo the crop", [&] { E().Undo1->trigger(); }},
      {"undo the rotation", [&] { E().Undo1->trigger(); }},
  };
  QString before = E().StatusText();
  for (const auto& [name, step] : steps) {
    step();
    EXPECT_EQ(E().StatusText(), shows()) << name;
    EXPECT_NE(E().StatusText(), before) << name;
    before = E().StatusText();
  }
}

// A small damaged file claiming more pixels than any picture is loaded with is refused with the
// thumbnails' message before it costs memory, and the picture shown stays.
TEST_F(EditorTest, OpeningAPictureBeyondThePixelLimitKeepsThePicture) {
  const std::string huge = temp.File("huge.bmp");
  std::ofstream(huge, std::ios::binary) << BmpClaimingAHugePicture(30000, 30000);
  EXPECT_FALSE(E().OpenFile(huge));
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].text,
            huge + " cannot be opened. The picture has 30000 x 30000 pixels, more than the 268435456 allowed");
  EXPECT_EQ(E().FileName(), host.path);
  EXPECT_EQ(Picture().Width(), 40);
}

TEST_F(EditorTest, FailedOpenKeepsPictureAndOpenClearsUndo) {
  E().Inverted1->trigger();
  const std::string bad = temp.File("bad.png");
  std::ofstream(bad) << "not a picture";
  messages.AnswerFile({bad});
  messages.Answer(mrNo);  // do not save changes
  E().Open1->trigger();
  ASSERT_EQ(messages.Requests().size(), 2u);
  EXPECT_NE(messages.Requests()[1].text, "Compressed TIFF is not supported.");
  // The box names the file, then the reader's cause.
  const std::string said = messages.Requests()[1].text;
  EXPECT_EQ(said.rfind(bad + " cannot be opened. ", 0), 0u) << said;
  EXPECT_GT(said.size(), (bad + " cannot be opened. ").size()) << said;
  EXPECT_EQ(E().FileName(), host.path);
  EXPECT_EQ(E().UndoCount(), 1);
  const std::string good = temp.File("good.bmp");
  {
    TfrmEditor other(host);
    other.editImage->SetGraphic(Pattern(7, 5).get());
    other.editImage->SaveToFile(good);
  }
  messages.AnswerFile({good});
  messages.Answer(mrNo);
  E().Open1->trigger();
  EXPECT_EQ(E().FileName(), good);
  EXPECT_EQ(E().UndoCount(), 0);
  EXPECT_FALSE(E().Modified());
  EXPECT_FALSE(E().FromCaptureList());
  EXPECT_EQ(E().StatusText(), "7 x 5");
}

TEST_F(EditorTest, ResizeKeepsAspectByDefault) {
  messages.AnswerModal([](const TModalRequest& r) {
    auto* dialog = static_cast<TfrmResize*>(r.window);
    EXPECT_EQ(dialog->edWidth->text(), "40");
    dialog->edWidth->setText("20");
    EXPECT_EQ(dialog->edHeight->text(), "15");
    dialog->edHeight->setText("5");
    dialog->btnOKClick();
    return dialog->result();
  });
  E().Resize1->trigger();
  EXPECT_EQ(Picture().Width(), 7);
  EXPECT_EQ(Picture().Height(), 5);
  EXPECT_EQ(E().UndoCount(), 1);
}

// The dialog opens with "Maintain Aspect Ratio" ticked each time, also after it was left unticked.
TEST_F(EditorTest, ResizeDialogOpensTickedEachTime) {
  // Unticked, 40 x 30 becomes the 20 x 20 typed; the next dialog is ticked again.
  const struct {
    bool untick;
    const char* side;
  } passes[] = {{true, "20"}, {false, "10"}};
  for (const auto& pass : passes) {
    bool ticked = false;
    messages.AnswerModal([&](const TModalRequest& r) {
      auto* dialog = static_cast<TfrmResize*>(r.window);
      ticked = dialog->cbRatio->isChecked();
      if (pass.untick) dialog->cbRatio->setChecked(false);
      dialog->edWidth->setText(pass.side);
      dialog->edHeight->setText(pass.side);
      dialog->btnOKClick();
      return dialog->result();
    });
    E().Resize1->trigger();
    EXPECT_TRUE(ticked) << pass.side;
    EXPECT_EQ(Picture().Width(), std::atoi(pass.side));
    EXPECT_EQ(Picture().Height(), std::atoi(pass.side));
  }
}

TEST_F(EditorTest, PrintToPdfFittingPictureIsOneCentredPageTallOneStrips) {
  platform::DisplayInfo display;
  display.width = 800;
  display.height = 600;
  platform::SetDisplayInfo(display);
  QPrinter& q = Printer();
  q.setOutputFormat(QPrinter::PdfFormat);
  q.setResolution(100);
  q.setPageSize(QPageSize(QPageSize::Letter));
  q.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
  const TPrinterMetrics m = DefaultPrinter().Metrics();
  for (auto [w, h] : {std::pair{40, 30}, std::pair{40, 3000}}) {
    const std::string pdf = temp.File("print" + std::to_string(h) + ".pdf");
    q.setOutputFileName(QString::fromStdString(pdf));
    E().OpenPicture(*Pattern(w, h), "", false);
    messages.AnswerPrint(true);
    E().Print1->trigger();
    const auto plan = PlanRegularPrint(w, h, m.PageWidth, m.PageHeight, 800, 600);
    const std::string info = Peer({"pdfinfo", pdf});
    EXPECT_NE(info.find("Pages:           " + std::to_string(plan.size()) + "\n"), std::string::npos) << info;
    // One picture per page, of the rows of its strip.
    const std::string images = Peer({"pdfimages", "-list", pdf});
    std::istringstream lines(images);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);  // the two header lines
    size_t count = 0;
    int rows = 0;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      int page = 0, num = 0, width = 0, height = 0;
      std::string type;
      fields >> page >> num >> type >> width >> height;
      EXPECT_EQ(page, int(count) + 1);
      EXPECT_EQ(width, w);
      EXPECT_EQ(height, plan[count].Rows);
      rows += height;
      ++count;
    }
    EXPECT_EQ(count, plan.size()) << images;
    EXPECT_EQ(rows, h);
  }
  EXPECT_EQ(PlanRegularPrint(40, 30, m.PageWidth, m.PageHeight, 800, 600).size(), 1u);
  EXPECT_GE(PlanRegularPrint(40, 3000, m.PageWidth, m.PageHeight, 800, 600).size(), 2u);
}

}  // namespace
}  // namespace quorel
