#include "framework/qt/qtframework.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLineEdit>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "framework/dialogs.h"
#include "framework/eventloop.h"
#include "framework/guard.h"
#include "framework/keepanswering.h"
#include "framework/printgate.h"
#include "framework/qt/helpviewer.h"
#include "framework/qt/printer.h"
#include "framework/qt/qtlauncher.h"
#include "framework/qt/qtpaths.h"
#include "framework/qt/systemcolors.h"
#include "framework/qt/windowplace.h"
#include "framework/timer.h"

namespace quorel {

// Qt shows a filter as "caption (masks)" and reads the masks from that last group. The program's
// captions already name their masks ("Bitmap (*.bmp)"), so their own group is taken off first and each
// filter shows its masks once.
QStringList QtNameFilters(const std::string& filter) {
  static const QRegularExpression trailingGroup(QStringLiteral("\\s*\\([^()]*\\)+\\s*$"));
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString caption = parts[i];
    caption.remove(trailingGroup);
    if (caption.isEmpty()) caption = parts[i];
    QString masks = parts[i + 1];
    masks.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << caption + QStringLiteral(" (") + masks.simplified() + QLatin1Char(')');
  }
  return out;
}

namespace {

// A TTimer on the Qt event loop; each expiry runs through the event-loop guard.
class QtTimer : public TTimer {
public:
  QtTimer() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { RunGuarded([this] { Fire(); }); });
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

// Qt makes a message box as wide as its text and buttons and leaves its caption 50 pixels besides, but
// a window manager's title bar also holds an icon and up to three buttons around the caption, and so cut
// a short box's caption to "...". A row as wide as the caption in a bold title font, with room for four
// square buttons of the title bar's height, keeps the box wide enough (never wider than the screen).
void FitCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid || box.windowTitle().isEmpty()) return;
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const QFontMetrics metrics(titleFont);
  const QMargins margins = grid->contentsMargins();
  int width = metrics.horizontalAdvance(box.windowTitle()) + 4 * (metrics.height() + 8) + 16;
  if (const QScreen* screen = box.screen()) width = std::min(width, screen->availableGeometry().width() * 9 / 10);
  grid->addItem(new QSpacerItem(width - margins.left() - margins.right(), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

// The window a message box belongs to: the program's modal window (a dialog, or a box that asked it),
// else its active window, else the one of its windows that was active last while it is still shown (a
// capture's box while another program is active). Null when the program shows no window.
QPointer<QWidget> g_lastActive;

QWidget* MessageOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return g_lastActive && g_lastActive->isVisible() ? g_lastActive.data() : nullptr;
}

// A text cut after its first Length characters (never inside a surrogate pair), marked as cut.
QString CutText(const QString& text, qsizetype length) {
  if (length > 0 && length < text.size() && text[length - 1].isHighSurrogate()) --length;
  return text.left(length).trimmed() + QStringLiteral("...");
}

// A message box that opens over the window it belongs to, on that window's monitor, and stays within
// that monitor's work area: Qt sizes a box by its text as it is shown, so a text too tall or wide for
// the area is cut there ("...") until the box, its buttons included, fits.
class TOwnedMessageBox : public QMessageBox {
public:
  explicit TOwnedMessageBox(QWidget* owner) : QMessageBox(owner) {}

protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    if (placed_) return;
    placed_ = true;
    FitText();
    CentreOnScreenOf(*this, parentWidget());
  }

private:
  bool Fits() const {
    const QSize room = RoomOnScreenOf(*this, parentWidget());
    return height() <= room.height() && width() <= room.width();
  }
  // The longest beginning of the text whose box fits (a box is refitted as its text is set).
  void FitText() {
    if (Fits()) return;
    const QString whole = text();
    qsizetype fits = 0, fails = whole.size();
    while (fails - fits > 1) {
      const qsizetype middle = (fits + fails) / 2;
      setText(CutText(whole, middle));
      (Fits() ? fits : fails) = middle;
    }
    setText(CutText(whole, fits));
  }

  bool placed_ = false;
};

// Called on the GUI thread: MessageDlg posts a worker's messages there. The box is a child of its owner
// while it shows (the window manager keeps it above that window); held by a guard, as the owner may go
// first and take it along.
int ShowQtMessage(const TMessageRequest& r) {
  QWidget* owner = MessageOwner();
  const QPointer<TOwnedMessageBox> held = new TOwnedMessageBox(owner);
  TOwnedMessageBox& box = *held;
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
  FitCaption(box);
  // A box that opens while a modal window staying on top is up (the banner screen after a print, when
  // the print system's later word on a job comes) would block that window from under it, unseen: it
  // stays on top as well, and so opens above it.
  if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  const int result = box.exec();
  if (!held) return mrCancel;
  delete held.data();
  const auto clicked = static_cast<QMessageBox::StandardButton>(result);
  for (const Btn& b : kButtons)
    if ((r.buttons & b.flag) && b.button == clicked) return b.result;
  return mrCancel;
}

// "Bitmap file|*.bmp|All|*.bmp;*.gif" becomes Qt's "Bitmap file (*.bmp)", "All (*.bmp *.gif)".
bool ShowQtFileDialog(TFileDialogRequest& r) {
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(r.title), DialogFolder(r.initialDir));
  const bool save = r.kind == TFileDialogKind::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : r.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!save || !r.overwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!r.defaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(r.defaultExt));
  const QStringList filters = QtNameFilters(r.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    const int index = std::clamp(r.filterIndex, 1, static_cast<int>(filters.size()));
    dialog.selectNameFilter(filters[index - 1]);
  }
  if (!r.fileName.empty()) {
    if (const std::optional<QString> name = QtPath(r.fileName)) dialog.selectFile(*name);
    else MessageDlg(CannotShowText(r.fileName, false), "Warning", TMsgDlgType::mtWarning, mbOK);
  }
  if (r.onTypeChange && !filters.isEmpty()) {
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &r, &filters](const QString& filter) {
      const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      const std::string current = edit ? PathBytes(edit->text()) : std::string();
      const std::string next = r.onTypeChange(current, static_cast<int>(filters.indexOf(filter)) + 1);
      const std::optional<QString> held = QtPath(next);
      if (!next.empty() && next != current && held) dialog.selectFile(*held);
    });
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  r.files.clear();
  for (const QString& f : dialog.selectedFiles()) r.files.push_back(PathBytes(f));
  if (r.files.empty()) return false;
  r.fileName = r.files.front();
  if (!filters.isEmpty()) r.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  if (r.filterIndex < 1) r.filterIndex = 1;
  return true;
}

bool ShowQtFolderDialog(TFolderDialogRequest& r) {
  const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString::fromStdString(r.title),
                                                           DialogFolder(r.folder));
  if (chosen.isEmpty()) return false;
  r.folder = PathBytes(chosen);
  return true;
}

// The dialog works on a copy of the program's printer: a cancel leaves the printer as it was.
bool ShowQtPrintDialog(TPrintDialogRequest& r) {
  return RunPrinterDialog(Printer(), [&r](QPrinter& printer) {
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setMinMax(r.minPage, r.maxPage);
    dialog.setFromTo(r.fromPage, r.toPage);
    QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize;
    if (r.allowSelection) options |= QAbstractPrintDialog::PrintSelection;
    if (r.allowPages) options |= QAbstractPrintDialog::PrintPageRange;
    dialog.setOptions(options);
    printer.setCopyCount(std::max(r.copies, 1));
    if (dialog.exec() != QDialog::Accepted) return false;
    switch (printer.printRange()) {
      case QPrinter::Selection: r.range = TPrintRange::Selection; break;
      case QPrinter::PageRange: r.range = TPrintRange::Pages; break;
      default: r.range = TPrintRange::All; break;
    }
    r.fromPage = dialog.fromPage();
    r.toPage = dialog.toPage();
    r.copies = printer.copyCount();
    return true;
  });
}

}  // namespace

bool TGuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowHandledException();
    return false;
  }
}

void InstallQtEventLoop() {
  InstallEventLoop([](TLoopCall call) {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
  });
}

void InstallQtFramework() {
  InstallQtEventLoop();
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [] {
    // A box itself is no window a later box belongs to: it is gone by then.
    if (QWidget* active = QApplication::activeWindow(); active && !qobject_cast<QMessageBox*>(active))
      g_lastActive = active;
  });
  SetMessageHandler(ShowQtMessage);
  InstallPaletteSystemColors();
  TDialogHandlers dialogs;
  dialogs.input = [](TInputRequest& r) {
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), QString::fromStdString(r.caption),
                                               QString::fromStdString(r.prompt), QLineEdit::Normal,
                                               QString::fromStdString(r.value), &ok);
    if (ok) r.value = text.toStdString();
    return ok;
  };
  dialogs.file = ShowQtFileDialog;
  dialogs.folder = ShowQtFolderDialog;
  dialogs.print = ShowQtPrintDialog;
  dialogs.pageSetup = [] {
    return RunPrinterDialog(Printer(), [](QPrinter& printer) {
      QPageSetupDialog dialog(&printer, QApplication::activeWindow());
      return dialog.exec() == QDialog::Accepted;
    });
  };
  dialogs.modal = [](const TModalRequest& r) { return r.run ? r.run() : static_cast<int>(mrCancel); };
  SetDialogHandlers(std::move(dialogs));
  SetTimerFactory([] { return std::make_unique<QtTimer>(); });
  // Paint and the window manager's pings come through Qt's own connection; keys, clicks and timers (a
  // timer capture) are left for after the work. Inside a print, what runs (a capture a hotkey asked for)
  // gets no more than the print itself (framework/printgate.h).
  SetKeepAnsweringHandler([] {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
  });
  SetProcessMessagesHandler([] {
    if (PrintRunning()) KeepAnswering();
    else QCoreApplication::processEvents();
  });
  SetBusyCursorHandler([](bool busy) {
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
  });
  InstallQtDesktopLauncher();
  InstallQtHelpViewer();
}

int ExecModal(QDialog& dialog) {
  return ShowModal(dialog.objectName().toStdString(), [&dialog] { return dialog.exec(); }, &dialog);
}

}  // namespace quorel
