// The batch conversion window run offscreen over real folders, with scripted answers: every format
// written and checked by ImageMagick against its source, the question before replacing a file (also one
// differing only in case), names with two dots and none, the editor's picture put back, the JPEG
// options dialog on each pick of ".JPG" and the quality without "jpeg.cfg", a multi-page TIFF source,
// files that cannot be read (a damaged picture, a FIFO, a folder) reported with their own path while
// the run goes on and counted at its end, and closing the window mid-run.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <sys/stat.h>

#include "editor/editor.h"
#include "framework/dialogs.h"
#include "imaging/registry.h"
#include "shell/batchconvertwindow.h"
#include "shell/explorerlistview.h"
#include "shell/explorertreeview.h"
#include "support/peers.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
namespace stdfs = std::filesystem;

namespace {

std::string Output(const std::vector<std::string>& argv) {
  std::string out, err;
  RunProgram(argv, &out, &err);
  return out + err;
}

class BatchWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    InitImagingLibrary();
    src = tmp.File("src");
    dst = tmp.File("dst");
    stdfs::create_directories(src);
    stdfs::create_directories(dst);
    ns = std::make_unique<TShellNamespace>(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
    editor = std::make_unique<TfrmEditor>(host);
    window = std::make_unique<TfrmBConvert>(*editor, *ns);
    window->show();
  }

  // A picture of many colours made by ImageMagick from a PPM.
  void MakePicture(const std::string& path, int width = 37, int height = 23, unsigned seed = 1) {
    const std::string ppm = tmp.File("pattern.ppm");
    WriteFileBytes(ppm, MakePpm(PatternImage(width, height, 0, seed)));
    ASSERT_EQ(RunProgram({"convert", ppm, path}), 0) << path;
  }

  void ShowFolders(const std::string& from, const std::string& to) {
    for (auto [tree, path] : {std::pair{window->Tree1, from}, std::pair{window->Tree2, to}}) {
      TGXExplorerNode* node = tree->GetNodeFromPIDL(*ns->ParsePath(path), true);
      ASSERT_TRUE(node) << path;
      tree->setCurrentItem(node);
    }
  }
  void SelectFiles(const std::vector<std::string>& names) {
    TGXExplorerListView& list = *window->lvFiles1;
    list.RefreshView(true);  // files made since the folder was shown (the watcher is not waited for)
    list.SelectionModel()->clearSelection();
    for (const std::string& name : names) {
      bool found = false;
      for (int row = 0; row < list.Items().Count(); ++row) {
        TGXItemData& item = list.Items().Item(row);
        if (stdfs::path(list.Items().GetPath(item)).filename() == name) {
          list.SetRowSelected(row, true);
          found = true;
        }
      }
      ASSERT_TRUE(found) << name;
    }
  }
  void PickFormat(const std::string& format) {
    const int index = window->cboFormat->findText(QString::fromStdString(format));
    ASSERT_GE(index, 0);
    window->cboFormat->setCurrentIndex(index);
  }
  // Converts the files of Src into Dst as Format; the messages shown come back.
  std::vector<TMessageRequest> Convert(const std::vector<std::string>& names, const std::string& format,
                                       std::vector<int> answers = {}) {
    ShowFolders(src, dst);
    SelectFiles(names);
    PickFormat(format);
    TScriptedMessages messages;
    for (int answer : answers) messages.Answer(answer);
    window->btnOk->click();
    return messages.Requests();
  }

  long Differing(const std::string& a, const std::string& b) {
    std::string out, err;
    RunProgram({"compare", "-metric", "AE", a, b, "null:"}, &out, &err);
    return std::stol(out + err);
  }

  TTempWorkFolder tmp;
  std::string src, dst;
  std::unique_ptr<TShellNamespace> ns;
  TEditorHost host;
  std::unique_ptr<TfrmEditor> editor;
  std::unique_ptr<TfrmBConvert> window;
};

// ImageMagick 6 reads a Targa file whose rows start at the bottom (the usual origin, which ours have)
// upside down, so Pillow is the Targa oracle.
TEST_F(BatchWindowTest, EveryFormatIsWrittenAndMatchesItsSource) {
  MakePicture(src + "/pic.png");
  for (const char* format : {".BMP", ".PCX", ".PNG", ".TGA", ".TIF"}) {
    const std::string written = dst + "/pic" + format;
    const auto messages = Convert({"pic.png"}, format);
    ASSERT_EQ(messages.size(), 1u) << format;
    EXPECT_EQ(messages[0].text, "Done");
    EXPECT_EQ(messages[0].caption, "Conversion");
    ASSERT_TRUE(stdfs::exists(written)) << format;
    if (std::string(format) != ".TGA") {
      EXPECT_EQ(Differing(src + "/pic.png", written), 0) << format;
    } else if (HavePillow()) {
      TRgbImage expected, got;
      ASSERT_TRUE(PillowRead(src + "/pic.png", &expected));
      ASSERT_TRUE(PillowRead(written, &got));
      EXPECT_EQ(FirstDifference(expected, got), "");
    }
  }
  // JPEG, from a smooth picture (noise loses its colour to chroma subsampling at any quality).
  std::string ppm = "P6 64 48 255\n";
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ppm += {char(x * 4), char(y * 5), char((x + y) * 2)};
  WriteFileBytes(tmp.File("smooth.ppm"), ppm);
  ASSERT_EQ(RunProgram({"convert", tmp.File("smooth.ppm"), src + "/smooth.png"}), 0);
  Convert({"smooth.png"}, ".JPG");
  const std::string psnr = Output({"compare", "-metric", "PSNR", src + "/smooth.png", dst + "/smooth.JPG", "null:"});
  EXPECT_GT(std::stod(psnr), 35.0) << psnr;
  // Without "jpeg.cfg": quality 100, not progressive.
  EXPECT_EQ(Output({"identify", "-format", "%Q %[interlace]", dst + "/smooth.JPG"}), "100 None");

  Convert({"pic.png"}, ".GIF");
  const std::string gif = Output({"giftext", dst + "/pic.GIF"});
  EXPECT_NE(gif.find("Width = 37, Height = 23"), std::string::npos) << gif;
  EXPECT_NE(gif.find("GIF file terminated normally"), std::string::npos) << gif;
}

TEST_F(BatchWindowTest, ExistingFilesAreAskedAboutAndNoLeavesThemByteForByte) {
  MakePicture(src + "/one.bmp", 10, 10, 1);
  MakePicture(src + "/two.bmp", 10, 10, 2);
  const std::string before = ReadFileBytes(src + "/one.bmp");
  // Source and destination are one folder, same format: each file asks; No, then Yes.
  ShowFolders(src, src);
  SelectFiles({"one.bmp", "two.bmp"});
  PickFormat(".BMP");
  TScriptedMessages messages;
  messages.Answer(mrNo);
  messages.Answer(mrYes);
  messages.Answer(mrOk);
  window->btnOk->click();
  ASSERT_EQ(messages.Requests().size(), 3u);
  EXPECT_EQ(messages.Requests()[0].text, src + "/one.bmp already exists.\nDo you want to overwrite it?");
  EXPECT_EQ(messages.Requests()[0].caption, "Overwrite");
  EXPECT_EQ(messages.Requests()[1].text, src + "/two.bmp already exists.\nDo you want to overwrite it?");
  EXPECT_EQ(messages.Requests()[2].text, "Done");
  EXPECT_EQ(ReadFileBytes(src + "/one.bmp"), before);
  EXPECT_FALSE(stdfs::exists(src + "/one.BMP"));
  EXPECT_FALSE(stdfs::exists(src + "/two.BMP"));  // Yes replaced two.bmp under its own spelling
}

TEST_F(BatchWindowTest, AFileDifferingOnlyInCaseIsTheOneAskedAbout) {
  MakePicture(src + "/photo.jpg");
  MakePicture(dst + "/photo.bmp", 5, 5);
  const auto messages = Convert({"photo.jpg"}, ".BMP", {mrNo});
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, dst + "/photo.bmp already exists.\nDo you want to overwrite it?");
  EXPECT_FALSE(stdfs::exists(dst + "/photo.BMP"));
  EXPECT_EQ(Output({"identify", "-format", "%w", dst + "/photo.bmp"}), "5");
}

// A name with two dots keeps the first; a file without an extension is no picture the viewer can
// pick a reader for, and says so. With one row the bar runs 0..1 (a 0..0 bar would be a busy bar).
TEST_F(BatchWindowTest, NamesWithTwoDotsOrNoneAndOneRow) {
  MakePicture(src + "/a.b.png");
  const auto messages = Convert({"a.b.png"}, ".GIF");
  ASSERT_EQ(messages.size(), 1u) << messages[0].text;
  EXPECT_TRUE(stdfs::exists(dst + "/a.b.GIF"));
  EXPECT_EQ(window->PBar->maximum(), 1);
  EXPECT_EQ(window->PBar->value(), 0);
  stdfs::rename(src + "/a.b.png", src + "/plain");
  const auto plain = Convert({"plain"}, ".GIF");
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].text.rfind(src + "/plain\n", 0), 0u) << plain[0].text;
  EXPECT_FALSE(stdfs::exists(dst + "/plain.GIF"));
}

TEST_F(BatchWindowTest, TheEditorsPictureComesBackAsItWas) {
  MakePicture(src + "/big.png", 50, 40);
  // An empty picture stays empty.
  Convert({"big.png"}, ".TGA");
  EXPECT_TRUE(editor->editImage->Graphic().IsEmpty());
  // A picture of its own comes back unchanged, pixel for pixel.
  MakePicture(tmp.File("own.png"), 12, 9, 7);
  editor->editImage->LoadFromFile(tmp.File("own.png"), 0);
  Convert({"big.png"}, ".JPG", {mrYes});
  EXPECT_EQ(editor->editImage->Graphic().Width(), 12);
  editor->editImage->SaveToFile(tmp.File("back.png"));
  EXPECT_EQ(Differing(tmp.File("own.png"), tmp.File("back.png")), 0);
}

TEST_F(BatchWindowTest, PickingJpegOpensTheQualityDialogEachTime) {
  TScriptedMessages messages;
  auto modalCount = [&] {
    return std::count_if(messages.Records().begin(), messages.Records().end(),
                         [](const auto& r) { return r.kind == TScriptedMessages::TKind::Modal; });
  };
  const int jpg = window->cboFormat->findText(".JPG");
  window->cboFormatClick(jpg);
  window->cboFormatClick(jpg);
  window->cboFormatClick(window->cboFormat->findText(".PNG"));
  EXPECT_EQ(modalCount(), 2);
  EXPECT_EQ(messages.Records().front().text, "TfrmJPEGCompression");
}

TEST_F(BatchWindowTest, AMultiPageTiffSourceIsConverted) {
  MakePicture(tmp.File("p1.png"), 20, 10, 1);
  MakePicture(tmp.File("p2.png"), 20, 10, 2);
  ASSERT_EQ(RunProgram({"convert", tmp.File("p1.png"), tmp.File("p2.png"), "-compress", "None", src + "/pages.tif"}), 0);
  const auto messages = Convert({"pages.tif"}, ".PNG");
  ASSERT_EQ(messages.size(), 1u) << messages[0].text;
  EXPECT_EQ(Differing(tmp.File("p1.png"), dst + "/pages.PNG"), 0);
}

TEST_F(BatchWindowTest, UnreadableFilesAreReportedWithTheirPathAndTheRunGoesOn) {
  MakePicture(src + "/good.png");
  // A damaged picture: a real PNG cut short.
  MakePicture(tmp.File("whole.png"), 64, 64);
  const std::string whole = ReadFileBytes(tmp.File("whole.png"));
  WriteFileBytes(src + "/cut.png", whole.substr(0, 60));
  ASSERT_EQ(mkfifo((src + "/pipe.png").c_str(), 0600), 0);
  stdfs::create_directories(src + "/folder.png");
  const auto messages = Convert({"cut.png", "folder.png", "good.png", "pipe.png"}, ".BMP");
  ASSERT_EQ(messages.size(), 4u);
  // In the list's order (folders first): the path, a line break and the reason.
  const std::string expected[3][2] = {{"folder.png", "Is a directory"}, {"cut.png", "Read Error"},
                                      {"pipe.png", "Not a regular file"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(messages[i].caption, "Error");
    EXPECT_EQ(messages[i].type, TMsgDlgType::mtError);
    EXPECT_EQ(messages[i].text.rfind(src + "/" + expected[i][0] + "\n", 0), 0u) << messages[i].text;
    EXPECT_NE(messages[i].text.find(expected[i][1]), std::string::npos) << messages[i].text;
  }
  // The end of the run says how many files were converted, not "Done".
  EXPECT_EQ(messages[3].text, "1 of 4 files converted; 3 failed.");
  EXPECT_EQ(messages[3].caption, "Conversion");
  EXPECT_TRUE(stdfs::exists(dst + "/good.BMP"));
  EXPECT_FALSE(stdfs::exists(dst + "/cut.BMP"));
  EXPECT_FALSE(stdfs::exists(dst + "/pipe.BMP"));
  // A run in which every file failed never reads as a success.
  const auto none = Convert({"cut.png", "pipe.png"}, ".GIF");
  ASSERT_EQ(none.size(), 3u);
  EXPECT_EQ(none[2].text, "0 of 2 files converted; 2 failed.");
}

TEST_F(BatchWindowTest, AnExtensionOutsideTheSevenIsRefusedAndNothingWritten) {
  MakePicture(tmp.File("own.png"));
  editor->editImage->LoadFromFile(tmp.File("own.png"), 0);
  TScriptedMessages messages;
  window->SaveImageAs(dst + "/own.dcx");
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].text, dst + "/own.dcx is not a valid formats:\nBMP, GIF, JPG, PCX, PNG, TGA, and TIF");
  EXPECT_EQ(messages.Requests()[0].caption, "Error");
  EXPECT_TRUE(stdfs::is_empty(dst));
}

TEST_F(BatchWindowTest, WithoutFoldersOrSelectionConvertDoesNothing) {
  MakePicture(src + "/pic.png");
  TScriptedMessages messages;
  window->btnOk->click();  // no folder in either list
  ShowFolders(src, dst);
  window->btnOk->click();  // no row selected
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_TRUE(stdfs::is_empty(dst));
}

TEST_F(BatchWindowTest, ClosingTheWindowMidRunStopsAfterTheCurrentFile) {
  for (const char* name : {"a.png", "b.png", "c.png"}) MakePicture(src + "/" + name);
  ShowFolders(src, dst);
  SelectFiles({"a.png", "b.png", "c.png"});
  PickFormat(".PNG");
  // While the first file's question is open the user closes the window, then answers Yes.
  MakePicture(dst + "/a.PNG", 3, 3);
  std::vector<std::string> shown;
  bool convertEnabled = true;
  const TMessageHandler previous = SetMessageHandler([&](const TMessageRequest& request) {
    shown.push_back(request.text);
    if (request.caption != "Overwrite") return int(mrOk);
    convertEnabled = window->btnOk->isEnabled();
    window->close();
    return int(mrYes);
  });
  window->btnOk->click();
  SetMessageHandler(previous);
  EXPECT_FALSE(convertEnabled);
  // The window says how far the run got before it closes.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], "Stopped after 1 of 3 files; 1 converted.");
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->Running());
  EXPECT_EQ(Differing(src + "/a.png", dst + "/a.PNG"), 0);
  EXPECT_FALSE(stdfs::exists(dst + "/b.PNG"));
  ASSERT_EQ(window->LastResults().size(), 3u);
  EXPECT_EQ(window->LastResults()[1].outcome, TBatchOutcome::NotRun);
}

// A window that was never shown (made, run and destroyed, as a benchmark or a script does) converts and
// goes without its panes' last events reaching the list interactions after the panes before them are
// gone (run under AddressSanitizer as well).
TEST_F(BatchWindowTest, AWindowNeverShownConvertsAndIsDestroyedCleanly) {
  MakePicture(src + "/pic.png");
  window = std::make_unique<TfrmBConvert>(*editor, *ns);
  const std::vector<TMessageRequest> shown = Convert({"pic.png"}, ".PNG");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Done");
  EXPECT_TRUE(stdfs::exists(dst + "/pic.PNG"));
  window.reset();
  QCoreApplication::processEvents();
}

}  // namespace
