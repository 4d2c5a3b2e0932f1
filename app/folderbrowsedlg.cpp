/*
 * Runs a folder chooser as a modal dialog. TFolderBrowseDlg keeps the settings and the result
 * between calls, and each Execute builds a TFolderBrowseWindow over it, points window_ at it for
 * that call, applies the stored caption, status, selection and OK state, then runs it. While the
 * window is open, the Set methods forward to it, and the window reads the dialog's fields and
 * callbacks back through dlg_. A QFileSystemModel feeds the tree, and roots or folders whose paths
 * Qt cannot hold are listed in lblNotShown instead of shown. followSelection_ keeps the selected
 * folder centred as folders load, until the user scrolls, clicks, turns the wheel or types in the
 * tree.
 */
#include "app/folderbrowsedlg.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/qt/qtframework.h"
#include "framework/qt/qtpaths.h"

namespace quorel {

TFolderBrowseDlg::TFolderBrowseDlg(QWidget* owner) : owner_(owner) {}

TFolderBrowseDlg::~TFolderBrowseDlg() = default;

std::string TFolderBrowseDlg::Version() { return "TFolderBrowseDlg 1.0"; }

void TFolderBrowseDlg::SetSelection(const std::string& text) {
  // PresetSelection turns the text into the form kept in selection_. An open window moves to it at
  // once; otherwise Execute applies it after building the window.
  selection_ = PresetSelection(text);
  if (window_) window_->SelectPath(selection_);
}

void TFolderBrowseDlg::SetStatusText(const std::string& text) {
  statusText_ = text;
  if (window_) window_->ShowStatus();
}

void TFolderBrowseDlg::SetCaption(const std::string& text) {
  caption_ = text;
  // An empty caption is stored, but the open window's title stays as it is.
  if (!window_ || caption_.empty()) return;
  window_->setWindowTitle(QString::fromStdString(caption_));
  window_->FitCaption(caption_);
}

void TFolderBrowseDlg::SetFitStatusText(bool on) {
  fitStatusText_ = on;
  if (window_) window_->ShowStatus();
}

void TFolderBrowseDlg::SetEnableOKButton(bool on) {
  enableOK_ = on;
  if (window_) window_->btnOK->setEnabled(on);
}

bool TFolderBrowseDlg::Execute() {
  QWidget* parent = owner_ ? owner_ : QApplication::activeWindow();
  TFolderBrowseWindow window(*this, parent);
  window_ = &window;
  // window_ points at a stack object, and this guard clears it on every way out of Execute, an
  // exception from the modal run included. It is declared after the window, so it runs before the
  // window is destroyed and Window() does not outlive it.
  struct TClosed {
    TFolderBrowseWindow*& w;
    ~TClosed() { w = nullptr; }
  } closed{window_};

  // The steps once the window exists: size, placing, the OK button, status, selection, caption, OnCreate.
  window.adjustSize();
  // The caption is fitted before centring so that the centring uses the widened width.
  if (!caption_.empty()) window.FitCaption(caption_);
  if (Center) {
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
      const QRect desk = screen->geometry();
      // The window is centred on the parent's screen. For example, on a 1920-wide screen at x 0
      // with a 500-wide window, x = 0 + (1920 - 500) / 2 = 710.
      window.move(desk.x() + (desk.width() - window.width()) / 2, desk.y() + (desk.height() - window.height()) / 2);
    }
  }
  window.btnOK->setEnabled(enableOK_);
  if (!statusText_.empty()) window.ShowStatus();
  if (!selection_.empty()) window.SelectPath(selection_);
  if (!caption_.empty()) window.setWindowTitle(QString::fromStdString(caption_));
  // OnCreate runs with Window() already set, so it can look at or change the built window before
  // it shows.
  if (OnCreate) OnCreate();

  if (ExecModal(window) == QDialog::Accepted) {
    // ChosenFolder puts the window's result into the Selection form. Any result other than
    // Accepted empties Selection.
    selection_ = ChosenFolder(window.Chosen());
    return true;
  }
  selection_.clear();
  return false;
}

TFolderBrowseWindow::TFolderBrowseWindow(TFolderBrowseDlg& dlg, QWidget* parent) : QDialog(parent), dlg_(dlg) {
  setObjectName(QStringLiteral("FolderBrowseDlg"));
  setWindowTitle(QStringLiteral("Browse for Folder"));
  setModal(true);
  auto* column = new QVBoxLayout(this);

  lblTitle = new QLabel(QString::fromStdString(dlg.Title), this);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  lblTitle->setWordWrap(true);
  lblTitle->setVisible(!dlg.Title.empty());
  column->addWidget(lblTitle);

  // The status line exists when there is a status to show, as the shell's dialog has it.
  lblStatus = new QLabel(this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lblStatus->setVisible(dlg.ShowSelectionInStatus || !dlg.StatusText().empty());
  // Resizes of the label refit the status text to the new width (see eventFilter).
  lblStatus->installEventFilter(this);
  column->addWidget(lblStatus);

  lblNotShown = new QLabel(this);
  lblNotShown->setObjectName(QStringLiteral("lblNotShown"));
  lblNotShown->setWordWrap(true);
  lblNotShown->setVisible(false);

  model_ = new QFileSystemModel(this);
  // NoDotAndDotDot keeps "." and ".." out of the tree, and Drives adds the top-level roots. Files
  // join only with bfIncludeFiles.
  QDir::Filters filters = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
  if (dlg.Options & bfIncludeFiles) filters |= QDir::Files;
  model_->setFilter(filters);
  model_->setReadOnly(true);
  // A root Qt cannot hold is said and replaced by the nearest folder above it that Qt can.
  std::string root = RootFolder(dlg.Root);
  if (!QtPath(root)) {
    TellNotShown(CannotShowText(root, true));
    root = NearestQtFolder(root);
  }
  model_->setRootPath(*QtPath(root));
  tvFolders = new QTreeView(this);
  tvFolders->setObjectName(QStringLiteral("tvFolders"));
  tvFolders->setModel(model_);
  tvFolders->setHeaderHidden(true);
  // Only column 0, the name, stays visible.
  for (int c = 1; c < model_->columnCount(); ++c) tvFolders->hideColumn(c);
  // The whole file system shows "/" as its one top item; any other root shows its folders.
  if (root != "/") tvFolders->setRootIndex(model_->index(*QtPath(root)));
  tvFolders->setMinimumSize(300, 260);
  column->addWidget(tvFolders, 1);
  column->addWidget(lblNotShown);
  // Every change of the current item, whether by the user or by SelectPath, goes through
  // SelectionChanged.
  connect(tvFolders->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectionChanged(); });
  connect(model_, &QFileSystemModel::directoryLoaded, this, [this](const QString& folder) {
    // The model leaves out the folders whose names it cannot hold: the dialog says which.
    const std::string path = PathBytes(folder);
    // For folder "/home" the report names "/home/" + name; for "/" the slash is not doubled.
    for (const std::string& name : FoldersQtCannotHold(path))
      TellNotShown(CannotShowText((path.back() == '/' ? path : path + "/") + name, true));
    // Each loaded folder can add rows above the selection, so the selection is re-centred while it
    // is still followed.
    if (followSelection_) ShowSelection();
  });
  tvFolders->installEventFilter(this);
  // Both the view and its viewport are watched, so the key presses and mouse presses or wheel
  // turns listed in eventFilter are seen on either.
  tvFolders->viewport()->installEventFilter(this);
  // A drag of the scroll bar is the user's too.
  connect(tvFolders->verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this] { followSelection_ = false; });

  if (dlg.Options & bfEditBox) {
    edtFolder = new QLineEdit(this);
    edtFolder->setObjectName(QStringLiteral("edtFolder"));
    column->addWidget(edtFolder);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  column->addLayout(buttons);
  // OK goes through OkClicked rather than straight to accept, so that a typed folder is checked
  // first.
  connect(btnOK, &QPushButton::clicked, this, [this] { OkClicked(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TFolderBrowseWindow::SelectedPath() const {
  const QModelIndex current = tvFolders->currentIndex();
  // Empty when no item is current; otherwise the model's path put into form by ChosenFolder.
  return current.isValid() ? ChosenFolder(PathBytes(model_->filePath(current))) : std::string();
}

void TFolderBrowseWindow::SelectPath(const std::string& path) {
  // A path Qt cannot hold is reported in lblNotShown, and the tree keeps its current item.
  const std::optional<QString> held = QtPath(ChosenFolder(path));
  if (!held) {
    TellNotShown(CannotShowText(ChosenFolder(path), true));
    return;
  }
  const QModelIndex index = model_->index(*held);
  // A path the model gives no index for leaves the selection unchanged.
  if (!index.isValid()) return;
  // Every ancestor is expanded first, so the item is reachable in the tree before it becomes
  // current.
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tvFolders->expand(up);
  tvFolders->setCurrentIndex(index);
  // Following is turned back on here, so the later directoryLoaded and showEvent passes keep
  // re-centring this item.
  followSelection_ = true;
  ShowSelection();
}

void TFolderBrowseWindow::ShowSelection() {
  const QModelIndex current = tvFolders->currentIndex();
  if (current.isValid()) tvFolders->scrollTo(current, QAbstractItemView::PositionAtCenter);
}

void TFolderBrowseWindow::FitCaption(const std::string& caption) {
  // The title bar's text is bold in most window frames; its buttons and icon take about four line
  // heights more.
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  // For example, a 200-pixel caption with a 16-pixel line height gives wanted = 200 + 64 = 264.
  const int wanted = metrics.horizontalAdvance(QString::fromStdString(caption)) + 4 * metrics.height();
  int most = wanted;
  // The limit is the available screen width less the frame's own width, so that the whole frame
  // fits on the screen.
  if (const QScreen* on = screen()) most = on->availableGeometry().width() - (frameGeometry().width() - width());
  const int target = std::min(wanted, most);
  // The window is only ever widened here, never narrowed.
  if (target > width()) resize(target, height());
}

void TFolderBrowseWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The tree has its real height only now: the selection is brought into view once the window is laid
  // out, and again as the folders above it finish loading, until the user moves in the tree.
  QTimer::singleShot(0, this, [this] {
    if (followSelection_) ShowSelection();
  });
}

void TFolderBrowseWindow::ShowStatus() {
  const std::string& text = dlg_.StatusText();
  // The label is shown here but never hidden, so clearing the status text leaves an already
  // visible line in place.
  if (!text.empty()) lblStatus->setVisible(true);
  if (!dlg_.FitStatusText()) {
    lblStatus->setText(QString::fromStdString(text));
    return;
  }
  const QFontMetrics metrics(lblStatus->font());
  const auto measure = [&metrics](const std::string& s) { return metrics.horizontalAdvance(QString::fromStdString(s)); };
  // The fit uses the label's current content width, which is why the label's resize events call
  // back here.
  lblStatus->setText(QString::fromStdString(FitStatusLine(text, lblStatus->contentsRect().width(), measure)));
}

bool TFolderBrowseWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblStatus && event->type() == QEvent::Resize) ShowStatus();
  if (watched == tvFolders->viewport() || watched == tvFolders) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::Wheel:
      // Any of these means the user moved in the tree, so later loads stop pulling the selection
      // back into view.
      case QEvent::KeyPress: followSelection_ = false; break;
      default: break;
    }
  }
  // The event is never swallowed; it always passes on to QDialog.
  return QDialog::eventFilter(watched, event);
}

void TFolderBrowseWindow::SelectionChanged() {
  const std::string path = SelectedPath();
  // OK is enabled here but never disabled, so a dialog opened with EnableOKButton false unlocks
  // once something is selected.
  if (!path.empty()) btnOK->setEnabled(true);
  if (edtFolder) edtFolder->setText(QtPath(path).value_or(QString()));
  if (!dlg_.ShowSelectionInStatus && !dlg_.OnSelChanged) return;
  // SetStatusText calls back into ShowStatus here, because window_ is set for the length of
  // Execute.
  if (dlg_.ShowSelectionInStatus) dlg_.SetStatusText(path);
  if (dlg_.OnSelChanged) dlg_.OnSelChanged(path);
}

void TFolderBrowseWindow::OkClicked() {
  std::string path = SelectedPath();
  if (edtFolder) {
    // A typed name is read against the folder selected in the tree, as the shell's dialog does.
    std::string typed = PathBytes(edtFolder->text().trimmed());
    // For example, a typed "docs" with "/home/u" selected becomes "/home/u/docs"; with nothing
    // selected it is read against the root folder.
    if (!typed.empty() && typed.front() != '/') typed = (path.empty() ? RootFolder(dlg_.Root) : path) + "/" + typed;
    if (typed.empty() || !IsExistingFolder(typed)) {
      bool cancel = false;
      // The callback gets the untrimmed text. Unless the callback sets cancel, the dialog stays
      // open for another try.
      if (dlg_.OnValidateFailed) dlg_.OnValidateFailed(PathBytes(edtFolder->text()), cancel);
      if (cancel) reject();
      return;
    }
    path = typed;
  }
  // With nothing selected, OK chooses the root folder itself.
  chosen_ = path.empty() ? RootFolder(dlg_.Root) : path;
  accept();
}

void TFolderBrowseWindow::TellNotShown(const std::string& text) {
  // Duplicates are dropped, so a folder reported by several loads is listed once.
  if (std::find(notShown_.begin(), notShown_.end(), text) != notShown_.end()) return;
  notShown_.push_back(text);
  std::string all;
  for (const std::string& line : notShown_) all += (all.empty() ? "" : "\n") + line;
  lblNotShown->setText(QString::fromStdString(all));
  lblNotShown->setVisible(true);
  // The window grows to keep the tree whole above the longer text.
  QLayout* column = layout();
  column->activate();
  // A layout with height-for-width, as word-wrapped labels give, is measured at the current width;
  // other layouts use their minimum height.
  const int needed = column->hasHeightForWidth() ? column->totalHeightForWidth(width()) : column->totalMinimumSize().height();
  if (needed > height()) resize(width(), needed);
}

}  // namespace quorel
