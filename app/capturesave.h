#pragma once
// Saving the picture of the main view as a capture: the one way a capture becomes a file of the work
// folder and a row of the capture list, and the two conversions other savers share with it (the colour
// reduction to a palette display's depth and the conversion to true colour before JPEG).
//
// Each routine works on the main view's picture through the services, reports the progress of its
// transform in the main window's progress bar and redraws the view. Failures raise the image library's
// exceptions; a failed save leaves no file and no row behind. GUI thread only.
#include <string>

namespace quorel {

class TMainWindowServices;

// Writes the main view's picture as a new capture file in Format (the settings record's CaptureFormat;
// an index outside 0..6 saves as BMP) and, with AddToList, appends it with the current address
// (FCurrentUrl, which is then emptied) to the capture list. Answers the file's name.
// JPEG converts the picture to true colour first; GIF writes it as it is; the other formats reduce it to
// the display's colours (ReduceColorsForDisplay).
std::string SaveCapture(TMainWindowServices& services, int format, bool addToList);

// Reduces the main view's picture to the colours of a 16- or 256-colour display for a file of Format
// (a JPEG file to 256 grey levels on a 256-colour display), with an optimal palette and no dithering.
// On other displays the picture stays as it is.
void ReduceColorsForDisplay(TMainWindowServices& services, int format);

// Converts the main view's picture to true colour (no dithering).
void ConvertToTrueColor(TMainWindowServices& services);

}  // namespace quorel
