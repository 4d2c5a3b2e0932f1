/*
 * Shows one picture in a scroll box and edits it through menu actions and tool bar buttons that
 * forward to them; AddAction wraps every handler so a thrown std::exception ends in an error box.
 * Each edit builds a new picture and hands it to CommitPicture, which swaps it in, pushes the old
 * picture onto undo_ and marks changes_; Undo pops it back. Saving runs through Save1Click or
 * SaveAs1Click into SaveImageToFile, which picks the writer by extension and then updates the
 * host's capture list entry. A selection starts in Select1Click, is recorded by
 * editImageQuickSelect and is turned into picture pixels for Copy, Cut and Crop. Every way of
 * closing passes through AskSaveChanges.
 */
#include "editor/editor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdio>

#include "editor/adjust.h"
#include "editor/core/fastdib.h"
#include "editor/core/fastfiles.h"
#include "editor/core/fastfx.h"
#include "editor/frotate.h"
#include "editor/fwave.h"
#include "editor/jpegconfig.h"
#include "editor/jpgcompress.h"
#include "editor/resample.h"
#include "editor/resize.h"
#include "framework/dialogs.h"
#include "framework/filefailure.h"
#include "framework/guard.h"
#include "framework/printgate.h"
#include "framework/qt/banner.h"
#include "framework/qt/qtframework.h"
#include "framework/screencolors.h"
#include "framework/streams.h"
#include "framework/workfolder.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/formats/gifimage.h"
#include "imaging/formats/jpeggraphic.h"
#include "imaging/formattransform.h"
#include "imaging/qt/dibprinter.h"
#include "imaging/qt/printlayouts.h"
#include "imaging/qt/dibqt.h"
#include "imaging/transforms.h"
#include "platform/displayinfo.h"
#include "platform/help.h"

namespace quorel {

namespace {

// The question AskSaveChanges asks before opening, pasting over, exiting or closing with unsaved
// changes.
constexpr const char* kSaveChangesText = "Save changes to the current image?";
constexpr const char* kSaveChangesCaption = "Save Changes";
// The context Help1Click hands to the help viewer.
constexpr int kEditorHelpContext = 102;
// The selection timer returns the mouse to dragging this long after editImageQuickSelect starts
// it.
constexpr int kSelectTimerMs = 3000;
// The exchange file of the rotation and wave dialogs, in the work folder.
constexpr const char* kExchangeFile = "del1.bmp";

// A true-colour picture as a 24-bit fast bitmap and back (rows copied as they are).
void ToFastDib(const TDibGraphic& picture, TFastDIB& dib) {
  // The true-colour copy makes each row 3 bytes per pixel, the layout of the 24-bit fast bitmap.
  // For a width of 100, 300 bytes per row are copied and any row padding is left as it is.
  std::unique_ptr<TDibGraphic> tc = TrueColorCopy(picture);
  dib.SetSize(tc->Width(), tc->Height(), 0, 24);
  const size_t bytes = size_t(tc->Width()) * 3;
  for (int y = 0; y < tc->Height(); ++y) std::copy_n(tc->ScanLine(y), bytes, dib.Scanlines(y));
}

std::unique_ptr<TDibGraphic> FromFastDib(const TFastDIB& dib) {
  auto picture = std::make_unique<TDibGraphic>();
  // A zero width or height gives an empty picture rather than an error.
  if (dib.Width() <= 0 || dib.AbsHeight() <= 0) return picture;
  // The dialogs keep the 24 bits they were given; another depth means the file was replaced meanwhile.
  if (dib.Bpp() != 24) throw Exception("Bitmap image is not valid");
  // Same layout as ToFastDib: a true-colour picture of the bitmap's size, filled row by row with
  // Width * 3 bytes.
  picture->NewImage(dib.Width(), dib.AbsHeight(), ifTrueColor, nullptr, 0, 0);
  const size_t bytes = size_t(dib.Width()) * 3;
  for (int y = 0; y < dib.AbsHeight(); ++y) std::copy_n(dib.Scanlines(y), bytes, picture->ScanLine(y));
  return picture;
}

// The part R of Picture, in Picture's format.
std::unique_ptr<TDibGraphic> CropTo(const TDibGraphic& picture, const TRect& r) {
  // The crop keeps R by trimming margins. For a picture 200 wide and R from 20 to 120, the margins
  // are 20 on the left and 80 on the right, leaving 100 columns.
  TCropTransform crop;
  crop.LeftMargin = r.Left;
  crop.TopMargin = r.Top;
  crop.RightMargin = picture.Width() - r.Right;
  crop.BottomMargin = picture.Height() - r.Bottom;
  auto part = std::make_unique<TDibGraphic>();
  crop.ApplyOnDest(picture, *part);
  return part;
}

// Removes a file when the scope ends, whatever happened meanwhile.
struct TRemoveOnExit {
  std::string path;
  // The return value of std::remove is dropped, so a file that is already gone is no error.
  ~TRemoveOnExit() { std::remove(path.c_str()); }
};

}  // namespace

// Builds the widgets, then the menus and tool bar; the editor is application modal and shows BMP
// files even when no main window registered the format.
TfrmEditor::TfrmEditor(TEditorHost& host, QWidget* parent) : QDialog(parent), host_(host) {
  setWindowTitle("Image Editor");
  setWindowFlags(Qt::Window);
  setWindowModality(Qt::ApplicationModal);
  setObjectName("frmEditor");
  // The editor saves and opens BMP files also when no main window registered the format.
  RegisterBitmapFormatIfMissing();

  // The banner strip; FormActivate loads a banner into it on each activation.
  EditImageAds = new QLabel(this);
  EditImageAds->setStyleSheet("background: black");
  EditImageAds->setFixedHeight(60);
  EditImageAds->setAlignment(Qt::AlignCenter);

  editImage = new TImageScrollBox(this);
  editImage->SetColor(0x808080);
  editImage->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  editImage->SetMouseMode(mmDrag);
  // The scroll box reports a finished rubber band here; editImageQuickSelect decides whether it is
  // a selection.
  editImage->OnQuickSelect = [this](TImageScrollBox&, TDibGraphic& g, const TRect& r) { editImageQuickSelect(g, r); };
  // A click on the picture drops a selection, redraws without its outline and returns to dragging;
  // a click without a selection does nothing. Cut and Crop stay enabled until the Edit menu next
  // opens.
  editImage->OnClick = [this](TImageScrollBox&) {
    if (!FHasSelection) return;
    FHasSelection = false;
    editImage->Redraw(true);
    editImage->SetMouseMode(mmDrag);
  };

  // Single shot: each quick select restarts it, and it fires once to return the mouse to dragging.
  SelectTimer = new QTimer(this);
  SelectTimer->setSingleShot(true);
  SelectTimer->setInterval(kSelectTimerMs);
  connect(SelectTimer, &QTimer::timeout, this, [this] { editImage->SetMouseMode(mmDrag); });

  EditorMenu = new QMenuBar(this);
  btnPanel = new QToolBar(this);
  cboZoom = new QComboBox(this);
  // One entry per zoom step; the box starts at the 100 percent item.
  for (int i = 0; i < kZoomItemCount; ++i) cboZoom->addItem(QString::fromStdString(ZoomItemText(i)));
  cboZoom->setCurrentIndex(kZoomItem100);
  connect(cboZoom, &QComboBox::activated, this, [this](int item) { cboZoomClick(item); });
  // Menus first: the tool bar buttons forward to the menu actions, which must already exist.
  BuildMenus();
  BuildToolBar();

  StatusPanel = new QLabel(this);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setRange(0, 100);
  ProgressBar->setMaximumWidth(200);
  ProgressBar->hide();
  auto* status = new QHBoxLayout;
  status->addWidget(StatusPanel, 1);
  status->addWidget(ProgressBar);

  // The zoom box closes the tool bar's row outside the bar itself: a narrow window folds the buttons
  // that do not fit into the bar's overflow, while the zoom box stays in view.
  auto* tools = new QHBoxLayout;
  tools->setSpacing(2);
  tools->addWidget(btnPanel, 1);
  tools->addWidget(cboZoom);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(EditorMenu);
  layout->addLayout(tools);
  layout->addWidget(EditImageAds);
  layout->addWidget(editImage, 1);
  layout->addLayout(status);
  resize(760, 560);

  // Told from inside the platform's own event handling, past the application's event guard.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { RunGuarded([this] { ClipboardChanged(); }); });
  // Called once here so Paste starts out matching what the clipboard holds; Undo starts disabled
  // because undo_ is empty.
  ClipboardChanged();
  UpdateUndoControls();
}

TfrmEditor::~TfrmEditor() = default;

// Every handler runs inside the try, so a failing transform or file call leaves no busy cursor or
// progress bar showing and ends in one error box. A null menu makes an action with no menu entry.
QAction* TfrmEditor::AddAction(QMenu* menu, const char* caption, std::function<void()> run) {
  auto* action = new QAction(QString::fromUtf8(caption), this);
  connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
    try {
      run();
    } catch (const std::exception& e) {
      ShowBusyCursor(false);
      ProgressBar->hide();
      MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    }
  });
  if (menu) menu->addAction(action);
  return action;
}

void TfrmEditor::BuildMenus() {
  QMenu* file = EditorMenu->addMenu("&File");
  Open1 = AddAction(file, "&Open", [this] { Open1Click(); });
  Save1 = AddAction(file, "&Save", [this] { Save1Click(); });
  SaveAs1 = AddAction(file, "Save &As", [this] { SaveAs1Click(); });
  Print1 = AddAction(file, "&Print", [this] { Print1Click(); });
  BatchConversion1 = AddAction(file, "&Batch Conversion", [this] { BatchConversion1Click(); });
  Exit1 = AddAction(file, "E&xit", [this] { Exit1Click(); });

  QMenu* edit = EditorMenu->addMenu("&Edit");
  // Cut and Crop are refreshed from FHasSelection each time the menu opens, since a click on the
  // picture drops the selection without touching them.
  connect(edit, &QMenu::aboutToShow, this, [this] { SetSelectionControls(FHasSelection); });
  Undo1 = AddAction(edit, "&Undo", [this] { Undo1Click(); });
  CopytoClipboard1 = AddAction(edit, "&Copy to Clipboard", [this] { CopytoClipboard1Click(); });
  Paste1 = AddAction(edit, "&Paste As New Image", [this] { Paste1Click(); });
  QMenu* pasteIn = edit->addMenu("Paste &in");
  PastetoMSWord1 = AddAction(pasteIn, "MS &Word", [this] { PastetoMSWord1Click(); });
  PowerPoint1 = AddAction(pasteIn, "&PowerPoint", [this] { tbPowerPointClick(); });
  Cut1 = AddAction(edit, "C&ut", [this] { Cut1Click(); });
  Select1 = AddAction(edit, "&Select", [this] { Select1Click(); });
  Crop1 = AddAction(edit, "Cr&op", [this] { Crop1Click(); });
  Clear1 = AddAction(edit, "Clea&r Clipboard", [this] { Clear1Click(); });
  Undo1->setShortcut(QKeySequence::Undo);
  CopytoClipboard1->setShortcut(QKeySequence::Copy);

  QMenu* color = EditorMenu->addMenu("&Color");
  Grayscale1 = AddAction(color, "&Grayscale", [this] {
    TConvertToGrayTransform t;
    RunTransform(t);
  });
  Inverted1 = AddAction(color, "&Negative", [this] {
    TNegativeTransform t;
    RunTransform(t);
  });
  QMenu* adjust = color->addMenu("&Adjust");
  // A launch with no position starts the dialog's text at "50" (Brightness, Contrast); one with a
  // position starts it at "0". subMode picks the variant within an effect.
  auto launch = [this](QMenu* menu, const char* caption, const char* title, std::optional<int> position,
                       TAdjustEffect effect, int subMode = 0) {
    // Captures by value, so the caption pointers, position and effect outlive this call of launch.
    return AddAction(menu, caption, [=, this] { Adjust(TAdjustLaunch{title, position ? "0" : "50", position, effect, subMode}); });
  };
  Bright1 = launch(adjust, "&Brightness", "Brightness", std::nullopt, TAdjustEffect::Brightness);
  Contrast1 = launch(adjust, "&Contrast", "Contrast", std::nullopt, TAdjustEffect::Contrast);
  Saturation1 = launch(adjust, "&Saturation", "Saturation", 0, TAdjustEffect::Saturation);

  QMenu* image = EditorMenu->addMenu("&Image");
  QMenu* rotate = image->addMenu("&Rotate");
  ByAngleDegrees1 = AddAction(rotate, "By &Angle (Degrees)", [this] { RotateByAngle(); });
  ByXYCoordinates1 = AddAction(rotate, "By &XY Coordinates", [this] { FastDialog(true); });
  QMenu* flip = image->addMenu("&Flip");
  Horizontal1 = AddAction(flip, "&Horizontal", [this] {
    TFlipHorizontalTransform t;
    RunTransform(t);
  });
  Vertical1 = AddAction(flip, "&Vertical", [this] {
    TFlipVerticalTransform t;
    RunTransform(t);
  });
  QMenu* mirror = image->addMenu("&Mirror");
  Right1 = AddAction(mirror, "&Right", [this] { MirrorRight1Click(); });
  Down1 = AddAction(mirror, "&Down", [this] { MirrorDown1Click(); });
  Smooth1 = AddAction(image, "&Smooth", [this] {
    TSmoothTransform t;
    RunTransform(t);
  });
  Sharpen1 = AddAction(image, "Shar&pen", [this] {
    TSharpenTransform t;
    RunTransform(t);
  });
  Resize1 = AddAction(image, "&Resize", [this] { Resize1Click(); });
  QMenu* special = image->addMenu("Special &Effects");
  QMenu* blur = special->addMenu("&Blur");
  Blur2 = AddAction(blur, "Blur", [this] { Blur2Click(); });
  launch(blur, "&Gaussian", "Gaussian Blur", 0, TAdjustEffect::Gaussian);
  launch(blur, "&Split Blur", "Split Blur", 0, TAdjustEffect::SplitBlur);
  QMenu* noise = special->addMenu("&Noise");
  launch(noise, "Color", "Color Noise", 0, TAdjustEffect::ColorNoise);
  launch(noise, "&Mono", "Mono Noise", 0, TAdjustEffect::MonoNoise);
  launch(special, "&Mosaic", "Mosaic", 0, TAdjustEffect::Mosaic);
  launch(special, "&Fisheye", "FishEye", 0, TAdjustEffect::FishEye);
  Wave1 = AddAction(special, "&Wave", [this] { FastDialog(false); });
  Emboss1 = AddAction(special, "&Emboss", [this] {
    TEmbossTransform t;
    RunTransform(t);
  });
  QMenu* colorFx = special->addMenu("&Color Effects");
  launch(colorFx, "X&Red", "Red", 0, TAdjustEffect::Red);
  launch(colorFx, "X&Green", "Green", 0, TAdjustEffect::Green);
  launch(colorFx, "X&Blue", "Blue", 0, TAdjustEffect::Blue);
  QMenu* squeeze = special->addMenu("&Squeeze");
  const std::pair<const char*, const char*> squeezes[] = {
      {"&Horizontal", "Horizontal Squeeze"}, {"&Top", "Top Squeeze"},       {"&Bottom", "Bottom Squeeze"},
      {"&Diamond", "Diamond Squeeze"},       {"&Middle", "Middle Squeeze"}, {"&Round", "Round Squeeze"},
      {"Double R&ound", "Double Round Squeeze"}};
  // Variants are numbered from 1 in the order of the table: Horizontal gets 1, Diamond 4, Double
  // Round 7.
  for (int i = 0; i < 7; ++i) launch(squeeze, squeezes[i].first, squeezes[i].second, 0, TAdjustEffect::Squeeze, i + 1);
  QMenu* split = special->addMenu("S&plit");
  launch(split, "&Round", "Split Round", 0, TAdjustEffect::Split, 1);
  launch(split, "&Transpose", "Split Transpose", 0, TAdjustEffect::Split, 2);
  QMenu* ripple = special->addMenu("&Ripple");
  launch(ripple, "&Tooth", "Ripple Tooth", 0, TAdjustEffect::RippleTooth);
  launch(ripple, "&Random", "Ripple Random", 0, TAdjustEffect::RippleRandom);
  QMenu* tile = special->addMenu("&Tile");
  launch(tile, "&Normal", "Tile Normal", 100, TAdjustEffect::TileNormal);
  launch(tile, "&Overlap", "Tile Overlap", 100, TAdjustEffect::TileOverlap);
  launch(special, "Posteri&ze", "Posterize", 0, TAdjustEffect::Posterize);
  launch(special, "Sol&arize", "Solarize", 0, TAdjustEffect::Solarize);

  QMenu* view = EditorMenu->addMenu("&View");
  ImageInfo1 = AddAction(view, "&Image Info", [this] { ImageInfo1Click(); });
  QMenu* help = EditorMenu->addMenu("&Help");
  Help1 = AddAction(help, "&Help", [this] { Help1Click(); });
  // Enabled only when the host offers batch conversion; BatchConversion1Click checks again before
  // opening it.
  BatchConversion1->setEnabled(host_.HasBatchConversion());
}

void TfrmEditor::BuildToolBar() {
  // Each button triggers its menu action and follows that action's enabled state, so disabling a
  // menu action disables its button too.
  auto button = [this](QAction* action, const char* hint, const char* text) {
    QAction* b = btnPanel->addAction(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(hint));
    connect(b, &QAction::triggered, action, &QAction::trigger);
    connect(action, &QAction::enabledChanged, b, &QAction::setEnabled);
    b->setEnabled(action->isEnabled());
    return b;
  };
  button(Open1, "Open", "Open");
  button(SaveAs1, "Save", "Save");
  button(Print1, "Print", "Print");
  // Cut and Crop are not tied to their actions' enabled state; SetSelectionControls sets menu
  // items and buttons together, and both start disabled below.
  tbCut_ = btnPanel->addAction("Cut");
  tbCut_->setToolTip("Cut");
  connect(tbCut_, &QAction::triggered, Cut1, &QAction::trigger);
  button(CopytoClipboard1, "Copy to clipboard", "Copy");
  button(Paste1, "Paste As New Image", "Paste");
  button(PastetoMSWord1, "Paste to MS Word", "Word");
  button(PowerPoint1, "Paste to PowerPoint", "PowerPoint");
  button(Undo1, "Undo", "Undo");
  button(Select1, "Select", "Select");
  tbCrop_ = btnPanel->addAction("Crop");
  tbCrop_->setToolTip("Crop");
  connect(tbCrop_, &QAction::triggered, Crop1, &QAction::trigger);
  button(Grayscale1, "Grayscale", "Grey");
  button(Vertical1, "Flip Vertical", "Flip V");
  button(Horizontal1, "Flip Horizontal", "Flip H");
  button(ImageInfo1, "Image Information", "Info");
  button(Bright1, "Brightness", "Bright");
  button(Contrast1, "Contrast", "Contrast");
  button(Inverted1, "Negative (Invert Colors)", "Negative");
  button(BatchConversion1, "Batch Conversion", "Batch");
  button(Help1, "", "Help");
  tbCut_->setEnabled(false);
  tbCrop_->setEnabled(false);
}

void TfrmEditor::SetSelectionControls(bool enabled) {
  Cut1->setEnabled(enabled);
  Crop1->setEnabled(enabled);
  tbCut_->setEnabled(enabled);
  tbCrop_->setEnabled(enabled);
}

// Undo is available exactly while undo_ holds a step.
void TfrmEditor::UpdateUndoControls() { Undo1->setEnabled(undo_.Count() > 0); }

QString TfrmEditor::StatusText() const { return StatusPanel->text(); }

void TfrmEditor::ShowSize() {
  const TDibGraphic& g = editImage->Graphic();
  StatusPanel->setText(QString("%1 x %2").arg(g.Width()).arg(g.Height()));
}

// An empty name restores the default title and makes the next Save go through Save As.
void TfrmEditor::SetFileName(const std::string& fileName) {
  FFileName = fileName;
  setWindowTitle(fileName.empty() ? QString("Image Editor") : QString::fromStdString(fileName));
}

void TfrmEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TfrmEditor::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Each time the window becomes active the size is refreshed and a banner is reloaded.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TfrmEditor::FormActivate() {
  ShowSize();
  // bounded(3) gives 0 to 2, so the banner number is 1, 2 or 3.
  LoadBanner(static_cast<int>(QRandomGenerator::global()->bounded(3)) + 1, EditImageAds);
}

// Starts a fresh history for a picture handed in by the host: no undo steps and the shown state
// counts as saved.
void TfrmEditor::OpenPicture(const TDibGraphic& picture, const std::string& fileName, bool fromCaptureList) {
  editImage->SetGraphic(&picture);
  SetFileName(fileName);
  FFromCaptureList = fromCaptureList;
  undo_.Clear();
  changes_.MarkSaved();
  UpdateUndoControls();
  ShowSize();
}

// On a failed load the message names the file and false is returned before the name, undo steps
// and saved state are touched.
bool TfrmEditor::OpenFile(const std::string& fileName) {
  try {
    editImage->LoadFromFile(fileName, 0);
  } catch (const std::exception& e) {
    MessageDlg(FileFailureText(fileName, "cannot be opened", e.what()), "Error", TMsgDlgType::mtError, mbOK);
    return false;
  }
  FFromCaptureList = false;
  FHasSelection = false;
  SetFileName(fileName);
  undo_.Clear();
  changes_.MarkSaved();
  UpdateUndoControls();
  ShowSize();
  return true;
}

// True means the caller may go on: nothing changed, the answer was No, or the save succeeded.
// Cancel or a failed save gives false. SaveAs picks the Save As dialog over a plain Save.
bool TfrmEditor::AskSaveChanges(bool saveAs, TMsgDlgType type) {
  if (!Modified()) return true;
  const int answer = MessageDlg(kSaveChangesText, kSaveChangesCaption, type, mbYes | mbNo | mbCancel);
  if (answer == mrCancel) return false;
  if (answer == mrYes) return saveAs ? SaveAs1Click() : Save1Click();
  return true;
}

// The file is chosen before the save question, so cancelling the open dialog asks nothing.
void TfrmEditor::Open1Click() {
  TFileDialogRequest request;
  request.kind = TFileDialogKind::Open;
  request.title = "Open";
  request.filter = kOpenFilter;
  if (!ExecuteFileDialog(request) || request.fileName.empty()) return;
  if (!AskSaveChanges(true, TMsgDlgType::mtConfirmation)) return;
  OpenFile(request.fileName);
}

// With no name yet this becomes Save As. GIF goes through SaveImageToFile without the row image;
// other extensions are written by the scroll box. Only a successful write marks the state saved.
bool TfrmEditor::Save1Click() {
  if (FFileName.empty()) return SaveAs1Click();
  try {
    if (LowerExtension(FFileName) == ".gif") {
      if (!SaveImageToFile(FFileName, false)) return false;
    } else {
      editImage->SaveToFile(FFileName);
    }
  } catch (const std::exception& e) {
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    return false;
  }
  changes_.MarkSaved();
  return true;
}

// A work folder that cannot be determined gives an empty name instead of an exception.
std::string TfrmEditor::WorkFolderName() const {
  try {
    return WorkFolder();
  } catch (const std::exception&) {
    return "";
  }
}

// The dialog reopens when the name is in use by the capture list or the host declines the
// overwrite (0); every other rejected name ends the save with false.
bool TfrmEditor::SaveAs1Click() {
  TFileDialogRequest request;
  request.kind = TFileDialogKind::Save;
  request.title = "Save As";
  request.filter = kSaveFilter;
  request.overwritePrompt = true;
  // Switching the file type in the dialog rewrites the name's extension to match.
  request.onTypeChange = [](const std::string& name, int index) { return ReplaceExtension(name, index); };
  const std::string work = WorkFolderName();
  if (!FFileName.empty()) {
    request.fileName = NamePart(FFileName);
    // A file in the work folder opens the dialog in its default folder rather than there.
    if (!PathIsInside(FFileName, work)) request.initialDir = FolderPart(FFileName);
    if (const int index = SaveFilterIndexOf(FFileName)) request.filterIndex = index;
  }
  const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
  std::string chosen;
  for (;;) {
    if (!ExecuteFileDialog(request) || request.fileName.empty()) return false;
    chosen = request.fileName;
    // Neither the program folder nor the work folder may receive a saved picture.
    if (PathIsInside(chosen, programFolder) || PathIsInside(chosen, work)) {
      MessageDlg("You cannot save to the same folder as Quorel.", "Error", TMsgDlgType::mtError, mbOK);
      return false;
    }
    if (LowerExtension(chosen).empty()) {
      MessageDlg("Please enter the proper image extension (.bmp, .gif, .jpg, .pcx, .png, .tga, or .tif).", "Error",
                 TMsgDlgType::mtError, mbOK);
      return false;
    }
    if (SaveFilterIndexOf(chosen) == 0) {
      MessageDlg("Valid formats are:\nBMP, GIF, JPG, PCX, PNG, TGA, and TIF", "Error", TMsgDlgType::mtError, mbOK);
      return false;
    }
    // The current file's own name may be saved again even if the capture list holds it.
    const bool same = SamePath(chosen, FFileName);
    if (!same && IsNameInUse(chosen)) continue;
    if (host_.ConfirmOverwriteLinked(chosen) == 0) continue;
    break;
  }
  // Name and saved state change only after the write succeeds, so a failed save keeps the old name
  // and the unsaved changes.
  if (!SaveImageToFile(chosen, true)) return false;
  changes_.MarkSaved();
  SetFileName(chosen);
  return true;
}

bool TfrmEditor::IsNameInUse(const std::string& name) {
  if (!host_.IsCaptureListFile(name)) return false;
  MessageDlg(name + " is currently being used by Quorel.\nPlease select another name.", "Error",
             TMsgDlgType::mtCustom, mbOK);
  return true;
}

// 100 or more hides the bar; anything lower shows it at that value.
void TfrmEditor::TransformProgress(uint8_t percent) {
  if (percent < 100) {
    ProgressBar->setValue(percent);
    ProgressBar->show();
  } else {
    ProgressBar->hide();
  }
}

// Empty and true-colour pictures are left as they are. The replacement goes past CommitPicture: no
// undo step and no change mark.
void TfrmEditor::ConvertToTrueColor() {
  TDibGraphic& picture = editImage->Graphic();
  if (picture.IsEmpty() || picture.ImageFormat() == ifTrueColor) return;
  auto next = TrueColorCopy(picture);
  editImage->ReplaceGraphic(std::move(next));
}

// ReduceTargetFor picks a format from the extension and the screen's colour depth; with no target,
// or an empty picture, nothing changes. Like ConvertToTrueColor, the shown picture is replaced
// without an undo step.
void TfrmEditor::ReduceColorsForDisplay(const std::string& ext) {
  TDibGraphic& picture = editImage->Graphic();
  const auto target = ReduceTargetFor(ext, GetColorDepthText());
  if (!target || picture.IsEmpty()) return;
  auto next = std::make_unique<TDibGraphic>();
  TImageFormatTransform t;
  t.ImageFormat = *target;
  t.OptimalPalette = true;
  t.Dither = false;
  t.OnProgress = [this](TImageTransform*, uint8_t p) { TransformProgress(p); };
  t.ApplyOnDest(picture, *next);
  editImage->ReplaceGraphic(std::move(next));
}

bool TfrmEditor::SaveImageToFile(const std::string& fileName, bool setRowImage) {
  const std::string ext = LowerExtension(fileName);
  try {
    if (ext == ".gif") {
      // Set before Assign so the conversion into the GIF uses them.
      GIFDefaultColorReduction = grOctreeSystem;
      GIFDefaultDitherMode = gdNearest;
      TGIFImage gif;
      gif.Assign(&editImage->Graphic());
      WriteFileAtomic(fileName, [&](TStream& s) { gif.SaveToStream(s); });
    } else if (ext == ".jpg") {
      // The JPEG writer is given a true-colour picture; this also replaces the shown picture.
      ConvertToTrueColor();
      ProcessMessages();
      TJpegGraphic jpeg;
      jpeg.Assign(&editImage->Graphic());
      {
        TfrmJPEGCompression dialog(this);
        dialog.SourcePicture = &editImage->Graphic();
        dialog.testImage->SetGraphic(&editImage->Graphic());
        // The dialog closes at the end of this block; its result is not checked, and the settings
        // written into the JPEG are those ApplyJpegConfig applies next.
        ShowModal("TfrmJPEGCompression", [&] { return ExecModal(dialog); }, &dialog);
      }
      ProcessMessages();
      ApplyJpegConfig(jpeg);
      WriteFileAtomic(fileName, [&](TStream& s) { jpeg.SaveToStream(s); });
    } else if (SaveFilterIndexOf(fileName) != 0) {
      // Any other extension in the save filter: colours reduced for the target, then written by
      // the scroll box in the format its extension names.
      ReduceColorsForDisplay(ext);
      editImage->SaveToFile(fileName);
    } else {
      MessageDlg("Valid formats are:\nBMP, GIF, JPG, PCX, PNG, TGA, and TIF", "Error", TMsgDlgType::mtError, mbOK);
      return false;
    }
  } catch (const std::exception& e) {
    ProgressBar->hide();
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    return false;
  }
  // The capture list entry is updated only for pictures that came from it and only after the file
  // is written.
  if (FFromCaptureList && host_.HasEntry()) {
    // The entry follows the file only once it is written.
    if (host_.EntryPath() != fileName) host_.SetEntryPath(fileName);
    host_.MarkEntrySaved(fileName, setRowImage);
    const std::string url = host_.EntryUrl();
    if (!url.empty()) {
      // Stays empty when the answer is No, so the link is stored without comments.
      std::vector<std::string> lines;
      if (MessageDlg(fileName + " has a URL. Do you want to add comments for this image?", "Comments",
                     TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes)
        host_.EditNote(lines);
      const std::string path = host_.EntryPath();
      // An existing link for the path is updated; when there is none, one is added.
      if (!host_.UpdateLink(path, url, lines)) host_.AddLink(path, url, lines);
    }
  }
  return true;
}

// FCloseConfirmed keeps closeEvent from asking a second time after this question.
void TfrmEditor::Exit1Click() {
  if (!AskSaveChanges(false, TMsgDlgType::mtWarning)) return;
  FCloseConfirmed = true;
  close();
}

// Escape goes through close so the save question applies to it too.
void TfrmEditor::reject() { close(); }

void TfrmEditor::closeEvent(QCloseEvent* event) {
  // A close that was not confirmed by Exit asks here; Cancel or a failed save keeps the window
  // open.
  if (!FCloseConfirmed && !AskSaveChanges(false, TMsgDlgType::mtWarning)) {
    event->ignore();
    return;
  }
  // Cleared so the next close asks again.
  FCloseConfirmed = false;
  SelectTimer->stop();
  event->accept();
  // The modal run always ends as accepted, however the window was closed.
  QDialog::done(QDialog::Accepted);
}

void TfrmEditor::CommitPicture(std::unique_ptr<TDibGraphic> next) {
  // A full store hands back its oldest step: the next transform writes into it instead of new memory.
  spare_ = undo_.Push(editImage->ReplaceGraphic(std::move(next)));
  changes_.Changed();
  UpdateUndoControls();
  ShowSize();
}

void TfrmEditor::RunTransform(TImageTransform& transform) {
  if (editImage->Graphic().IsEmpty()) return;
  transform.OnProgress = [this](TImageTransform*, uint8_t p) { TransformProgress(p); };
  // A spare from a full store is reused; otherwise a new picture is made.
  std::unique_ptr<TDibGraphic> next = spare_ ? std::move(spare_) : std::make_unique<TDibGraphic>();
  // Frames left in a reused spare would otherwise travel into the new step.
  next->ClearFrames();
  transform.ApplyOnDest(editImage->Graphic(), *next);
  // Hidden here as well, since a transform need not report 100.
  ProgressBar->hide();
  CommitPicture(std::move(next));
}

void TfrmEditor::Undo1Click() {
  // Pop gives null when there is nothing to undo, and the click does nothing.
  std::unique_ptr<TDibGraphic> step = undo_.Pop();
  if (!step) return;
  // Tells changes_ a step went back; the undone picture is not pushed anywhere, so there is no
  // redo.
  changes_.Undone();
  editImage->ReplaceGraphic(std::move(step));
  UpdateUndoControls();
  ShowSize();
}

void TfrmEditor::RotateByAngle() {
  if (editImage->Graphic().IsEmpty()) return;
  // The input box starts at 45; text that ParseAngle rejects is reported and nothing rotates.
  std::string text = "45";
  if (!InputQuery("Rotate", "Rotation Angle", text)) return;
  const auto angle = ParseAngle(text);
  if (!angle) {
    MessageDlg("'" + text + "' is not a valid number.", "Error", TMsgDlgType::mtError, mbOK);
    return;
  }
  TRotateTransform t;
  t.Angle = *angle;
  RunTransform(t);
}

void TfrmEditor::Adjust(const TAdjustLaunch& launch) {
  if (editImage->Graphic().IsEmpty()) return;
  // The dialog reads a true-colour copy; Keep hands back its preview, which becomes the picture.
  std::unique_ptr<TDibGraphic> source = TrueColorCopy(editImage->Graphic());
  // Keep may run more than once while the dialog is open; each call commits a copy of the preview
  // as its own undo step.
  TfrmAdjust dialog(*source, launch, [this](const TDibGraphic& preview) {
    auto next = std::make_unique<TDibGraphic>();
    next->Assign(&preview);
    CommitPicture(std::move(next));
  }, this);
  ShowModal("TfrmAdjust", [&] { return ExecModal(dialog); }, &dialog);
  // Repaints after the dialog so the picture shows whatever was kept.
  editImage->Redraw(true);
}

void TfrmEditor::FastDialog(bool rotate) {
  if (editImage->Graphic().IsEmpty()) return;
  const std::string path = WorkFolderPath(kExchangeFile);
  // The exchange file is removed on every way out of this method, thrown exceptions included.
  TRemoveOnExit remove{path};
  ShowBusyCursor(true);
  std::unique_ptr<TFastFxDialog> dialog;
  try {
    // Both dialogs read the picture from the exchange file and write their result back into it.
    if (rotate) dialog = std::make_unique<TfrmRotate>(this);
    else dialog = std::make_unique<TfrmWave>(this);
    TFastDIB dib;
    ToFastDib(editImage->Graphic(), dib);
    SaveToFile(dib, path);
    dialog->fImage->SetPicture(path);
    dialog->FFileName = path;
  } catch (...) {
    ShowBusyCursor(false);
    throw;
  }
  ShowBusyCursor(false);
  const int result = ShowModal(rotate ? "TfrmRotate" : "TfrmWave", [&] { return ExecModal(*dialog); }, dialog.get());
  // Any result but Accepted leaves the picture as it was.
  if (result != QDialog::Accepted) return;
  TFastDIB back;
  LoadFromFile(back, path);  // a damaged file raises here and changes nothing
  CommitPicture(FromFastDib(back));
}

void TfrmEditor::Blur2Click() {
  if (editImage->Graphic().IsEmpty()) return;
  ShowBusyCursor(true);
  try {
    TFastDIB dib;
    ToFastDib(editImage->Graphic(), dib);
    // Blurs the 24-bit copy in place; the result becomes a new undo step.
    BlurFastDIB(dib, 1);
    CommitPicture(FromFastDib(dib));
  } catch (...) {
    ShowBusyCursor(false);
    throw;
  }
  ShowBusyCursor(false);
}

void TfrmEditor::Resize1Click() {
  const TDibGraphic& picture = editImage->Graphic();
  if (picture.IsEmpty()) return;
  TfrmResize dialog(picture.Width(), picture.Height(), this);
  ShowModal("TfrmResize", [&] { return ExecModal(dialog); }, &dialog);
  // A width or height that is not positive after the dialog means no resize.
  if (dialog.FNewWidth <= 0 || dialog.FNewHeight <= 0) return;
  // Kept in the editor, along with the size the dialog chose.
  FKeepAspect = dialog.FKeepAspect;
  // ResizeTarget turns the requested size into the output size, honouring the aspect choice.
  const TSize size = ResizeTarget(picture.Width(), picture.Height(), dialog.FNewWidth, dialog.FNewHeight, FKeepAspect);
  ShowBusyCursor(true);
  try {
    std::unique_ptr<TDibGraphic> src = TrueColorCopy(picture);
    auto dst = std::make_unique<TDibGraphic>();
    dst->NewImage(size.Width, size.Height, ifTrueColor, nullptr, 0, 0);
    // Resamples the true-colour copy into the new size with a filter from the resampling table.
    Stretch(*src, *dst, ResampleFilters[5].Filter, ResampleFilters[5].Width);
    CommitPicture(std::move(dst));
  } catch (...) {
    ShowBusyCursor(false);
    throw;
  }
  ShowBusyCursor(false);
}

// Mirrors a true-colour copy, which becomes the next undo step.
void TfrmEditor::MirrorRight1Click() {
  if (editImage->Graphic().IsEmpty()) return;
  auto next = TrueColorCopy(editImage->Graphic());
  MirrorRight(*next);
  CommitPicture(std::move(next));
}

void TfrmEditor::MirrorDown1Click() {
  if (editImage->Graphic().IsEmpty()) return;
  auto next = TrueColorCopy(editImage->Graphic());
  MirrorDown(*next);
  CommitPicture(std::move(next));
}

TRect TfrmEditor::SelectionInPicturePixels() const {
  const TDibGraphic& g = editImage->Graphic();
  // The rectangle was recorded at zoom FSelZoom; SelectionInPicture scales it to pixels of the
  // picture so a later zoom change does not move it.
  return SelectionInPicture(FSelRect, FSelZoom, g.Width(), g.Height());
}

// Copying always returns the mouse to dragging and ends any selection.
void TfrmEditor::CopytoClipboard1Click() {
  editImage->SetMouseMode(mmDrag);
  TDibGraphic& picture = editImage->Graphic();
  if (picture.IsEmpty()) return;
  if (!FHasSelection) {
    CopyToClipboard(picture);
  } else {
    FHasSelection = false;
    const TRect r = SelectionInPicturePixels();
    // A selection with no area in the picture copies nothing.
    if (!r.IsEmpty()) {
      CopyToClipboard(*CropTo(picture, r));
    }
  }
  editImage->Redraw(true);
}

// Nothing happens unless the clipboard holds a picture; a shown picture triggers the save question
// first.
void TfrmEditor::Paste1Click() {
  if (!ClipboardHasPicture()) return;
  if (!editImage->Graphic().IsEmpty() && !AskSaveChanges(true, TMsgDlgType::mtConfirmation)) return;
  auto next = std::make_unique<TDibGraphic>();
  PasteFromClipboard(*next);
  // A clipboard read that yields nothing leaves the shown picture untouched.
  if (next->IsEmpty()) return;
  FHasSelection = false;
  // Onto an empty editor the paste is a change with no undo step; over a picture it goes through
  // CommitPicture, so Undo brings the old picture back.
  if (editImage->Graphic().IsEmpty()) {
    editImage->ReplaceGraphic(std::move(next));
    changes_.Changed();
  } else {
    CommitPicture(std::move(next));
  }
  FFromCaptureList = false;
  // The pasted picture has no file, so the next Save asks for a name.
  SetFileName("");
  ShowSize();
}

void TfrmEditor::Clear1Click() { QApplication::clipboard()->clear(); }

// Paste follows the clipboard: enabled only while it holds a picture.
void TfrmEditor::ClipboardChanged() { Paste1->setEnabled(ClipboardHasPicture()); }

void TfrmEditor::Select1Click() {
  if (editImage->Graphic().IsEmpty()) return;
  // No rectangle until one is drawn: Cut and Crop never act on the rectangle of an earlier selection,
  // whose outline goes now. The timer an earlier drag started would end this selection before it is
  // drawn.
  SelectTimer->stop();
  editImage->Redraw(false);
  FHasSelection = true;
  FSelRect = TRect{};
  editImage->viewport()->setCursor(Qt::CrossCursor);
  editImage->SetMouseMode(mmQuickSelectKeep);
  SetSelectionControls(true);
}

// A rectangle with area becomes the selection; its graphic is copied to the clipboard and the zoom
// is stored rounded, 66.7 percent becoming 67. A rectangle with no width or height ends the
// selection. The timer starts either way.
void TfrmEditor::editImageQuickSelect(const TDibGraphic& graphic, const TRect& rect) {
  if (rect.Left != rect.Right && rect.Top != rect.Bottom) {
    CopyToClipboard(graphic);
    FSelRect = rect;
    FSelZoom = static_cast<int>(std::nearbyint(editImage->ZoomPercent()));
    editImage->viewport()->unsetCursor();
  } else {
    FHasSelection = false;
  }
  SelectTimer->start();
}

// Crop returns the mouse to dragging and ends the selection; a selection with no area in the
// picture only redraws.
void TfrmEditor::Crop1Click() {
  editImage->SetMouseMode(mmDrag);
  if (!FHasSelection) return;
  SetSelectionControls(false);
  FHasSelection = false;
  const TRect r = SelectionInPicturePixels();
  if (r.IsEmpty()) {
    editImage->Redraw(true);
    return;
  }
  CommitPicture(CropTo(editImage->Graphic(), r));
}

// Cut copies the selection through CopytoClipboard1Click, which also ends it, then whitens the
// same pixels as a new undo step.
void TfrmEditor::Cut1Click() {
  if (!FHasSelection) return;
  SetSelectionControls(false);
  const TRect r = SelectionInPicturePixels();
  CopytoClipboard1Click();
  if (r.IsEmpty()) return;
  // White over the selected pixels of a true-colour copy; the zoom stays as it is.
  auto next = TrueColorCopy(editImage->Graphic());
  // 3 bytes per pixel: for Left 10 and width 5, bytes 30 to 44 of each selected row become 255.
  for (int y = r.Top; y < r.Bottom; ++y) std::fill_n(next->ScanLine(y) + 3 * r.Left, 3 * r.Width(), uint8_t(255));
  CommitPicture(std::move(next));
}

void TfrmEditor::cboZoomClick(int item) {
  // With no picture the zoom box changes but the view does not.
  if (editImage->Graphic().IsEmpty()) return;
  ShowBusyCursor(true);
  editImage->SetZoomPercent(static_cast<float>(ZoomPercentOfItem(item)));
  ShowBusyCursor(false);
}

void TfrmEditor::ImageInfo1Click() {
  const TDibGraphic& g = editImage->Graphic();
  // Bit count comes from the picture's format.
  MessageDlg(ImageInfoText(FFileName, g.Width(), g.Height(), ImageFormatToBitCount(g.ImageFormat())),
             "Image Infomation", TMsgDlgType::mtInformation, mbOK);
}

void TfrmEditor::Print1Click() {
  // A print asked for while another runs waits for its end (framework/printgate.h).
  if (AfterPrintWaits()) {
    // The QPointer lets a queued print skip itself when the editor is gone by the time the earlier
    // print ends.
    AfterPrint([self = QPointer<TfrmEditor>(this)] {
      if (self) self->Print1Click();
    });
    return;
  }
  if (editImage->Graphic().IsEmpty()) return;
  TPrintDialogRequest request;
  if (!ExecutePrintDialog(request)) return;
  // At the size it has on screen: one centred page, or page-high strips for a tall picture.
  const platform::DisplayInfo display = platform::GetDisplayInfo();
  // Held for the whole print, so a print asked for meanwhile waits for it.
  const TPrintRunning running;
  // The display size is passed so the print matches the picture's size on screen.
  PrintRegular(DefaultPrinter(), editImage->Graphic(), display.width, display.height);
}

void TfrmEditor::PastetoMSWord1Click() {
  if (editImage->Graphic().IsEmpty()) return;
  // With a selection, the clipboard already holds what editImageQuickSelect copied; otherwise the
  // whole picture is copied. The selection ends either way.
  if (!FHasSelection) CopyToClipboard(editImage->Graphic());
  ProcessMessages();
  FHasSelection = false;
  // A result of 0 from the host means the picture could not be inserted.
  if (host_.InsertClipboardIntoDocument() == 0)
    MessageDlg("MS Word 97 or MS Word 2000 is not installed\nor you have an old version MS Word.", "Error",
               TMsgDlgType::mtError, mbOK);
}

void TfrmEditor::tbPowerPointClick() {
  if (editImage->Graphic().IsEmpty()) return;
  // Same steps as PastetoMSWord1Click, into a presentation.
  if (!FHasSelection) CopyToClipboard(editImage->Graphic());
  ProcessMessages();
  FHasSelection = false;
  if (host_.InsertClipboardIntoPresentation() == 0)
    MessageDlg("MS PowerPoint is not installed or you are using\nan old version PowerPoint.", "Error",
               TMsgDlgType::mtError, mbOK);
}

void TfrmEditor::Help1Click() { platform::GetHelpViewer().ShowContext(kEditorHelpContext); }

void TfrmEditor::BatchConversion1Click() {
  // Opens only when the host offers batch conversion.
  if (host_.HasBatchConversion()) host_.OpenBatchConversion(*this);
}

}  // namespace quorel
