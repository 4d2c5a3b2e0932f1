#include <gtest/gtest.h>

#include "imaging/formats/bmpgraphic.h"
#include "imaging/registry.h"
#include "support/fakeservices.h"
#include "support/testdirs.h"

using namespace quorel;

// The recording stand-in that other windows' tests build on: its list click shows the selected capture
// in a real viewer, and the dialog owner follows the thumbnails viewer.
TEST(RecordingServices, ShowsTheSelectedCaptureAndFollowsTheThumbnailsViewer) {
  InitImagingLibrary();
  RegisterBitmapFormatIfMissing();
  TRecordingServices services;
  TTempDir dir;
  TDibGraphic picture;
  picture.NewImage(40, 30, ifTrueColor, nullptr, 0, 0);
  auto bmp = CreateGraphicForFile("x.bmp");
  bmp->Assign(&picture);
  bmp->SaveToFile(dir.File("pic1.bmp"));

  services.CaptureList().Add(dir.File("missing.bmp"));
  services.CaptureList().Add(dir.File("pic1.bmp"));
  services.CaptureList().SelectOnly(1);
  services.lvPicNamesClick();
  EXPECT_EQ(services.shownFiles, std::vector<std::string>({dir.File("pic1.bmp")}));
  EXPECT_EQ(services.MainImage().Graphic().Width(), 40);

  EXPECT_EQ(services.DialogOwner(), &services.MainWindow());
  QWidget viewer;
  services.SetThumbViewer(true, &viewer);
  EXPECT_TRUE(services.ThumbViewerOpen());
  EXPECT_EQ(services.DialogOwner(), &viewer);
  services.SetThumbViewer(false, &viewer);
  EXPECT_EQ(services.DialogOwner(), &services.MainWindow());
}
