#pragma once
// The path combo box: a drop-down of shell locations (pathcombomodel.h holds the entries), each drawn
// with its icon and name, indented by its level; the current one with its open icon. In the address
// style the box is editable: Enter goes to the typed location (a path, a file: URL, "~", the name of a
// special folder), or puts the current location's text back when the text names none; Escape puts it
// back as well. Only a pick from the list, or Enter, navigates; typing alone does not.
// GUI thread only.
#include <QComboBox>
#include <QStyledItemDelegate>

#include "shell/core/pathcombomodel.h"

namespace quorel {

class TQtFileNotifier;

enum TGXPathComboBoxStyle { psNormal, psAddress };

class TGXPathComboBox : public QComboBox {
  Q_OBJECT
public:
  // Fills the list at once (BuildCore); the desktop is current.
  explicit TGXPathComboBox(TShellNamespace& ns, QWidget* parent = nullptr);

  TGXPathComboBoxStyle Style() const { return style_; }
  void SetStyle(TGXPathComboBoxStyle style);
  bool ShowVirtualFolders() const { return model_.ShowVirtualFolders; }
  void SetShowVirtualFolders(bool show);  // lists the entries afresh

  // Makes Absolute the current location (nothing when it already is) and fires OnChange. Raises
  // EPathComboError for a location below no listed entry.
  void SetPIDL(const TItemIdList& absolute);
  const TItemIdList& PIDL() const { return model_.CurrentList(); }
  QString DisplayText() const { return QString::fromStdString(model_.CurrentText()); }
  const TGXPathComboModel& Model() const { return model_; }

  // A drive change (drives added or removed, media in a CD-ROM drive). The box hears these from the
  // process's change hub, when there is one at its creation, through a notifier of its own.
  void FileChange(TDriveEvent event, const TItemIdList& drive);

  // Goes to the location Text names (see the header comment); false, with the current text put back,
  // when it names none.
  bool DecodeAddress(const QString& text);

  // Indent step per level, in pixels.
  static constexpr int kIndentStep = 10;

signals:
  // The current location changed (by SetPIDL, a pick, an address or a drive that went away).
  void OnChange();
  // The user picked a location (from the list or by address): a linked list view follows.
  void OnPathChange();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  TGXPathComboModel model_;
  TGXPathComboBoxStyle style_ = psNormal;
  TQtFileNotifier* notifier_;

  void Reload();  // the framework's items from the model
  bool HandleKey(QKeyEvent* key);  // Enter and Escape; true when taken
  void Picked(int index);
  void RestoreText();
};

}  // namespace quorel
