#include "app/editimagecommand.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "app/core/capturelist.h"
#include "app/core/choicefiles.h"
#include "app/core/settings.h"
#include "app/editorlauncher.h"
#include "app/mainwindow.h"
#include "framework/dialogs.h"
#include "framework/workfolder.h"

namespace quorel {

std::string StartDetachedProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return "No program is named.";
  const QString name = QString::fromStdString(argv[0]);
  const QString program = name.contains(QLatin1Char('/')) ? name : QStandardPaths::findExecutable(name);
  if (program.isEmpty()) return "The program was not found.";
  QStringList args;
  for (size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
  QProcess process;
  process.setProgram(program);
  process.setArguments(args);
  if (!process.startDetached()) return process.errorString().toStdString();
  return "";
}

void EditImageCommand(TMainWindowServices& services, const TBuiltInEditorOpener& openBuiltIn,
                      const TProgramStarter& start) {
  TCaptureList& list = services.CaptureList();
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
  if (!editor) return;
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
