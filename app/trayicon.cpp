/*
 * Wraps QSystemTrayIcon for the owner window. Each desktop activation becomes a list of steps from
 * TrayActivationSteps, run in order as mouse, click, double-click, pop-up or default-item calls.
 * The icon and tip are pushed to the desktop again whenever icon, hint, hint flag or index
 * changes, and a timer can step the icon through a list. An event filter on the owner turns a
 * minimise into hiding the owner in the notification area one event-loop turn later.
 */
#include "app/trayicon.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace quorel {

namespace {

// The modifiers are read when the step runs, not when the desktop reported the press.
TShiftState KeyboardShift() {
  const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
  TShiftState shift = 0;
  if (keys & Qt::ShiftModifier) shift |= ssShift;
  if (keys & Qt::ControlModifier) shift |= ssCtrl;
  if (keys & Qt::AltModifier) shift |= ssAlt;
  return shift;
}

}  // namespace

TTrayIcon::TTrayIcon(QWidget* owner)
    : QObject(owner), owner_(owner), tray_(std::make_unique<QSystemTrayIcon>()), cycleTimer_(CreateTimer()) {
  cycleTimer_->SetEnabled(false);
  // Cycling stays off until SetCycleIcons(true); SetCycleInterval sets the period.
  cycleTimer_->SetInterval(0);
  cycleTimer_->OnTimer = [this] { CycleTimerTick(); };
  connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    Activated(static_cast<int>(reason));
  });
  // The filter sees the owner's state changes, which drive minimise-to-tray.
  if (owner_) owner_->installEventFilter(this);
}

TTrayIcon::~TTrayIcon() {
  // The timer stops before the icon is hidden, so no tick renews an icon being removed.
  cycleTimer_->SetEnabled(false);
  RemoveTrayIcon();
}

void TTrayIcon::Loaded() {
  // A minimised start keeps the owner unshown; the main window's start-up timer decides later.
  if (StartMinimized && owner_) owner_->hide();
  UpdateTrayIcon();
  // Applies the stored visibility (true unless set otherwise), which also renews icon and tip when
  // shown.
  SetIconVisible(iconVisible_);
}

bool TTrayIcon::TrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool TTrayIcon::AddTrayIcon() {
  iconVisible_ = true;
  UpdateTrayIcon();
  tray_->show();
  // The icon is shown even without a notification area; the result only reports whether one is
  // there now.
  return TrayAvailable();
}

bool TTrayIcon::RemoveTrayIcon() {
  iconVisible_ = false;
  tray_->hide();
  return TrayAvailable();
}

bool TTrayIcon::UpdateTrayIcon() {
  tray_->setIcon(icon_);
  tray_->setToolTip(Tip());
  return TrayAvailable();
}

void TTrayIcon::ShowMainForm() {
  if (!owner_) return;
  // Clearing the minimised bit before show restores a minimised owner rather than showing it
  // minimised.
  owner_->setWindowState(owner_->windowState() & ~Qt::WindowMinimized);
  owner_->show();
  owner_->raise();
  owner_->activateWindow();
}

void TTrayIcon::HideMainForm() {
  if (!owner_) return;
  if (TrayAvailable()) {
    owner_->hide();
  } else {
    owner_->showMinimized();  // the only way back stays on the taskbar
  }
}

void TTrayIcon::SetHint(const QString& hint) {
  hint_ = hint;
  UpdateTrayIcon();
}

void TTrayIcon::SetShowHint(bool on) {
  showHint_ = on;
  UpdateTrayIcon();
}

QString TTrayIcon::Tip() const { return QString::fromStdString(TrayTip(hint_.toStdString(), showHint_)); }

void TTrayIcon::SetIcon(const QIcon& icon) {
  icon_ = icon;
  UpdateTrayIcon();
}

void TTrayIcon::SetIconVisible(bool on) {
  if (on) {
    AddTrayIcon();
  } else {
    RemoveTrayIcon();
  }
}

void TTrayIcon::SetIconList(std::vector<QIcon> icons) {
  iconList_ = std::move(icons);
  SetIconIndex(0);
}

void TTrayIcon::SetIconIndex(int index) {
  iconIndex_ = ClampIconIndex(index, static_cast<int>(iconList_.size()));
  // With an empty list the current icon is kept and only the index changes.
  if (!iconList_.empty()) icon_ = iconList_[static_cast<size_t>(iconIndex_)];
  UpdateTrayIcon();
}

void TTrayIcon::SetCycleIcons(bool on) {
  cycleIcons_ = on;
  // Switching cycling on restarts at the first icon of the list.
  if (on) SetIconIndex(0);
  cycleTimer_->SetEnabled(on);
}

void TTrayIcon::SetPopupMenu(QMenu* menu, bool autoPopup) {
  popupMenu_ = menu;
  autoPopup_ = autoPopup;
}

void TTrayIcon::Activated(int reason) {
  TTrayActivation activation;
  switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
    case QSystemTrayIcon::Trigger: activation = TTrayActivation::Trigger; break;
    case QSystemTrayIcon::DoubleClick: activation = TTrayActivation::DoubleClick; break;
    case QSystemTrayIcon::Context: activation = TTrayActivation::Context; break;
    case QSystemTrayIcon::MiddleClick: activation = TTrayActivation::MiddleClick; break;
    // Any other reason, such as Unknown, runs no step.
    default: return;
  }
  // The menu counts as automatic only when one is set and AutoPopup is on.
  const bool autoMenu = popupMenu_ && autoPopup_;
  for (const TTrayStep& step : TrayActivationSteps(activation, enabled_, LeftPopup, autoMenu)) {
    const QPoint at = QCursor::pos();
    // The button of the step is added to the held keys, so a handler sees both.
    const TShiftState shift = KeyboardShift() | ButtonShift(step.button);
    switch (step.kind) {
      case TTrayStep::MouseDown:
        if (OnMouseDown) OnMouseDown(step.button, shift, at.x(), at.y());
        break;
      case TTrayStep::MouseUp:
        if (OnMouseUp) OnMouseUp(step.button, shift, at.x(), at.y());
        break;
      case TTrayStep::Click:
        if (OnClick) OnClick();
        break;
      case TTrayStep::DblClick:
        if (OnDblClick) OnDblClick();
        break;
      case TTrayStep::Popup: ShowPopupAtCursor(); break;
      case TTrayStep::DefaultItem:
        // A menu without a default action makes this step do nothing.
        if (popupMenu_ && popupMenu_->defaultAction()) popupMenu_->defaultAction()->trigger();
        break;
    }
  }
}

void TTrayIcon::ShowPopupAtCursor() {
  if (!popupMenu_ || !autoPopup_) return;
  popupMenu_->popup(QCursor::pos());
}

// Minimising the owner with MinimizeToTray on hides it into the notification area, after the state
// change has been handled.
bool TTrayIcon::eventFilter(QObject* watched, QEvent* event) {
  // Hiding is posted with a zero delay so the state change finishes first; hiding inside the
  // filter would act on a half-applied minimise.
  if (watched == owner_ && event->type() == QEvent::WindowStateChange && MinimizeToTray &&
      (owner_->windowState() & Qt::WindowMinimized))
    QTimer::singleShot(0, this, [this] { MinimizeToTrayNow(); });
  return QObject::eventFilter(watched, event);
}

void TTrayIcon::MinimizeToTrayNow() {
  // The owner may have been restored before the posted call runs, so the minimised state is
  // checked again.
  if (owner_ && (owner_->windowState() & Qt::WindowMinimized)) HideOwnerIntoTray();
}

bool TTrayIcon::HideOwnerIntoTray() {
  if (!owner_ || !MinimizeToTray || !TrayAvailable()) return false;
  HideMainForm();
  SetIconVisible(true);
  return true;
}

void TTrayIcon::CycleTimerTick() {
  if (iconList_.empty()) return;
  const int count = static_cast<int>(iconList_.size());
  // Shows the icon at the current index, then moves on: after SetCycleIcons(true) the first tick
  // shows icon 0 and OnCycle gets the next index before iconIndex_ takes it.
  icon_ = iconList_[static_cast<size_t>(ClampIconIndex(iconIndex_, count))];
  const int next = NextCycleIndex(iconIndex_, count);
  if (OnCycle) OnCycle(next);
  UpdateTrayIcon();
  iconIndex_ = next;
}

}  // namespace quorel
