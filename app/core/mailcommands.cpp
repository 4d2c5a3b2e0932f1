/*
 * Sends selected captures or given files through e-mail item k. Item 0 goes to the mail program
 * via the desktop launcher; item k > 0 launches Send To entry k. MailCaptures and tbEmailClick
 * check the selection first. tbEmailClick reads the last item from "defmail.dat", and MailFiles
 * writes it back before each launch. Entry 0 of the Send To list stands for item 0 and is never
 * launched.
 */
#include "app/core/mailcommands.h"

#include <algorithm>

#include "app/core/capturelist.h"
#include "app/core/choicefiles.h"
#include "app/core/mainview.h"
#include "framework/dialogs.h"
#include "framework/workfolder.h"
#include "platform/launcher.h"

namespace quorel {
namespace {

void ShowError(const std::string& message) { MessageDlg(message, "Error", TMsgDlgType::mtError, mbOK); }

// Empty list: nothing; nothing selected: the message. True when there is a selection to work on.
bool CheckSelection(const TCaptureList& list) {
  // An empty list returns silently without showing the message.
  if (list.Empty()) return false;
  if (list.SelectedCount() == 0) {
    MessageDlg("Please select an image.", "Error", TMsgDlgType::mtWarning, mbOK);
    return false;
  }
  return true;
}

}  // namespace

int MailItemCount(const std::vector<std::string>& sendToList) {
  // Example: a list of 3 entries gives 3 items; a longer list is capped at kMaxSendToItems + 1.
  return std::min(static_cast<int>(sendToList.size()), kMaxSendToItems + 1);
}

void MailCaptures(const TCaptureList& list, const std::vector<std::string>& sendToList, int k) {
  if (!CheckSelection(list)) return;
  std::vector<std::string> paths;
  for (const int index : list.SelectedIndexes()) paths.push_back(list.Entry(index).path);
  MailFiles(paths, sendToList, k);
}

void MailFiles(const std::vector<std::string>& paths, const std::vector<std::string>& sendToList, int k) {
  if (k < 0 || k >= MailItemCount(sendToList)) return;
  // The item is recorded before the launch, so the toolbar button repeats it even when the launch
  // fails.
  WriteLine(WorkFolderPath(kDefMailFile), std::to_string(k));
  platform::DesktopLauncher& launcher = platform::GetDesktopLauncher();
  if (k == 0) {
    WriteLines(WorkFolderPath(kAttachFile), paths);
    ProcessMessages();
    const platform::LaunchResult result = launcher.MailAttachments(paths, ShowError);
    // A missing mail helper gets its own message, and any other failure shows the launcher's text.
    if (result.status == platform::LaunchStatus::Missing)
      MessageDlg("Corvex.exe is missing.", "Error", TMsgDlgType::mtError, mbOK);
    else if (!result.Ok())
      ShowError(result.message);
    return;
  }
  const platform::LaunchResult result = launcher.LaunchEntry(sendToList[static_cast<size_t>(k)], paths);
  if (!result.Ok()) ShowError(result.message);
}

void tbEmailClick(const TCaptureList& list, const std::vector<std::string>& sendToList) {
  if (!CheckSelection(list)) return;
  // A value outside 0 to the last item reads as no choice and leads to the setup hint.
  const std::optional<int> k = ReadIntLine(WorkFolderPath(kDefMailFile), 0, MailItemCount(sendToList) - 1);
  if (!k) {
    MessageDlg("To configure this button to use your default\nmail program, click \"E-mail\" on the menu bar\n"
               "and then select your mail program.",
               "Setup", TMsgDlgType::mtInformation, mbOK);
    return;
  }
  MailCaptures(list, sendToList, *k);
}

}  // namespace quorel
