/*
 * Tests the Save As, Delete and save-selected-to-folder commands with scripted dialog answers and
 * a recording services object. The fixture makes an 8x6 true-colour picture, a "shots" folder for
 * saved pictures, and a "bin" folder passed to SaveAsCommand as the program's folder. Each test
 * queues answers in the order the command will ask (file dialogs, message boxes, modal windows),
 * runs the command, and then checks the recorded requests, the files on disk, the list entries and
 * the link database urlpath.dat. Full-disk cases put a TFileSizeLimit in a scope around the call,
 * so the limit is lifted before the checks.
 */
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/core/capturefiles.h"
#include "app/core/linkdb.h"
#include "app/editorlauncher.h"
#include "app/folderbrowsedlg.h"
#include "app/mainwindow.h"
#include "app/savecommands.h"
#include "app_core/filefixtures.h"
#include "editor/jpegconfig.h"
#include "framework/dialogs.h"
#include "framework/userfolders.h"
#include "framework/workfolder.h"
#include "imaging/dibgraphic.h"
#include "imaging/registry.h"
#include "support/fakeservices.h"
#include "support/fulldisk.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::testing;

namespace {

struct SaveCommands : ::testing::Test {
  SaveCommands() {
    InitImagingLibrary();
    // The picture is 8 wide and 6 high, which is why the Identify checks expect "8x6".
    picture.NewImage(8, 6, ifTrueColor, nullptr, 0, 0);
    shots = temp.File("shots");
    std::filesystem::create_directory(shots);
    // Saving into this folder is refused with "You cannot save to the same folder as Quorel."
    program = temp.File("bin");
    std::filesystem::create_directory(program);
  }
  // A capture file in Folder (the work folder by default), listed and selected.
  int Capture(int format, const std::string& url = "", std::string folder = "") {
    // An empty Folder means the work folder. The tests expect the written names to run pic1, pic2
    // and so on in the order the captures are made.
    const std::string path = WriteCaptureFile(picture, format, folder.empty() ? WorkFolder() : folder);
    const int index = services.list.Add(path, url);
    // Each new capture is selected, so the command acts on it; tests that want fewer selected
    // clear the extra ones afterwards.
    services.list.SetSelected(index, true);
    return index;
  }
  // Runs the external identify tool with a format string; for example "%m %wx%h" gives "PNG 8x6".
  // A non-zero exit fails the test, but the output is still returned.
  std::string Identify(const std::string& path, const std::string& format) {
    std::string out;
    EXPECT_EQ(RunProgram({"identify", "-format", format, path}, &out), 0) << path;
    return out;
  }
  void SaveAs() { SaveAsCommand(services, program); }
  // Gathers only message-box texts, in the order asked; file-dialog requests are kept apart in
  // FileRequests.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& r : messages.Requests()) texts.push_back(r.text);
    return texts;
  }

  // temp is declared first, so it is built before the other members and destroyed after them.
  TTempWorkFolder temp;
  TScriptedMessages messages;
  TRecordingServices services;
  TDibGraphic picture;
  std::string shots;
  std::string program;
};

}  // namespace

TEST_F(SaveCommands, SaveAsOntoItsOwnFileSavesInPlaceAndAnotherCapturesNameAsksAgain) {
  const int a = Capture(cfPng, "", shots);
  Capture(cfPng, "", shots);
  // Only the first capture stays selected, so only one file is offered for saving.
  services.list.SetSelected(1, false);
  const std::string own = services.list.Entry(a).path;
  const std::string other = services.list.Entry(1).path;
  // File answers are used in queue order. The first names the other capture's file and is refused;
  // the second names the capture's own file and is accepted in place.
  messages.AnswerFile({other});
  messages.AnswerFile({own});
  SaveAs();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"pic2.png is currently being used by Quorel.\nPlease select another name."}));
  ASSERT_EQ(messages.FileRequests().size(), 2u);
  EXPECT_EQ(messages.FileRequests()[0].fileName, "pic1.png");
  EXPECT_EQ(messages.FileRequests()[0].filterIndex, 5);
  ASSERT_TRUE(messages.FileRequests()[0].onTypeChange);
  // The type-change hook swaps the extension for the chosen filter: index 2 turns pic1.png into
  // pic1.gif.
  EXPECT_EQ(messages.FileRequests()[0].onTypeChange("pic1.png", 2), "pic1.gif");
  EXPECT_EQ(services.list.Entry(a).path, own);
  EXPECT_TRUE(services.list.Entry(a).saved);
  EXPECT_EQ(Identify(own, "%m %wx%h"), "PNG 8x6");
}

TEST_F(SaveCommands, GifSavedAsJpegUsesTheQualityOfTheJpegChoiceAndRecordsTheAddress) {
  Capture(cfGif);
  Capture(cfGif);
  const int third = Capture(cfGif, "http://a.example/page");
  // Only the third capture is selected, because it alone carries an address.
  services.list.SetSelection({third});
  WriteJpegConfig({60, false});
  const std::string shot = shots + "/shot.jpg";
  messages.AnswerFile({shot});
  messages.AnswerModal(mrOk);  // the JPEG choice dialog
  messages.Answer(mrNo);       // no note
  SaveAs();
  // "%Q" reports the JPEG quality, so 60 shows the stored choice was applied.
  EXPECT_EQ(Identify(shot, "%m %Q"), "JPEG 60");
  EXPECT_EQ(services.list.Entry(third).path, shot);
  EXPECT_EQ(services.list.Entry(third).FileName(), "shot.jpg");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"shot.jpg is linked to a URL and is being recorded in ZivOduz.\nWould you like to add a note?"}));
  // The address is recorded in urlpath.dat in the work folder, under the new path.
  const auto records = ReadLinkFile(WorkFolderPath("urlpath.dat"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].path, shot);
  EXPECT_EQ(records[0].url, "http://a.example/page");
}

TEST_F(SaveCommands, NoToTheLinkedOverwriteQuestionLeavesDatabaseAndNoteAlone) {
  Capture(cfPng);
  const std::string linked = shots + "/linked.png";
  WriteBytes(linked, "old picture");
  AddLink(linked, "http://a.example/", {"note"}, false);
  // A snapshot of the database, compared later to show it was not rewritten.
  const std::string db = ReadBytes(WorkFolderPath("urlpath.dat"));
  messages.AnswerFile({linked});
  messages.Answer(mrNo);
  // After No, the file dialog opens again and is cancelled, which gives the second file request.
  messages.CancelFile();
  SaveAs();
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].caption, "Save");
  EXPECT_EQ(ReadBytes(WorkFolderPath("urlpath.dat")), db);
  // The note's name is the picture's name without the dot, plus ".txt": linked.png becomes
  // linkedpng.txt.
  EXPECT_EQ(ReadBytes(shots + "/linkedpng.txt"), "note\r\n");
  EXPECT_EQ(ReadBytes(linked), "old picture");
  EXPECT_EQ(messages.FileRequests().size(), 2u);
  EXPECT_FALSE(services.list.Entry(0).saved);
}

// Yes to overwriting a linked picture when the database cannot be rewritten (a full disk): the record
// still describes the old picture, so the picture is not written either; the error says both, and the
// dialog comes back. The editor's Save As asks through its hook, under the same rule.
TEST_F(SaveCommands, ALinkRecordThatCannotBeRemovedLeavesTheLinkedPictureUnwritten) {
  TfrmMain window;
  InstallSaveCommands(window);
  Capture(cfBmp);
  const std::string linked = shots + "/q.bmp";
  WriteBytes(linked, "old picture");
  AddLink(linked, "http://a.example/", {"note"}, false);
  // This record's 2000-character address keeps the remaining database above the 1000-byte limit
  // set below.
  AddLink(shots + "/other.png", "http://b.example/" + std::string(2000, 'b'), {}, false);
  const std::string db = ReadBytes(WorkFolderPath("urlpath.dat"));
  // Each saver returns whether the picture was saved; both must return false.
  const std::vector<std::pair<std::string, std::function<bool()>>> savers = {
      {"main window",
       [&] {
         messages.AnswerFile({linked});
         messages.Answer(mrYes);  // overwrite the linked picture
         messages.CancelFile();
         SaveAs();
         return services.list.Entry(0).saved;
       }},
      {"editor's hook", [&] {
         messages.Answer(mrYes);
         return EditorHostHooks().confirmOverwriteLinked(linked) != 0;
       }}};
  for (const auto& [who, save] : savers) {
    // Only the requests added by this saver are checked: the "Save" question first, then the
    // error.
    const size_t from = messages.Requests().size();
    {
      TFileSizeLimit full(1000);  // room for the picture, not for the database left after the record goes
      EXPECT_FALSE(save()) << who;
    }
    ASSERT_EQ(messages.Requests().size(), from + 2) << who;
    EXPECT_EQ(messages.Requests()[from].caption, "Save") << who;
    const std::string error = messages.Requests()[from + 1].text;
    EXPECT_NE(error.find(WorkFolderPath("urlpath.dat")), std::string::npos) << who << ": " << error;
    EXPECT_NE(error.find("\"" + linked + "\" is not written."), std::string::npos) << who << ": " << error;
    EXPECT_EQ(ReadBytes(linked), "old picture") << who;
    EXPECT_EQ(ReadBytes(WorkFolderPath("urlpath.dat")), db) << who;
    EXPECT_EQ(ReadBytes(shots + "/qbmp.txt"), "note\r\n") << who;
  }
}

TEST_F(SaveCommands, SaveAsRefusesBadNamesAndFoldersAndSkipsMissingCaptures) {
  const int gone = Capture(cfPng);
  Capture(cfPng);
  Capture(cfPng);
  std::filesystem::remove(services.list.Entry(gone).path);
  // The view is given the picture so that the final width check can show it was restored.
  services.MainImage().SetGraphic(&picture);
  // The answers in order: no extension, an unknown extension, a cancel for the second capture, and
  // the program's folder for the third.
  messages.AnswerFile({shots + "/noext."});
  messages.AnswerFile({shots + "/x.xyz"});
  messages.CancelFile();                      // the second capture is skipped
  messages.AnswerFile({program + "/x.png"});  // the third: the program's folder ends the command
  SaveAs();
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         services.list.Entry(gone).path + " is missing.",
                         "Please enter the proper image extension (.bmp,.gif,.jpg,.pcx,.png,.tga,or .tif).",
                         "Valid formats are:\nBMP, GIF, JPG, PCX, PNG, TGA, and TIF",
                         "You cannot save to the same folder as Quorel.",
                     }));
  EXPECT_FALSE(std::filesystem::exists(program + "/x.png"));
  EXPECT_EQ(services.MainImage().Graphic().Width(), 8);  // the view was given its picture back
}

// A capture that cannot be read (the view says so, naming it) is not offered for saving: no Save As
// dialog opens for it and nothing is written; the next capture is offered as usual.
TEST_F(SaveCommands, SaveAsPassesOverACaptureThatCannotBeRead) {
  const int empty = Capture(cfPng);
  const int good = Capture(cfPng);
  // Truncating the file to zero bytes makes it unreadable.
  std::filesystem::resize_file(services.list.Entry(empty).path, 0);
  const std::string goodName = services.list.Entry(good).FileName();
  messages.AnswerFile({shots + "/kept.png"});
  SaveAs();
  // The unreadable capture raises no message box here.
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  ASSERT_EQ(messages.FileRequests().size(), 1u);
  EXPECT_EQ(messages.FileRequests()[0].fileName, goodName);
  EXPECT_TRUE(std::filesystem::exists(shots + "/kept.png"));
  EXPECT_EQ(services.list.Entry(good).path, shots + "/kept.png");
  EXPECT_FALSE(services.list.Entry(empty).saved);
}

TEST_F(SaveCommands, DeleteRemovesFilesNotesAndLinksAndKeepsWhatCannotBeDeleted) {
  // This linked capture, with a link record and a note, is in shots; the later capture goes to the
  // work folder.
  const int linked = Capture(cfPng, "http://a.example/", shots);
  const std::string path = services.list.Entry(linked).path;
  AddLink(path, "http://a.example/", {"note"}, false);
  // A folder where the capture should be stands for a file that cannot be deleted.
  const std::string stuck = shots + "/stuck.png";
  std::filesystem::create_directories(stuck + "/inside");
  services.list.SetSelected(services.list.Add(stuck), true);
  // The capture in the work folder is left unselected, so it must survive the delete.
  const int kept = Capture(cfPng);
  services.list.SetSelected(kept, false);
  messages.Answer(mrYes);
  EXPECT_FALSE(DeleteCommand(services));
  ASSERT_EQ(messages.Requests().size(), 2u);
  EXPECT_EQ(messages.Requests()[0].caption, "Confirmation");
  // The second request is the error naming the path that could not be deleted.
  EXPECT_NE(messages.Requests()[1].text.find(stuck), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(shots + "/pic1png.txt"));
  // The database file is removed once its only record is gone.
  EXPECT_FALSE(std::filesystem::exists(WorkFolderPath("urlpath.dat")));
  // The undeletable entry and the unselected capture remain.
  ASSERT_EQ(services.list.Count(), 2);
  EXPECT_EQ(services.list.Entry(0).path, stuck);
  EXPECT_EQ(services.list.SelectedIndexes(), (std::vector<int>{0}));  // row 0 shown afterwards

  // No at the question, or nothing selected, deletes nothing.
  messages.Answer(mrNo);
  DeleteCommand(services);
  // With nothing selected, the command only asks for a selection.
  services.list.ClearSelection();
  DeleteCommand(services);
  EXPECT_EQ(services.list.Count(), 2);
  EXPECT_EQ(messages.Requests().back().text, "Please select an image.");
}

// A link database that cannot be written (a full disk) keeps the record: the note stays with it, and
// the failure is said.
TEST_F(SaveCommands, DeleteKeepsTheNoteWhileTheDatabaseStillLinksThePicture) {
  // The long addresses make the database that is left (the other record with 200 characters)
  // larger than the 100-byte limit.
  const int linked = Capture(cfPng, "http://a.example/" + std::string(200, 'a'), shots);
  const std::string path = services.list.Entry(linked).path;
  AddLink(path, services.list.Entry(linked).url, {"important note"}, false);
  AddLink(shots + "/other.png", "http://b.example/" + std::string(200, 'b'), {}, false);
  const std::string database = ReadBytes(WorkFolderPath("urlpath.dat"));
  messages.Answer(mrYes);
  {
    TFileSizeLimit full(100);  // less than the database left after the record goes
    DeleteCommand(services);
  }
  ASSERT_EQ(messages.Requests().size(), 2u);
  // The first request is the confirmation and the second the error.
  EXPECT_EQ(messages.Requests()[1].caption, "Error");
  EXPECT_NE(messages.Requests()[1].text.find(WorkFolderPath("urlpath.dat")), std::string::npos) << messages.Requests()[1].text;
  EXPECT_EQ(ReadBytes(WorkFolderPath("urlpath.dat")), database);
  EXPECT_EQ(ReadBytes(shots + "/pic1png.txt"), "important note\r\n");
}

TEST_F(SaveCommands, DeletingTheLastCaptureClearsTheView) {
  Capture(cfPng);
  // The view is given a picture so that clearing it can be observed.
  services.MainImage().SetGraphic(&picture);
  messages.Answer(mrYes);
  EXPECT_FALSE(DeleteCommand(services));
  EXPECT_TRUE(services.list.Empty());
  EXPECT_TRUE(services.MainImage().Graphic().Empty());
}

// A capture that cannot be read is reported by its file and the run goes on with the others; the
// progress bar goes and the view shows what it showed before, however the run went.
TEST_F(SaveCommands, AutoSaveReportsAnUnreadableCaptureAndGoesOn) {
  TfrmMain window;
  InstallSaveCommands(window);
  // Three captures: a BMP, a file holding text under a .png name, and a second BMP.
  window.CaptureList().Add(WriteCaptureFile(picture, cfBmp, WorkFolder()));
  WriteBytes(WorkFolderPath("pic5.png"), "not a picture");
  window.CaptureList().Add(WorkFolderPath("pic5.png"));
  window.CaptureList().Add(WriteCaptureFile(picture, cfBmp, WorkFolder()));
  // The shown picture is 30 wide, unlike the 8-wide captures, so the check at the end can tell
  // that this picture came back.
  TDibGraphic shown;
  shown.NewImage(30, 20, ifTrueColor, nullptr, 0, 0);
  window.MainImage().SetGraphic(&shown);
  window.SelectAll2->trigger();
  // The modal answer picks shots in the folder browser and presses OK.
  messages.AnswerModal([&](const TModalRequest& request) {
    auto* w = static_cast<TFolderBrowseWindow*>(request.window);
    w->SelectPath(shots);
    w->btnOK->click();
    return w->result();
  });
  window.SaveSelectedToFolder1->trigger();
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].caption, "Error");
  // rfind with a start position of 0 returning 0 checks that the text begins with this prefix.
  EXPECT_EQ(messages.Requests()[0].text.rfind("Cannot read file \"" + shots + "/pic1.png\". ", 0), 0u)
      << messages.Requests()[0].text;
  // The unreadable file is still moved and renamed; the names are numbered separately for each
  // extension.
  EXPECT_EQ(window.CaptureList().Entry(0).path, shots + "/pic1.bmp");
  EXPECT_EQ(window.CaptureList().Entry(1).path, shots + "/pic1.png");
  EXPECT_EQ(window.CaptureList().Entry(2).path, shots + "/pic2.bmp");
  EXPECT_FALSE(window.ProgressBar->isVisible());
  EXPECT_EQ(window.MainImage().Graphic().Width(), 30);
}

TEST_F(SaveCommands, AutoSaveFromTheMainWindowRemembersTheFolderAndRefusesTheWorkFolder) {
  TfrmMain window;
  InstallSaveCommands(window);
  window.CaptureList().Add(WriteCaptureFile(picture, cfBmp, WorkFolder()));
  window.CaptureList().Add(WriteCaptureFile(picture, cfBmp, WorkFolder()));
  // A file named pic1.bmp already in shots pushes the saved names on to pic2 and pic3.
  WriteBytes(shots + "/pic1.bmp", "taken");
  window.SelectAll2->trigger();
  EXPECT_EQ(window.CaptureList().SelectedCount(), 2);
  const auto choose = [&](const std::string& folder, const std::string& caption) {
    messages.AnswerModal([folder, caption](const TModalRequest& request) {
      auto* w = static_cast<TFolderBrowseWindow*>(request.window);
      EXPECT_EQ(w->windowTitle().toStdString(), caption);
      w->SelectPath(folder);
      w->btnOK->click();
      return w->result();
    });
  };
  // Before lastsave.dat exists, the browser's title names the home folder.
  choose(shots, "Save Selected Images To " + HomeFolder());  // no lastsave.dat yet: the home folder
  window.SaveSelectedToFolder1->trigger();
  // The chosen folder is remembered as one line ending in CRLF.
  EXPECT_EQ(ReadBytes(WorkFolderPath("lastsave.dat")), shots + "\r\n");
  EXPECT_EQ(window.CaptureList().Entry(0).path, shots + "/pic2.bmp");
  EXPECT_EQ(window.CaptureList().Entry(1).path, shots + "/pic3.bmp");
  EXPECT_EQ(Identify(shots + "/pic3.bmp", "%wx%h"), "8x6");
  EXPECT_FALSE(window.ProgressBar->isVisible());

  // The title now names the remembered folder; choosing the work folder is refused, and
  // lastsave.dat keeps shots.
  choose(WorkFolder(), "Save Selected Images To " + shots);
  window.SaveSelectedToFolder1->trigger();
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].text, "You cannot save to the same folder as Quorel.");
  EXPECT_EQ(ReadBytes(WorkFolderPath("lastsave.dat")), shots + "\r\n");
}
