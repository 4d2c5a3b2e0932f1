/*
 * Runs a modal viewer of the linked pictures recorded in the link database: a two-column grid of
 * thumbnails, the selected picture beside it, its address and a loading bar below, and a banner
 * strip at the bottom. The first show rebuilds the grid, and so does each later activation not
 * caused by the viewer's own message boxes. A rebuild refreshes the model's records, takes cached
 * cells for unchanged file stamps, decodes the rest in the background through TThumbFiller into
 * CellFilled, and ends in FinishRebuild, which clears rebuilding_. Menu and pop-up items open the
 * selected link's address, edit its note, or delete the picture with its capture-list entry,
 * record and note. An empty database starts a one-second timer that closes the viewer.
 */
#include "app/linkviewer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "app/core/capturelist.h"
#include "app/core/choicefiles.h"
#include "app/core/linkgrid.h"
#include "app/core/thumbgrid.h"
#include "app/core/weblinks.h"
#include "app/helpcommands.h"
#include "app/mainwindow.h"
#include "app/mainwindowservices.h"
#include "app/notedialogs.h"
#include "app/thumbfill.h"
#include "app/thumbviewer.h"
#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/qt/banner.h"
#include "framework/qt/windowplace.h"
#include "framework/timer.h"
#include "framework/workfolder.h"
#include "imaging/formats/gifimage.h"
#include "imaging/qt/imagescrollbox.h"
#include "imaging/registry.h"

namespace quorel {

namespace {

// Fixed sizes in pixels: the grid's scroll area, the line after each cell, the status strip with
// its two controls, and the banner strip.
constexpr int kGridWidth = 270;
constexpr int kGridLine = 2;
constexpr int kStatusHeight = 25;
constexpr int kUrlWidth = 433;
constexpr int kProgressWidth = 153;
constexpr int kBannerHeight = 61;
// The bare caption; selecting a cell appends " - " and its path, and ClearView returns to this.
constexpr const char kCaption[] = "ZivOduz Viewer";

// Turns a std::string path into a QString through Qt's local file-name decoding, not as UTF-8.
QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Everything after the last '/': "/a/b.png" gives "b.png", and a path without '/' comes back
// whole, because rfind's npos plus one wraps to 0.
std::string FileNamePart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The extension is compared in lower case, so "photo.GIF" counts as well as "photo.gif".
bool IsGifPath(const std::string& path) {
  std::string ext = ExtractFileExt(path);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".gif";
}

// A cell's picture: the shrunk picture centred on a white 120 x 90 canvas (halves to even); nothing for
// an empty picture.
QImage CellPicture(const QImage& shrunk) {
  if (shrunk.isNull()) return {};
  QImage cell(kLinkCellWidth, kLinkCellHeight, QImage::Format_RGB32);
  cell.fill(Qt::white);
  QPainter p(&cell);
  p.drawImage(CentreOffset(kLinkCellWidth, shrunk.width()), CentreOffset(kLinkCellHeight, shrunk.height()), shrunk);
  return cell;
}

}  // namespace

// The grid's surface: cells of 120 x 90 in two columns with 2-pixel grid lines after each, a left click
// selects the cell under it, a right click opens the pop-up menu. The selected cell gets a focus frame.
class TLinkGridCanvas : public QWidget {
public:
  explicit TLinkGridCanvas(TfrmURLImg& viewer) : viewer_(viewer) {
    setObjectName(QStringLiteral("ThumbGridCells"));
    // The auto-filled background is what shows in the unpainted gaps between cells.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));  // the grid lines
    setPalette(p);
  }
  // The canvas is sized to whole rows, so the scroll area scrolls over exactly the rows; each row
  // takes 90 + 2 pixels, so 5 rows give 460, and a negative count counts as none.
  void SetRows(int rows) { setFixedSize(kLinkGridColumns * (kLinkCellWidth + kGridLine), std::max(0, rows) * (kLinkCellHeight + kGridLine)); }
  // A cell starts after the cells and lines before it: (1, 2) starts at x 122, y 184 and spans 120
  // x 90.
  static QRect Cell(int col, int row) {
    return {col * (kLinkCellWidth + kGridLine), row * (kLinkCellHeight + kGridLine), kLinkCellWidth, kLinkCellHeight};
  }

protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    // The row count is read back from the height SetRows set; only cells meeting the exposed
    // rectangle are drawn, and one without a picture is painted white.
    const int rows = height() / (kLinkCellHeight + kGridLine);
    const int sel = viewer_.Model.SelIndex();
    for (int row = 0; row < rows; ++row)
      for (int col = 0; col < kLinkGridColumns; ++col) {
        const QRect r = Cell(col, row);
        if (!r.intersects(e->rect())) continue;
        const QImage picture = viewer_.Thumbnail(GetGridIndex(col, row));
        if (picture.isNull()) p.fillRect(r, Qt::white);
        else p.drawImage(r.topLeft(), picture);
        // The dotted frame is drawn one pixel short on the right and bottom so it stays inside the
        // cell.
        if (GetGridIndex(col, row) == sel) {
          p.setPen(QPen(Qt::black, 1, Qt::DotLine));
          p.drawRect(r.adjusted(0, 0, -1, -1));
        }
      }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    // Integer division finds the cell slot; a point on a grid line (x 120 or 121 in column 0) is
    // outside Cell and ignored, as is any column past the last.
    const int col = at.x() / (kLinkCellWidth + kGridLine), row = at.y() / (kLinkCellHeight + kGridLine);
    if (col < kLinkGridColumns && Cell(col, row).contains(at)) viewer_.ThumbGridSelectCell(col, row);
  }
  // The pop-up opens whether or not a cell is selected; its items check the selection themselves.
  void contextMenuEvent(QContextMenuEvent* e) override { viewer_.PopupMenu1->popup(e->globalPos()); }

private:
  TfrmURLImg& viewer_;
};

// The shutdown timer gets its one-second interval here but stays off until a rebuild ends with an
// empty database.
TfrmURLImg::TfrmURLImg(TMainWindowServices& services, QWidget* parent)
    : QMainWindow(parent, Qt::Window), ShutDownTimer(CreateTimer()), services_(services) {
  setObjectName(QStringLiteral("frmURLImg"));
  setWindowTitle(QString::fromLatin1(kCaption));
  resize(800, 600);
  filler_ = new TThumbFiller(this);
  BuildLayout();
  BuildMenus();
  ShutDownTimer->SetInterval(1000);
  ShutDownTimer->OnTimer = [this] { ShutDownTimerTimer(); };
}

// Cancels the background decoding so no CellFilled call reaches a destroyed window.
TfrmURLImg::~TfrmURLImg() { filler_->Cancel(); }

void TfrmURLImg::BuildLayout() {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  ThumbGrid = new QScrollArea(central);
  ThumbGrid->setObjectName(QStringLiteral("ThumbGrid"));
  ThumbGrid->setFixedWidth(kGridWidth);
  ThumbGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ThumbGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ThumbGrid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  canvas_ = new TLinkGridCanvas(*this);
  canvas_->SetRows(0);
  ThumbGrid->setWidget(canvas_);
  top->addWidget(ThumbGrid);
  auto* picPanel = new QFrame(central);
  picPanel->setObjectName(QStringLiteral("PicPanel"));
  auto* picLayout = new QVBoxLayout(picPanel);
  picLayout->setContentsMargins(0, 0, 0, 0);
  envImage = new TImageScrollBox(picPanel);
  envImage->setObjectName(QStringLiteral("envImage"));
  envImage->hide();  // until the first cells are made
  picLayout->addWidget(envImage);
  top->addWidget(picPanel, 1);
  column->addLayout(top, 1);

  auto* status = new QFrame(central);
  status->setObjectName(QStringLiteral("StatusPanel"));
  status->setFrameShape(QFrame::Panel);
  status->setFrameShadow(QFrame::Raised);
  status->setFixedHeight(kStatusHeight);
  auto* statusRow = new QHBoxLayout(status);
  statusRow->setContentsMargins(1, 1, 1, 1);
  txtURL = new QLineEdit(status);
  txtURL->setObjectName(QStringLiteral("txtURL"));
  txtURL->setReadOnly(true);
  txtURL->setFixedWidth(kUrlWidth);
  ProgressBar = new QProgressBar(status);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setFixedWidth(kProgressWidth);
  ProgressBar->setTextVisible(false);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  statusRow->addWidget(txtURL);
  statusRow->addWidget(ProgressBar);
  statusRow->addStretch(1);
  column->addWidget(status);

  auto* ads = new QFrame(central);
  ads->setObjectName(QStringLiteral("adsPanel"));
  ads->setFixedHeight(kBannerHeight);
  auto* adsRow = new QHBoxLayout(ads);
  adsRow->setContentsMargins(0, 0, 0, 0);
  wlImageAds = new QLabel(ads);
  wlImageAds->setObjectName(QStringLiteral("wlImageAds"));
  wlImageAds->setAlignment(Qt::AlignCenter);
  adsRow->addWidget(wlImageAds);
  column->addWidget(ads);
  setCentralWidget(central);
  // The click handler reads FAdsIndex at click time, so it follows the banner each rebuild picks.
  OpenBannerSiteOnClick(wlImageAds, [this] { return FAdsIndex; });
}

void TfrmURLImg::BuildMenus() {
  const auto add = [this](QMenu* menu, QAction*& action, const char* name, const char* caption) {
    action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromUtf8(name));
    action->setParent(this);
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("File1"));
  add(file, GotoURL1, "GotoURL1", "&Go to URL");
  add(file, ViewComment2, "ViewComment2", "&View/Edit Comment");
  add(file, DeleteSelectedImages1, "DeleteSelectedImages1", "&Delete");
  file->addSeparator();
  add(file, Exit1, "Exit1", "E&xit");
  // The help item has no page of its own.
  Help1 = menuBar()->addAction(QStringLiteral("&Help"));
  Help1->setObjectName(QStringLiteral("Help1"));
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  add(PopupMenu1, GotoURL2, "GotoURL2", "&Go to URL");
  add(PopupMenu1, ViewComment1, "ViewComment1", "&View/Edit Comment");
  add(PopupMenu1, DeleteSelectedImages2, "DeleteSelectedImages2", "&Delete");

  // Menu-bar and pop-up items share one handler per command.
  for (QAction* a : {GotoURL1, GotoURL2}) TfrmMain::Wire(a, [this] { GotoURL2Click(); });
  for (QAction* a : {ViewComment1, ViewComment2}) TfrmMain::Wire(a, [this] { ViewComment1Click(); });
  for (QAction* a : {DeleteSelectedImages1, DeleteSelectedImages2}) TfrmMain::Wire(a, [this] { DeleteSelectedImages2Click(); });
  TfrmMain::Wire(Exit1, [this] { close(); });
}

// Fails with a message when the model finds the database emptied or throws; otherwise sizes the
// grid to the model's rows.
bool TfrmURLImg::Open() {
  try {
    if (Model.Open()) {
      canvas_->SetRows(Model.RowCount());
      return true;
    }
    MessageDlg(kLinkDatabaseEmptied, "Emptied", TMsgDlgType::mtInformation, mbOK);
  } catch (const Exception& e) {
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
  }
  return false;
}

// Runs a local loop until closeEvent emits closed; the isVisible test avoids waiting for a closed
// that came before the connection. The answer is always mrOk.
int TfrmURLImg::Exec() {
  return ShowModal(
      "frmURLImg",
      [this] {
        setWindowModality(Qt::ApplicationModal);
        CentreOnScreenOf(*this, parentWidget());
        show();
        QEventLoop loop;
        connect(this, &TfrmURLImg::closed, &loop, &QEventLoop::quit);
        if (isVisible()) loop.exec();
        return static_cast<int>(mrOk);
      },
      this);
}

void TfrmURLImg::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show starts a rebuild, posted through a zero timer so it runs once the window
  // is up.
  if (shownOnce_) return;
  shownOnce_ = true;
  // The opening activation: the window manager's own activation of the new window is not counted
  // again (ActivationChanged waits for a loss first), so a desktop that never activates it still works.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

// Stops decoding and the shutdown timer before emitting closed, which ends Exec's loop.
void TfrmURLImg::closeEvent(QCloseEvent* event) {
  filler_->Cancel();
  ShutDownTimer->SetEnabled(false);
  event->accept();
  emit closed();
}

void TfrmURLImg::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) ActivationChanged(isActiveWindow());
}

// Only real changes count. A loss records whether one of the viewer's own boxes took the
// activation; the next gain rebuilds unless it did, so closing such a box does not reload the
// grid.
void TfrmURLImg::ActivationChanged(bool active) {
  if (active == active_) return;
  active_ = active;
  if (!active) {
    wasDeactivated_ = true;
    lostToOwnBox_ = inOwnBox_;
    return;
  }
  if (!wasDeactivated_) return;  // the opening activation, already done by the first show
  const bool ownBox = lostToOwnBox_;
  lostToOwnBox_ = false;
  if (!ownBox) FormActivate();
}

bool TfrmURLImg::Filling() const { return filler_->Filling(); }

// Indexes out of range, such as the empty cell of a half-filled last row, give a null picture.
QImage TfrmURLImg::Thumbnail(int index) const {
  return index >= 0 && index < static_cast<int>(thumbnails_.size()) ? thumbnails_[static_cast<size_t>(index)] : QImage();
}

QRect TfrmURLImg::CellRect(int col, int row) const { return TLinkGridCanvas::Cell(col, row); }

// Every box of the viewer goes through here, so ActivationChanged can tell that the activation
// loss it brings is the viewer's own.
int TfrmURLImg::OwnMessage(const std::string& text, const std::string& caption, TMsgDlgType type, unsigned buttons) {
  inOwnBox_ = true;
  const int answer = MessageDlg(text, caption, type, buttons);
  inOwnBox_ = false;
  return answer;
}

// rebuilding_ stays set through the background decoding and is cleared only by FinishRebuild, so
// activations meanwhile are ignored; FinishRebuild runs here directly when nothing needs decoding.
void TfrmURLImg::FormActivate() {
  if (rebuilding_) return;
  rebuilding_ = true;
  LoadLinkThumbnails();
  canvas_->update();
  envImage->show();
  // bounded(3) gives 0 to 2, so the banner index is 1, 2 or 3.
  FAdsIndex = static_cast<int>(QRandomGenerator::global()->bounded(3)) + 1;
  LoadBanner(FAdsIndex, wlImageAds);
  if (!filler_->Filling()) FinishRebuild();
}

void TfrmURLImg::LoadLinkThumbnails() {
  if (Model.TooMany()) OwnMessage(kLinkWarningText, "Warning", TMsgDlgType::mtWarning);
  // The busy cursor covers the file checks; the cells then come in while the window stays usable.
  ShowBusyCursor(true);
  const TLinkViewerModel::TRefresh refresh = Model.Refresh();
  ShowBusyCursor(false);
  if (!refresh.error.empty()) OwnMessage(refresh.error, "Error", TMsgDlgType::mtError);
  canvas_->SetRows(Model.RowCount());

  // Every cell whose file is unchanged takes its cached picture; the others are decoded in the background.
  const std::vector<TLinkRecord>& records = Model.Records();
  thumbnails_.assign(records.size(), QImage());
  // fillTargets_ and fillStamps_ run parallel to paths: the k-th decoded path lands in record
  // fillTargets_[k] and is cached under fillStamps_[k]. With four records of which 1 and 3 are
  // uncached, fillTargets_ is {1, 3}.
  fillTargets_.clear();
  fillStamps_.clear();
  std::vector<std::string> paths;
  for (size_t i = 0; i < records.size(); ++i) {
    const std::optional<TFileStamp>& stamp = refresh.stamps[i];
    // A record without a stamp keeps a null picture and is painted white.
    if (!stamp) continue;
    if (const QImage* cached = cache_.Find(*stamp)) {
      thumbnails_[i] = *cached;
      continue;
    }
    fillTargets_.push_back(static_cast<int>(i));
    fillStamps_.push_back(*stamp);
    paths.push_back(stamp->path);
  }
  filled_ = 0;
  failures_.clear();
  // With nothing to decode the bar and status text are left alone and FormActivate ends the
  // rebuild.
  if (paths.empty()) return;
  ProgressBar->setMaximum(static_cast<int>(paths.size()));
  ProgressBar->setValue(0);
  txtURL->setText(QStringLiteral("Loading image 1 of %1").arg(paths.size()));
  filler_->Start(std::move(paths), kLinkCellWidth, kLinkCellHeight, [this](const TFillResult& r) { CellFilled(r); });
}

void TfrmURLImg::CellFilled(const TFillResult& result) {
  // result.index counts within the decoded paths, not the records; one past fillTargets_ is
  // dropped.
  const size_t k = static_cast<size_t>(result.index);
  if (k >= fillTargets_.size()) return;
  const TFileStamp& stamp = fillStamps_[k];
  QImage cell;
  if (result.status == TFillResult::TStatus::Ok) {
    cell = CellPicture(result.picture);
    cache_.Store(stamp, cell);
  } else if (result.status == TFillResult::TStatus::Failed) {
    // Kept as a failure, so an unchanged file is neither decoded nor reported again.
    cache_.Store(stamp, QImage());
    failures_.push_back(stamp.path + " cannot be shown. " + result.message);
  }
  // Any status other than Ok or Failed leaves the cell empty and caches nothing, so the file is
  // tried again next rebuild.
  const int target = fillTargets_[k];
  // A target of -1, set when its record was deleted during decoding, is skipped.
  if (target >= 0 && target < static_cast<int>(thumbnails_.size())) thumbnails_[static_cast<size_t>(target)] = cell;
  ++filled_;
  ProgressBar->setValue(filled_);
  // Shows the next image's number, capped at the total: with 3 paths it reads 2 of 3 after the
  // first result and 3 of 3 after the third.
  txtURL->setText(QStringLiteral("Loading image %1 of %2").arg(std::min<size_t>(filled_ + 1, fillTargets_.size())).arg(fillTargets_.size()));
  canvas_->update();
  if (!filler_->Filling()) FinishRebuild();
}

void TfrmURLImg::FinishRebuild() {
  ProgressBar->setValue(0);
  if (Model.HasSelection()) {
    txtURL->setText(QString::fromStdString(Model.Records()[static_cast<size_t>(Model.SelIndex())].url));
  } else {
    ClearView();
  }
  // The failures are taken out and the member cleared before the boxes, which run their own event
  // loops, so this loop works on its own copy and the next rebuild starts empty.
  const std::vector<std::string> failures = std::move(failures_);
  failures_.clear();
  for (const std::string& text : failures) OwnMessage(text, "Error", TMsgDlgType::mtError);
  // rebuilding_ is cleared only after every box, so activations while they show do not rebuild.
  if (Model.Count() == 0) ShutDownTimer->SetEnabled(true);
  rebuilding_ = false;
}

void TfrmURLImg::ClearView() {
  envImage->Clear();
  txtURL->clear();
  setWindowTitle(QString::fromLatin1(kCaption));
}

void TfrmURLImg::ShutDownTimerTimer() {
  // Stopped first so it cannot fire again while the box waits; the window is hidden behind the
  // box, then closed.
  ShutDownTimer->SetEnabled(false);
  hide();
  MessageDlg(kNoLinkedImages, "Error", TMsgDlgType::mtError, mbOK);
  close();
}

void TfrmURLImg::ThumbGridSelectCell(int col, int row) {
  // SelectCell answers the record index, or a negative value for an empty cell, after which only
  // the frame is redrawn.
  const int index = Model.SelectCell(col, row);
  canvas_->update();
  if (index < 0) return;
  const TLinkRecord& record = Model.Records()[static_cast<size_t>(index)];
  setWindowTitle(QString::fromLatin1(kCaption) + QStringLiteral(" - ") + FromPath(record.path));
  txtURL->setText(QString::fromStdString(record.url));
  envImage->Clear();
  // When ReadFileStamp finds nothing for the file, the view stays empty while title and address
  // are shown.
  if (!ReadFileStamp(record.path)) return;
  ShowBusyCursor(true);
  try {
    if (IsGifPath(record.path)) {
      // A GIF is shown as its file holds it, at full size.
      GIFAutoDither = false;
      envImage->LoadFromFile(record.path, 0);
      envImage->SetZoomPercent(100);
    } else {
      envImage->LoadFromFile(record.path, 0);
    }
  } catch (const std::exception& e) {
    // The busy cursor is reset on both the failing and the normal path.
    ShowBusyCursor(false);
    OwnMessage(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    return;
  }
  ShowBusyCursor(false);
}

// An empty database refuses silently; records with no selection get a warning.
bool TfrmURLImg::CheckSelection() {
  if (Model.Count() == 0) return false;
  if (Model.HasSelection()) return true;
  OwnMessage(kSelectLinkFirst, "Error", TMsgDlgType::mtWarning, mbOK);
  return false;
}

void TfrmURLImg::GotoURL2Click() {
  if (!CheckSelection()) return;
  const std::string url = Model.Records()[static_cast<size_t>(Model.SelIndex())].url;
  // The selection is cleared before the address opens; the second argument tells OpenSourceAddress
  // whether the address is longer than kMaxShellAddress.
  Model.ClearSelection();
  canvas_->update();
  OpenSourceAddress(url, url.size() > kMaxShellAddress);
}

void TfrmURLImg::ViewComment1Click() {
  if (!CheckSelection()) return;
  const std::string path = Model.Records()[static_cast<size_t>(Model.SelIndex())].path;
  const std::string noteFile = GetCommentFileName(path);
  TNoteText note = ReadNoteText(noteFile);
  // An empty note file is deleted and handled as missing, so the user is asked whether to add one.
  if (note.status == TNoteStatus::Empty) {
    std::error_code ec;
    std::filesystem::remove(noteFile, ec);
    note.status = TNoteStatus::Missing;
  }
  if (note.status == TNoteStatus::TooLarge || note.status == TNoteStatus::NotText ||
      note.status == TNoteStatus::Unreadable) {
    OwnMessage(NoteRefusedText(noteFile, note.status), "Error", TMsgDlgType::mtError, mbOK);
    return;
  }
  if (note.status == TNoteStatus::Missing &&
      OwnMessage("There is no comment for " + FileNamePart(path) + "." + "\n" + "Do you want to add comment?",
                 "Comment", TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  // The note dialog is no message box: the activation its closing brings is a new one, also when the
  // question above handed the activation straight on to it.
  lostToOwnBox_ = false;
  EditNoteFile(this, noteFile, note.lines);
  // After editing, the selection is cleared, as after Go to URL.
  Model.ClearSelection();
  canvas_->update();
}

void TfrmURLImg::DeleteSelectedImages2Click() {
  if (!CheckSelection()) return;
  const int index = Model.SelIndex();
  const std::string path = Model.Records()[static_cast<size_t>(index)].path;
  if (OwnMessage("Are you sure you want to delete " + FileNamePart(path) + "?", "Delete", TMsgDlgType::mtConfirmation,
                 mbYes | mbNo) != mrYes)
    return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  // Nothing else changes when the picture itself cannot be deleted.
  if (ec) {
    OwnMessage("Cannot delete \"" + path + "\". " + ec.message(), "Error", TMsgDlgType::mtError, mbOK);
    return;
  }
  std::string problems;
  TCaptureList& list = services_.CaptureList();
  // The capture list drops its entry too, clearing the main view when that entry is the selected
  // one; FLinksChanged tells the caller the list changed.
  const int row = list.IndexOf(path);
  if (row >= 0) {
    if (list.Entry(row).selected) services_.MainImage().Clear();
    list.Remove(row);
    if (FLinksChanged) *FLinksChanged = true;
  }

  // The note goes only once the database no longer names the picture: a database that cannot be
  // written keeps the record, and the note with it.
  try {
    Model.RemoveRecord(index);
    const std::string noteFile = GetCommentFileName(path);
    // symlink_status also finds a note that is a dangling link; a remove answering false without
    // an error means the note was already gone, which is not reported.
    if (std::filesystem::exists(std::filesystem::symlink_status(noteFile, ec)) && !std::filesystem::remove(noteFile, ec) && ec)
      problems = "Cannot delete \"" + noteFile + "\". " + ec.message();
  } catch (const Exception& e) {
    problems = e.what();
  }
  // The count drops only when RemoveRecord succeeded; then the cell leaves thumbnails_, and fill
  // targets after it move down one while its own becomes -1, so pictures still decoding land in
  // the right cells.
  if (Model.Count() < static_cast<int>(thumbnails_.size())) {
    thumbnails_.erase(thumbnails_.begin() + index);
    for (int& target : fillTargets_)
      if (target == index) target = -1;
      else if (target > index) --target;
  }
  Model.ClearSelection();
  // The cache forgets the path, so a new file saved under it is decoded afresh.
  cache_.Forget(path);
  ClearView();
  canvas_->update();
  if (!problems.empty()) OwnMessage(problems, "Error", TMsgDlgType::mtError, mbOK);
  // Deleting the last record closes the viewer at once.
  if (Model.Count() == 0) close();
}

// Without the link file in the work folder only a message is shown. The viewer lives on the stack
// for its modal loop, and its destructor cancels any decoding.
void StartZivOduzViewer(TMainWindowServices& services, bool* thumbLinksChanged) {
  std::error_code ec;
  if (!std::filesystem::exists(WorkFolderPath(kUrlPathFile), ec)) {
    MessageDlg(kNoLinkedImages, "Error", TMsgDlgType::mtError, mbOK);
    return;
  }
  TfrmURLImg viewer(services, services.DialogOwner());
  viewer.FLinksChanged = thumbLinksChanged;
  if (viewer.Open()) viewer.Exec();
}

void InstallLinkViewer(TfrmMain& window) {
  TfrmMain::Wire(window.StartZivOduzViewer1, [&window] { StartZivOduzViewer(window); });
}

}  // namespace quorel

namespace quorel {

// After the link viewer closes, the thumbnail viewer rebuilds only when a deletion changed the
// capture list, then clears the flag.
void InstallLinkViewer(TfrmThumb& viewer) {
  TfrmMain::Wire(viewer.ZivOduzViewer1, [&viewer] {
    StartZivOduzViewer(viewer.Services(), &viewer.FLinksChanged);
    if (!viewer.FLinksChanged) return;
    viewer.Rebuild();
    viewer.FLinksChanged = false;
  });
}

}  // namespace quorel
