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
  const std::string& url = list.Entry(list.Selected()).url;
  if (url.empty()) {
    MessageDlg("The selected image was not captured from a web page.", "Error", TMsgDlgType::mtWarning, mbOK);
    return;
  }
  platform::DesktopLauncher& launcher = platform::GetDesktopLauncher();
  platform::LaunchResult result;
  if (longUrl) {
    result = launcher.NavigateBrowser(url);
    longUrl = false;
  } else {
    result = launcher.OpenAddress(url);
  }
  if (!result.Ok()) MessageDlg(result.message, "Error", TMsgDlgType::mtError, mbOK);
}

}  // namespace quorel
