/*
 * Shows the locations of a TGXPathComboModel in a QComboBox. Reload copies the model's entries
 * into the box's items, keeping each entry's level and display name in custom roles that
 * TPathComboDelegate draws. Navigation moves the model first, then Reload rebuilds the items and
 * OnChange fires; a pick, an address confirmed with Enter or a drive change that moves the
 * location also fires OnPathChange. Drive events reach FileChange through a notifier the box owns,
 * and Enter and Escape are handled by HandleKey whether they arrive at the line edit or at the
 * box.
 */
#include "shell/pathcombobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStylePainter>

#include "shell/qtfilenotifier.h"
#include "shell/qtshellprovider.h"

namespace quorel {

namespace {

// kIndentRole holds an entry's level and kNameRole its display name, which differs from the item
// text for file-system entries, whose text is their path.
enum TRole { kIndentRole = Qt::UserRole + 1, kNameRole };

constexpr int kIconSize = 16;

// Draws an entry of the drop-down: indent, icon, name.
class TPathComboDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text = index.data(kNameRole).toString();
    // An entry at level 2 starts 20 pixels in (2 × kIndentStep of 10).
    opt.rect.setLeft(opt.rect.left() + index.data(kIndentRole).toInt() * TGXPathComboBox::kIndentStep);
    opt.decorationSize = QSize(kIconSize, kIconSize);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The width grows by the same indent so indented names fit; the height is at least 20 pixels
    // (16 for the icon plus 4).
    size.rwidth() += index.data(kIndentRole).toInt() * TGXPathComboBox::kIndentStep;
    size.setHeight(std::max(size.height(), kIconSize + 4));
    return size;
  }
};

}  // namespace

TGXPathComboBox::TGXPathComboBox(TShellNamespace& ns, QWidget* parent) : QComboBox(parent), model_(ns) {
  setMinimumWidth(230);
  setIconSize(QSize(kIconSize, kIconSize));
  setItemDelegate(new TPathComboDelegate(this));
  setMaxVisibleItems(20);
  model_.BuildCore();
  Reload();
  connect(this, &QComboBox::activated, this, &TGXPathComboBox::Picked);
  // Every view's notifier hears every event of the hub; the box takes only the drive changes.
  notifier_ = new TQtFileNotifier(ProcessChangeHub(), ns, this);
  notifier_->Notifier().OnChange = [this](TGXNotifyEvents events, const TItemIdList& item1, const TItemIdList&) {
    if (const auto drive = DriveEventOf(events)) FileChange(*drive, item1);
  };
}

void TGXPathComboBox::Reload() {
  // Blocks the box's signals while its items are cleared and refilled, so rebuilding emits no
  // index-change signals.
  const QSignalBlocker block(this);
  clear();
  const auto& items = model_.Items();
  for (size_t i = 0; i < items.size(); ++i) {
    const TPathComboItem& item = items[i];
    const bool current = static_cast<int>(i) == model_.CurrentIndex();
    // Only the current entry shows its open icon; every other entry shows its normal one.
    const int icon = current ? item.openIconIndex : item.iconIndex;
    const QString text = QString::fromStdString(item.isVirtual ? item.displayName : item.path);
    addItem(TSystemImageList::Icon(icon), text);
    const int row = count() - 1;
    setItemData(row, item.indent, kIndentRole);
    setItemData(row, QString::fromStdString(item.displayName), kNameRole);
    setItemData(row, text, Qt::ToolTipRole);
  }
  setCurrentIndex(model_.CurrentIndex());
  // In the editable style setCurrentIndex puts the item text into the edit; RestoreText replaces
  // it with the model's address text.
  if (isEditable()) RestoreText();
  update();
}

void TGXPathComboBox::SetStyle(TGXPathComboBoxStyle style) {
  if (style == style_) return;
  style_ = style;
  setEditable(style == psAddress);
  // Qt makes a new line edit each time the box becomes editable, so the insert policy, completer
  // and filter are set again here.
  if (QLineEdit* edit = lineEdit()) {
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    edit->installEventFilter(this);
  }
  Reload();
}

void TGXPathComboBox::SetShowVirtualFolders(bool show) {
  if (show == model_.ShowVirtualFolders) return;
  // The current location is kept so it can be selected again in the rebuilt list.
  const TItemIdList current = model_.CurrentList();
  model_.ShowVirtualFolders = show;
  model_.BuildCore();
  try {
    model_.SetPIDL(current);
  } catch (const EPathComboError&) {
    // The location was a hidden virtual one: the desktop stays current.
  }
  Reload();
  // OnChange fires only when the location actually moved, as when a hidden virtual location falls
  // back to the desktop.
  if (!(model_.CurrentList() == current)) emit OnChange();
}

void TGXPathComboBox::SetPIDL(const TItemIdList& absolute) {
  // The model returns false when Absolute is already current: then neither the items nor the
  // signal change.
  if (!model_.SetPIDL(absolute)) return;
  Reload();
  emit OnChange();
}

void TGXPathComboBox::FileChange(TDriveEvent event, const TItemIdList& drive) {
  const bool moved = model_.FileChange(event, drive);
  Reload();
  // A drive change that moved the location also fires OnPathChange, so a linked list view follows
  // as it would after a pick.
  if (moved) {
    emit OnChange();
    emit OnPathChange();
  }
}

void TGXPathComboBox::Picked(int index) {
  // An index outside the list, or a pick of the current entry, navigates nowhere; an editable box
  // gets its address text back.
  if (index < 0 || index >= model_.Count() || index == model_.CurrentIndex()) {
    if (isEditable()) RestoreText();
    return;
  }
  const TItemIdList chosen = model_.Items()[static_cast<size_t>(index)].absolute;
  SetPIDL(chosen);
  emit OnPathChange();
}

bool TGXPathComboBox::DecodeAddress(const QString& text) {
  // Surrounding blanks are trimmed; the model gives no list when the text names no location.
  const auto list = model_.DecodeAddress(text.trimmed().toStdString());
  if (!list) {
    RestoreText();
    return false;
  }
  SetPIDL(*list);
  // After navigating, the edit shows the model's text for the new location rather than what was
  // typed.
  RestoreText();
  emit OnPathChange();
  return true;
}

void TGXPathComboBox::RestoreText() {
  if (QLineEdit* edit = lineEdit()) {
    edit->setText(QString::fromStdString(model_.AddressText()));
    edit->selectAll();
  }
}

bool TGXPathComboBox::HandleKey(QKeyEvent* key) {
  if (!isEditable()) {
    // A non-editable box takes only Escape, which puts its index back on the model's current
    // entry.
    if (key->key() != Qt::Key_Escape) return false;
    setCurrentIndex(model_.CurrentIndex());
    return true;
  }
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      DecodeAddress(lineEdit()->text());
      return true;
    case Qt::Key_Escape:
      RestoreText();
      return true;
    default:
      return false;
  }
}

// Keys reach the edit directly (it has the focus) or through the box, which forwards them to it.
bool TGXPathComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event)))
    return true;
  return QComboBox::eventFilter(watched, event);
}

void TGXPathComboBox::keyPressEvent(QKeyEvent* event) {
  if (HandleKey(event)) {
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

void TGXPathComboBox::paintEvent(QPaintEvent* event) {
  // The editable box is drawn by Qt unchanged.
  if (isEditable()) return QComboBox::paintEvent(event);
  // The closed box shows the current entry's open icon and display name, without its indent.
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // With no entries the box is drawn from the default option alone.
  if (model_.Count() > 0) {
    const TPathComboItem& item = model_.Items()[static_cast<size_t>(model_.CurrentIndex())];
    option.currentText = QString::fromStdString(item.displayName);
    option.currentIcon = TSystemImageList::Icon(item.openIconIndex);
  }
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace quorel
