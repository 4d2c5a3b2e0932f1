// The batch conversion window: two tree-and-list pairs, the format list and the run.
#include "shell/batchconvertwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "editor/editor.h"
#include "editor/jpegconfig.h"
#include "editor/jpgcompress.h"
#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/qt/qtframework.h"
#include "framework/streams.h"
#include "imaging/formats/gifimage.h"
#include "imaging/formats/jpeggraphic.h"
#include "imaging/osmisc.h"
#include "shell/core/filetransfer.h"
#include "shell/core/shellnamespace.h"
#include "shell/explorerlistinteraction.h"
#include "shell/explorerlistview.h"
#include "shell/explorertreeview.h"
#include "shell/qtfilenotifier.h"
#include "shell/qtshellprovider.h"

namespace quorel {

namespace {

// Form geometry: the window and the strips and trees that divide it.
constexpr int kWidth = 540, kHeight = 383;
constexpr int kFromStrip = 17, kToStrip = 21, kToPanel = 132, kButtonStrip = 51;
constexpr int kTree1Width = 192, kTree2Width = 193;
constexpr int kFormatWidth = 185, kBarWidth = 150;

// Keys, clicks and the wheel are dropped, not kept for after the run, while it is installed; every
// other event goes through, the window manager's close among them. A modal box opened meanwhile (a
// warning sent from a worker thread) takes its input as usual.
class TInputHold final : public QObject {
public:
  TInputHold() : modal_(QApplication::activeModalWidget()) { qApp->installEventFilter(this); }
  ~TInputHold() override { qApp->removeEventFilter(this); }
  TInputHold(const TInputHold&) = delete;
  TInputHold& operator=(const TInputHold&) = delete;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (QApplication::activeModalWidget() != modal_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::InputMethod:
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }

private:
  QPointer<QWidget> modal_;
};

// Events that arrived meanwhile are handled (repaints, watcher reports, the window manager's close,
// which stops the run), but no key or click reaches the windows during a run. Qt's own way of leaving
// input out would keep the close request too, and lose it under the box that ends the run.
void ProcessEventsWithoutInput() {
  const TInputHold hold;
  QCoreApplication::processEvents();
}

QFrame* LoweredPanel(QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(2);
  return panel;
}

void SetupTree(TGXExplorerTreeView& tree, int width) {
  tree.SetFolderTypes(ftFolders | ftIncludeSystem);
  tree.SetIndent(19);
  tree.SetShowRoot(false);
  tree.setFixedWidth(width);
}

void SetupList(TGXExplorerListView& list, bool multiSelect) {
  list.SetViewStyleEx(gvsReport);
  list.SetFolderTypes(ftFolders | ftNonFolders | ftIncludeSystem);
  list.SetSizeStyle(ssAbbreviated);
  list.SetThumbSize(60, 80);
  list.SetThumbSpace(40, 40);
  const auto mode = multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
  list.ListPane()->setSelectionMode(mode);
  list.ReportPane()->setSelectionMode(mode);
}

// A batch target over the editor's viewer and the window's writers.
class TEditorBatchTarget final : public TBatchTarget {
public:
  TEditorBatchTarget(TfrmBConvert& window, TfrmEditor& editor, const bool& stop)
      : window_(window), editor_(editor), stop_(stop) {}

  void Load(const std::string& path) override {
    // Only regular files: a FIFO or a device would block the reader, a folder is no picture.
    { TFileStream probe(path, fmOpenRead | fmRegularOnly); }
    editor_.editImage->LoadFromFile(path, 0);
    ProcessEventsWithoutInput();
  }
  void Save(const std::string& path) override { window_.SaveImageAs(path); }
  bool ConfirmOverwrite(const std::string& existing) override {
    return MessageDlg(OverwriteQuestion(existing), kOverwriteCaption, TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
  }
  void ReportFailure(const std::string& message) override {
    MessageDlg(message, "Error", TMsgDlgType::mtError, mbOK);
  }
  void Progress(int row) override { window_.PBar->setValue(row); }
  bool StopRequested() const override { return stop_; }

private:
  TfrmBConvert& window_;
  TfrmEditor& editor_;
  const bool& stop_;
};

}  // namespace

TfrmBConvert::TfrmBConvert(TfrmEditor& editor, TShellNamespace& ns, QWidget* parent)
    : QDialog(parent), editor_(editor), ns_(ns) {
  setObjectName(QStringLiteral("TfrmBConvert"));
  setWindowTitle(QStringLiteral("Batch Conversion"));
  resize(kWidth, kHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pFrom = new QLabel(QStringLiteral("From:"), this);
  pFrom->setFixedHeight(kFromStrip);
  pFrom->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(pFrom);

  FromPan = LoweredPanel(this);
  Tree1 = new TGXExplorerTreeView(ns_, FromPan);
  lvFiles1 = new TGXExplorerListView(ns_, FromPan);
  FromPan->layout()->addWidget(Tree1);
  FromPan->layout()->addWidget(lvFiles1);
  layout->addWidget(FromPan, 1);

  pTo = new QLabel(QStringLiteral("To:"), this);
  pTo->setFixedHeight(kToStrip);
  pTo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(pTo);

  ToPanel = LoweredPanel(this);
  ToPanel->setFixedHeight(kToPanel);
  Tree2 = new TGXExplorerTreeView(ns_, ToPanel);
  lvFiles2 = new TGXExplorerListView(ns_, ToPanel);
  ToPanel->layout()->addWidget(Tree2);
  ToPanel->layout()->addWidget(lvFiles2);
  layout->addWidget(ToPanel);

  // The strip fits the window's width: the label stands over the format list.
  btnPanel = new QWidget(this);
  btnPanel->setFixedHeight(kButtonStrip);
  auto* buttons = new QHBoxLayout(btnPanel);
  buttons->setContentsMargins(8, 0, 8, 0);
  buttons->setSpacing(6);
  auto* format = new QVBoxLayout;
  format->setSpacing(1);
  lblFormat = new QLabel(QStringLiteral("New Format"), btnPanel);
  cboFormat = new QComboBox(btnPanel);
  cboFormat->setObjectName(QStringLiteral("cboFormat"));
  cboFormat->setEditable(false);
  cboFormat->setFixedWidth(kFormatWidth);
  for (const char* format : kBatchFormats) cboFormat->addItem(QString::fromLatin1(format));
  lblFormat->setBuddy(cboFormat);
  PBar = new QProgressBar(btnPanel);
  PBar->setFixedWidth(kBarWidth);
  PBar->setRange(0, 100);
  PBar->setValue(0);
  PBar->setTextVisible(false);
  btnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Convert"), btnPanel);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnOk->setAutoDefault(true);
  btnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Exit"), btnPanel);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAutoDefault(false);
  format->addStretch(1);
  format->addWidget(lblFormat);
  format->addWidget(cboFormat);
  format->addStretch(1);
  buttons->addLayout(format);
  buttons->addStretch(1);
  buttons->addWidget(PBar);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  layout->addWidget(btnPanel);

  SetupTree(*Tree1, kTree1Width);
  SetupTree(*Tree2, kTree2Width);
  SetupList(*lvFiles1, true);
  SetupList(*lvFiles2, false);
  // The lists' own handling (keys, double click into a folder, following changes on disk).
  interaction1_ = new TGXListInteraction(*lvFiles1);
  interaction2_ = new TGXListInteraction(*lvFiles2);
  Tree1->SetListView(lvFiles1);
  Tree2->SetListView(lvFiles2);

  Tree1->OnChange = [this](TGXExplorerNode*) { ShowFromCaption(); };
  Tree2->OnChange = [this](TGXExplorerNode*) { ShowToCaption(); };
  connect(lvFiles1->SelectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ShowFromCaption(); });
  connect(lvFiles2->SelectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    pTo->setText(QStringLiteral("To: ") + QString::fromStdString(lvFiles2->Directory()));
  });
  connect(cboFormat, &QComboBox::activated, this, &TfrmBConvert::cboFormatClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmBConvert::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmBConvert::reject);
  cboFormat->setCurrentIndex(0);
}

TfrmBConvert::~TfrmBConvert() {
  // The views go one after the other with the window: none of their last signals may reach a caption.
  Tree1->OnChange = nullptr;
  Tree2->OnChange = nullptr;
  for (QObject* sender : {static_cast<QObject*>(lvFiles1->SelectionModel()),
                          static_cast<QObject*>(lvFiles2->SelectionModel())})
    sender->disconnect(this);
}

void TfrmBConvert::ShowFromCaption() {
  pFrom->setText(QStringLiteral("From: ") + QString::fromStdString(lvFiles1->Directory()));
}

void TfrmBConvert::ShowToCaption() {
  pTo->setText(QStringLiteral("To: ") + QString::fromStdString(Tree2->GetSelectedPath()));
}

void TfrmBConvert::reject() {
  if (running_) {
    // The run ends after the file it is on (never half a file), then the window closes.
    stop_ = true;
    closePending_ = true;
    return;
  }
  QDialog::reject();
}

void TfrmBConvert::cboFormatClick(int index) {
  if (cboFormat->itemText(index).toLower() != QLatin1String(".jpg")) return;
  {
    TfrmJPEGCompression dialog(this);
    dialog.SourcePicture = &editor_.editImage->Graphic();
    dialog.testImage->SetGraphic(&editor_.editImage->Graphic());
    ShowModal("TfrmJPEGCompression", [&] { return ExecModal(dialog); }, &dialog);
  }
  ProcessMessages();
}

void TfrmBConvert::SaveImageAs(const std::string& fileName) {
  TImageScrollBox& viewer = *editor_.editImage;
  switch (BatchWriterFor(fileName)) {
    case TBatchWriter::Gif: {
      GIFDefaultColorReduction = grOctreeSystem;
      GIFDefaultDitherMode = gdNearest;
      TGIFImage gif;
      gif.Assign(&viewer.Graphic());
      WriteFileAtomic(fileName, [&](TStream& s) { gif.SaveToStream(s); });
      break;
    }
    case TBatchWriter::Jpeg: {
      if (viewer.Graphic().ImageFormat() != ifTrueColor) {
        editor_.ConvertToTrueColor();
        ProcessEventsWithoutInput();
      }
      TJpegGraphic jpeg;
      jpeg.Assign(&viewer.Graphic());
      ApplyJpegConfig(jpeg);
      // Through a temporary file, so a failed write leaves the file being replaced as it was.
      WriteFileAtomic(fileName, [&](TStream& s) { jpeg.SaveToStream(s); });
      break;
    }
    case TBatchWriter::ByExtension: {
      const size_t dot = fileName.rfind('.');
      editor_.ReduceColorsForDisplay(fileName.substr(dot));
      viewer.SaveToFile(fileName);
      break;
    }
    case TBatchWriter::Invalid:
      MessageDlg(InvalidBatchFormatMessage(fileName), "Error", TMsgDlgType::mtError, mbOK);
      break;
  }
}

std::vector<TBatchSource> TfrmBConvert::SelectedSources() {
  std::vector<int> rows;
  for (const QModelIndex& index : lvFiles1->SelectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  std::vector<TBatchSource> sources;
  TGXItemDataList& items = lvFiles1->Items();
  for (int row : rows) {
    if (row >= items.Count()) continue;
    const TGXItemData& record = items.Item(row);
    // The record's own path and file name (bytes), not its display caption.
    TBatchSource source;
    source.path = items.GetPath(record);
    source.name = record.RelativePIDL.Count() ? std::string(record.RelativePIDL.Item(0).name) : record.Name;
    if (source.path.empty()) source.path = record.Name;
    source.row = row;
    sources.push_back(std::move(source));
  }
  return sources;
}

void TfrmBConvert::btnOkClick() {
  if (running_) return;
  const std::string sourceFolder = lvFiles1->Directory();
  const std::string destFolder = lvFiles2->Directory();
  if (lvFiles1->SelectionModel()->selectedRows().isEmpty() || sourceFolder.empty() || destFolder.empty()) return;
  // The selection as it is now: refreshes while events are processed may change the rows.
  const std::vector<TBatchSource> sources = SelectedSources();
  const std::string ext = cboFormat->currentText().toStdString();

  TImageScrollBox& viewer = *editor_.editImage;
  const bool wasEmpty = viewer.Graphic().IsEmpty();
  TDibGraphic kept;
  if (!wasEmpty) kept.Assign(&viewer.Graphic());

  running_ = true;
  stop_ = false;
  btnOk->setEnabled(false);
  std::optional<TBusyScope> busy(std::in_place);
  const int rows = lvFiles1->Model().rowCount();
  // A 0..0 range would draw a busy bar.
  PBar->setRange(0, std::max(1, rows - 1));
  PBar->setValue(0);

  TEditorBatchTarget target(*this, editor_, stop_);
  results_ = RunBatchConversion(sources, destFolder, ext, target);
  // A close asked for while the last file was written is taken now, not lost under the box below.
  ProcessEventsWithoutInput();

  busy.reset();
  if (!wasEmpty) viewer.SetGraphic(&kept);
  else viewer.Clear();
  lvFiles2->RefreshView(true);
  running_ = false;
  btnOk->setEnabled(true);
  MessageDlg(BatchSummary(results_), "Conversion", TMsgDlgType::mtWarning, mbOK);
  PBar->setValue(0);
  if (closePending_) {
    closePending_ = false;
    QDialog::reject();
  }
}

TBatchConversion::TBatchConversion() = default;
TBatchConversion::~TBatchConversion() = default;

void TBatchConversion::Open(TfrmEditor& editor) {
  if (!ns_) {
    EnsureIconTheme();
    ns_ = std::make_unique<TShellNamespace>(MakeRealFileSystem(), std::make_shared<TQtShellProvider>());
    hub_ = std::make_unique<TQtChangeHub>(*ns_);
  }
  TfrmBConvert window(editor, *ns_, &editor);
  ShowModal("TfrmBConvert", [&] { return ExecModal(window); }, &window);
}

}  // namespace quorel
