/*
 * Runs Edit Image. It first checks that exactly one capture is selected. It then either opens the
 * built-in editor through the given opener and reshows the entry's file, or starts the external
 * editor through the given starter. The two callbacks let InstallEditImageCommand wire in the real
 * editor and launcher.
 */
#include "app/editimagecommand.h"

#include "app/core/capturelist.h"
#include "app/core/choicefiles.h"
#include "app/core/settings.h"
#include "app/editorlauncher.h"
#include "app/mainwindow.h"
#include "framework/dialogs.h"
#include "framework/workfolder.h"
#include "platform/launcher.h"

namespace quorel {

std::string StartDetachedProgram(const std::vector<std::string>& argv) {
  const platform::LaunchResult result = platform::GetDesktopLauncher().StartProgram(argv);
  return result.Ok() ? std::string() : result.message;
}

void EditImageCommand(TMainWindowServices& services, const TBuiltInEditorOpener& openBuiltIn,
                      const TProgramStarter& start) {
  TCaptureList& list = services.CaptureList();
  // An empty list returns without any message, unlike a wrong selection count.
  if (list.Empty()) return;
  const int selected = list.SelectedCount();
  if (selected != 1) {
    MessageDlg(selected == 0 ? "Please select an image name" : "Please select one image name only", "Error",
               TMsgDlgType::mtWarning, mbOK);
    return;
  }
  const int index = list.Selected();
  if (ReadSettings().UseExternalEditor != 1) {
    const int after = openBuiltIn(services, index);
    // The editor may have rewritten the file.
    if (after >= 0) services.ShowImageFile(list.Entry(after).path);
    return;
  }
  const std::optional<std::string> editor = ReadFirstLine(WorkFolderPath(kEditorFile));
  // When ReadFirstLine gives nothing, no program starts and no message is shown.
  if (!editor) return;
  // The editor and the capture path go as separate arguments, so a path with blanks needs no
  // quoting.
  const std::string failure = start({*editor, list.Entry(index).path});
  if (!failure.empty())
    MessageDlg("Cannot start the image editor \"" + *editor + "\". " + failure, "Error", TMsgDlgType::mtError, mbOK);
}

void InstallEditImageCommand(TfrmMain& window) {
  window.Wire(window.ImageEditor, [&window] {
    EditImageCommand(
        window, [](TMainWindowServices& services, int index) { return OpenEditorOnEntry(services, index); },
        StartDetachedProgram);
  });
}

}  // namespace quorel
