/*
 * Builds the Configuration dialog by hand, placing every control at fixed pixel positions in a
 * client area of 488 x 384, and moves choices between the controls and the stored record. The
 * constructor connects every signal and then calls LoadSettings, so the enabling handlers already
 * follow the loaded states. Choices reads the controls into a TConfigureChoices, which Save hands
 * to SaveConfigureChoices, and btnOKClick closes the dialog only when Save returns true.
 * InstallConfigureCommand runs the dialog modally and then has the main window apply the settings
 * again.
 */
#include "app/configure.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/advertisement.h"
#include "app/core/configure.h"
#include "app/mainwindow.h"
#include "app/shadowpanel.h"
#include "framework/dialogs.h"
#include "framework/qt/qtframework.h"
#include "platform/help.h"

namespace quorel {

namespace {

constexpr int kClientWidth = 488;
constexpr int kClientHeight = 384;
// The help topic number that Help1Click passes to the platform help viewer for this dialog.
constexpr int kHelpContextSettings = 103;

// Makes a drop-shadow panel with a one-pixel black shadow at client coordinates. A null heading
// leaves the panel without a title label, as the buttons panel is made.
TShadowPanel* NewPanel(QWidget* parent, const char* name, const char* heading, int x, int y, int w, int h) {
  auto* panel = new TShadowPanel(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->SetPanelType(TPanelType::DropShadow);
  panel->SetXOffSet(1);
  panel->SetYOffSet(1);
  panel->SetShadowColor(Qt::black);
  panel->setGeometry(x, y, w, h);
  if (heading) {
    auto* label = new QLabel(QString::fromLatin1(heading), panel);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    // The heading is inset 8 px on each side, so a panel 232 px wide gets a label 216 px wide.
    label->setGeometry(8, 5, w - 16, 18);
  }
  return panel;
}

// Sets a widget's object name and geometry and returns the same pointer, so a widget can be
// created, placed and stored in one expression.
template <typename T>
T* Place(T* widget, const char* name, int x, int y, int w, int h) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

// Every checkbox is 20 px high; only its position and width vary.
QCheckBox* NewCheck(QWidget* parent, const char* name, const char* text, int x, int y, int w) {
  return Place(new QCheckBox(QString::fromLatin1(text), parent), name, x, y, w, 20);
}

}  // namespace

TfrmConfigure::TfrmConfigure(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmConfigure"));
  setWindowTitle(QStringLiteral("Configuration"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // The client area has a fixed size: a compact font keeps every text inside its panel.
  QFont compact = font();
  compact.setPointSize(8);
  setFont(compact);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // SetFixedSize sizes the dialog to the fixed client area plus the menu bar and keeps the user
  // from resizing it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* menu = new QMenuBar(this);
  QMenu* file = menu->addMenu(QStringLiteral("&File"));
  Save1 = file->addAction(QStringLiteral("&Save"));
  Exit1 = file->addAction(QStringLiteral("E&xit"));
  Help1 = menu->addAction(QStringLiteral("&Help"));
  // Putting the menu bar in the layout's menu slot places it above the client area without taking
  // any of its 488 x 384.
  layout->setMenuBar(menu);
  auto* client = new QWidget(this);
  client->setFixedSize(kClientWidth, kClientHeight);
  layout->addWidget(client);

  // The black strip spans the client width at 68 px high. The 468 x 60 banner placed at (10, 4)
  // leaves 10 px on each side and 4 px above and below.
  panBanner = Place(new QWidget(client), "panBanner", 0, 0, kClientWidth, 68);
  panBanner->setAutoFillBackground(true);
  QPalette black = panBanner->palette();
  black.setColor(QPalette::Window, Qt::black);
  panBanner->setPalette(black);
  Advertisement1 = new TAdvertisement(panBanner);
  Advertisement1->setObjectName(QStringLiteral("Advertisement1"));
  Advertisement1->SetSidebar(false);
  Advertisement1->SetBounds(10, 4, 468, 60);

  // Left column: printing size, hotkey, image editor.
  PrintPanel = NewPanel(client, "PrintPanel", "Printing Size Options", 8, 76, 232, 70);
  optWhatYouSeeIsWhatYouGet = Place(new QRadioButton(QStringLiteral("Normal Image Size (WYSIWYG)"), PrintPanel),
                                    "optWhatYouSeeIsWhatYouGet", 12, 26, 214, 20);
  // WYSIWYG is checked by default; LoadSettings then checks whichever option the record names.
  optWhatYouSeeIsWhatYouGet->setChecked(true);
  optFitToPage = Place(new QRadioButton(QStringLiteral("Stretch Image To Full Page"), PrintPanel), "optFitToPage", 12,
                       46, 214, 20);

  AdvancePanel = NewPanel(client, "AdvancePanel", "Hotkey Options (Advanced Users)", 8, 154, 232, 134);
  cbControl = NewCheck(AdvancePanel, "cbControl", "Control Key", 12, 26, 110);
  cbAlt = NewCheck(AdvancePanel, "cbAlt", "Alt Key", 12, 46, 110);
  cbShift = NewCheck(AdvancePanel, "cbShift", "Shift Key", 12, 66, 110);
  cboKeys = Place(new QComboBox(AdvancePanel), "cboKeys", 128, 26, 92, 24);
  // The key box starts disabled and is enabled only once a modifier is checked (ModifierClick).
  for (const char* key : HotkeyKeyNames()) cboKeys->addItem(QString::fromLatin1(key));
  cboKeys->setEnabled(false);
  auto* note = Place(new QLabel(QStringLiteral("Note: Use this option if you do not want to use the PrintScreen key."),
                                AdvancePanel),
                     "lblNote", 12, 90, 212, 36);
  note->setWordWrap(true);

  MiscPanel = NewPanel(client, "MiscPanel", "Image Editor Options", 8, 296, 232, 80);
  cbEditor = NewCheck(MiscPanel, "cbEditor", "Use External Editor", 12, 26, 214);
  EditorPath = Place(new QLineEdit(MiscPanel), "EditorPath", 12, 48, 148, 24);
  btnBrowse = Place(new QPushButton(QStringLiteral("Select"), MiscPanel), "btnBrowse", 164, 47, 58, 26);

  // Right column: capture options, start and exit, the buttons.
  panAffects = NewPanel(client, "panAffects", "Miscellaneous Capture Options", 248, 76, 232, 90);
  cbGrayScale = NewCheck(panAffects, "cbGrayScale", "Grayscale", 12, 26, 214);
  cbNegative = NewCheck(panAffects, "cbNegative", "Negative (Inverted Colors)", 12, 46, 214);
  cbMouseCursor = NewCheck(panAffects, "cbMouseCursor", "Include Mouse Cursor", 12, 66, 214);

  panStart = NewPanel(client, "panStart", "Start and Exit Options", 248, 174, 232, 114);
  cbStartMinimized = NewCheck(panStart, "cbStartMinimized", "Start Minimized  ", 12, 26, 214);
  cbStartWindows = NewCheck(panStart, "cbStartWindows", "Start When Windows Starts", 12, 46, 214);
  cbConfirmation = NewCheck(panStart, "cbConfirmation", "Confirm Unsaved Images On Exit", 12, 66, 214);
  cbNoMinimize = NewCheck(panStart, "cbNoMinimize", "Do Not Minimized To System Tray", 12, 86, 214);

  panButtons = NewPanel(client, "panButtons", nullptr, 248, 296, 232, 80);
  btnOK = Place(new QPushButton(QStringLiteral("Save"), panButtons), "btnOK", 20, 26, 90, 30);
  btnCancel = Place(new QPushButton(QStringLiteral("Cancel"), panButtons), "btnCancel", 120, 26, 90, 30);
  btnOK->setDefault(true);

  for (QCheckBox* box : {cbControl, cbAlt, cbShift}) connect(box, &QCheckBox::toggled, this, [this] { ModifierClick(); });
  connect(cbEditor, &QCheckBox::toggled, this, [this] { cbEditorClick(); });
  connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Save1, &QAction::triggered, this, [this] { Save(); });
  connect(Exit1, &QAction::triggered, this, &QDialog::reject);
  connect(Help1, &QAction::triggered, this, [this] { Help1Click(); });

  // Loading comes after the connections, so any box whose state changes fires its enabling
  // handler. The banner control is told it is loaded only once the controls hold the record.
  LoadSettings();
  Advertisement1->Loaded();
}

void TfrmConfigure::LoadSettings() {
  const TConfigureChoices c = LoadConfigureChoices();
  // An index outside the key list leaves the combo box with no current item (index -1), and
  // Choices then returns that -1.
  cboKeys->setCurrentIndex(c.keyIndex);
  (c.wysiwyg ? optWhatYouSeeIsWhatYouGet : optFitToPage)->setChecked(true);
  cbGrayScale->setChecked(c.grayscale);
  cbControl->setChecked(c.ctrl);
  cbAlt->setChecked(c.alt);
  cbShift->setChecked(c.shift);
  cbNegative->setChecked(c.negative);
  cbStartMinimized->setChecked(c.startMinimized);
  cbStartWindows->setChecked(c.startWithSession);
  cbMouseCursor->setChecked(c.mouseCursor);
  cbConfirmation->setChecked(c.confirmUnsaved);
  cbNoMinimize->setChecked(c.noMinimizeToTray);
  cbEditor->setChecked(c.useEditor);
  EditorPath->setText(QString::fromStdString(c.editorPath));
  // Setting a box to the state it had fires no toggle: apply both rules once more.
  ModifierClick();
  cbEditorClick();
}

TConfigureChoices TfrmConfigure::Choices() const {
  TConfigureChoices c;
  c.wysiwyg = optWhatYouSeeIsWhatYouGet->isChecked();
  c.ctrl = cbControl->isChecked();
  c.alt = cbAlt->isChecked();
  c.shift = cbShift->isChecked();
  // The key index is read even while the box is disabled, so a key chosen earlier is kept when all
  // the modifiers are cleared.
  c.keyIndex = cboKeys->currentIndex();
  c.grayscale = cbGrayScale->isChecked();
  c.negative = cbNegative->isChecked();
  c.mouseCursor = cbMouseCursor->isChecked();
  c.startMinimized = cbStartMinimized->isChecked();
  c.startWithSession = cbStartWindows->isChecked();
  c.confirmUnsaved = cbConfirmation->isChecked();
  c.noMinimizeToTray = cbNoMinimize->isChecked();
  c.useEditor = cbEditor->isChecked();
  // The editor path is stored as the line edit's text in UTF-8.
  c.editorPath = EditorPath->text().toStdString();
  return c;
}

bool TfrmConfigure::Save() {
  const TConfigureChoices choices = Choices();
  // The program's own file path goes with the choices. A false answer returns before any note is
  // shown, and btnOKClick then keeps the dialog open.
  if (!SaveConfigureChoices(choices, QCoreApplication::applicationFilePath().toStdString())) return false;
  // After a successful save, if KeyBoxEnabled is false for these choices, the kNoCombinationNote
  // box appears; the save still counts as done.
  if (!KeyBoxEnabled(choices)) MessageDlg(kNoCombinationNote, "Quorel", TMsgDlgType::mtInformation, mbOK);
  return true;
}

void TfrmConfigure::btnOKClick() {
  if (Save()) accept();
}

void TfrmConfigure::ModifierClick() {
  // For example, Alt alone enables the key box, and clearing Control, Alt and Shift disables it
  // again.
  cboKeys->setEnabled(cbControl->isChecked() || cbAlt->isChecked() || cbShift->isChecked());
}

void TfrmConfigure::cbEditorClick() {
  const bool on = cbEditor->isChecked();
  EditorPath->setEnabled(on);
  btnBrowse->setEnabled(on);
}

void TfrmConfigure::btnBrowseClick() {
  // Programs here carry no ending of their own: every file is offered.
  TFileDialogRequest request;
  request.kind = TFileDialogKind::Open;
  request.title = "Select Image Editor";
  request.filter = "All Files|*";
  request.fileName = EditorPath->text().toStdString();
  // A confirmed choice replaces the path. Cancelling unchecks Use External Editor, whose toggle
  // then disables the path field and the Select button as well.
  if (ExecuteFileDialog(request)) EditorPath->setText(QString::fromStdString(request.fileName));
  else cbEditor->setChecked(false);
}

void TfrmConfigure::Help1Click() { platform::GetHelpViewer().ShowContext(kHelpContextSettings); }

void InstallConfigureCommand(TfrmMain& window) {
  // The dialog lives in its own scope, so it is destroyed before ApplySettings runs. ApplySettings
  // runs after every close, whether the user saved or cancelled.
  TfrmMain::Wire(window.Quorel1, [&window] {
    {
      TfrmConfigure dialog(window.DialogOwner());
      ExecModal(dialog);
    }
    window.ApplySettings();
  });
}

}  // namespace quorel
