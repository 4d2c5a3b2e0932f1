#pragma once
// TfrmConfigure: the settings dialog "Configuration" (Setup > Quorel). It shows the stored record and
// "editor.dat" on drop-shadow panels (printing size, hotkey, capture options, start and exit, image
// editor) under a black strip holding the banner control, and saves them through
// SaveConfigureChoices (app/core/configure.h). "Save" closes the dialog once saved; a save that
// failed or was refused leaves it open with every change in it. File > Save saves and stays open.
// Cancel and File > Exit write nothing.
//
// InstallConfigureCommand wires Setup > Quorel: the dialog runs modally through the dialog seam
// (named "frmConfigure"; the request's window is the dialog) and the main window then applies the
// record again.
#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace quorel {

class TAdvertisement;
class TShadowPanel;
class TfrmMain;
struct TConfigureChoices;

class TfrmConfigure : public QDialog {
  Q_OBJECT
public:
  explicit TfrmConfigure(QWidget* parent = nullptr);

  // The controls from the record (and "editor.dat").
  void LoadSettings();
  // The choices the controls hold.
  TConfigureChoices Choices() const;
  // Saves; true when the record was written.
  bool Save();

  void btnOKClick();
  void btnBrowseClick();
  void Help1Click();

  QWidget* panBanner = nullptr;
  TAdvertisement* Advertisement1 = nullptr;
  TShadowPanel* PrintPanel = nullptr;
  QRadioButton* optWhatYouSeeIsWhatYouGet = nullptr;
  QRadioButton* optFitToPage = nullptr;
  TShadowPanel* AdvancePanel = nullptr;
  QCheckBox* cbControl = nullptr;
  QCheckBox* cbAlt = nullptr;
  QCheckBox* cbShift = nullptr;
  QComboBox* cboKeys = nullptr;
  TShadowPanel* panAffects = nullptr;
  QCheckBox* cbGrayScale = nullptr;
  QCheckBox* cbNegative = nullptr;
  QCheckBox* cbMouseCursor = nullptr;
  TShadowPanel* panStart = nullptr;
  QCheckBox* cbStartMinimized = nullptr;
  QCheckBox* cbStartWindows = nullptr;
  QCheckBox* cbConfirmation = nullptr;
  QCheckBox* cbNoMinimize = nullptr;
  TShadowPanel* MiscPanel = nullptr;
  QCheckBox* cbEditor = nullptr;
  QLineEdit* EditorPath = nullptr;
  QPushButton* btnBrowse = nullptr;
  TShadowPanel* panButtons = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QAction* Save1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* Help1 = nullptr;

private:
  void ModifierClick();
  void cbEditorClick();
};

void InstallConfigureCommand(TfrmMain& window);

}  // namespace quorel
