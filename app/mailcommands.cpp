/*
 * Implements the main window's paste commands and wires its mail, office-paste and Go To URL
 * actions. Each paste command checks the capture list's selection and copies the main viewer's
 * picture to the clipboard. It then lets pending events run and asks the office program to insert
 * the picture, warning when the insert returns 0. InstallMailCommands also points the editor's
 * host hooks at the same insert routines.
 */
#include "app/mailcommands.h"

#include "app/core/capturelist.h"
#include "app/core/mailcommands.h"
#include "app/core/officepaste.h"
#include "app/core/weblinks.h"
#include "app/editorlauncher.h"
#include "app/mainwindow.h"
#include "framework/dialogs.h"
#include "imaging/qt/dibqt.h"
#include "imaging/qt/imagescrollbox.h"

namespace quorel {

void CopytoMSWord97or20001Click(TMainWindowServices& services) {
  const TCaptureList& list = services.CaptureList();
  if (list.Empty()) return;
  // Only two or more selected captures are refused; with none selected the picture the viewer
  // shows is still pasted.
  if (list.SelectedCount() >= 2) {
    MessageDlg("Only one image can be copied to MS Word at a time.", "Error", TMsgDlgType::mtWarning, mbOK);
    return;
  }
  CopyToClipboard(services.MainImage().Graphic());
  ProcessMessages();
  if (InsertClipboardIntoDocument() == 0)
    MessageDlg("You cannot use this function because MS Word 97 or MS Word 2000\nis not installed on your PC.",
               "Error", TMsgDlgType::mtError, mbOK);
}

void tbPowerPointClick(TMainWindowServices& services) {
  const TCaptureList& list = services.CaptureList();
  if (list.Empty()) return;
  const int selected = list.SelectedCount();
  // Unlike the word-processor paste, exactly one selection is needed, and none and several get
  // different messages.
  if (selected != 1) {
    MessageDlg(selected == 0 ? "Please select an image." : "Select only one image.", "Error", TMsgDlgType::mtWarning,
               mbOK);
    return;
  }
  CopyToClipboard(services.MainImage().Graphic());
  ProcessMessages();
  if (InsertClipboardIntoPresentation() == 0)
    MessageDlg("You must have PowerPoint installed on your PC and a slide open in a\nPowerPoint presentation in "
               "order to paste this image into a slide.",
               "Error", TMsgDlgType::mtError, mbOK);
}

void InstallMailCommands(TfrmMain& window) {
  // The handler's k is the Send To entry's index in FSendToList, as BuildMailMenus numbers the
  // items.
  window.SetMailHandler([&window](int k) { MailCaptures(window.CaptureList(), window.FSendToList, k); });
  TfrmMain::Wire(window.tbEmail, [&window] { tbEmailClick(window.CaptureList(), window.FSendToList); });
  TfrmMain::Wire(window.CopytoMSWord97or20001, [&window] { CopytoMSWord97or20001Click(window); });
  TfrmMain::Wire(window.PowerPoint1, [&window] { tbPowerPointClick(window); });
  // The Image menu's item and the pop-up's run the same command on the window's long URL.
  for (QAction* action : {window.GoToURL2, window.GotoURL1})
    TfrmMain::Wire(action, [&window] { GotoURL1Click(window.CaptureList(), window.FLongUrl); });
  // The editor pastes through the same routines (it shows its own messages).
  EditorHostHooks().insertIntoDocument = InsertClipboardIntoDocument;
  EditorHostHooks().insertIntoPresentation = InsertClipboardIntoPresentation;
}

}  // namespace quorel
