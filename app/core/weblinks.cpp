/*
 * Checks the capture list's selection, then hands the selected entry's address to the desktop
 * launcher, showing an error box for a refusal or failure.
 */
#include "app/core/weblinks.h"

#include "app/core/capturelist.h"
#include "framework/dialogs.h"
#include "platform/launcher.h"

namespace quorel {

void GotoURL1Click(const TCaptureList& list, bool& longUrl) {
  const int count = list.SelectedCount();
  if (count != 1) {
    MessageDlg(count == 0 ? "Please select an image name" : "Please select one image name only", "Error",
               TMsgDlgType::mtWarning, mbOK);
    return;
  }
  // The flag is read and cleared before opening, so it steers only this one open.
  const bool browserObject = longUrl;
  longUrl = false;
  OpenSourceAddress(list.Entry(list.Selected()).url, browserObject);
}

void OpenSourceAddress(const std::string& url, bool browserObject) {
  if (url.empty()) {
    MessageDlg("The selected image was not captured from a web page.", "Error", TMsgDlgType::mtWarning, mbOK);
    return;
  }
  OpenAddressOrSay(url, browserObject);
}

void OpenAddressOrSay(const std::string& url, bool browserObject) {
  const auto say = [](const std::string& message) { MessageDlg(message, "Error", TMsgDlgType::mtError, mbOK); };
  platform::DesktopLauncher& launcher = platform::GetDesktopLauncher();
  // Say also goes to the launcher, which may use it for a failure reported after the call returns.
  const platform::LaunchResult result = browserObject ? launcher.NavigateBrowser(url, say) : launcher.OpenAddress(url, say);
  if (!result.Ok()) say(result.message);
}

}  // namespace quorel
