#pragma once
// How a capture becomes a file of the work folder: its name ("pic", the lowest free number, the
// extension), the writer of each capture format, the colour depth the file gets on a palette display,
// and the write itself, which goes through a temporary file so that the folder never holds a part-written
// capture under a capture's name.
//
// Plain C++ over the image library. The routines raise the library's exceptions (the writers' messages,
// EFCreateError for a file that cannot be made); none keeps state between calls, except that writing a
// GIF sets the GIF unit's defaults as every GIF writer of the program does.
#include <functional>
#include <optional>
#include <string>

#include "imaging/dibgraphic.h"

namespace quorel {

class TStream;

// The capture formats of the settings record's CaptureFormat, in the order of the format box.
enum TCaptureFormat : int {
  cfBmp = 0,
  cfGif = 1,
  cfJpeg = 2,
  cfPcx = 3,
  cfPng = 4,
  cfTga = 5,
  cfTiff = 6,
};

// A format index as the writers take it: anything outside 0..6 (a damaged record) saves as BMP.
int ValidCaptureFormat(int format);
// The extension of a capture format, lower case with its dot (".bmp", ".gif", ".jpg", ".pcx", ".png",
// ".tga", ".tif"); an index outside 0..6 gives ".bmp".
std::string CaptureFormatExtension(int format);

// Answers whether a name is taken by something other than a file on disk (a capture list's row whose
// file was deleted behind the program's back).
using TNameTaken = std::function<bool(const std::string& name)>;

// The capture file name: Dir + "/pic" + N + Ext, with N the lowest number from 1 for which no file of
// that name exists and Taken (when given) does not hold the name. Only "pic", the number and the
// extension are lower case; the folder keeps its case (a folder "/home/Ann" must stay that folder).
// Numbers count per extension. Dir may end in "/".
std::string MakePicFileName(const std::string& ext, const std::string& dir, const TNameTaken& taken = {});

// The picture format a capture is reduced to before it is written, so the file matches what a palette
// display showed: DepthText is the display's colour-depth text ("256 Colors", "16 Colors", ...; blanks
// around it do not count). JPEG files become 256 grey levels on a 256-colour display and stay as they
// are otherwise; every other format becomes 256 or 16 colours on such displays. Nothing for other depths.
std::optional<TImageFormat> DisplayReductionTarget(int format, const std::string& depthText);

// Writes Picture as a new capture file of Format in Dir and answers its name (MakePicFileName, with
// Taken). The bytes go to a hidden temporary file in Dir first, which is then renamed to the name
// without replacing anything: when a file of that name appeared meanwhile, the next free number is
// taken. On any failure the temporary file is removed and the exception goes on (the library's
// message, or EFCreateError).
// BMP, PCX, PNG, TGA and TIFF use the writer registered for the extension; GIF is written by TGIFImage
// with octree reduction to the system palette and nearest-colour mapping; JPEG at quality 100, baseline,
// without optimised coding (SaveCapture hands it a true-colour picture).
std::string WriteCaptureFile(const TDibGraphic& picture, int format, const std::string& dir,
                             const TNameTaken& taken = {});

// Copies the file Source into Dir as MakePicFileName(Source's extension in lower case, Dir) and answers
// the new name. Like WriteCaptureFile it writes a hidden temporary file in Dir first and renames it
// without replacing anything, so a name taken meanwhile takes the next number and a failure leaves
// nothing behind: EFOpenError or EReadError naming Source, EFCreateError or EWriteError naming the copy
// ('Cannot write file "<name>". No space left on device'), each with the system's reason. The copy is
// the user's file, made 0644 less the user's umask like every file saved where the user chose.
std::string CopyToPicFile(const std::string& source, const std::string& dir);

// The writing step of WriteCaptureFile alone: Picture in Format onto Stream.
void WriteCapturePicture(const TDibGraphic& picture, int format, TStream& stream);

}  // namespace quorel
