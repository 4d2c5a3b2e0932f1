#include "app/scrollcapture.h"

#include <unistd.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "app/core/choicefiles.h"
#include "app/core/screencapture.h"
#include "app/core/scrollcapture.h"
#include "app/mainwindow.h"
#include "app/trayicon.h"
#include "framework/dialogs.h"
#include "framework/qt/qtframework.h"
#include "framework/qt/waitseconds.h"
#include "framework/workfolder.h"
#include "imaging/qt/dibqt.h"
#include "imaging/qt/imagescrollbox.h"

namespace quorel {

namespace {

const char* const kDelayNote =
    "Increase the delay time if your computer speed is 166 Mhz or less. The delay is designed to give the "
    "browser more time to scroll and to refresh the web page. (Maximum delay is 5 seconds and Minimum delay "
    "is 0.5 seconds)";

const char* const kNoMadeUpInput = "Keystrokes cannot be sent on this display.";
const char* const kNotScrolled = "The window did not scroll, so only its visible part was captured.";

// Keeps the notification-area icon disabled while a scrolling capture runs, also when it fails.
class TTrayIconDisabled {
public:
  explicit TTrayIconDisabled(TTrayIcon* icon) : icon_(icon) {
    if (icon_) icon_->SetEnabled(false);
  }
  ~TTrayIconDisabled() {
    if (icon_) icon_->SetEnabled(true);
  }
  TTrayIconDisabled(const TTrayIconDisabled&) = delete;
  TTrayIconDisabled& operator=(const TTrayIconDisabled&) = delete;

private:
  TTrayIcon* icon_;
};

// The hourglass while the pages are joined; the status texts come from the capture.
class TJoinStatus {
public:
  explicit TJoinStatus(TfrmMain& window) : window_(window) {}
  ~TJoinStatus() {
    if (busy_) ShowBusyCursor(false);
  }
  TJoinStatus(const TJoinStatus&) = delete;
  TJoinStatus& operator=(const TJoinStatus&) = delete;

  void Show(const std::string& text) {
    const bool busy = text != "Done";
    if (busy != busy_) ShowBusyCursor(busy);
    busy_ = busy;
    window_.StatPanel->setText(QString::fromStdString(text));
  }

private:
  TfrmMain& window_;
  bool busy_ = false;
};

}  // namespace

TfrmZadIzeredud::TfrmZadIzeredud(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmZadIzeredud"));
  setWindowTitle(QStringLiteral("ZadIzeredud Setup"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

  auto* note = new QLabel(QString::fromLatin1(kDelayNote), this);
  note->setWordWrap(true);
  note->setFixedWidth(340);
  edValue = new QLineEdit(this);
  edValue->setObjectName(QStringLiteral("edValue"));
  edValue->setReadOnly(true);
  edValue->setFixedWidth(48);
  edValue->setAlignment(Qt::AlignRight);
  const std::optional<std::string> stored = ReadFirstLine(WorkFolderPath(kZadIzeredudFile));
  edValue->setText(QString::fromStdString(ScrollDelayText(ScrollDelayFromText(stored.value_or("0.5")))));

  spin1Up = new QToolButton(this);
  spin1Up->setObjectName(QStringLiteral("spin1Up"));
  spin1Up->setArrowType(Qt::UpArrow);
  spin1Down = new QToolButton(this);
  spin1Down->setObjectName(QStringLiteral("spin1Down"));
  spin1Down->setArrowType(Qt::DownArrow);
  for (QToolButton* arrow : {spin1Up, spin1Down}) arrow->setFixedSize(18, 12);
  auto* spin1 = new QVBoxLayout;
  spin1->setSpacing(0);
  spin1->addWidget(spin1Up);
  spin1->addWidget(spin1Down);

  auto* delayRow = new QHBoxLayout;
  delayRow->addWidget(new QLabel(QStringLiteral("Delay between each scrolling by"), this));
  delayRow->addWidget(edValue);
  delayRow->addLayout(spin1);
  delayRow->addWidget(new QLabel(QStringLiteral("seconds"), this));
  delayRow->addStretch();

  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
  layout->addLayout(delayRow);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(spin1Up, &QToolButton::clicked, this, &TfrmZadIzeredud::spin1UpClick);
  connect(spin1Down, &QToolButton::clicked, this, &TfrmZadIzeredud::spin1DownClick);
  connect(btnOK, &QPushButton::clicked, this, &TfrmZadIzeredud::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmZadIzeredud::btnCancelClick);
}

void TfrmZadIzeredud::spin1UpClick() {
  const double value = ScrollDelayFromText(edValue->text().toStdString());
  edValue->setText(QString::fromStdString(ScrollDelayText(StepScrollDelay(value, +1))));
}

void TfrmZadIzeredud::spin1DownClick() {
  const double value = ScrollDelayFromText(edValue->text().toStdString());
  edValue->setText(QString::fromStdString(ScrollDelayText(StepScrollDelay(value, -1))));
}

void TfrmZadIzeredud::btnOKClick() {
  try {
    WriteLine(WorkFolderPath(kZadIzeredudFile), edValue->text().toStdString());
  } catch (const std::exception& e) {
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
  }
  accept();
}

void TfrmZadIzeredud::btnCancelClick() { reject(); }

bool ScrollCaptureMode(TfrmMain& window, TCaptureRun&) {
  TTrayIconDisabled trayDisabled(window.TrayIcon);
  TJoinStatus status(window);
  TScrollCaptureHooks hooks;
  hooks.wait = WaitSeconds;
  hooks.status = [&status](const std::string& text) { status.Show(text); };
  hooks.toClipboard = [](const TDibGraphic& page) { CopyToClipboard(page); };
  const TScrollCaptureResult result =
      ScrollCaptureWindow(window.Desktop(), ScrollDelayFromText(window.FWebScrollDelay), hooks);
  // Without made-up input the window cannot be scrolled, and a window the wheel does not move (or with
  // nothing to scroll) is not: its one page is the capture, and the user is told why.
  if (result.inputUnavailable) MessageDlg(kNoMadeUpInput, "Warning", TMsgDlgType::mtWarning, mbOK);
  if (result.notScrolled) MessageDlg(kNotScrolled, "Warning", TMsgDlgType::mtWarning, mbOK);
  // A capture that stopped before the end of the document (or started below its top) keeps the part
  // it joined, and the user is told why.
  if (const std::string early = ScrollEndText(result); !early.empty())
    MessageDlg(early, "Warning", TMsgDlgType::mtWarning, mbOK);
  const std::string big = WorkFolderPath(ScrollResultFile());
  if (result.pages == 0 || ::access(big.c_str(), F_OK) != 0) return false;
  // "big.bmp" goes whichever way the load ends (a failed one raises, and the hotkey road reports it), so
  // it is never taken for a capture of the work folder.
  const struct TRemoved {
    const std::string& path;
    ~TRemoved() { ::unlink(path.c_str()); }
  } removed{big};
  window.MainImage().LoadFromFile(big, 1);
  window.ScratchGraphic().FreeImage();  // a picture left for "View 100%" belongs to the capture before
  WaitSeconds(2.0);
  return true;
}

void InstallScrollCapture(TfrmMain& window) {
  window.CaptureHooks.modes[cmScrolling] = ScrollCaptureMode;
  TfrmMain::Wire(window.ZadIzeredudDelay1, [&window] {
    {
      TfrmZadIzeredud dialog(window.DialogOwner());
      ExecModal(dialog);
    }
    if (const std::optional<std::string> delay = ReadFirstLine(WorkFolderPath(kZadIzeredudFile)))
      window.FWebScrollDelay = *delay;
  });
}

}  // namespace quorel
