// The notification-area icon offscreen: the desktop's reports are emitted as QSystemTrayIcon would.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <string>
#include <vector>

#include "app/trayicon.h"
#include "support/qtapp.h"

using namespace quorel;

namespace {

// Tests the tray icon offscreen by emitting QSystemTrayIcon::activated directly, as the desktop
// would, and recording the callbacks and menu actions that run, in order, in events. The fixture
// gives the icon a popup menu whose default item is Show, plus an Exit item, and hooks every mouse
// event. The cases cover the double click's default item, how each activation reason maps to a
// button, ignoring presses while disabled, cutting the tip, clamping the icon index, cycling
// icons, and minimising when no notification area exists.
QIcon Coloured(Qt::GlobalColor colour) {
  QPixmap p(16, 16);
  p.fill(colour);
  return QIcon(p);
}

class TrayIconTest : public ::testing::Test {
protected:
  void SetUp() override {
    tray = std::make_unique<TTrayIcon>(&owner);
    tray->SetPopupMenu(&menu);
    show = menu.addAction(QStringLiteral("&Show"));
    QAction* exit = menu.addAction(QStringLiteral("E&xit"));
    menu.setDefaultAction(show);
    QObject::connect(show, &QAction::triggered, [this] { events.push_back("show"); });
    QObject::connect(exit, &QAction::triggered, [this] { events.push_back("exit"); });
    tray->OnClick = [this] { events.push_back("click"); };
    tray->OnDblClick = [this] { events.push_back("dblclick"); };
    tray->OnMouseDown = [this](TMouseButton b, TShiftState s, int, int) {
      // The entry is "down<button>/<shift state>", so a Trigger press is logged as "down0/8".
      events.push_back("down" + std::to_string(static_cast<int>(b)) + "/" + std::to_string(s));
    };
    tray->OnMouseUp = [this](TMouseButton b, TShiftState, int, int) { events.push_back("up" + std::to_string(static_cast<int>(b))); };
  }
  void TearDown() override { menu.hide(); }

  // Emitting the signal from outside runs TTrayIcon's handler without a real notification area.
  void Press(QSystemTrayIcon::ActivationReason reason) { emit tray->SystemTrayIcon().activated(reason); }

  // Members are built in declaration order, so the application exists before owner and menu, which
  // are widgets and need it.
  bool app = (TestApp(), true);  // before the widgets
  QWidget owner;
  QMenu menu;
  QAction* show = nullptr;
  std::unique_ptr<TTrayIcon> tray;
  std::vector<std::string> events;
};

}  // namespace

TEST_F(TrayIconTest, ADoubleClickRunsTheDefaultItemOnceAndNoneWithLeftPopup) {
  Press(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(events, (std::vector<std::string>{"dblclick", "show"}));
  events.clear();
  tray->LeftPopup = true;
  Press(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(events, (std::vector<std::string>{"dblclick"}));
}

TEST_F(TrayIconTest, ButtonsRaiseTheirEventsWithTheButtonInTheShiftState) {
  Press(QSystemTrayIcon::Trigger);
  // Trigger counts as the left button: down, click, up, and the menu stays closed.
  EXPECT_EQ(events, (std::vector<std::string>{"down0/8", "click", "up0"}));
  EXPECT_FALSE(menu.isVisible());
  events.clear();
  Press(QSystemTrayIcon::Context);
  // Context counts as the right button; it raises no click, but it opens the menu.
  EXPECT_EQ(events, (std::vector<std::string>{"down1/16", "up1"}));
  EXPECT_TRUE(menu.isVisible());  // the right button pops the menu up
  menu.hide();
  events.clear();
  Press(QSystemTrayIcon::MiddleClick);
  EXPECT_EQ(events, (std::vector<std::string>{"down2/32", "up2"}));
}

TEST_F(TrayIconTest, PressesAreIgnoredWhileDisabled) {
  tray->SetEnabled(false);
  for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick})
    Press(reason);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(menu.isVisible());
}

TEST_F(TrayIconTest, TheTipIsTheHintCutTo63OrEmptyWithoutShowHint) {
  tray->SetHint(QString(70, QLatin1Char('h')));
  // The hint is set, but the tip stays empty until ShowHint is on.
  EXPECT_EQ(tray->Tip(), QString());
  tray->SetShowHint(true);
  // The 70-character hint is cut to 63 characters, both in Tip and in the Qt tool tip.
  EXPECT_EQ(tray->Tip(), QString(63, QLatin1Char('h')));
  EXPECT_EQ(tray->SystemTrayIcon().toolTip(), QString(63, QLatin1Char('h')));
}

TEST_F(TrayIconTest, IconIndexAndCyclingFollowTheList) {
  const QIcon own = Coloured(Qt::black);
  tray->SetIcon(own);
  // With no icon list, any index gives 0 and the icon that was set stays.
  tray->SetIconIndex(5);  // no list: 0, icon kept
  EXPECT_EQ(tray->IconIndex(), 0);
  EXPECT_EQ(tray->Icon().cacheKey(), own.cacheKey());
  const std::vector<QIcon> icons = {Coloured(Qt::red), Coloured(Qt::green), Coloured(Qt::blue), Coloured(Qt::yellow)};
  tray->SetIconList(icons);
  tray->SetIconIndex(10);
  // With 4 icons, index 10 is clamped to the last one, 3.
  EXPECT_EQ(tray->IconIndex(), 3);
  EXPECT_EQ(tray->Icon().cacheKey(), icons[3].cacheKey());

  std::vector<int> reported;
  std::vector<qint64> shown;
  tray->OnCycle = [&](int next) {
    reported.push_back(next);
    shown.push_back(tray->Icon().cacheKey());
  };
  tray->SetCycleIcons(true);  // starts again at 0
  tray->SetCycleInterval(250);
  EXPECT_TRUE(tray->CycleTimer().Enabled());
  for (int i = 0; i < 5; ++i) tray->CycleTimer().Fire();
  // OnCycle gets the next index while Icon still shows the current one, so 1 pairs with icons[0],
  // and after 3 it wraps to 0.
  EXPECT_EQ(reported, (std::vector<int>{1, 2, 3, 0, 1}));
  EXPECT_EQ(shown, (std::vector<qint64>{icons[0].cacheKey(), icons[1].cacheKey(), icons[2].cacheKey(), icons[3].cacheKey(),
                                        icons[0].cacheKey()}));
  tray->SetCycleIcons(false);
  EXPECT_FALSE(tray->CycleTimer().Enabled());
}

TEST_F(TrayIconTest, WithoutANotificationAreaHidingMinimisesToTheTaskbar) {
  // The offscreen platform has no notification area, so HideMainForm minimises the window instead
  // of hiding it.
  ASSERT_FALSE(TTrayIcon::TrayAvailable());  // offscreen has none
  owner.show();
  tray->HideMainForm();
  EXPECT_TRUE(owner.isVisible());
  EXPECT_TRUE(owner.isMinimized());
  tray->ShowMainForm();
  EXPECT_TRUE(owner.isVisible());
  EXPECT_FALSE(owner.isMinimized());
  // Minimising with MinimizeToTray keeps the window on the taskbar too.
  tray->MinimizeToTray = true;
  owner.showMinimized();
  // Processing events lets the minimise state change reach the tray icon before the window's
  // visibility is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(owner.isVisible());
}
