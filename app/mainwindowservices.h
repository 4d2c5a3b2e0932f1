#pragma once
// TMainWindowServices: what every other window of the capture application receives from the main
// window when it is made, instead of reaching for a global main window: the shared capture list, the
// main viewer and its scratch picture, the main window's display routines, the owner for dialogs, which
// of the thumbnails viewer and the editor is open, and the few values handed from one command to the
// next (the address of the capture in progress, the scrolling delay, the Send To list).
//
// The main window implements it; tests use the recording fake in tests/support/fakeservices.h. Every
// call is made on the GUI thread.
#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace quorel {

class TCaptureList;
class TDibGraphic;
class TImageScrollBox;
class TImageTransform;

class TMainWindowServices {
public:
  virtual ~TMainWindowServices() = default;

  // The capture list that every window shares.
  virtual TCaptureList& CaptureList() = 0;
  // The main window's viewer and its scratch picture (a full-size copy of the view's picture left by
  // the capture transforms and the thumbnails viewer; "View 100%" puts it back).
  virtual TImageScrollBox& MainImage() = 0;
  virtual TDibGraphic& ScratchGraphic() = 0;

  // Shows a capture file in the main viewer with its status line and answers whether its picture shows:
  // a missing file changes nothing, an unreadable one gives an "Error" box naming the file and the
  // cause, and an empty viewer.
  virtual bool ShowImageFile(const std::string& fileName) = 0;
  // The status line for a file shown in the main viewer: path, size and colours; "" clears the line.
  virtual void ShowStatusLine(const std::string& fileName) = 0;
  // The file the status line describes now ("" when it describes none).
  virtual std::string StatusLineFile() const = 0;
  // Shows the selected capture (the first selected entry) and applies the zoom box's choice.
  virtual void lvPicNamesClick() = 0;
  // The progress of a transform in the main window's progress bar (0..100).
  virtual void TransformProgress(TImageTransform* sender, uint8_t percent) = 0;

  // The window that owns dialogs: the thumbnails viewer while it is open, else the main window.
  virtual QWidget* DialogOwner() = 0;

  // The thumbnails viewer and the editor tell the services while they are open; Window is the open
  // window (it may be nullptr when only the state matters), and closing passes nullptr for both.
  void SetThumbViewer(bool open, QWidget* window = nullptr);
  bool ThumbViewerOpen() const { return thumbViewerOpen_; }
  QWidget* ThumbViewer() const { return thumbViewer_; }
  void SetEditor(QWidget* window) { editor_ = window; }
  bool EditorOpen() const { return editor_ != nullptr; }
  QWidget* Editor() const { return editor_; }

  // Values handed from one command to the next.
  // The address of the browser page of the capture in progress ("" otherwise), UTF-8.
  std::string FCurrentUrl;
  // The last address read was 256 characters or longer.
  bool FLongUrl = false;
  // The scrolling capture's delay in seconds, as text ("0.5" until "zadizeredud.dat" says otherwise).
  std::string FWebScrollDelay = "0.5";
  // "Mail Recipient.MAPIFILE", then the paths of the Send To entries; an e-mail menu item's index is its
  // entry's index here.
  std::vector<std::string> FSendToList;
  // The folder of the last capture Save As wrote in this run ("" before the first); the next Save As
  // opens there. Kept in memory only.
  std::string FSaveAsFolder;

private:
  bool thumbViewerOpen_ = false;
  QWidget* thumbViewer_ = nullptr;
  QWidget* editor_ = nullptr;
};

}  // namespace quorel
