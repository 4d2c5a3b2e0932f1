#include "app/capturesave.h"

#include <optional>

#include "app/core/capturefiles.h"
#include "app/core/capturelist.h"
#include "app/mainwindowservices.h"
#include "framework/dialogs.h"
#include "framework/screencolors.h"
#include "framework/workfolder.h"
#include "imaging/formattransform.h"
#include "imaging/qt/imagescrollbox.h"

namespace quorel {

namespace {

void ConvertView(TMainWindowServices& services, TImageFormat target, bool optimalPalette) {
  TImageFormatTransform transform;
  transform.ImageFormat = target;
  transform.OptimalPalette = optimalPalette;
  transform.Dither = false;
  transform.OnProgress = [&services](TImageTransform* sender, uint8_t percent) {
    services.TransformProgress(sender, percent);
  };
  TImageScrollBox& view = services.MainImage();
  transform.Apply(view.Graphic());
  view.Redraw(true);
}

}  // namespace

void ReduceColorsForDisplay(TMainWindowServices& services, int format) {
  const std::optional<TImageFormat> target = DisplayReductionTarget(format, GetColorDepthText());
  if (!target || services.MainImage().Graphic().Empty()) return;
  ConvertView(services, *target, true);
}

void ConvertToTrueColor(TMainWindowServices& services) {
  if (services.MainImage().Graphic().Empty()) return;
  ConvertView(services, ifTrueColor, false);
}

std::string SaveCapture(TMainWindowServices& services, int format, bool addToList) {
  format = ValidCaptureFormat(format);
  TImageScrollBox& view = services.MainImage();
  if (format == cfJpeg) {
    if (view.Graphic().ImageFormat() != ifTrueColor) {
      ConvertToTrueColor(services);
      ProcessMessages();
    }
  } else if (format != cfGif) {
    ReduceColorsForDisplay(services, format);
  }
  // A row keeps its name while it is listed, even when its file went behind the program's back: a new
  // capture under that name would show twice, and Delete on the old row would remove the new file.
  const TCaptureList& list = services.CaptureList();
  const std::string name = WriteCaptureFile(view.Graphic(), format, WorkFolder(),
                                            [&list](const std::string& path) { return list.IndexOf(path) >= 0; });
  if (addToList) {
    services.CaptureList().Add(name, services.FCurrentUrl);
    services.FCurrentUrl.clear();
  }
  return name;
}

}  // namespace quorel
