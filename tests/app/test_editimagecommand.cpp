/*
 * Tests the edit-image command against a scripted message box and recording services. An empty
 * list does nothing, and no selection or several selected entries each get their own request. One
 * selected entry is opened in the built-in editor and its file is shown again, or, with the
 * external editor on, handed to the program in the editor file as a single argument even when
 * paths hold blanks. An editor that cannot start is named in an "Error" box.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/core/capturelist.h"
#include "app/core/choicefiles.h"
#include "app/core/settings.h"
#include "app/editimagecommand.h"
#include "app_core/filefixtures.h"
#include "framework/dialogs.h"
#include "framework/qt/qtlauncher.h"
#include "framework/workfolder.h"
#include "support/fakeservices.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::testing;

namespace {

struct EditImage : ::testing::Test {
  TTempWorkFolder temp;
  TScriptedMessages messages;
  TRecordingServices services;
  std::vector<int> opened;
  std::vector<std::vector<std::string>> started;

  // The default opener records the index and returns it. The default starter records argv and
  // returns an empty string, which StartDetachedProgram's checks at the end show to mean a
  // successful start. A given Start replaces the starter.
  void Run(const TProgramStarter& start = {}) {
    EditImageCommand(
        services, [this](TMainWindowServices&, int index) { return opened.push_back(index), index; },
        start ? start : [this](const std::vector<std::string>& argv) { return started.push_back(argv), std::string(); });
  }
  // An empty EditorLine turns the external editor on but leaves the editor file unwritten, for the
  // case where nothing may happen.
  void UseExternalEditor(const std::string& editorLine) {
    TConfigRecord rec = ReadSettings();
    rec.UseExternalEditor = 1;
    WriteSettings(rec);
    if (!editorLine.empty()) WriteLine(WorkFolderPath(kEditorFile), editorLine);
  }
};

}  // namespace

TEST_F(EditImage, NeedsExactlyOneSelectedCapture) {
  Run();
  EXPECT_TRUE(messages.Requests().empty());  // an empty list: nothing
  services.list.Add(temp.File("a.png"));
  services.list.Add(temp.File("b.png"));
  Run();
  services.list.SelectAll();
  Run();
  ASSERT_EQ(messages.Requests().size(), 2u);
  EXPECT_EQ(messages.Requests()[0].text, "Please select an image name");
  EXPECT_EQ(messages.Requests()[1].text, "Please select one image name only");
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(started.empty());
}

TEST_F(EditImage, BuiltInEditorOpensTheSelectedEntryAndTheFileIsShownAgain) {
  services.list.Add(temp.File("a.png"));
  services.list.Add(temp.File("b.png"));
  services.list.SelectOnly(1);
  Run();
  EXPECT_EQ(opened, (std::vector<int>{1}));
  ASSERT_FALSE(services.shownFiles.empty());
  EXPECT_EQ(services.shownFiles.back(), temp.File("b.png"));
}

TEST_F(EditImage, ExternalEditorGetsTheCaptureAsOneArgument) {
  services.list.SelectOnly(services.list.Add(temp.File("my shot.png")));
  // Without editor.dat nothing happens.
  UseExternalEditor("");
  Run();
  EXPECT_TRUE(started.empty());

  // A real script in a folder with blanks writes its arguments, one per line.
  const std::string folder = temp.File("my editor");
  std::filesystem::create_directory(folder);
  const std::string script = folder + "/edit it.sh";
  const std::string out = temp.File("args.txt");
  // The script writes to a ".part" file and then renames it, so the polling below never reads a
  // half-written file. Its first line, "$#", must be 1, which proves the blank in "my shot.png"
  // did not split the argument.
  WriteBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + out + ".part' && mv '" + out + ".part' '" + out + "'\n");
  chmod(script.c_str(), 0755);
  UseExternalEditor(script);
  InstallQtDesktopLauncher();
  Run(StartDetachedProgram);
  // Polls at most 100 times 50 ms, about 5 s, for the detached script to finish.
  for (int i = 0; i < 100 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ReadBytes(out), "1\n" + temp.File("my shot.png") + "\n");
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_TRUE(opened.empty());

  // A program that cannot start is named in an error.
  UseExternalEditor(temp.File("no such editor"));
  Run(StartDetachedProgram);
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].caption, "Error");
  EXPECT_NE(messages.Requests()[0].text.find(temp.File("no such editor")), std::string::npos);
  // An empty result means the program started; a non-empty one is the error text.
  EXPECT_EQ(StartDetachedProgram({"sh", "-c", "exit 0"}), "");  // a bare name is searched on PATH
  EXPECT_NE(StartDetachedProgram({"quorel-no-such-program"}), "");
}
