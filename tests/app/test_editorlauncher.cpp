// The editor opened on a capture-list entry: the host stays bound to its entry while rows move, Save As
// renames the entry only once the file is written, the saved mark, and the hooks other parts fill in.
#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>

#include "app/core/capturelist.h"
#include "app/editorlauncher.h"
#include "editor/editor.h"
#include "framework/dialogs.h"
#include "imaging/registry.h"
#include "support/fakeservices.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

namespace quorel {
namespace {

struct EditorLauncher : testing::Test {
  EditorLauncher() {
    TestApp();
    InitImagingLibrary();
    services.list.Add(temp.File("pic1.png"));
    services.list.Add(temp.File("pic2.png"), "http://example.com/");
    services.list.Add(temp.File("pic3.png"));
    TDibGraphic picture;
    picture.NewImage(8, 6, ifTrueColor, nullptr, 0, 0);
    services.MainImage().SetGraphic(&picture);
  }
  // EditorHostHooks() is shared across tests, so it is cleared here; otherwise the next test could
  // call lambdas that capture this test's finished locals.
  ~EditorLauncher() override { EditorHostHooks() = {}; }
  TTempWorkFolder temp;
  TScriptedMessages messages;
  TRecordingServices services;
};

TEST_F(EditorLauncher, HostFollowsItsEntryWhenRowsMoveAndLetsGoWhenRemoved) {
  // Bound to row 1 (pic2). Appending pic4 leaves it in place, and removing row 0 moves it to row
  // 0, so Index becomes 0 and it keeps pic2's address.
  TCaptureEntryHost host(services.list, 1);
  services.list.SelectOnly(2);
  services.list.Add(temp.File("pic4.png"));
  services.list.Remove(0);
  EXPECT_EQ(host.Index(), 0);
  EXPECT_EQ(host.EntryUrl(), "http://example.com/");
  // The match is case-sensitive: pic3.png is listed, but PIC3.png is not.
  EXPECT_TRUE(host.IsCaptureListFile(temp.File("pic3.png")));
  EXPECT_FALSE(host.IsCaptureListFile(temp.File("PIC3.png")));
  host.MarkEntrySaved(temp.File("new.png"), true);
  EXPECT_EQ(services.list.Entry(0).path, temp.File("new.png"));
  EXPECT_TRUE(services.list.Entry(0).saved);
  // Removing the host's own row unbinds it, and EntryPath then gives an empty string.
  services.list.Remove(0);
  EXPECT_FALSE(host.HasEntry());
  EXPECT_EQ(host.EntryPath(), "");
}

TEST_F(EditorLauncher, SaveAsWritesThenRenamesTheOpenedEntryAndRunsTheLinkHooks) {
  // Each hook appends a line here, so the final comparison checks both which hooks ran and their
  // order.
  std::vector<std::string> calls;
  EditorHostHooks().confirmOverwriteLinked = [&](const std::string& p) {
    calls.push_back("confirm " + p);
    return 1;
  };
  EditorHostHooks().updateLink = [&](const std::string& p, const std::string& u, const std::vector<std::string>&) {
    // exists= records whether the chosen file is already on disk when updateLink runs; the
    // expected 1 shows the link hooks come after the write.
    calls.push_back("update " + p + " " + u + " exists=" + std::to_string(std::filesystem::exists(p)));
    return false;
  };
  EditorHostHooks().addLink = [&](const std::string& p, const std::string&, const std::vector<std::string>&) {
    calls.push_back("add " + p);
  };
  const std::string chosen = temp.File("saved.png");
  // Runs while the editor is modal; this is the only point where the open editor can be reached.
  messages.AnswerModal([&](const TModalRequest& r) {
    auto* editor = static_cast<TfrmEditor*>(r.window);
    EXPECT_EQ(editor->FileName(), temp.File("pic2.png"));
    EXPECT_TRUE(services.EditorOpen());
    // The new row is appended at index 3, so entry 1 keeps its place, and the rename at the end
    // must still land on it.
    services.list.Add(temp.File("pic9.png"));  // a capture taken meanwhile
    editor->Inverted1->trigger();
    TScriptedMessages inner;
    // The inner script answers the save dialog with the chosen path and then the note question
    // with mrNo.
    inner.AnswerFile({chosen});
    inner.Answer(mrNo);  // no note
    EXPECT_TRUE(editor->SaveAs1Click());
    return int(mrOk);
  });
  // OpenEditorOnEntry hands back the modal answer, which the script gives as mrOk, here 1.
  EXPECT_EQ(OpenEditorOnEntry(services, 1), 1);
  EXPECT_FALSE(services.EditorOpen());
  EXPECT_EQ(services.list.Entry(1).path, chosen);
  EXPECT_TRUE(services.list.Entry(1).saved);
  EXPECT_EQ(services.list.Entry(3).path, temp.File("pic9.png"));
  const std::vector<std::string> want = {"confirm " + chosen, "update " + chosen + " http://example.com/ exists=1",
                                         "add " + chosen};
  EXPECT_EQ(calls, want);
}

TEST_F(EditorLauncher, WithoutHooksOfficePasteReportsNotInstalledAndNoBatchConversion) {
  // The fixture's destructor cleared all hooks, so the Office inserts give 0 and batch conversion
  // is unavailable.
  TCaptureEntryHost host(services.list, 0);
  EXPECT_EQ(host.InsertClipboardIntoDocument(), 0);
  EXPECT_EQ(host.InsertClipboardIntoPresentation(), 0);
  EXPECT_FALSE(host.HasBatchConversion());
  TfrmEditor editor(host);
  editor.OpenPicture(services.MainImage().Graphic(), host.EntryPath(), true);
  EXPECT_FALSE(editor.BatchConversion1->isEnabled());
  editor.PastetoMSWord1->trigger();
  editor.PowerPoint1->trigger();
  // Each of the two triggers shows exactly one message box.
  ASSERT_EQ(messages.Requests().size(), 2u);
  EXPECT_EQ(messages.Requests()[0].text, "MS Word 97 or MS Word 2000 is not installed\nor you have an old version MS Word.");
  EXPECT_EQ(messages.Requests()[1].text, "MS PowerPoint is not installed or you are using\nan old version PowerPoint.");
}

TEST_F(EditorLauncher, EntryGoneBeforeOpeningOpensNothing) {
  // Only three rows exist, so row 7 yields -1, with no editor and no message.
  EXPECT_EQ(OpenEditorOnEntry(services, 7), -1);
  EXPECT_TRUE(messages.Records().empty());
}

}  // namespace
}  // namespace quorel
