/*
 * Shows the capture list as a modal grid of picture cells. On the first show, BuildGrid makes one
 * framed picture and one name label per cell on the TThumbGrid surface, and LoadThumbnails hands
 * the paths to a TThumbFiller. CellFilled then draws each result as it arrives, advances the
 * progress bar and shows any queued error. FSelection holds the selected 1-based cells; it drives
 * the red frames the grid paints and the label colours that SyncLabels sets. Clicks copy the
 * clicked cell into the capture list's selection. ChangeView and Rebuild tear the cells down
 * through FreeCells and build them again, and the size and quality choices are written to files in
 * the work folder.
 */
#include "app/thumbviewer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/core/capturelist.h"
#include "app/core/choicefiles.h"
#include "app/core/mailcommands.h"
#include "app/folderbrowsedlg.h"
#include "app/mainwindow.h"
#include "app/mainwindowservices.h"
#include "app/thumbcommands.h"
#include "app/thumbfill.h"
#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/qt/banner.h"
#include "framework/qt/waitseconds.h"
#include "framework/qt/windowplace.h"
#include "framework/workfolder.h"
#include "imaging/dibgraphic.h"
#include "platform/displayinfo.h"

namespace quorel {

namespace {

constexpr int kStatusHeight = 25;
constexpr int kProgressWidth = 230;
constexpr int kBannerHeight = 64;
constexpr int kCellBorder = 4;  // the cell window's frame around its picture
// Text colour of a selected cell's label. LabelSelected reads the selection state back from this
// colour, so it has to differ from the white used for unselected labels.
constexpr QRgb kSelectedText = 0xFFFF00;

// Turns a path in the local 8-bit file-name encoding into a QString for display.
QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

void SetColours(QWidget* w, const QColor& background, const QColor& text) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, text);
  w->setPalette(p);
  // Without this, the Window colour set above would not be painted behind the widget.
  w->setAutoFillBackground(true);
}

// A Send To entry's caption: its file name cut at the first ".desktop", the case kept.
std::string MailItemCaption(const std::string& path) {
  // With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is kept. For example,
  // "/a/Mail.desktop" gives "Mail" and "Fax" stays "Fax".
  std::string name = path.substr(path.rfind('/') + 1);
  const size_t cut = name.find(".desktop");
  return cut == std::string::npos ? name : name.substr(0, cut);
}

// The desktop's own colours inside the black window (the status line, the cell windows).
void DesktopColours(QWidget* w) {
  const QPalette desktop = QApplication::palette();
  SetColours(w, desktop.color(QPalette::Window), desktop.color(QPalette::WindowText));
}

TThumbShift ShiftOf(Qt::KeyboardModifiers modifiers) {
  // Keypad is masked out so it cannot turn a plain Shift or Ctrl into Other; Shift together with
  // Ctrl is still Other.
  modifiers &= ~Qt::KeypadModifier;
  if (modifiers == Qt::ShiftModifier) return TThumbShift::Shift;
  if (modifiers == Qt::ControlModifier) return TThumbShift::Ctrl;
  return TThumbShift::Other;
}

// The picture inside a cell window: hands its mouse to the viewer and opens the pop-up menu.
class TCellPicture : public QLabel {
public:
  TCellPicture(TfrmThumb& viewer, int cell, QWidget* parent) : QLabel(parent), viewer_(viewer), cell_(cell) {}

protected:
  void mousePressEvent(QMouseEvent* e) override { viewer_.CellMouseDown(cell_, e->button()); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Counted only when the button is released inside the picture, so dragging off a cell before
    // releasing selects nothing.
    if (rect().contains(e->position().toPoint())) viewer_.CellMouseUp(cell_, e->button(), e->modifiers());
  }
  void contextMenuEvent(QContextMenuEvent* e) override { viewer_.PopThumbMenu->popup(e->globalPos()); }

private:
  TfrmThumb& viewer_;
  int cell_;
};

}  // namespace

// The grid's surface: black, holding the cells and their labels, with a red frame drawn around every
// selected cell (none on the very first paint).
class TThumbGrid : public QWidget {
public:
  // Created without a parent; QScrollArea::setWidget takes ownership of it in BuildLayout.
  explicit TThumbGrid(TfrmThumb& viewer) : QWidget(nullptr), viewer_(viewer) {
    setObjectName(QStringLiteral("ThumbGrid"));
    SetColours(this, Qt::black, Qt::white);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    if (firstPaint_) {
      firstPaint_ = false;
      return;
    }
    QPainter p(this);
    p.setPen(QPen(QColor(255, 0, 0), 1));
    p.setBrush(Qt::NoBrush);
    for (int cell : viewer_.FSelection.Cells()) {
      const TCellRect r = ThumbFrameRect(ThumbCellRect(viewer_.FSizeMode, viewer_.FColumns, cell));
      // One is taken off the width and height because a 1-pixel outline covers width + 1 pixels,
      // which keeps the frame inside ThumbFrameRect.
      p.drawRect(QRect(r.left, r.top, r.width - 1, r.height - 1));
    }
  }

private:
  TfrmThumb& viewer_;
  bool firstPaint_ = true;
};

TfrmBlankDisplay::TfrmBlankDisplay(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmBlankDisplay"));
  SetColours(this, Qt::black, Qt::white);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  pbarThumb = new QProgressBar(this);
  pbarThumb->setObjectName(QStringLiteral("pbarThumb"));
  pbarThumb->setRange(0, 100);
  pbarThumb->setFixedHeight(kStatusHeight);
  column->addWidget(pbarThumb);
  column->addStretch(1);
  // Restored in the destructor, so the wait cursor lasts exactly as long as this dialog.
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

TfrmBlankDisplay::~TfrmBlankDisplay() { QApplication::restoreOverrideCursor(); }

TfrmThumb::TfrmThumb(TMainWindowServices& services, QWidget* parent) : QMainWindow(parent), services_(services) {
  setObjectName(QStringLiteral("frmThumb"));
  setWindowTitle(QStringLiteral("Thumbnails Viewer"));
  // Read before the layout and menus are built, so TickViewItem and the first grid use the saved
  // size.
  FSizeMode = ReadThumbSizeMode(WorkFolderPath(kThumbViewFile));
  filler_ = new TThumbFiller(this);
  BrowseDlg = std::make_unique<TFolderBrowseDlg>(this);
  BrowseDlg->ShowSelectionInStatus = true;
  BuildLayout();
  BuildMenus();
  // Registers this window with the services, so the rebuild hook in InstallThumbViewer can find
  // it.
  services_.SetThumbViewer(true, this);
}

TfrmThumb::~TfrmThumb() {
  // Cancelled first, so no fill result reaches cells that FreeCells is about to delete.
  filler_->Cancel();
  FreeCells();
  try {
    WriteLine(WorkFolderPath(kThumbViewFile), std::to_string(FSizeMode));
  } catch (const std::exception&) {
    // The size is only a preference: the next viewer starts small.
  }
  // Unregisters only if the services still point at this viewer, which leaves a newer registration
  // alone.
  if (services_.ThumbViewer() == this) services_.SetThumbViewer(false);
}

void TfrmThumb::BuildLayout() {
  // The window is black; its menu bar, status line and dialogs keep the desktop's colours.
  auto* central = new QWidget(this);
  SetColours(central, Qt::black, Qt::white);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  ScrollBox = new QScrollArea(central);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  ScrollBox->setFrameShape(QFrame::NoFrame);
  SetColours(ScrollBox, Qt::black, Qt::white);
  SetColours(ScrollBox->viewport(), Qt::black, Qt::white);
  grid_ = new TThumbGrid(*this);
  ScrollBox->setWidget(grid_);
  column->addWidget(ScrollBox, 1);

  auto* status = new QFrame(central);
  status->setObjectName(QStringLiteral("StatusBar"));
  status->setFrameShape(QFrame::Panel);
  status->setFrameShadow(QFrame::Raised);
  status->setFixedHeight(kStatusHeight);
  DesktopColours(status);
  auto* statusRow = new QHBoxLayout(status);
  statusRow->setContentsMargins(4, 1, 1, 1);
  StatusPanel = new QLabel(status);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  // Ignored keeps a long path in the panel from widening the status line or pushing the progress
  // bar aside.
  StatusPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  ProgressBar = new QProgressBar(status);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  ProgressBar->setFixedWidth(kProgressWidth);
  statusRow->addWidget(StatusPanel, 1);
  statusRow->addWidget(ProgressBar);
  column->addWidget(status);

  panBanner = new QFrame(central);
  panBanner->setObjectName(QStringLiteral("panBanner"));
  panBanner->setFixedHeight(kBannerHeight);
  SetColours(panBanner, Qt::black, Qt::white);
  auto* bannerRow = new QHBoxLayout(panBanner);
  bannerRow->setContentsMargins(0, 0, 0, 0);
  ThumbImageAds = new QLabel(panBanner);
  ThumbImageAds->setObjectName(QStringLiteral("ThumbImageAds"));
  ThumbImageAds->setAlignment(Qt::AlignCenter);
  bannerRow->addWidget(ThumbImageAds);
  column->addWidget(panBanner);
  setCentralWidget(central);
}

void TfrmThumb::BuildMenus() {
  QMenuBar* bar = menuBar();
  const auto add = [this](QMenu* menu, QAction*& action, const char* name, const char* caption) {
    action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromUtf8(name));
    // Parented to the window, so the action lives as long as the viewer and the findChildren pass
    // below reaches it.
    action->setParent(this);
    return action;
  };
  PopThumbMenu = new QMenu(this);
  PopThumbMenu->setObjectName(QStringLiteral("PopThumbMenu"));

  // The print submenus: same items under both menus, the pop-up's "As Many" caption with two blanks.
  const auto printMenu = [&](QMenu* parent, const char* name, bool popup) {
    QMenu* m = parent->addMenu(QStringLiteral("&Print"));
    m->setObjectName(QString::fromUtf8(name));
    // With popup set, each item is stored in the pop-up's member (the "2" names); otherwise in the
    // File menu's member.
    add(m, popup ? Images1 : Images1perpage1, popup ? "Images1" : "Images1perpage1", "&Image(s)");
    QMenu* caption = m->addMenu(QStringLiteral("Image(s) With &Caption"));
    add(caption, popup ? CaptionAboveImage2 : CaptionAboveImage, popup ? "CaptionAboveImage2" : "CaptionAboveImage",
        "&Above Image");
    add(caption, popup ? CaptionBelowImage2 : CaptionBelowImage, popup ? "CaptionBelowImage2" : "CaptionBelowImage",
        "&Below Image");
    QMenu* stamp = m->addMenu(QStringLiteral("Image(s) With Time-&Date Stamp"));
    add(stamp, popup ? TimeDateAboveImage2 : TimeDateAboveImage, popup ? "TimeDateAboveImage2" : "TimeDateAboveImage",
        "&Above Image");
    add(stamp, popup ? TimeDateBelowImage2 : TimeDateBelowImage, popup ? "TimeDateBelowImage2" : "TimeDateBelowImage",
        "&Below Image");
    m->addSeparator();
    add(m, popup ? ImagesStretchToFullPage2 : ImagesStretchToFullPage1,
        popup ? "ImagesStretchToFullPage2" : "ImagesStretchToFullPage1", "Image(s) Stretch To &Full Page");
    add(m, popup ? ImagesAsManyToAPage2 : ImagesAsManyToAPage1, popup ? "ImagesAsManyToAPage2" : "ImagesAsManyToAPage1",
        popup ? "Image(s)  As &Many To A Page" : "Image(s) As &Many To A Page");
    add(m, popup ? ImagesAsThumbnails2 : ImagesAsThumbnails1, popup ? "ImagesAsThumbnails2" : "ImagesAsThumbnails1",
        "&Thumbnails");
    return m;
  };

  File1 = bar->addMenu(QStringLiteral("&File"));
  add(File1, SaveSelectedToFolder1, "SaveSelectedToFolder1", "Auto &Save");
  add(File1, SaveSelectedAs1, "SaveSelectedAs1", "Save &As...");
  File1->addSeparator();
  Print1 = printMenu(File1, "Print1", false);
  File1->addSeparator();
  add(File1, DeleteSelectedImages1, "DeleteSelectedImages1", "&Delete Image(s)");
  File1->addSeparator();
  add(File1, ZivOduzViewer1, "ZivOduzViewer1", "&ZivOduz Viewer");
  File1->addSeparator();
  add(File1, Exit1, "Exit1", "E&xit");

  Edit1 = bar->addMenu(QStringLiteral("&Edit"));
  add(Edit1, CopyToClipboard2, "CopyToClipboard2", "&Copy To Clipboard");
  QMenu* paste = Edit1->addMenu(QStringLiteral("&Paste in"));
  paste->setObjectName(QStringLiteral("Pastein1"));
  add(paste, CopyToMSWord97or20001, "CopyToMSWord97or20001", "MS &Word");
  add(paste, PowerPoint1, "PowerPoint1", "&PowerPoint");
  Edit1->addSeparator();
  add(Edit1, SelectAll1, "SelectAll1", "Select &All");

  View1 = bar->addMenu(QStringLiteral("&View"));
  static constexpr const char* kViewNames[2][3] = {{"Small2", "Medium2", "Large2"}, {"Small3", "Medium3", "Large3"}};
  static constexpr const char* kSizeCaptions[3] = {"&Small", "&Medium", "&Large"};
  QMenu* low = View1->addMenu(QStringLiteral("Low Quality "));
  low->setObjectName(QStringLiteral("LowQualityFasterdisplay1"));
  QMenu* high = View1->addMenu(QStringLiteral("High Quality "));
  high->setObjectName(QStringLiteral("HighQualitySlowerDisplay1"));
  for (int q = 0; q < 2; ++q)
    for (int s = 0; s < 3; ++s) {
      QAction* item = add(q == 0 ? low : high, ViewItems[q][s], kViewNames[q][s], kSizeCaptions[s]);
      item->setCheckable(true);
      // Row q is the quality and s the size. Low gives quality 0 and High gives 2, with sizes 1 to
      // 3; for example, High > Medium calls ChangeView(2, 2).
      connect(item, &QAction::triggered, this, [this, q, s] { ChangeView(s + 1, q == 0 ? 0 : 2); });
    }

  Image1 = bar->addMenu(QStringLiteral("&Image"));
  add(Image1, ImageEditor1, "ImageEditor1", "Image &Editor");
  add(Image1, GoToURL1, "GoToURL1", "Go To &URL");

  Email1 = bar->addMenu(QStringLiteral("E-&mail"));
  Help1 = bar->addAction(QStringLiteral("&Help"));
  Help1->setObjectName(QStringLiteral("Help1"));

  // The pop-up menu of every cell picture.
  add(PopThumbMenu, CopyToClipboard1, "CopyToClipboard1", "&Copy To Clipboard");
  QMenu* paste2 = PopThumbMenu->addMenu(QStringLiteral("Paste &in"));
  paste2->setObjectName(QStringLiteral("Pastein2"));
  add(paste2, MSWord1, "MSWord1", "MS &Word");
  add(paste2, PowerPoint2, "PowerPoint2", "&PowerPoint");
  PopThumbMenu->addSeparator();
  add(PopThumbMenu, SaveSelectedToFolder2, "SaveSelectedToFolder2", "Auto Sa&ve");
  add(PopThumbMenu, SaveSelectedAs2, "SaveSelectedAs2", "Save &As...");
  Print2 = printMenu(PopThumbMenu, "Print2", true);
  SendMail1 = PopThumbMenu->addMenu(QStringLiteral("E-&mail Image(s) To"));
  SendMail1->setObjectName(QStringLiteral("SendMail1"));
  PopThumbMenu->addSeparator();
  add(PopThumbMenu, EditSelectedImage1, "EditSelectedImage1", "&Edit Image");
  add(PopThumbMenu, GoToURL2, "GoToURL2", "Go To &URL");
  PopThumbMenu->addSeparator();
  add(PopThumbMenu, DeleteSelectedImages2, "DeleteSelectedImages2", "&Delete Image(s)");
  add(PopThumbMenu, SelectAll2, "SelectAll2", "Select A&ll");

  // The e-mail items: "Mail Recipient", then the Send To entries (at most 20), under both menus.
  const std::vector<std::string>& sendTo = services_.FSendToList;
  // There is always at least one item. Item j takes its caption from FSendToList[j], so position 0
  // always reads "Mail Recipient", whatever the list holds there.
  const int items = std::max(1, MailItemCount(sendTo));
  for (int j = 0; j < items; ++j) {
    const QString caption = j == 0 ? QStringLiteral("Mail Recipient") : FromPath(MailItemCaption(sendTo[static_cast<size_t>(j)]));
    FMainMailItems.push_back(Email1->addAction(caption));
    FPopupMailItems.push_back(SendMail1->addAction(caption));
  }

  // Every item stays disabled until its command is wired; the View items are the viewer's own.
  for (QAction* a : findChildren<QAction*>())
    if (!a->menu()) a->setEnabled(false);
  for (auto& row : ViewItems)
    for (QAction* item : row) item->setEnabled(true);
  Exit1->setEnabled(true);
  connect(Exit1, &QAction::triggered, this, &QWidget::close);
  for (QAction* a : {SelectAll1, SelectAll2}) {
    a->setEnabled(true);
    connect(a, &QAction::triggered, this, &TfrmThumb::SelectAll);
  }
}

int TfrmThumb::Exec(const QWidget* from) {
  return ShowModal(
      "frmThumb",
      [this, from] {
        // Application-modal for the whole run; closing the window ends it.
        setWindowModality(Qt::ApplicationModal);
        CentreOnScreenOf(*this, from);
        showMaximized();
        QEventLoop loop;
        connect(this, &TfrmThumb::closed, &loop, &QEventLoop::quit);
        // If the window is not visible by this point, closed may never be emitted, so the loop is
        // not entered.
        if (isVisible()) loop.exec();
        // Always reports mrOk; closing the window is the only way out.
        return static_cast<int>(mrOk);
      },
      this);
}

void TfrmThumb::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Later shows, such as after a restore, keep the grid as it is.
  if (shownOnce_) return;
  shownOnce_ = true;
  // The grid is built and its fill started at once: the pictures come in while the window paints.
  FCellCount = ThumbCellCount(services_.CaptureList().Count());
  BuildGrid();
  LoadThumbnails();
}

void TfrmThumb::closeEvent(QCloseEvent* event) {
  filler_->Cancel();
  event->accept();
  // Ends the event loop that Exec waits in.
  emit closed();
}

void TfrmThumb::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  TickViewItem();
  // bounded(3) gives 0 to 2, so the banner index is 1 to 3, and a new one is drawn at every
  // activation.
  FAdsIndex = static_cast<int>(QRandomGenerator::global()->bounded(3)) + 1;
  LoadBanner(FAdsIndex, ThumbImageAds);
}

// The width of the screen the viewer is on: the primary screen's as the program keeps it (tests set it
// there), another screen's from that screen.
int TfrmThumb::ScreenWidth() const {
  const QScreen* on = screen();
  if (on && on != QGuiApplication::primaryScreen()) return on->geometry().width();
  return platform::GetDisplayInfo().width;
}

void TfrmThumb::TickViewItem() {
  // Any quality other than 0 ticks the High row; size modes 1 to 3 map to columns 0 to 2.
  const int row = FQuality == 0 ? 0 : 1;
  for (int q = 0; q < 2; ++q)
    for (int s = 0; s < 3; ++s) ViewItems[q][s]->setChecked(q == row && s == FSizeMode - 1);
}

QFrame* TfrmThumb::CellWindow(int cell) const {
  // Cells are 1-based. Any number outside the built cells gives null, which lets callers ignore
  // results and clicks for cells that no longer exist.
  return cell >= 1 && cell <= static_cast<int>(cells_.size()) ? cells_[static_cast<size_t>(cell - 1)].window : nullptr;
}
QLabel* TfrmThumb::CellImage(int cell) const {
  return cell >= 1 && cell <= static_cast<int>(cells_.size()) ? cells_[static_cast<size_t>(cell - 1)].image : nullptr;
}
QLabel* TfrmThumb::CellLabel(int cell) const {
  return cell >= 1 && cell <= static_cast<int>(cells_.size()) ? cells_[static_cast<size_t>(cell - 1)].label : nullptr;
}

bool TfrmThumb::LabelSelected(int cell) const {
  const QLabel* label = CellLabel(cell);
  // Compares rgb(), so alpha plays no part in the test.
  return label && label->palette().color(QPalette::WindowText).rgb() == QColor(kSelectedText).rgb();
}

bool TfrmThumb::Filling() const { return filler_->Filling(); }
QWidget* TfrmThumb::Grid() const { return grid_; }

void TfrmThumb::SetLabelSelected(int cell, bool selected) {
  QLabel* label = CellLabel(cell);
  // Leaves the palette untouched when the label already shows the wanted state.
  if (!label || LabelSelected(cell) == selected) return;
  SetColours(label, Qt::black, selected ? QColor(kSelectedText) : QColor(Qt::white));
}

void TfrmThumb::SyncLabels() {
  for (int k = 1; k <= static_cast<int>(cells_.size()); ++k) SetLabelSelected(k, FSelection.IsSelected(k));
  // Repaints the grid so its red frames follow FSelection.
  grid_->update();
}

void TfrmThumb::ClearSelection() {
  FSelection.Clear();
  SyncLabels();
}

void TfrmThumb::SelectAll() {
  FSelection.SelectAll(FCellCount);
  SyncLabels();
}

void TfrmThumb::FreeCells() {
  filler_->Cancel();
  // Errors queued for the old cells are dropped along with them.
  messages_.clear();
  // Later, not now: a rebuild may come while a cell's own mouse handler waits in a message box.
  for (TCell& cell : cells_) {
    // The picture is a child of its cell window, so it goes with that window.
    for (QWidget* w : {static_cast<QWidget*>(cell.label), static_cast<QWidget*>(cell.window)}) {
      w->hide();
      w->deleteLater();
    }
  }
  cells_.clear();
  // The selection is emptied, since none of its cells exist any more.
  FSelection.Truncate(0);
}

void TfrmThumb::BuildGrid() {
  FreeCells();
  // The column count depends on the size mode and the width of the viewer's screen.
  FColumns = GetColumnCount(FSizeMode, ScreenWidth());
  std::unique_ptr<TfrmBlankDisplay> blank;
  // The blank cover is shown only while the viewer is active, as on a size change, and it covers
  // the whole screen.
  if (isActiveWindow()) {
    blank = std::make_unique<TfrmBlankDisplay>(this);
    blank->pbarThumb->setMaximum(std::max(1, FCellCount));
    blank->setGeometry(screen() ? screen()->geometry() : QRect(0, 0, ScreenWidth(), platform::GetDisplayInfo().height));
    blank->show();
  }
  const TCellRect picture = ThumbPictureSize(FSizeMode);
  const int labelHeight = fontMetrics().height() + 2;
  cells_.resize(static_cast<size_t>(std::max(0, FCellCount)));
  for (int k = 1; k <= FCellCount; ++k) {
    // The title counts up as cells are made and ends showing the total.
    setWindowTitle(QStringLiteral("Thumbnail Viewer - %1 images").arg(k));
    const TCellRect r = ThumbCellRect(FSizeMode, FColumns, k);
    TCell& cell = cells_[static_cast<size_t>(k - 1)];
    cell.window = new QFrame(grid_);
    cell.window->setObjectName(QStringLiteral("Cell%1").arg(k));
    cell.window->setFrameStyle(QFrame::Panel | QFrame::Raised);
    cell.window->setLineWidth(kCellBorder);
    DesktopColours(cell.window);
    cell.window->setGeometry(r.left, r.top, r.width, r.height);
    cell.image = new TCellPicture(*this, k, cell.window);
    // The picture sits inside the raised frame, inset by the frame's line width.
    cell.image->setGeometry(kCellBorder, kCellBorder, picture.width, picture.height);
    cell.label = new QLabel(grid_);
    const TCellRect l = ThumbLabelRect(r, labelHeight);
    cell.label->setGeometry(l.left, l.top, l.width, l.height);
    SetColours(cell.label, Qt::black, Qt::white);
    cell.window->show();
    cell.label->show();
    if (blank) blank->pbarThumb->setValue(k);
  }
  const TCellRect extent = ThumbGridExtent(FSizeMode, FColumns, FCellCount, labelHeight);
  // At least 1 x 1, so an empty capture list still gives the scroll area a widget with a size.
  grid_->resize(std::max(1, extent.width), std::max(1, extent.height));
}

void TfrmThumb::LoadThumbnails() {
  std::vector<std::string> paths;
  const TCaptureList& list = services_.CaptureList();
  // Path i belongs to cell i + 1, and there are never more paths than cells or list entries.
  for (int i = 0; i < FCellCount && i < list.Count(); ++i) paths.push_back(list.Entry(i).path);
  filled_ = 0;
  messages_.clear();
  // At least 1, because a range of 0 to 0 would turn the bar into a busy indicator.
  ProgressBar->setMaximum(std::max(1, static_cast<int>(paths.size())));
  ProgressBar->setValue(0);
  const TCellRect picture = ThumbPictureSize(FSizeMode);
  filler_->Start(std::move(paths), picture.width, picture.height, [this](const TFillResult& r) { CellFilled(r); });
}

void TfrmThumb::CellFilled(const TFillResult& result) {
  ShowCellResult(result);
  ProgressBar->setValue(++filled_);
  // Deliver counts pending_ down before this callback runs, so the last result of a fill resets
  // the bar to empty.
  if (!filler_->Filling()) ProgressBar->setValue(0);
  ShowPendingMessages();
}

// Draws a finished picture centred on a white canvas the size of the cell's picture and names the
// capture below it; a missing file leaves the cell empty and unnamed. Problems wait in the message queue.
void TfrmThumb::ShowCellResult(const TFillResult& result) {
  // The result index is 0-based, and cells are 1-based.
  const int cell = result.index + 1;
  QLabel* image = CellImage(cell);
  // The list may have shrunk since the fill began; such a result is dropped.
  if (!image || result.index >= services_.CaptureList().Count()) return;
  const TCaptureEntry& entry = services_.CaptureList().Entry(result.index);
  if (result.status == TFillResult::TStatus::Missing) {
    messages_.push_back(entry.path + " is missing.");
    return;
  }
  if (result.status == TFillResult::TStatus::Ok) {
    QPixmap canvas(image->size());
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    // Each axis is offset from the canvas size and the picture size. A null picture draws nothing
    // and leaves the white canvas.
    p.drawImage(CentreOffset(canvas.width(), result.picture.width()),
                CentreOffset(canvas.height(), result.picture.height()), result.picture);
    p.end();
    image->setPixmap(canvas);
  } else {
    messages_.push_back(entry.path + " cannot be shown. " + result.message);
  }
  // A failed file is still named; only a missing one returns before this line and stays unnamed.
  CellLabel(cell)->setText(FromPath(entry.FileName()));
}

// Fill errors come one box at a time, however many arrive while a box is open.
void TfrmThumb::ShowPendingMessages() {
  // MessageDlg runs a nested event loop, during which more results can arrive and call back in
  // here. The guard makes those only queue, and the outer while loop shows them in turn.
  if (showingMessages_) return;
  showingMessages_ = true;
  while (!messages_.empty()) {
    const std::string text = messages_.front();
    messages_.pop_front();
    MessageDlg(text, "Error", TMsgDlgType::mtError, mbOK);
  }
  showingMessages_ = false;
}

void TfrmThumb::ReloadCell(int cell) {
  QLabel* image = CellImage(cell);
  const TCaptureList& list = services_.CaptureList();
  // Cells past the end of the capture list, or past the built grid, are left as they are.
  if (!image || cell > list.Count()) return;
  const std::string path = list.Entry(cell - 1).path;
  TFillResult result;
  result.index = cell - 1;
  std::error_code ec;
  // Runs on the GUI thread at the picture widget's current size; the busy cursor covers the load.
  if (!std::filesystem::exists(path, ec)) {
    result.status = TFillResult::TStatus::Missing;
  } else {
    ShowBusyCursor(true);
    try {
      result.picture = ShrinkForCell(*LoadCapturePicture(path), image->width(), image->height());
    } catch (const std::exception& e) {
      result.status = TFillResult::TStatus::Failed;
      result.message = e.what();
    }
    ShowBusyCursor(false);
  }
  // Cleared first, so a missing or failed file leaves the cell empty rather than showing its old
  // picture.
  image->clear();
  ShowCellResult(result);
  ShowPendingMessages();
}

void TfrmThumb::Rebuild() {
  // Called through the main window's rebuild hook; the grid is then rebuilt from the current
  // capture list and filled again.
  ClearSelection();
  FreeCells();
  FCellCount = ThumbCellCount(services_.CaptureList().Count());
  BuildGrid();
  LoadThumbnails();
}

// The viewer covers the screen: a maximised window stays as it is; another is given the screen's work
// area for its frame (a geometry set directly would place the inner area there and push the title bar
// off the top of the screen).
void TfrmThumb::FillScreen() {
  if (isMaximized() || isFullScreen()) return;
  const QScreen* s = screen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  // The frame's extra size is the title bar and borders, subtracted so that the outer frame
  // matches the work area.
  const QSize frame = frameGeometry().size() - geometry().size();
  move(area.topLeft());
  resize(area.size() - frame);
}

void TfrmThumb::ChangeView(int sizeMode, int quality) {
  // Quality is compared only as zero or not zero. Choosing the item that is already ticked
  // rebuilds nothing but still re-ticks, since clicking a checkable item toggled its check.
  const bool ticked = sizeMode == FSizeMode && (quality == 0) == (FQuality == 0);
  if (!ticked) {
    FillScreen();
    ClearSelection();
    FreeCells();
    WaitSeconds(1.0);
    FSizeMode = ValidSizeMode(sizeMode);
    try {
      WriteLine(WorkFolderPath(kQualityFile), std::to_string(quality));
      WriteLine(WorkFolderPath(kThumbViewFile), std::to_string(FSizeMode));
    } catch (const Exception& e) {
      MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    }
    FQuality = quality;
    FCellCount = ThumbCellCount(services_.CaptureList().Count());
    BuildGrid();
    LoadThumbnails();
  }
  TickViewItem();
}

void TfrmThumb::CellMouseDown(int cell, Qt::MouseButton button) {
  // Recorded before the right-button return, so a right click also updates it.
  LastPressedCell = cell;
  if (button == Qt::RightButton) return;
  TCaptureList& list = services_.CaptureList();
  if (cell > list.Count()) return;
  std::vector<int> rows;
  for (int index : list.SelectedIndexes())
    if (index >= FCellCount) rows.push_back(index);
  rows.push_back(cell - 1);
  // Selected list rows beyond the grid are kept, and the grid's rows are replaced by the clicked
  // one. For example, with 20 cells and rows {3, 25} selected, clicking cell 7 gives {25, 6}.
  list.SetSelection(rows);
  // The main window then reacts as it would to a click in its own list.
  services_.lvPicNamesClick();
}

void TfrmThumb::CellMouseUp(int cell, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  if (button == Qt::RightButton || cell < 1 || cell > FCellCount) return;
  // The status line shows a path only when FSelection reports the release as a selection and the
  // cell still has a list entry.
  if (FSelection.MouseUp(cell, ShiftOf(modifiers)) && cell <= services_.CaptureList().Count())
    StatusPanel->setText(FromPath(services_.CaptureList().Entry(cell - 1).path));
  SyncLabels();
}

void TfrmThumb::SelectRowsOfSelection() {
  TCaptureList& list = services_.CaptureList();
  std::vector<int> rows;
  for (int index : list.SelectedIndexes())
    if (index >= FCellCount) rows.push_back(index);
  for (int cell : FSelection.Cells())
    if (LabelSelected(cell)) rows.push_back(cell - 1);
  list.SetSelection(rows);
}

std::vector<int> TfrmThumb::SelectedRows() const {
  std::vector<int> rows;
  const int count = services_.CaptureList().Count();
  for (int cell : FSelection.Cells())
    if (cell <= count) rows.push_back(cell - 1);
  return rows;
}

std::vector<std::string> TfrmThumb::SelectedPaths() const {
  std::vector<std::string> paths;
  for (int row : SelectedRows()) paths.push_back(services_.CaptureList().Entry(row).path);
  return paths;
}

void InstallThumbViewer(TfrmMain& window) {
  window.SetThumbViewerRunner([](TMainWindowServices& services, int cellCount, int quality) {
    const QWidget* from = services.DialogOwner();  // the main window: the viewer is not yet its owner
    // Lives on the stack: Exec blocks until the window closes, and the viewer is destroyed when
    // the runner returns.
    TfrmThumb viewer(services);
    InstallThumbCommands(viewer);
    viewer.FCellCount = cellCount;
    viewer.FQuality = quality;
    viewer.Exec(from);
  });
  window.CaptureHooks.rebuildThumbViewer = [](TfrmMain& main) {
    // Rebuilds only when the main window's current viewer is a TfrmThumb; otherwise nothing
    // happens.
    if (auto* viewer = qobject_cast<TfrmThumb*>(main.ThumbViewer())) viewer->Rebuild();
  };
}

}  // namespace quorel
