#pragma once
// Readies a test process for the main window and its captures (header only: the support sources are
// linked into tests without Qt too): the Qt test application that outlives the last window, the image
// library with the BMP class, a work folder of mode 0700 in Work, and the display's default description.
#include <sys/stat.h>

#include <QApplication>
#include <filesystem>

#include "imaging/formats/bmpgraphic.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

namespace quorel {

inline void ReadyMainWindowTest(const TTempWorkFolder& work) {
  TestApp();
  // As in the program, which ends when the main window's close is accepted, not with the last window.
  QApplication::setQuitOnLastWindowClosed(false);
  InitImagingLibrary();
  RegisterBitmapFormatIfMissing();
  std::filesystem::create_directories(work.path + "/quorel");
  ::chmod((work.path + "/quorel").c_str(), 0700);
  platform::SetDisplayInfo(platform::DisplayInfo{});
}

}  // namespace quorel
