#include "framework/qt/qtframework.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "framework/dialogs.h"
#include "framework/timer.h"

namespace quorel {
namespace {

// A TTimer on the Qt event loop.
class QtTimer : public TTimer {
public:
  QtTimer() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Fire(); });
  }
  void SetInterval(int ms) override {
    TTimer::SetInterval(ms);
    timer_.setInterval(std::max(ms, 0));
  }
  void SetEnabled(bool enabled) override {
    TTimer::SetEnabled(enabled);
    if (enabled) timer_.start(std::max(interval_, 0));
    else timer_.stop();
  }

private:
  QTimer timer_;
};

int ShowQtMessage(const TMessageRequest& r) {
  QMessageBox box;
  box.setWindowTitle(QString::fromStdString(r.caption));
  box.setText(QString::fromStdString(r.text));
  switch (r.type) {
    case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case TMsgDlgType::mtCustom: break;
  }
  struct Btn {
    unsigned flag;
    QMessageBox::StandardButton button;
    int result;
  };
  static const Btn kButtons[] = {
      {mbYes, QMessageBox::Yes, mrYes},          {mbNo, QMessageBox::No, mrNo},
      {mbOK, QMessageBox::Ok, mrOk},             {mbCancel, QMessageBox::Cancel, mrCancel},
      {mbAbort, QMessageBox::Abort, mrAbort},    {mbRetry, QMessageBox::Retry, mrRetry},
      {mbIgnore, QMessageBox::Ignore, mrIgnore}, {mbAll, QMessageBox::YesToAll, mrAll},
      {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
      {mbHelp, QMessageBox::Help, mrNone},
  };
  QMessageBox::StandardButtons buttons;
  for (const Btn& b : kButtons)
    if (r.buttons & b.flag) buttons |= b.button;
  box.setStandardButtons(buttons ? buttons : QMessageBox::Ok);
  const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const Btn& b : kButtons)
    if ((r.buttons & b.flag) && b.button == clicked) return b.result;
  return mrCancel;
}

}  // namespace

void InstallQtFramework() {
  SetMessageHandler(ShowQtMessage);
  SetTimerFactory([] { return std::make_unique<QtTimer>(); });
  SetProcessMessagesHandler([] { QCoreApplication::processEvents(); });
  SetBusyCursorHandler([](bool busy) {
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
  });
}

}  // namespace quorel
