#pragma once
// A recording stand-in for the main window, for tests of the windows and commands that receive
// TMainWindowServices: a real capture list, a real (offscreen) main viewer and scratch picture, and a
// record of every call of the display routines. ShowImageFile really loads the file into the viewer,
// as the main window does, so a command's effect on the view can be checked. Needs the Qt test
// application (support/qtapp.h) and links the app library.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/core/capturelist.h"
#include "app/mainwindowservices.h"
#include "imaging/dibgraphic.h"
#include "imaging/qt/imagescrollbox.h"
#include "support/qtapp.h"

namespace quorel {

class TRecordingServices : public TMainWindowServices {
  // Made first: the widgets below need the application object.
  struct TAppReady {
    TAppReady() { TestApp(); }
  } appReady_;

public:
  TRecordingServices() : image_(std::make_unique<TImageScrollBox>(&owner_)) {
    owner_.resize(626, 460);
    image_->resize(400, 300);
  }

  TCaptureList& CaptureList() override { return list; }
  TImageScrollBox& MainImage() override { return *image_; }
  TDibGraphic& ScratchGraphic() override { return scratch; }

  bool ShowImageFile(const std::string& fileName) override {
    shownFiles.push_back(fileName);
    statusFile = fileName;
    try {
      image_->Clear();
      image_->LoadFromFile(fileName, 1);
      return true;
    } catch (...) {
      image_->Clear();
      return false;
    }
  }
  void ShowStatusLine(const std::string& fileName) override {
    statusLines.push_back(fileName);
    statusFile = fileName;
  }
  std::string StatusLineFile() const override { return statusFile; }
  void lvPicNamesClick() override {
    ++listClicks;
    const int selected = list.Selected();
    if (selected >= 0) ShowImageFile(list.Entry(selected).path);
  }
  void TransformProgress(TImageTransform*, uint8_t percent) override { progress.push_back(percent); }
  QWidget* DialogOwner() override { return ThumbViewer() ? ThumbViewer() : &owner_; }

  // The main window's stand-in (the default dialog owner).
  QWidget& MainWindow() { return owner_; }

  TCaptureList list;
  TDibGraphic scratch;
  std::vector<std::string> shownFiles;
  std::vector<std::string> statusLines;
  std::string statusFile;  // the file of the last status line or shown file
  std::vector<int> progress;
  int listClicks = 0;

private:
  QWidget owner_;
  std::unique_ptr<TImageScrollBox> image_;
};

}  // namespace quorel
