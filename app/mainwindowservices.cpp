/*
 * Records whether the thumbnails viewer is open, and which window it is.
 */
#include "app/mainwindowservices.h"

namespace quorel {

void TMainWindowServices::SetThumbViewer(bool open, QWidget* window) {
  thumbViewerOpen_ = open;
  thumbViewer_ = open ? window : nullptr;
}

}  // namespace quorel
