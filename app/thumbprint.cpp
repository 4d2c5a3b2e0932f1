#include "app/thumbprint.h"

#include <QAction>
#include <QPointer>
#include <QProgressBar>
#include <functional>
#include <string>
#include <vector>

#include "app/mainwindow.h"
#include "app/printcommands.h"
#include "app/thumbviewer.h"
#include "framework/printgate.h"
#include "imaging/dibgraphic.h"

namespace quorel {
namespace {

using TPaths = std::vector<std::string>;

// "Image(s)": each capture at its own resolution on a page of its own, or in page-high strips when it
// is taller than the other layouts take. The progress bar follows the captures.
void PrintImages(TfrmThumb& viewer, const TPaths& paths) {
  const TPrintRunning running;
  const auto [width, height] = MarginSizes();
  QProgressBar* bar = viewer.ProgressBar;
  bar->setRange(0, static_cast<int>(paths.size()));
  RunProgramPrintJob([&](TPrintJob& job) {
    for (size_t i = 0; i < paths.size(); ++i) {
      bar->setValue(static_cast<int>(i));
      const std::unique_ptr<TDibGraphic> picture = ReadPrintPicture(paths[i]);
      if (!picture) continue;
      if (IsTooTallToPrint(picture->Height()))
        PrintRegular(job, *picture);
      else
        PrintWithMargins(job, *picture, pmImageDpi, width, height);
    }
  });
  bar->setValue(0);
}

// The thumbnail sheet, each cell named by its capture's file name; the progress bar follows the reading.
void PrintThumbnails(TfrmThumb& viewer, const TPaths& paths) {
  QProgressBar* bar = viewer.ProgressBar;
  bar->setRange(0, static_cast<int>(paths.size()));
  PrintFilesAsThumbnails(paths, [bar](int done) { bar->setValue(done); });
  bar->setValue(0);
}

// Wires Items to Print over the files of the selected cells, after the selection check and an
// accepted print dialog.
void WirePrint(TfrmThumb& viewer, std::initializer_list<QAction*> items,
               const std::function<void(const TPaths&)>& print) {
  for (QAction* item : items)
    TfrmMain::Wire(item, [&viewer, print] {
      // A command asked for while a print runs waits for its end (framework/printgate.h).
      AfterPrint([v = QPointer<TfrmThumb>(&viewer), print] {
        if (!v) return;
        if (v->FSelection.Empty()) return ShowSelectImageMessage();
        if (!RunPrintDialog()) return;
        const TPaths paths = v->SelectedPaths();
        if (!paths.empty()) print(paths);
      });
    });
}

}  // namespace

void InstallThumbPrintCommands(TfrmThumb& viewer) {
  TfrmThumb* v = &viewer;
  WirePrint(viewer, {viewer.Images1perpage1, viewer.Images1}, [v](const TPaths& paths) { PrintImages(*v, paths); });
  struct TCaptionItems {
    QAction* main;
    QAction* popup;
    bool above;
    bool withDateTime;
  };
  for (const TCaptionItems& c : {TCaptionItems{viewer.CaptionAboveImage, viewer.CaptionAboveImage2, true, false},
                                 TCaptionItems{viewer.CaptionBelowImage, viewer.CaptionBelowImage2, false, false},
                                 TCaptionItems{viewer.TimeDateAboveImage, viewer.TimeDateAboveImage2, true, true},
                                 TCaptionItems{viewer.TimeDateBelowImage, viewer.TimeDateBelowImage2, false, true}})
    WirePrint(viewer, {c.main, c.popup},
              [v, c](const TPaths& paths) { PrintFilesWithCaption(paths, c.above, c.withDateTime, v); });
  WirePrint(viewer, {viewer.ImagesStretchToFullPage1, viewer.ImagesStretchToFullPage2},
            [v](const TPaths& paths) { PrintFilesStretched(paths, v); });
  WirePrint(viewer, {viewer.ImagesAsManyToAPage1, viewer.ImagesAsManyToAPage2},
            [v](const TPaths& paths) { PrintFilesManyToAPage(paths, v); });
  WirePrint(viewer, {viewer.ImagesAsThumbnails1, viewer.ImagesAsThumbnails2},
            [v](const TPaths& paths) { PrintThumbnails(*v, paths); });
}

}  // namespace quorel
