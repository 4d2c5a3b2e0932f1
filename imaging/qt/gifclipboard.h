#pragma once
// GIF images on the clipboard: the clipboard format "GIF Image" carries a whole GIF file, offered beside
// the bitmap of the first frame so that programs without GIF support can paste the picture.
#include <QMimeData>
#include <QString>

#include "imaging/formats/gifimage.h"

namespace quorel {

// The clipboard format that holds a GIF file.
QString GIFClipboardFormat();

// Puts the image on the system clipboard (nothing when it is empty): the bitmap of frame 0 and the GIF
// file. Raises GIFException "Failed to store GIF on clipboard" when the clipboard does not take it.
void SaveToClipboardFormat(TGIFImage& gif);

// Loads the image from clipboard data (Data nullptr: the system clipboard's): the format "GIF Image" is
// read as a GIF file, a bitmap (GIFBitmapClipboardFormat) becomes the one frame through Assign; any other
// format raises EInvalidGraphic "Invalid clipboard format".
void LoadFromClipboardFormat(TGIFImage& gif, const QString& format, const QMimeData* data = nullptr);
// The format under which a bitmap is offered (Qt's image data).
QString GIFBitmapClipboardFormat();

}  // namespace quorel
