/*
 * Connects the main window's Help menu items to the help viewer and the about box, and makes
 * banners clickable. Each banner gets a TBannerClick filter whose parent is the banner itself. The
 * filter asks its index callback at the moment of the click, so the site opened matches the banner
 * shown then.
 */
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

// Left clicks on a banner open the site of the banner shown then.
class TBannerClick : public QObject {
public:
  TBannerClick(QLabel* banner, std::function<int()> index) : QObject(banner), index_(std::move(index)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only the release of the left button opens the site, and the event still goes on to the
    // label.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      OpenBannerSite(index_());
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<int()> index_;
};

}  // namespace

void InstallHelpCommands(TfrmMain& window) {
  TfrmMain::Wire(window.Content1, [] { platform::GetHelpViewer().ShowContents(); });
  TfrmMain::Wire(window.MainScreen1, [] { platform::GetHelpViewer().ShowContext(kHelpMainScreen); });
  TfrmMain::Wire(window.QuickStartInstructions1, [] { platform::GetHelpViewer().ShowContext(kHelpQuickStart); });
  TfrmMain::Wire(window.About1, [&window] { About1Click(&window); });
  // The index is read through the window reference on each click, so it follows FBannerIndex as
  // that value changes.
  OpenBannerSiteOnClick(window.MainImageAds, [&window] { return window.FBannerIndex; });
}

void OpenBannerSiteOnClick(QLabel* banner, std::function<int()> index) {
  banner->installEventFilter(new TBannerClick(banner, std::move(index)));
}

}  // namespace quorel
