#pragma once
// TTrayIcon: the program's icon in the desktop's notification area, over QSystemTrayIcon. It turns the
// desktop's reports of presses on the icon into click, double-click and mouse events (the order is in
// app/core/trayrules.h), pops its menu up at the cursor, can animate the icon through a list, and hides
// its owner window into the notification area (start minimised, minimise to the notification area).
//
// The one rule of hiding: while no notification area is available (a bare X server, no tray program,
// the offscreen platform) nothing hides the owner: hiding becomes a taskbar minimise. It is asked at the
// moment of hiding, since a tray program may come or go while the program runs. GUI thread only.
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/trayrules.h"
#include "framework/timer.h"

class QSystemTrayIcon;
class QWidget;

namespace quorel {

class TTrayIcon : public QObject {
  Q_OBJECT
public:
  // Owner: the main window, which the icon shows, hides and watches for minimising.
  explicit TTrayIcon(QWidget* owner);
  // Removes the icon.
  ~TTrayIcon() override;

  // Applies StartMinimized (the owner stays unshown) and IconVisible, once the properties are set.
  void Loaded();

  // Shows the icon; true when a notification area takes it.
  bool AddTrayIcon();
  // Hides the icon; true when a notification area is there.
  bool RemoveTrayIcon();
  // Renews icon and tip; true when a notification area is there.
  bool UpdateTrayIcon();
  void RefreshIcon() { UpdateTrayIcon(); }
  // Restores, shows, raises and activates the owner.
  void ShowMainForm();
  // Hides the owner into the notification area (a taskbar minimise without one).
  void HideMainForm();

  // True while the desktop has a notification area.
  static bool TrayAvailable();
  // Hides the owner into the notification area at once, as a minimise with MinimizeToTray on ends, and
  // shows the icon; false, the owner left as it is, while MinimizeToTray is off or there is no
  // notification area.
  bool HideOwnerIntoTray();

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on) { enabled_ = on; }
  const QString& Hint() const { return hint_; }
  void SetHint(const QString& hint);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool on);
  // The tip as the desktop shows it.
  QString Tip() const;
  const QIcon& Icon() const { return icon_; }
  void SetIcon(const QIcon& icon);
  bool IconVisible() const { return iconVisible_; }
  void SetIconVisible(bool on);
  // The icons to cycle through; setting the list sets IconIndex 0.
  void SetIconList(std::vector<QIcon> icons);
  const std::vector<QIcon>& IconList() const { return iconList_; }
  int IconIndex() const { return iconIndex_; }
  // With a list: clamped to the list, that icon shown; without one (or an empty one): 0, icon left.
  void SetIconIndex(int index);
  bool CycleIcons() const { return cycleIcons_; }
  void SetCycleIcons(bool on);
  int CycleInterval() const { return cycleTimer_->Interval(); }
  void SetCycleInterval(int ms) { cycleTimer_->SetInterval(ms); }
  QMenu* PopupMenu() const { return popupMenu_; }
  // Menu pops up by itself on the right button (and on the left with LeftPopup) when AutoPopup is on;
  // its default action is the item a double click runs.
  void SetPopupMenu(QMenu* menu, bool autoPopup = true);

  bool LeftPopup = false;
  bool StartMinimized = false;
  bool MinimizeToTray = false;

  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  std::function<void(TMouseButton, TShiftState, int x, int y)> OnMouseDown;
  std::function<void(TMouseButton, TShiftState, int x, int y)> OnMouseUp;
  // Never raised: neither tray protocol reports pointer moves over the icon.
  std::function<void(TShiftState, int x, int y)> OnMouseMove;
  std::function<void(int nextIndex)> OnCycle;

  // The desktop's icon (tests emit its activated signal as the desktop would).
  QSystemTrayIcon& SystemTrayIcon() { return *tray_; }
  // The cycle timer (manual in tests).
  TTimer& CycleTimer() { return *cycleTimer_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Activated(int reason);
  void ShowPopupAtCursor();
  void MinimizeToTrayNow();
  void CycleTimerTick();

  QPointer<QWidget> owner_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::unique_ptr<TTimer> cycleTimer_;
  QPointer<QMenu> popupMenu_;
  bool autoPopup_ = true;
  bool enabled_ = true;
  QString hint_;
  bool showHint_ = false;
  QIcon icon_;
  bool iconVisible_ = true;
  std::vector<QIcon> iconList_;
  int iconIndex_ = 0;
  bool cycleIcons_ = false;
};

}  // namespace quorel
