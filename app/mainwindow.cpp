#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <utility>

#include "app/capturelistmodel.h"
#include "app/core/choicefiles.h"
#include "app/core/mainview.h"
#include "app/core/settings.h"
#include "app/core/shelllinks.h"
#include "app/core/workfiles.h"
#include "app/folderbrowsedlg.h"
#include "app/trayicon.h"
#include "framework/dialogs.h"
#include "framework/filefailure.h"
#include "framework/guard.h"
#include "framework/printgate.h"
#include "framework/qt/banner.h"
#include "framework/screencolors.h"
#include "framework/workfolder.h"
#include "imaging/dibgraphic.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/qt/dibqt.h"
#include "imaging/qt/imagescrollbox.h"
#include "platform/keys.h"

namespace quorel {

namespace {

constexpr int kShowMainDelayMs = 2000;
// The format box's texts (index = CaptureFormat).
constexpr const char* kFormatBoxTexts[] = {"Windows Bitmap (BMP)", "GIF (256 Colors)", "JPEG", "PCX", "PNG", "TARGA (TGA)", "TIFF"};

// The busy cursor for the length of a scope, restored on every way out.
struct TBusyCursor {
  TBusyCursor() { ShowBusyCursor(true); }
  ~TBusyCursor() { ShowBusyCursor(false); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// A toolbar or list glyph: the desktop's icon theme first, our own picture where the theme has none
// (minimal desktops and the test machines have no theme at all).
QIcon Glyph(const char* themeName, const char* fallback) {
  return QIcon::fromTheme(QString::fromLatin1(themeName), QIcon(QStringLiteral(":/glyphs/%1.png").arg(QLatin1String(fallback))));
}

QAction* NewAction(QObject* owner, const char* objectName, const QString& text) {
  auto* action = new QAction(text, owner);
  action->setObjectName(QString::fromLatin1(objectName));
  action->setEnabled(false);
  return action;
}

// A second item for the same command (the pop-up's and the toolbar's copies): it runs the main
// action and is enabled exactly when that one is.
QAction* Mirror(QObject* owner, QAction* main, const char* objectName, const QString& text) {
  auto* action = new QAction(text, owner);
  action->setObjectName(QString::fromLatin1(objectName));
  action->setEnabled(main->isEnabled());
  QObject::connect(action, &QAction::triggered, main, &QAction::trigger);
  QObject::connect(main, &QAction::changed, action, [action, main] { action->setEnabled(main->isEnabled()); });
  return action;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The text of a hotkey combination as the user reads it: "Ctrl+Alt+P".
std::string CombinationText(const TCaptureHotkey& key) {
  std::string text;
  if (key.ctrl) text += "Ctrl+";
  if (key.alt) text += "Alt+";
  if (key.shift) text += "Shift+";
  return text + key.keyName;
}

}  // namespace

TfrmMain::TfrmMain(platform::DesktopServices desktop, QWidget* parent, TWorkFolderUse use)
    : QMainWindow(parent), desktop_(desktop), workFolderUse_(use), FScratchGraphic(std::make_unique<TDibGraphic>()) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Quorel"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/quorel.png")));
  BuildMenus();
  BuildToolbar();
  BuildLayout();
  BuildTrayIcon();
  BrowseDlg = std::make_unique<TFolderBrowseDlg>(this);
  BrowseDlg->ShowSelectionInStatus = true;
  // Wider only when the choice boxes need it (their longest items in the desktop's font).
  resize(QSize(626, 460).expandedTo(minimumSizeHint()));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desk = screen->availableGeometry();
    move(desk.center() - QPoint(width() / 2, height() / 2));
  }

  // The start-up steps. The clipboard is left alone: what the user copied elsewhere stays.
  AppClosing = false;
  SetThumbViewer(false);
  if (desktop_.hotkeys) desktop_.hotkeys->OnHotkey = [this](int id) { RunGuarded([this, id] { WMHotKey(id); }); };
  RestoreCaptureList();
  ProcessMessages();
  ApplySettings();
  ProcessMessages();
  cboViewPercent->setCurrentIndex(kZoomView100);
  RegisterBitmapFormatIfMissing();
  BuildMailMenus();
  FWebScrollDelay = ReadFirstLine(WorkFolderPath(kZadIzeredudFile)).value_or("0.5");
  ShowMainTimer = CreateTimer();
  ShowMainTimer->SetInterval(kShowMainDelayMs);
  ShowMainTimer->OnTimer = [this] { ShowMainTimerTimer(); };
  ShowMainTimer->SetEnabled(true);
}

TfrmMain::~TfrmMain() {
  UnregisterCaptureHotkeys();
  if (desktop_.hotkeys) desktop_.hotkeys->OnHotkey = nullptr;
  // The widgets and the list's model go first, while the capture list and the fields they report to
  // still exist (Qt would delete them as children only after this object's own members are gone).
  delete centralWidget();
  delete listModel_;
  listModel_ = nullptr;
}

void TfrmMain::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainPulldownMenu"));

  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  SaveAs1 = NewAction(this, "SaveAs1", QStringLiteral("Save &As"));
  SaveSelectedToFolder1 = NewAction(this, "SaveSelectedToFolder1", QStringLiteral("Auto &Save"));
  Delete1 = NewAction(this, "Delete1", QStringLiteral("&Delete"));
  Printer1 = NewAction(this, "Printer1", QStringLiteral("Printer Setup"));
  Exit2 = NewAction(this, "Exit2", QStringLiteral("E&xit"));
  file->addActions({SaveAs1, SaveSelectedToFolder1, Delete1});
  file->addSeparator();
  file->addAction(Printer1);
  file->addSeparator();
  file->addAction(Exit2);
  Wire(Exit2, [this] { Exit2Click(); });

  QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
  Copytoclipboard1 = NewAction(this, "Copytoclipboard1", QStringLiteral("&Copy To Clipboard"));
  Clearclipboard1 = NewAction(this, "Clearclipboard1", QStringLiteral("C&lear Clipboard"));
  CopytoMSWord97or20001 = NewAction(this, "CopytoMSWord97or20001", QStringLiteral("MS &Word"));
  PowerPoint1 = NewAction(this, "PowerPoint1", QStringLiteral("&PowerPoint"));
  SelectAll2 = NewAction(this, "SelectAll2", QStringLiteral("Select &All"));
  edit->addActions({Copytoclipboard1, Clearclipboard1});
  QMenu* pasteIn = edit->addMenu(QStringLiteral("&Paste in"));
  pasteIn->addActions({CopytoMSWord97or20001, PowerPoint1});
  edit->addSeparator();
  edit->addAction(SelectAll2);
  Wire(Copytoclipboard1, [this] { Copytoclipboard1Click(); });
  Wire(Clearclipboard1, [this] { Clearclipboard1Click(); });

  QMenu* print = bar->addMenu(QStringLiteral("&Print"));
  Images1perpage = NewAction(this, "Images1perpage", QStringLiteral("&Image(s)"));
  CaptionAboveImage = NewAction(this, "CaptionAboveImage", QStringLiteral("&Above Image"));
  CaptionBelowImage = NewAction(this, "CaptionBelowImage", QStringLiteral("&Below Image"));
  TimeDateAboveImage = NewAction(this, "TimeDateAboveImage", QStringLiteral("&Above Image"));
  TimeDateBelowImage = NewAction(this, "TimeDateBelowImage", QStringLiteral("&Below Image"));
  ImagesStretchToFullPage2 = NewAction(this, "ImagesStretchToFullPage2", QStringLiteral("Image(s) Stretch To &Full Page"));
  ImagesAsManyToAPage1 = NewAction(this, "ImagesAsManyToAPage1", QStringLiteral("Image(s) As &Many To A Page"));
  ImagesAsThumbnails1 = NewAction(this, "ImagesAsThumbnails1", QStringLiteral("&Thumbnails"));
  StartZivOduzViewer1 = NewAction(this, "StartZivOduzViewer1", QStringLiteral("&ZivOduz Viewer"));
  const auto fillPrint = [&](QMenu* menu, bool popup) {
    const auto item = [&](QAction* main, const char* name, const char* popupText) {
      menu->addAction(popup ? Mirror(this, main, name, QString::fromUtf8(popupText)) : main);
    };
    item(Images1perpage, "Images1", "&Image(s)");
    QMenu* caption = menu->addMenu(QStringLiteral("Image(s) With &Caption"));
    QMenu* stamp = menu->addMenu(QStringLiteral("&Image(s) With Caption And Time-&Date Stamp"));
    if (popup) {
      caption->addAction(Mirror(this, CaptionAboveImage, "CaptionAboveImage2", QStringLiteral("&Above Image")));
      caption->addAction(Mirror(this, CaptionBelowImage, "CaptionBelowImage2", QStringLiteral("&Below Image")));
      stamp->addAction(Mirror(this, TimeDateAboveImage, "TimeDateAboveImage2", QStringLiteral("&Above Image")));
      stamp->addAction(Mirror(this, TimeDateBelowImage, "TimeDateBelowImage2", QStringLiteral("&Below Image")));
    } else {
      caption->addActions({CaptionAboveImage, CaptionBelowImage});
      stamp->addActions({TimeDateAboveImage, TimeDateBelowImage});
    }
    item(ImagesStretchToFullPage2, "ImagesStretchToFullPage1", "Image(s) Stretch To &Full Page");
    item(ImagesAsManyToAPage1, "ImagesAsManyToAPage2", "Image(s) As &Many To A Page");
    item(ImagesAsThumbnails1, "ImagesAsThumbnails2", "&ThumbNails");
  };
  fillPrint(print, false);
  print->addSeparator();
  print->addAction(StartZivOduzViewer1);

  Email2 = bar->addMenu(QStringLiteral("&E-mail"));
  Email2->setObjectName(QStringLiteral("Email2"));

  QMenu* image = bar->addMenu(QStringLiteral("&Image"));
  ImageEditor = NewAction(this, "ImageEditor", QStringLiteral("&Edit Image"));
  GoToURL2 = NewAction(this, "GoToURL2", QStringLiteral("&Go To URL"));
  GotoURL1 = NewAction(this, "GotoURL1", QStringLiteral("&Go to URL"));
  image->addActions({ImageEditor, GoToURL2});

  QMenu* thumbs = bar->addMenu(QStringLiteral("&Thumbnails"));
  QMenu* low = thumbs->addMenu(QStringLiteral("&Low Quality"));
  QMenu* high = thumbs->addMenu(QStringLiteral("&High Quality "));
  Small1 = NewAction(this, "Small1", QStringLiteral("&Small"));
  Medium1 = NewAction(this, "Medium1", QStringLiteral("&Medium"));
  Large1 = NewAction(this, "Large1", QStringLiteral("&Large"));
  Small2 = NewAction(this, "Small2", QStringLiteral("&Small"));
  Medium2 = NewAction(this, "Medium2", QStringLiteral("&Medium"));
  Large2 = NewAction(this, "Large2", QStringLiteral("&Large"));
  low->addActions({Small1, Medium1, Large1});
  high->addActions({Small2, Medium2, Large2});

  QMenu* timer = bar->addMenu(QStringLiteral("Time&r"));
  TimerCaptureOn = NewAction(this, "TimerCaptureOn", QStringLiteral("Timer Capture &On"));
  TimerCaptureOff1 = NewAction(this, "TimerCaptureOff1", QStringLiteral("Timer Capture O&ff"));
  TimerCaptureOn->setCheckable(true);
  TimerCaptureOff1->setCheckable(true);
  TimerCaptureOff1->setChecked(true);
  timer->addActions({TimerCaptureOn, TimerCaptureOff1});

  QMenu* setup = bar->addMenu(QStringLiteral("&Setup"));
  Quorel1 = NewAction(this, "Quorel1", QStringLiteral("&Quorel"));
  ZadIzeredudDelay1 = NewAction(this, "ZadIzeredudDelay1", QStringLiteral("&ZadIzeredud"));
  setup->addActions({Quorel1, ZadIzeredudDelay1});

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  Content1 = NewAction(this, "Content1", QStringLiteral("&Contents"));
  MainScreen1 = NewAction(this, "MainScreen1", QStringLiteral("&Main Screen"));
  QuickStartInstructions1 = NewAction(this, "QuickStartInstructions1", QStringLiteral("&Quick Start Instructions"));
  About1 = NewAction(this, "About1", QStringLiteral("&About"));
  help->addActions({Content1, MainScreen1, QuickStartInstructions1});
  help->addSeparator();
  help->addAction(About1);

  // The pop-up menu of the list and the viewer.
  ImageMenu = new QMenu(this);
  ImageMenu->setObjectName(QStringLiteral("ImageMenu"));
  ImageMenu->addAction(Mirror(this, SaveAs1, "SaveAs2", QStringLiteral("Sa&ve As...")));
  ImageMenu->addAction(Mirror(this, Delete1, "Delete2", QStringLiteral("&Delete")));
  fillPrint(ImageMenu->addMenu(QStringLiteral("&Print")), true);
  EmailSelectedImages1 = ImageMenu->addMenu(QStringLiteral("E-&mail Image(s) To"));
  EmailSelectedImages1->setObjectName(QStringLiteral("EmailSelectedImages1"));
  ImageMenu->addSeparator();
  ImageMenu->addAction(Mirror(this, Copytoclipboard1, "CopyToClipboard2", QStringLiteral("&Copy To Clipboard")));
  QMenu* popupPaste = ImageMenu->addMenu(QStringLiteral("Paste &in"));
  popupPaste->addAction(Mirror(this, CopytoMSWord97or20001, "MSWord1", QStringLiteral("MS &Word")));
  popupPaste->addAction(Mirror(this, PowerPoint1, "PowerPoint2", QStringLiteral("&PowerPoint")));
  ImageMenu->addAction(Mirror(this, SelectAll2, "SelectAll1", QStringLiteral("Select &All")));
  ImageMenu->addSeparator();
  ImageMenu->addAction(Mirror(this, ImageEditor, "EditSelectedImage1", QStringLiteral("&Edit Image")));
  ImageMenu->addAction(GotoURL1);
}

void TfrmMain::BuildTrayIcon() {
  popQuorelMenu = new QMenu(this);
  popQuorelMenu->setObjectName(QStringLiteral("popQuorelMenu"));
  ShowQuorel1 = popQuorelMenu->addAction(QStringLiteral("&Show Quorel Window"));
  ShowQuorel1->setObjectName(QStringLiteral("ShowQuorel1"));
  ExitQuorel = popQuorelMenu->addAction(QStringLiteral("E&xit"));
  ExitQuorel->setObjectName(QStringLiteral("ExitQuorel"));
  popQuorelMenu->setDefaultAction(ShowQuorel1);
  Wire(ShowQuorel1, [this] { ShowQuorel(); });
  Wire(ExitQuorel, [this] { Exit2Click(); });

  TrayIcon = new TTrayIcon(this);
  TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
  TrayIcon->SetHint(QStringLiteral("Quorel"));
  TrayIcon->SetShowHint(true);
  TrayIcon->SetIcon(QIcon(QStringLiteral(":/icons/quorel.png")));
  TrayIcon->SetPopupMenu(popQuorelMenu);
  TrayIcon->StartMinimized = true;
  TrayIcon->MinimizeToTray = true;
  TrayIcon->Loaded();
}

void TfrmMain::BuildToolbar() {
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setIconSize(QSize(24, 24));
  const auto button = [&](QAction* main, const char* name, const char* hint, const char* theme, const char* glyph) {
    QAction* b = Mirror(this, main, name, QString::fromUtf8(hint));
    b->setIcon(Glyph(theme, glyph));
    b->setToolTip(QString::fromUtf8(hint));
    ToolBar1->addAction(b);
    return b;
  };
  tbEmail = NewAction(this, "tbEmail", QStringLiteral("E-mail"));
  tbThumbs = NewAction(this, "tbThumbs", QStringLiteral("Thumbnails"));
  button(SaveAs1, "tbSave", "Save As", "document-save-as", "save");
  button(Delete1, "tbDelete", "Delete", "edit-delete", "delete");
  button(Images1perpage, "tbPrint", "Print", "document-print", "print");
  button(tbEmail, "tbEmailButton", "E-mail", "mail-send", "email");
  button(Copytoclipboard1, "tbCopy", "Copy To Clipboard", "edit-copy", "copy");
  button(CopytoMSWord97or20001, "tbPaste", "Paste in MS Word", "x-office-document", "word");
  button(PowerPoint1, "tbPowerPoint", "Paste in PowerPoint", "x-office-presentation", "powerpoint");
  button(tbThumbs, "tbThumbsButton", "Thumbnails", "view-grid", "thumbs");
  button(ImageEditor, "tbEditor", "Image Editor", "applications-graphics", "editor");
  button(StartZivOduzViewer1, "tbZivoduz", "ZivOduz Viewer", "web-browser", "zivoduz");
}

void TfrmMain::BuildLayout() {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Top: the banner on black, then the toolbar with the four choice boxes.
  auto* adsPanel = new QFrame(central);
  adsPanel->setObjectName(QStringLiteral("adsPanel"));
  adsPanel->setStyleSheet(QStringLiteral("#adsPanel { background: black; }"));
  auto* adsRow = new QHBoxLayout(adsPanel);
  adsRow->setContentsMargins(0, 2, 0, 2);
  MainImageAds = new QLabel(adsPanel);
  MainImageAds->setObjectName(QStringLiteral("MainImageAds"));
  MainImageAds->setAlignment(Qt::AlignCenter);
  MainImageAds->setCursor(Qt::PointingHandCursor);
  MainImageAds->setFixedHeight(60);
  adsRow->addWidget(MainImageAds);
  column->addWidget(adsPanel);

  auto* dropDownPanel = new QWidget(central);
  dropDownPanel->setObjectName(QStringLiteral("DropDownPanel"));
  // The toolbar over the row of the four choice boxes.
  auto* rows = new QVBoxLayout(dropDownPanel);
  rows->setContentsMargins(2, 0, 2, 2);
  rows->setSpacing(2);
  rows->addWidget(ToolBar1);
  auto* tools = new QHBoxLayout;
  rows->addLayout(tools);
  const auto combo = [&](const char* name, const char* hint) {
    auto* box = new QComboBox(dropDownPanel);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(QString::fromUtf8(hint));
    // Each box is at least as wide as its longest item, so every choice reads in full in the box and in
    // its list; the window widens only when the four do not fit its width.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tools->addWidget(box, 1);
    return box;
  };
  cboCapSelection = combo("cboCapSelection", "Capture Method");
  for (const char* text : CaptureModeNames()) cboCapSelection->addItem(QString::fromUtf8(text));
  cboPrintSelection = combo("cboPrintSelection", "Capture and Print Options");
  for (const char* text : PrintModeNames()) cboPrintSelection->addItem(QString::fromUtf8(text));
  cboDefaultFormat = combo("cboDefaultFormat", "Capture Image Format");
  for (const char* text : kFormatBoxTexts) cboDefaultFormat->addItem(QString::fromUtf8(text));
  cboViewPercent = combo("cboViewPercent", "Zoom Mode");
  for (const std::string& text : ZoomBoxTexts()) cboViewPercent->addItem(QString::fromStdString(text));
  connect(cboCapSelection, &QComboBox::activated, this, [this] { RunGuarded([this] { cboCapSelectionClick(); }); });
  connect(cboPrintSelection, &QComboBox::activated, this, [this] { RunGuarded([this] { cboPrintSelectionClick(); }); });
  connect(cboDefaultFormat, &QComboBox::activated, this, [this] { RunGuarded([this] { cboDefaultFormatClick(); }); });
  connect(cboViewPercent, &QComboBox::activated, this, [this] { RunGuarded([this] { cboViewPercentClick(); }); });
  column->addWidget(dropDownPanel);

  // Left the list of captures, centre the viewer.
  auto* split = new QSplitter(Qt::Horizontal, central);
  lvPicNames = new QTreeView(split);
  lvPicNames->setObjectName(QStringLiteral("lvPicNames"));
  listModel_ = new TCaptureListModel(list_, Glyph("document-save", "saved"), this);
  lvPicNames->setModel(listModel_);
  lvPicNames->setRootIsDecorated(false);
  lvPicNames->setItemsExpandable(false);
  lvPicNames->setSortingEnabled(false);
  lvPicNames->setUniformRowHeights(true);
  lvPicNames->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvPicNames->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvPicNames->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvPicNames->header()->setSectionsClickable(false);
  lvPicNames->setColumnWidth(TCaptureListModel::colSaved, 50);
  // "File Name" fills the list's width (about 200 pixels at first), giving up room to a vertical scroll bar
  // when one comes: the rows never scroll sideways, and a name too long for the column is shortened in
  // its middle. A width set for it would stay its least.
  lvPicNames->header()->setStretchLastSection(true);
  lvPicNames->setTextElideMode(Qt::ElideMiddle);
  lvPicNames->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lvPicNames, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { ImageMenu->popup(lvPicNames->viewport()->mapToGlobal(p)); });
  connect(lvPicNames->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SyncSelectionFromView(); });
  connect(listModel_, &TCaptureListModel::selectionChanged, this, [this] { SyncSelectionToView(); });
  // While rows come or go the view reports its selection at the old row numbers: the list, already
  // changed, keeps its own selection, and the view is set from it afterwards.
  connect(listModel_, &TCaptureListModel::rowsChanging, this, [this](bool changing) {
    syncingSelection_ = changing;
    if (!changing) SyncSelectionToView();
  });

  auto* hidenPanel = new QWidget(split);
  hidenPanel->setObjectName(QStringLiteral("HidenPanel"));
  auto* viewBox = new QVBoxLayout(hidenPanel);
  viewBox->setContentsMargins(0, 0, 0, 0);
  MainImage_ = new TImageScrollBox(hidenPanel);
  MainImage_->setObjectName(QStringLiteral("MainImage"));
  MainImage_->SetColor(0x808080);
  MainImage_->SetAntiAliased(true);
  MainImage_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(MainImage_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { ImageMenu->popup(MainImage_->mapToGlobal(p)); });
  viewBox->addWidget(MainImage_);
  split->addWidget(lvPicNames);
  split->addWidget(hidenPanel);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setSizes({260, 366});
  column->addWidget(split, 1);

  // Bottom: the status line with the progress bar at its right.
  auto* statRow = new QWidget(central);
  auto* stat = new QHBoxLayout(statRow);
  stat->setContentsMargins(4, 1, 1, 1);
  StatPanel = new QLabel(statRow);
  StatPanel->setObjectName(QStringLiteral("StatPanel"));
  StatPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  StatPanel->setMinimumWidth(1);
  StatPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  ProgressBar = new QProgressBar(statRow);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  ProgressBar->setFixedWidth(176);
  // The bar shows only while work runs (the transforms, Auto Save, printing thumbnails); the status
  // line has the whole width otherwise.
  ProgressBar->hide();
  stat->addWidget(StatPanel, 1);
  stat->addWidget(ProgressBar);
  column->addWidget(statRow);
  setCentralWidget(central);
}

void TfrmMain::Wire(QAction* action, std::function<void()> command) {
  QObject::connect(action, &QAction::triggered, action, [command = std::move(command)] { RunGuarded(command); });
  action->setEnabled(true);
}

void TfrmMain::SetThumbViewerRunner(TThumbViewerRunner runner) {
  const bool wired = thumbRunner_ != nullptr;
  thumbRunner_ = std::move(runner);
  if (wired) return;
  Wire(Small1, [this] { OpenThumbViewerLow(1); });
  Wire(Medium1, [this] { OpenThumbViewerLow(2); });
  Wire(Large1, [this] { OpenThumbViewerLow(3); });
  Wire(Small2, [this] { OpenThumbViewerHigh(1); });
  Wire(Medium2, [this] { OpenThumbViewerHigh(2); });
  Wire(Large2, [this] { OpenThumbViewerHigh(3); });
  Wire(tbThumbs, [this] { tbThumbsClick(); });
}

void TfrmMain::SetMailHandler(std::function<void(int)> handler) {
  mailHandler_ = std::move(handler);
  for (std::vector<QAction*>* items : {&FMailMenuItems, &FMailPopupItems})
    for (QAction* item : *items) item->setEnabled(true);
}

// The e-mail menus: "Mail Recipient", then one item per Send To entry (at most 20), under the main
// menu and the pop-up alike; an item's index is its entry's index in FSendToList.
void TfrmMain::BuildMailMenus() {
  FSendToList = {"Mail Recipient.MAPIFILE"};
  ListSendToShortcuts(FSendToList);
  const int count = std::min(static_cast<int>(FSendToList.size()), kMaxSendToItems + 1);
  for (int k = 0; k < count; ++k) {
    const QString caption = k == 0 ? QStringLiteral("Mail Recipient") : FromPath(SendToCaption(FSendToList[static_cast<size_t>(k)]));
    for (auto [menu, items] : {std::pair{Email2, &FMailMenuItems}, std::pair{EmailSelectedImages1, &FMailPopupItems}}) {
      QAction* item = menu->addAction(caption);
      item->setEnabled(mailHandler_ != nullptr);
      connect(item, &QAction::triggered, this, [this, k] {
        if (mailHandler_) RunGuarded([this, k] { mailHandler_(k); });
      });
      items->push_back(item);
    }
  }
}

void TfrmMain::RestoreCaptureList() {
  if (workFolderUse_ == TWorkFolderUse::Shared) {
    // What the folder holds may be another instance's: only the captures this window adds from now on
    // are its own.
    list_.Subscribe([this](TCaptureChange change, int index) {
      if (change == TCaptureChange::Added) takenCaptures_.insert(list_.Entry(index).path);
    });
    return;
  }
  std::vector<std::string> files;
  ListTempImages(files);
  for (const std::string& path : files) list_.Add(path, "");
}

void TfrmMain::ApplySettings() {
  WorkFolder();  // raises when the work folder cannot be made
  // A record that cannot be kept leaves the program on the defaults; the reason is told once.
  const std::string settingsWarning = EnsureSettingsFile();
  if (settingsWarning != settingsWarning_ && !settingsWarning.empty())
    MessageDlg(settingsWarning, "Warning", TMsgDlgType::mtWarning, mbOK);
  settingsWarning_ = settingsWarning;
  const TConfigRecord rec = ReadSettings();
  TrayIcon->MinimizeToTray = rec.NoMinimizeToTray != 1;
  cboCapSelection->setCurrentIndex(rec.CaptureMode);
  cboPrintSelection->setCurrentIndex(rec.PrintMode);
  cboDefaultFormat->setCurrentIndex(rec.CaptureFormat);
  // A changed combination replaces the old one: the program's own two are released first.
  UnregisterCaptureHotkeys();
  const std::string warning = RegisterCaptureHotkeys();
  if (warning != hotkeyWarning_ && !warning.empty()) MessageDlg(warning, "Warning", TMsgDlgType::mtWarning, mbOK);
  hotkeyWarning_ = warning;
}

std::string TfrmMain::RegisterCaptureHotkeys() {
  if (!desktop_.hotkeys) return {};
  const TCaptureHotkey key = CaptureHotkey(ReadSettings());
  const platform::HotkeyResult print = desktop_.hotkeys->Register(kHotkeyPrintScreen, 0, platform::kKeyPrint);
  PrintScreenHeld = print == platform::HotkeyResult::Ok;
  const bool printTaken = print == platform::HotkeyResult::Taken;
  // A key with no modifier ticked is never grabbed: it would be taken from every other program.
  if (!key.Registrable()) {
    desktop_.hotkeys->Unregister(kHotkeyCombination);
    CombinationHeld = false;
    return printTaken ? "Print Screen is in use by another program, and no key combination is set. Choose one "
                        "under Setup > Quorel."
                      : std::string();
  }
  const platform::HotkeyResult combination = desktop_.hotkeys->Register(kHotkeyCombination, key.modifiers, key.virtualKey);
  CombinationHeld = combination == platform::HotkeyResult::Ok;
  const bool comboTaken = combination == platform::HotkeyResult::Taken;
  const std::string combo = CombinationText(key);
  if (printTaken && comboTaken)
    return "Another program is using Print Screen and " + combo + ". Choose another key combination under Setup > Quorel.";
  if (printTaken) return "Print Screen is in use by another program. Capture with " + combo + " instead.";
  if (comboTaken) return combo + " is in use by another program. Capture with Print Screen instead.";
  return {};
}

void TfrmMain::UnregisterCaptureHotkeys() {
  if (!desktop_.hotkeys) return;
  desktop_.hotkeys->Unregister(kHotkeyPrintScreen);
  desktop_.hotkeys->Unregister(kHotkeyCombination);
  PrintScreenHeld = CombinationHeld = false;
}

bool TfrmMain::ShowImageFile(const std::string& fileName) {
  if (!FileExists(fileName)) return false;
  std::string failure;
  {
    TBusyCursor busy;
    FScratchGraphic->FreeImage();
    MainImage_->Clear();
    try {
      MainImage_->LoadFromFile(fileName, 1);
      ShowStatusLine(fileName);
    } catch (const std::exception& e) {
      failure = FileFailureText(fileName, "cannot be shown", e.what());
      MainImage_->Clear();
      StatPanel->clear();
    }
  }
  if (failure.empty()) return true;
  MessageDlg(failure, "Error", TMsgDlgType::mtError, mbOK);
  return false;
}

void TfrmMain::ShowStatusLine(const std::string& fileName) {
  statusFile_ = fileName;
  if (fileName.empty()) return StatPanel->clear();
  const TDibGraphic& g = MainImage_->Graphic();
  StatPanel->setText(FromPath(StatusLineText(fileName, g.Width(), g.Height(), g.ImageFormat())));
}

// The line is also written and cleared directly (a scrolling capture's progress, Auto Save): it
// describes the file only while it still reads as ShowStatusLine wrote it.
std::string TfrmMain::StatusLineFile() const {
  if (statusFile_.empty() || !StatPanel->text().startsWith(FromPath(statusFile_) + QStringLiteral(", "))) return {};
  return statusFile_;
}

void TfrmMain::lvPicNamesClick() {
  const int selected = list_.Selected();
  if (list_.Empty() || selected < 0) return;
  const std::string path = list_.Entry(selected).path;
  if (!FileExists(path)) {
    // The file went behind the program's back: the row stays listed, and the view says it is gone
    // instead of showing the capture selected before.
    MainImage_->Clear();
    StatPanel->clear();
    MessageDlg(path + " is missing.", "Error", TMsgDlgType::mtError, mbOK);
    return;
  }
  if (ShowImageFile(path)) cboViewPercentClick();
}

// A transform's progress shows in the status bar while it runs; the bar goes when it ends.
void TfrmMain::TransformProgress(TImageTransform*, uint8_t percent) {
  if (percent >= 100) {
    ProgressBar->hide();
    return;
  }
  ProgressBar->setValue(percent);
  if (ProgressBar->isHidden()) ProgressBar->show();
}

QWidget* TfrmMain::DialogOwner() { return ThumbViewerOpen() && ThumbViewer() ? ThumbViewer() : this; }

void TfrmMain::cboViewPercentClick() {
  if (MainImage_->Graphic().Empty() || list_.Empty()) return;
  {
    TBusyCursor busy;
    MainImage_->SetZoomMode(zmOriginalSize);
    const int index = cboViewPercent->currentIndex();
    if (index == kZoomFitToWindow) {
      const TDibGraphic& g = MainImage_->Graphic();
      MainImage_->SetZoomPercent(static_cast<float>(FitToWindowPercent(g.Width(), g.Height(), MainImage_->Model().Area())));
    } else if (index == kZoomView100 && !FScratchGraphic->Empty()) {
      // A full-size picture left here by the thumbnails viewer goes back into the view.
      MainImage_->SetGraphic(FScratchGraphic.get());
      FScratchGraphic->FreeImage();
    } else if (ZoomBoxPercent(index) > 0) {
      MainImage_->SetZoomPercent(static_cast<float>(ZoomBoxPercent(index)));
    }
  }
  lvPicNames->setFocus();
}

void TfrmMain::cboCapSelectionClick() {
  StoreChoice(cboCapSelection, &TConfigRecord::CaptureMode, [] {
    if (!FileExists(WorkFolderPath(kSettingsFile))) WriteDefaultSettings();
    ProcessMessages();
  });
  emit captureModeChanged(cboCapSelection->currentIndex());
  lvPicNames->setFocus();
}

void TfrmMain::cboPrintSelectionClick() {
  StoreChoice(cboPrintSelection, &TConfigRecord::PrintMode);
  lvPicNames->setFocus();
}

void TfrmMain::cboDefaultFormatClick() {
  StoreChoice(cboDefaultFormat, &TConfigRecord::CaptureFormat);
  lvPicNames->setFocus();
}

void TfrmMain::StoreChoice(QComboBox* box, int32_t TConfigRecord::*field, const std::function<void()>& before) {
  const int chosen = box->currentIndex();
  try {
    if (before) before();
    TConfigRecord rec = ReadSettings();
    rec.*field = chosen;
    WriteSettings(rec);
  } catch (...) {
    // The box shows what is stored, never a choice that was not kept.
    QSignalBlocker quiet(box);
    try {
      box->setCurrentIndex(ReadSettings().*field);
    } catch (const std::exception&) {
      // Not even the stored record can be read: the box keeps the choice, the error says why.
    }
    throw;
  }
}

bool TfrmMain::IsNameInUse(const std::string& name) {
  if (list_.IndexOf(name) < 0) return false;
  MessageDlg(name + " is currently being used by Quorel.\nPlease select another name.", "Error", TMsgDlgType::mtCustom, mbOK);
  return true;
}

void TfrmMain::Copytoclipboard1Click() {
  if (list_.Empty()) return;
  if (list_.SelectedCount() > 1) {
    MessageDlg("Only one image can be copied to the clipboard.", "Error", TMsgDlgType::mtWarning, mbOK);
    return;
  }
  QGuiApplication::clipboard()->clear();
  CopyToClipboard(MainImage_->Graphic());
}

void TfrmMain::Clearclipboard1Click() { QGuiApplication::clipboard()->clear(); }

void TfrmMain::OpenThumbViewerLow(int size) { OpenThumbViewer(0, size); }
void TfrmMain::OpenThumbViewerHigh(int size) { OpenThumbViewer(2, size); }

void TfrmMain::OpenThumbViewer(int quality, int size) {
  if (list_.Empty()) return;
  WriteLine(WorkFolderPath(kQualityFile), std::to_string(quality));
  WriteLine(WorkFolderPath(kThumbViewFile), std::to_string(size));
  int cells = list_.Count();
  if (cells > kMaxThumbCells) {
    MessageDlg("The Thumbnail viewer has a limitation of 255 images.\nOnly the first 255 images will be displayed.", "Warning",
               TMsgDlgType::mtWarning, mbOK);
    cells = kMaxThumbCells;
  }
  RunThumbViewer(cells, quality);
}

void TfrmMain::tbThumbsClick() {
  if (list_.Empty()) return;
  const std::string sizeFile = WorkFolderPath(kThumbViewFile);
  if (!FileExists(sizeFile)) {
    WriteLine(sizeFile, "1");
    ProcessMessages();
  }
  const int cells = std::min(list_.Count(), kMaxThumbCells);
  // A "quality.dat" that holds no number counts as missing.
  const int quality = ReadIntLine(WorkFolderPath(kQualityFile), INT_MIN, INT_MAX).value_or(kThumbQualityUnknown);
  ProcessMessages();
  RunThumbViewer(cells, quality);
}

void TfrmMain::RunThumbViewer(int cellCount, int quality) {
  if (!thumbRunner_) return;
  struct TOpen {
    TMainWindowServices& s;
    explicit TOpen(TMainWindowServices& services) : s(services) { s.SetThumbViewer(true); }
    ~TOpen() { s.SetThumbViewer(false); }
  } open(*this);
  thumbRunner_(*this, cellCount, quality);
}

void TfrmMain::ShowMainTimerTimer() {
  ShowMainTimer->SetEnabled(false);
  const TConfigRecord rec = ReadSettings();
  if (rec.StartMinimized == 0) {
    TrayIcon->ShowMainForm();
    return;
  }
  const bool toTray = rec.NoMinimizeToTray != 1;
  TrayIcon->MinimizeToTray = toTray;
  TrayIcon->StartMinimized = toTray;
  if (toTray) {
    // Only the icon stays; without a notification area the window goes to the taskbar instead.
    TrayIcon->HideMainForm();
  } else {
    TrayIcon->ShowMainForm();
    showMinimized();
  }
  TrayIcon->RefreshIcon();
}

void TfrmMain::ShowQuorel() {
  TrayIcon->ShowMainForm();
  // An editor opened from the thumbnails viewer comes to the front above that viewer.
  if (ThumbViewerOpen() && ThumbViewer() && Editor()) {
    ThumbViewer()->raise();
    ThumbViewer()->activateWindow();
    ProcessMessages();
    Editor()->raise();
    Editor()->activateWindow();
  }
}

bool TfrmMain::ConfirmExit() {
  if (ReadSettings().ConfirmUnsaved != 1) return true;
  if (!HasUnsavedFiles()) return true;
  // Only captures still inside the work folder are unsaved; paths compare by components, case kept.
  std::string folder = WorkFolder();
  if (!list_.HasEntryInside(folder)) return true;
  return MessageDlg("Do you want to DELETE unsaved images?", "Quorel", TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
}

void TfrmMain::Exit2Click() {
  // An Exit during a print is answered once the print has ended (framework/printgate.h).
  if (AfterPrintWaits()) {
    AfterPrint([self = QPointer<TfrmMain>(this)] {
      if (self) self->Exit2Click();
    });
    return;
  }
  if (!ConfirmExit()) return;
  AppClosing = true;
  close();
}

// Every close request (the close box, the window manager, File > Exit) asks at most once, here. One that
// comes during a print is answered once the print has ended, once however often it came.
void TfrmMain::closeEvent(QCloseEvent* event) {
  if (AfterPrintWaits()) {
    event->ignore();
    if (std::exchange(closeWaits_, true)) return;
    AfterPrint([self = QPointer<TfrmMain>(this)] {
      if (!self) return;
      self->closeWaits_ = false;
      self->close();
    });
    return;
  }
  bool allow = AppClosing;
  bool clean = true;
  if (!allow) {
    try {
      allow = ConfirmExit();
    } catch (const std::exception& e) {
      // The rules could not be read: the program may end, but what it holds is kept for the next start.
      MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
      allow = true;
      clean = false;
    }
  }
  if (!allow) {
    event->ignore();
    return;
  }
  AppClosing = true;
  event->accept();
  // The one place captures leave the work folder at the end: an exit the close rules allowed. A window
  // destroyed any other way (a failed start, an abnormal end) leaves them for the next start.
  if (clean) CleanWorkFolder();
  emit closeAccepted();
}

void TfrmMain::CleanWorkFolder() {
  try {
    const std::string folder = WorkFolder();
    for (const std::string& name : SortedFolderEntries(folder)) {
      // The single instance's lock lives here too when there is no runtime folder: it stays while the
      // program runs.
      if (!IsPlainUserFile(folder, name) || IsKeptWorkFile(name) || name == kInstanceLockName) continue;
      if (workFolderUse_ == TWorkFolderUse::Shared && takenCaptures_.count(folder + name) == 0) continue;
      std::error_code ec;
      std::filesystem::remove(folder + name, ec);  // a file that cannot go is skipped
    }
  } catch (const std::exception&) {
    // No work folder: nothing to clean.
  }
}

void TfrmMain::ShowBanner() {
  FBannerIndex = QRandomGenerator::global()->bounded(3) + 1;
  LoadBanner(FBannerIndex, MainImageAds);
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (windowHandle() && !exposeWatched_) {
    windowHandle()->installEventFilter(this);
    exposeWatched_ = true;
  }
}

void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) ShowBanner();
}

// On palette displays the viewer is rebuilt after the window was uncovered, and the list takes the
// focus; both run after the expose has been handled, never inside painting.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose && !exposePending_) {
    exposePending_ = true;
    QTimer::singleShot(0, this, [this] { Exposed(); });
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::Exposed() {
  exposePending_ = false;
  if (GetScreenColorCount() < 257) MainImage_->Redraw(true);
  if (!ThumbViewerOpen() && isActiveWindow()) lvPicNames->setFocus();
}

void TfrmMain::SyncSelectionFromView() {
  if (syncingSelection_) return;
  std::vector<int> rows;
  for (const QModelIndex& index : lvPicNames->selectionModel()->selectedRows()) rows.push_back(index.row());
  syncingSelection_ = true;
  list_.SetSelection(rows);
  syncingSelection_ = false;
  lvPicNamesClick();
}

void TfrmMain::SyncSelectionToView() {
  if (syncingSelection_) return;
  syncingSelection_ = true;
  QItemSelection selection;
  for (int row : list_.SelectedIndexes())
    selection.select(listModel_->index(row, 0), listModel_->index(row, listModel_->columnCount() - 1));
  lvPicNames->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (const int first = list_.Selected(); first >= 0)
    lvPicNames->selectionModel()->setCurrentIndex(listModel_->index(first, 0), QItemSelectionModel::NoUpdate);
  syncingSelection_ = false;
}

}  // namespace quorel
