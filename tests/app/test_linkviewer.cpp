// The link viewer offscreen: its cells from the background fill (centred, cached by file), the checks of
// every activation with the warning, the re-entry guard and the empty-database shutdown, the selection
// with the GIF rule, and the three commands with their texts and effects on the database, the notes,
// the capture list and the thumbnails viewer; the ZivOduz commands of both windows.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/commands.h"
#include "app/core/capturefiles.h"
#include "app/core/linkdb.h"
#include "app/core/linkgrid.h"
#include "app/linkviewer.h"
#include "app/mainwindow.h"
#include "app/notedialogs.h"
#include "app/thumbcommands.h"
#include "app/thumbviewer.h"
#include "framework/dialogs.h"
#include "framework/workfolder.h"
#include "imaging/dibgraphic.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/qt/imagescrollbox.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "platform/launcher.h"
#include "support/fakeservices.h"
#include "support/peers.h"
#include "support/fulldisk.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

QRgb ColourOf(int i) { return qRgb((i * 40) % 256, 255 - (i * 20) % 256, (i * 90) % 256); }

// Compares red, green and blue only, allowing 2 steps per channel, so colours blended by shrinking
// a picture into its cell still match.
bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
}


// Each test gets a fresh temporary work folder with a shots folder for pictures, scripted message
// boxes, recording services and at most one viewer, built by Make.
struct LinkViewer : ::testing::Test {
  LinkViewer() {
    // The imaging library and the bitmap format are set up before any test writes a capture file
    // through them.
    InitImagingLibrary();
    RegisterBitmapFormatIfMissing();
    shots = temp.File("shots");
    fs::create_directory(shots);
  }
  ~LinkViewer() override { viewer.reset(); }

  // A 200 x 100 picture of one colour in the shots folder, recorded with Url (and a note when given).
  std::string Linked(int colour, int format = cfBmp, const std::string& url = "",
                     const std::vector<std::string>& note = {}) {
    TDibGraphic picture;
    picture.NewImage(200, 100, ifTrueColor, nullptr, 0, 0);
    const QRgb c = ColourOf(colour);
    for (int y = 0; y < picture.Height(); ++y) {
      // The 24-bit scan lines hold each pixel as blue, green, red, so the three bytes are written
      // in that order.
      uint8_t* row = picture.ScanLine(y);
      for (int x = 0; x < picture.Width(); ++x) {
        row[3 * x] = static_cast<uint8_t>(qBlue(c));
        row[3 * x + 1] = static_cast<uint8_t>(qGreen(c));
        row[3 * x + 2] = static_cast<uint8_t>(qRed(c));
      }
    }
    const std::string path = WriteCaptureFile(picture, format, shots);
    AddLink(path, url.empty() ? "http://example.com/" + std::to_string(colour) : url, note, false);
    return path;
  }
  void Make() {
    viewer = std::make_unique<TfrmURLImg>(services);
    // Open is false without a database, so tests write their records with Linked or AddLink before
    // calling Make.
    ASSERT_TRUE(viewer->Open());
  }
  void Activate() {
    // Filling goes on while events are processed, so the cells can only be read once WaitFilled
    // returns.
    viewer->FormActivate();
    WaitFilled();
  }
  void WaitFilled() {
    QElapsedTimer clock;
    // Gives the fill up to 60 seconds, handing the event loop 20 milliseconds at a time; the last
    // processEvents delivers what the fill queued as it ended, and the assertion fails the test if
    // it is still running.
    clock.start();
    while (viewer->Filling() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    ASSERT_FALSE(viewer->Filling());
  }
  QRgb CentreOf(int index) const {
    const QImage cell = viewer->Thumbnail(index);
    // The alpha byte is masked off so the value compares with plain RGB; a null cell yields 0, the
    // same as black, so a test checks isNull first where black is expected.
    return cell.isNull() ? 0 : cell.pixel(cell.width() / 2, cell.height() / 2) & 0xFFFFFF;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    // The texts of all message boxes asked for, in the order they came.
    for (const auto& r : messages.Requests()) texts.push_back(r.text);
    return texts;
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    // Reads the database file afresh from the work folder, so it shows what is on disk rather than
    // the viewer's model.
    for (const TLinkRecord& r : ReadLinkFile(WorkFolderPath("urlpath.dat"))) paths.push_back(r.path);
    return paths;
  }

  TTempWorkFolder temp;
  std::string shots;
  TScriptedMessages messages;
  TRecordingServices services;
  std::unique_ptr<TfrmURLImg> viewer;
};

}  // namespace

TEST_F(LinkViewer, CellsShowEachRecordShrunkAndCentred) {
  for (int i = 1; i <= 3; ++i) Linked(i);
  Make();
  Activate();
  // Three records at two cells a row take two rows.
  EXPECT_EQ(viewer->Model.RowCount(), 2);
  // CellRect takes column then row; cells are 120 x 90 with 2-pixel lines, so column 1, row 1
  // starts at 120 + 2 = 122 across and 90 + 2 = 92 down.
  EXPECT_EQ(viewer->CellRect(1, 1), QRect(122, 92, 120, 90));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Near(CentreOf(i), ColourOf(i + 1))) << i;
  // Index 3, the second cell of the second row, has no record.
  EXPECT_TRUE(viewer->Thumbnail(3).isNull());
  // 200 x 100 shrinks to 120 x 60, 15 rows from the top of the 120 x 90 cell.
  const QImage cell = viewer->Thumbnail(0);
  ASSERT_EQ(cell.size(), QSize(kLinkCellWidth, kLinkCellHeight));
  // Row 14 is the white background just above the picture and row 75 the first one below it.
  EXPECT_EQ(cell.pixel(60, 14) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_TRUE(Near(cell.pixel(60, 15), ColourOf(1)));
  EXPECT_TRUE(Near(cell.pixel(60, 74), ColourOf(1)));
  EXPECT_EQ(cell.pixel(60, 75) & 0xFFFFFF, 0xFFFFFFu);
  // After the fill the picture panel is shown, no address is selected yet and the progress bar is
  // back at 0.
  EXPECT_TRUE(viewer->envImage->isVisibleTo(viewer.get()));
  EXPECT_EQ(viewer->txtURL->text(), QString());
  EXPECT_EQ(viewer->ProgressBar->value(), 0);
  EXPECT_TRUE(messages.Requests().empty());
}

TEST_F(LinkViewer, ReactivationDecodesOnlyChangedFilesAndDropsGoneOnes) {
  const std::string a = Linked(1), b = Linked(2), c = Linked(3, cfBmp, "", {"note of c"});
  Linked(4);
  Linked(5);
  Make();
  Activate();
  // Five records at two a row make three rows.
  EXPECT_EQ(viewer->Model.RowCount(), 3);
  // A: other bytes under the same size and time, which only a decode would see; B: a new picture.
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  std::string bytes = ReadFileBytes(a);
  // The length stays the same, so the size is unchanged; only the bytes after the first 100 become
  // zero.
  std::fill(bytes.begin() + 100, bytes.end(), '\0');
  WriteFileBytes(a, bytes);
  // Putting back the old access and modification times makes A look unchanged by size and time.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
  TDibGraphic other;
  other.NewImage(100, 200, ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < other.Height(); ++y) std::memset(other.ScanLine(y), 0, 3 * static_cast<size_t>(other.Width()));
  fs::remove(b);
  // B is removed first so the next capture name is B's again; the assertion proves the black 100 x
  // 200 picture took its path.
  ASSERT_EQ(WriteCaptureFile(other, cfBmp, shots), b);
  fs::remove(c);
  Activate();
  // The cached cell of A still shows colour 1 although its bytes changed.
  EXPECT_TRUE(Near(CentreOf(0), ColourOf(1))) << "an unchanged file was decoded again";
  ASSERT_FALSE(viewer->Thumbnail(1).isNull());
  EXPECT_EQ(CentreOf(1), 0u);  // B is black now
  // C went with its note; the rows follow (4 records, 2 rows).
  EXPECT_EQ(viewer->Model.Count(), 4);
  EXPECT_EQ(viewer->Model.RowCount(), 2);
  // Record 4 moves up to index 2 once C is dropped.
  EXPECT_TRUE(Near(CentreOf(2), ColourOf(4)));
  // The database on disk is rewritten without C.
  EXPECT_EQ(Paths().size(), 4u);
  EXPECT_FALSE(fs::exists(GetCommentFileName(c)));
  EXPECT_TRUE(messages.Requests().empty());
}

TEST_F(LinkViewer, UnreadablePicturesLeaveEmptyCellsAndAreReportedOnce) {
  Linked(1);
  const std::string broken = shots + "/broken.bmp";
  // A file with the bitmap extension but no picture in it.
  WriteFileBytes(broken, "not a picture");
  AddLink(broken, "http://example.com/b", {}, false);
  Make();
  Activate();
  ASSERT_EQ(Texts().size(), 1u);
  // rfind from position 0 checks that the text starts with the path and that sentence.
  EXPECT_EQ(Texts()[0].rfind(broken + " cannot be shown.", 0), 0u) << Texts()[0];
  EXPECT_TRUE(viewer->Thumbnail(1).isNull());
  // A second activation does not report the same file again.
  Activate();
  EXPECT_EQ(Texts().size(), 1u);
}

TEST_F(LinkViewer, TheWarningComesOncePerActivationAndItsBoxIsNoActivation) {
  const std::string pic = Linked(1);
  // 501 records of one picture are enough to bring the warning box, which the handler counts by
  // its caption.
  std::vector<std::string> paths(501, pic), urls(501, "http://example.com/");
  RewriteLinks(paths, urls);
  Make();
  int warnings = 0;
  // SetMessageHandler returns the handler it replaces, and that handler is put back once the
  // warnings are counted.
  TMessageHandler scripted = SetMessageHandler([&](const TMessageRequest& r) {
    if (r.caption == "Warning") {
      ++warnings;
      // The box takes the activation, and a nested activation comes while it is open.
      viewer->ActivationChanged(false);
      viewer->FormActivate();
    }
    return mrOk;
  });
  // The nested FormActivate made from inside the box brings no second warning.
  Activate();
  EXPECT_EQ(warnings, 1);
  // The window comes back from the box: nothing new.
  viewer->ActivationChanged(true);
  WaitFilled();
  EXPECT_EQ(warnings, 1);
  // The user comes back from another window: a new activation.
  viewer->ActivationChanged(false);
  viewer->ActivationChanged(true);
  WaitFilled();
  EXPECT_EQ(warnings, 2);
  SetMessageHandler(scripted);
  // 501 records at two a row take 251 rows.
  EXPECT_EQ(viewer->Model.RowCount(), 251);
}

TEST_F(LinkViewer, AViewerWithoutRecordsSaysSoAndCloses) {
  const std::string a = Linked(1);
  Make();
  // The picture goes after Open, so the activation finds its only record gone.
  fs::remove(a);
  bool closed = false;
  QObject::connect(viewer.get(), &TfrmURLImg::closed, [&] { closed = true; });
  Activate();
  // With no record left, the database file itself is removed.
  EXPECT_FALSE(fs::exists(WorkFolderPath("urlpath.dat")));
  // The message and the close wait for the shutdown timer; Fire runs it by hand, once.
  ASSERT_TRUE(viewer->ShutDownTimer->Enabled());
  viewer->ShutDownTimer->Fire();
  EXPECT_FALSE(viewer->ShutDownTimer->Enabled());
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "You must save one or more images captured from\nthe Internet before opening the ZivOduz Viewer."});
  EXPECT_TRUE(closed);
}

TEST_F(LinkViewer, AMissingDatabaseOpensNothingAndEndsOnlyTheViewer) {
  // Nothing was linked in this test, so there is no database at all.
  TfrmURLImg v(services);
  EXPECT_FALSE(v.Open());
  EXPECT_EQ(Texts(), std::vector<std::string>{"ZivOduz database is emptied. Use Quorel to capture images from IE or Netscape"});
  // An information box captioned Emptied, unlike the error box the main window's command gives.
  EXPECT_EQ(messages.Requests()[0].caption, "Emptied");
  EXPECT_EQ(messages.Requests()[0].type, TMsgDlgType::mtInformation);
}

TEST_F(LinkViewer, SelectingShowsPathAddressAndPictureWithGifsAtFullSize) {
  const std::string bmp = Linked(1), gif = Linked(2, cfGif), bmp2 = Linked(3);
  Make();
  Activate();
  // A fixed size for the picture panel.
  viewer->envImage->resize(400, 300);
  // A cell's index is row times two plus column: (0, 0) is the BMP, (1, 0) the GIF and (0, 1) the
  // second BMP.
  viewer->ThumbGridSelectCell(0, 0);
  EXPECT_EQ(viewer->windowTitle().toStdString(), "ZivOduz Viewer - " + bmp);
  EXPECT_EQ(viewer->txtURL->text(), QStringLiteral("http://example.com/1"));
  // The panel holds the whole 200-pixel picture, not its thumbnail.
  EXPECT_EQ(viewer->envImage->Graphic().Width(), 200);
  viewer->envImage->SetZoomPercent(50);
  viewer->ThumbGridSelectCell(0, 1);
  EXPECT_EQ(viewer->envImage->ZoomPercent(), 50.0f);  // other formats keep the zoom
  viewer->ThumbGridSelectCell(1, 0);
  EXPECT_EQ(viewer->windowTitle().toStdString(), "ZivOduz Viewer - " + gif);
  // Selecting a GIF puts the zoom back to 100 percent.
  EXPECT_EQ(viewer->envImage->ZoomPercent(), 100.0f);
  EXPECT_EQ(viewer->envImage->Graphic().Width(), 200);
  // The empty cell after the last record selects nothing.
  viewer->ThumbGridSelectCell(1, 1);
  // Column 1, row 1 is index 3, past the last record, so the selection is cleared.
  EXPECT_FALSE(viewer->Model.HasSelection());
  EXPECT_TRUE(messages.Requests().empty());
}

TEST_F(LinkViewer, GoToUrlOpensTheAddressOnceThenAsksForAClick) {
  Linked(1);
  // An address of over 300 characters.
  const std::string longUrl = "https://example.com/" + std::string(300, 'x');
  Linked(2, cfBmp, longUrl);
  Make();
  Activate();
  platform::FakeDesktopLauncher launcher;
  viewer->ThumbGridSelectCell(0, 0);
  // The first command launches the address and clears the selection, so the second, with nothing
  // selected, asks for a click.
  viewer->GotoURL1->trigger();
  viewer->GotoURL2->trigger();
  viewer->ThumbGridSelectCell(1, 0);
  // With the long address selected the request is of the Browser kind, while the short one went
  // out as Address.
  viewer->GotoURL2->trigger();
  using Kind = platform::FakeDesktopLauncher::Kind;
  EXPECT_EQ(launcher.requests, (std::vector<platform::FakeDesktopLauncher::Request>{
                                   {Kind::Address, {"http://example.com/1"}, ""}, {Kind::Browser, {longUrl}, ""}}));
  EXPECT_EQ(Texts(), std::vector<std::string>{"You must first left click on an image to select it."});
  EXPECT_EQ(messages.Requests()[0].caption, "Error");
  // The selection is cleared after a launch as well.
  EXPECT_EQ(viewer->Model.SelIndex(), -1);
}

TEST_F(LinkViewer, CommentsAreEditedInTheNoteBesideThePicture) {
  const std::string a = Linked(1, cfPng);
  const std::string b = Linked(2, cfPng, "", {"first line", "second line"});
  Make();
  Activate();
  const std::string noteA = GetCommentFileName(a), noteB = GetCommentFileName(b);
  std::vector<std::string> shown;
  const auto answerWith = [&](const std::string& text) {
    // Each answer records the text the editor opened with, replaces it with Text and presses OK,
    // returning the dialog's result.
    messages.AnswerModal([&, text](const TModalRequest& request) {
      auto* w = static_cast<TfrmComment*>(request.window);
      shown.push_back(w->moComment->toPlainText().toStdString());
      w->moComment->setPlainText(QString::fromStdString(text));
      w->btnOk->click();
      return w->result();
    });
  };
  // No note yet: No ends it, Yes writes one.
  viewer->ThumbGridSelectCell(0, 0);
  // Answers the question about the missing note with No, so no file appears.
  messages.Answer(mrNo);
  viewer->ViewComment1->trigger();
  EXPECT_FALSE(fs::exists(noteA));
  answerWith("new note");
  viewer->ViewComment2->trigger();
  // The editor's one line is written with a CRLF ending.
  EXPECT_EQ(ReadFileBytes(noteA), "new note\r\n");
  // The selection is cleared after the command.
  EXPECT_EQ(viewer->Model.SelIndex(), -1);
  // A note is shown and written back.
  viewer->ThumbGridSelectCell(1, 0);
  answerWith("changed");
  viewer->ViewComment1->trigger();
  EXPECT_EQ(ReadFileBytes(noteB), "changed\r\n");
  // A's editor opened empty; B's two lines came in joined by a newline, without the CR.
  EXPECT_EQ(shown, (std::vector<std::string>{"", "first line\nsecond line"}));
  const std::string question = "There is no comment for " + fs::path(a).filename().string() + ".\nDo you want to add comment?";
  // The question names the file alone, not its folder, and came once for each of the two commands
  // on A.
  EXPECT_EQ(Texts(), (std::vector<std::string>{question, question}));
}

TEST_F(LinkViewer, ANoteSavedUnchangedKeepsItsBytes) {
  const std::string a = Linked(1, cfPng);
  Make();
  Activate();
  const std::string note = GetCommentFileName(a);
  // Non-breaking and wide characters, a tab, a line separator, blank lines.
  const std::string bytes = "caf\xc3\xa9\xc2\xa0ok\tx\r\n\r\n\xe2\x80\xa8line\xe2\x80\x83" "end\r\n\xf0\x9f\x98\x80\r\n";
  // Raw bytes mixing CRLF with Unicode separators; an OK without edits must write them back
  // exactly as they were.
  WriteFileBytes(note, bytes);
  messages.AnswerModal([&](const TModalRequest& request) {
    auto* w = static_cast<TfrmComment*>(request.window);
    w->btnOk->click();
    return w->result();
  });
  viewer->ThumbGridSelectCell(0, 0);
  viewer->ViewComment1->trigger();
  // Byte for byte equal, and no box was asked for.
  EXPECT_EQ(ReadFileBytes(note), bytes);
  EXPECT_TRUE(messages.Requests().empty());
}

TEST_F(LinkViewer, NotesThatWouldNotSurviveTheEditorAreLeftAlone) {
  const std::string a = Linked(1, cfPng);
  Make();
  Activate();
  const std::string note = GetCommentFileName(a);
  // A byte that is not valid UTF-8, and a note one byte over kMaxNoteBytes.
  const std::string cases[] = {"caf\xe9\r\n", std::string(kMaxNoteBytes + 1, 'n')};
  for (const std::string& bytes : cases) {
    WriteFileBytes(note, bytes);
    viewer->ThumbGridSelectCell(0, 0);
    viewer->ViewComment1->trigger();
    ASSERT_FALSE(Texts().empty());
    // The box names the note's path, and the note is not rewritten.
    EXPECT_NE(Texts().back().find(note), std::string::npos);
    EXPECT_EQ(ReadFileBytes(note), bytes);
  }
  // Records counts two boxes in all, so the editor never opened for either note.
  EXPECT_EQ(messages.Records().size(), 2u);  // two boxes, no editor
  // An empty note is removed and counts as none.
  WriteFileBytes(note, "");
  // Once the empty note is removed, the missing-note question comes, and No ends it.
  messages.Answer(mrNo);
  viewer->ViewComment1->trigger();
  EXPECT_FALSE(fs::exists(note));
}

TEST_F(LinkViewer, DeleteRemovesPictureNoteRecordAndTheCaptureOfTheList) {
  const std::string a = Linked(1, cfBmp, "", {"note"});
  const std::string b = Linked(2), c = Linked(3);
  services.list.Add(shots + "/other.bmp");
  services.list.Add(b);
  // The list holds another picture and B, with B selected and shown in the main view.
  services.list.SelectOnly(1);
  services.lvPicNamesClick();
  ASSERT_FALSE(services.MainImage().Graphic().Empty());
  bool linksChanged = false;
  Make();
  // The flag turns true only once a deleted picture was in the capture list.
  viewer->FLinksChanged = &linksChanged;
  Activate();
  // The first record, not in the list.
  viewer->ThumbGridSelectCell(0, 0);
  viewer->DeleteSelectedImages1->trigger();
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(GetCommentFileName(a)));
  EXPECT_EQ(Paths(), (std::vector<std::string>{b, c}));
  // A was not in the list, so the flag is untouched.
  EXPECT_FALSE(linksChanged);
  // The picture in the list: its entry goes and the main view, which showed it, is cleared.
  viewer->ThumbGridSelectCell(0, 0);
  viewer->DeleteSelectedImages2->trigger();
  EXPECT_EQ(services.list.Count(), 1);
  EXPECT_EQ(services.list.Entry(0).path, shots + "/other.bmp");
  EXPECT_TRUE(services.MainImage().Graphic().Empty());
  EXPECT_TRUE(linksChanged);
  EXPECT_EQ(Paths(), std::vector<std::string>{c});
  // The rows stay; the freed cells are empty.
  EXPECT_EQ(viewer->Model.RowCount(), 2);
  EXPECT_TRUE(Near(CentreOf(0), ColourOf(3)));
  EXPECT_TRUE(viewer->Thumbnail(1).isNull());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Are you sure you want to delete " + fs::path(a).filename().string() + "?",
                                               "Are you sure you want to delete " + fs::path(b).filename().string() + "?"}));
  // No keeps everything; the last record deleted closes the viewer.
  viewer->ThumbGridSelectCell(0, 0);
  // No to the confirmation leaves C in place.
  messages.Answer(mrNo);
  viewer->DeleteSelectedImages2->trigger();
  EXPECT_TRUE(fs::exists(c));
  bool closed = false;
  QObject::connect(viewer.get(), &TfrmURLImg::closed, [&] { closed = true; });
  viewer->ThumbGridSelectCell(0, 0);
  // Deleting the last record emits closed and removes the database file.
  viewer->DeleteSelectedImages2->trigger();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(fs::exists(WorkFolderPath("urlpath.dat")));
}

TEST_F(LinkViewer, APictureThatCannotBeDeletedChangesNothing) {
  Linked(1);
  // A folder in the picture's place cannot be removed as a file.
  const std::string stuck = shots + "/stuck.bmp";
  // A folder with a file inside cannot be removed as a file.
  fs::create_directory(stuck);
  WriteFileBytes(stuck + "/inside", "x");
  AddLink(stuck, "http://example.com/s", {}, false);
  services.list.Add(stuck);
  const std::string db = ReadFileBytes(WorkFolderPath("urlpath.dat"));
  Make();
  Activate();
  viewer->ThumbGridSelectCell(1, 0);
  viewer->DeleteSelectedImages2->trigger();
  // First the confirmation, then the failure report beginning with the quoted path.
  ASSERT_EQ(Texts().size(), 2u);
  EXPECT_EQ(Texts()[1].rfind("Cannot delete \"" + stuck + "\".", 0), 0u);
  // Database, list and model are all left as they were.
  EXPECT_EQ(ReadFileBytes(WorkFolderPath("urlpath.dat")), db);
  EXPECT_EQ(services.list.Count(), 1);
  EXPECT_EQ(viewer->Model.Count(), 2);
}

// A database that cannot be rewritten (a full disk) still links the deleted picture: its note stays,
// and the failure is said.
TEST_F(LinkViewer, DeleteKeepsTheNoteWhileTheDatabaseStillLinksThePicture) {
  // Long addresses make each record larger than 100 bytes, so the database cannot be rewritten
  // within the limit below.
  const std::string a = Linked(1, cfBmp, "http://example.com/" + std::string(200, 'a'), {"important note"});
  Linked(2, cfBmp, "http://example.com/" + std::string(200, 'b'));
  const std::string db = ReadFileBytes(WorkFolderPath("urlpath.dat"));
  Make();
  Activate();
  viewer->ThumbGridSelectCell(0, 0);
  {
    // The limit lasts only for this block, that is, for this one delete.
    TFileSizeLimit full(100);  // less than the database left after the record goes
    viewer->DeleteSelectedImages2->trigger();
  }
  ASSERT_EQ(Texts().size(), 2u);
  // The second message names the database.
  EXPECT_NE(Texts()[1].find(WorkFolderPath("urlpath.dat")), std::string::npos) << Texts()[1];
  // The picture file is gone, but the database on disk is unchanged and still lists it, so the
  // note for that record is kept.
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(ReadFileBytes(WorkFolderPath("urlpath.dat")), db);
  EXPECT_EQ(ReadFileBytes(GetCommentFileName(a)), "important note\r\n");
}

TEST_F(LinkViewer, ADamagedDatabaseShowsWhatItCanAndTouchesNothingElse) {
  const std::string a = Linked(1), b = Linked(2);
  WriteFileBytes(temp.File("elsewhere.txt"), "keep");
  // Blank lines ahead of the first record and a path to a file outside the shots folder give a
  // database out of its usual shape.
  const std::string bytes = "\n\n\n" + a + "\nhttp://lf/\n" + temp.File("elsewhere.txt") + "\n" + b + "\nhttp://b/";
  WriteFileBytes(WorkFolderPath("urlpath.dat"), bytes);
  std::map<std::string, std::string> before;
  // A snapshot of every regular file under the work folder, bytes included.
  for (const auto& e : fs::recursive_directory_iterator(temp.path))
    if (e.is_regular_file()) before[e.path()] = ReadFileBytes(e.path());
  Make();
  Activate();
  viewer->ThumbGridSelectCell(0, 0);
  // The comment question is answered No, so nothing is written.
  messages.Answer(mrNo);
  viewer->ViewComment1->trigger();
  Activate();
  EXPECT_TRUE(Near(CentreOf(0), ColourOf(1)));
  EXPECT_TRUE(Near(CentreOf(1), ColourOf(2)));
  std::map<std::string, std::string> after;
  for (const auto& e : fs::recursive_directory_iterator(temp.path))
    if (e.is_regular_file()) after[e.path()] = ReadFileBytes(e.path());
  // No file was created, removed or changed, the database included.
  EXPECT_EQ(after, before);
}

TEST_F(LinkViewer, ZivOduzCommandsOpenTheViewerOnlyWithADatabase) {
  TfrmMain w;
  InstallCommands(w);
  // The command is enabled even with no database and then explains with an error box instead of
  // opening the viewer.
  EXPECT_TRUE(w.StartZivOduzViewer1->isEnabled());
  w.StartZivOduzViewer1->trigger();
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "You must save one or more images captured from\nthe Internet before opening the ZivOduz Viewer."});
  EXPECT_EQ(messages.Requests()[0].type, TMsgDlgType::mtError);
  Linked(1);
  std::vector<std::string> opened;
  // The scripted modal records the name of the window asked for and returns OK without running it.
  messages.AnswerModal([&](const TModalRequest& request) {
    opened.push_back(request.name);
    return static_cast<int>(mrOk);
  });
  w.StartZivOduzViewer1->trigger();
  EXPECT_EQ(opened, std::vector<std::string>{"frmURLImg"});
}

TEST_F(LinkViewer, ADeleteFromTheThumbnailsViewerRebuildsItsGrid) {
  platform::DisplayInfo info;
  info.width = 640;
  info.height = 480;
  // A 640 x 480 display for the thumbnails viewer's layout.
  platform::SetDisplayInfo(info);
  const std::string a = Linked(1), b = Linked(2);
  services.list.Add(a);
  services.list.Add(b);
  TfrmThumb thumbs(services);
  InstallThumbCommands(thumbs);
  thumbs.resize(640, 480);
  thumbs.show();
  QCoreApplication::processEvents();
  // Two list entries give two cells.
  ASSERT_EQ(thumbs.FCellCount, 2);
  EXPECT_TRUE(thumbs.ZivOduzViewer1->isEnabled());
  // Inside the modal link viewer the first record, A, is deleted while the thumbnails viewer
  // waits.
  messages.AnswerModal([&](const TModalRequest& request) {
    auto* v = static_cast<TfrmURLImg*>(request.window);
    v->ThumbGridSelectCell(0, 0);
    v->DeleteSelectedImages2Click();
    return static_cast<int>(mrOk);
  });
  thumbs.ZivOduzViewer1->trigger();
  // Once the viewer returns, the flag is back to false and the grid has been rebuilt with a single
  // cell for B.
  EXPECT_FALSE(thumbs.FLinksChanged);
  EXPECT_EQ(thumbs.FCellCount, 1);
  EXPECT_EQ(services.list.Count(), 1);
  EXPECT_EQ(services.list.Entry(0).path, b);
  // Puts back the default display information for the tests that follow.
  platform::SetDisplayInfo(platform::DisplayInfo{});
}
