#include "app/helpcommands.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include "app/aboutbox.h"
#include "app/core/bannerscreen.h"
#include "app/mainwindow.h"
#include "platform/help.h"

namespace quorel {

namespace {

// Clicks on the main window's banner open the site of the banner shown.
class TBannerClick : public QObject {
public:
  explicit TBannerClick(TfrmMain& window) : QObject(window.MainImageAds), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_.MainImageAds && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      OpenBannerSite(window_.FBannerIndex);
    return QObject::eventFilter(watched, event);
  }

private:
  TfrmMain& window_;
};

}  // namespace

void InstallHelpCommands(TfrmMain& window) {
  TfrmMain::Wire(window.Content1, [] { platform::GetHelpViewer().ShowContents(); });
  TfrmMain::Wire(window.MainScreen1, [] { platform::GetHelpViewer().ShowContext(kHelpMainScreen); });
  TfrmMain::Wire(window.QuickStartInstructions1, [] { platform::GetHelpViewer().ShowContext(kHelpQuickStart); });
  TfrmMain::Wire(window.About1, [&window] { About1Click(&window); });
  window.MainImageAds->installEventFilter(new TBannerClick(window));
}

}  // namespace quorel
