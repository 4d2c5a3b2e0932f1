/*
 * Moves GIF images between TGIFImage and the Qt clipboard. Saving encodes the whole image into a
 * memory stream and offers those bytes under the GIF format, beside frame 0's bitmap as Qt image
 * data. Loading reads one of them back: GIF bytes through LoadFromStream, or a bitmap through
 * AssignFromQImage and Assign.
 */
#include "imaging/qt/gifclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include "imaging/qt/dibqt.h"

namespace quorel {

QString GIFClipboardFormat() { return QString::fromLatin1(kGIFClipboardFormatName); }
QString GIFBitmapClipboardFormat() { return QStringLiteral("application/x-qt-image"); }

void SaveToClipboardFormat(TGIFImage& gif) {
  if (gif.Empty()) return;
  TMemoryStream stream;
  gif.SaveToStream(stream);
  // setMimeData hands ownership of this object to the clipboard.
  auto* mime = new QMimeData;
  const QImage bitmap = DibToQImage(gif.Images[0]->Bitmap());
  if (!bitmap.isNull()) mime->setImageData(bitmap);
  mime->setData(GIFClipboardFormat(),
                QByteArray(reinterpret_cast<const char*>(stream.Memory()), static_cast<qsizetype>(stream.Size())));
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setMimeData(mime);
  // Reading the data back shows whether the clipboard kept the GIF bytes.
  const QMimeData* stored = clipboard->mimeData();
  if (!stored || !stored->hasFormat(GIFClipboardFormat())) throw GIFException(gifmsg::kFailedClipboard);
}

void LoadFromClipboardFormat(TGIFImage& gif, const QString& format, const QMimeData* data) {
  if (!data) data = QGuiApplication::clipboard()->mimeData();
  // The requested format must also be present in the data; otherwise the call ends in the
  // invalid-format exception.
  if (data && format == GIFClipboardFormat() && data->hasFormat(format)) {
    // Read from a copy of the block.
    const QByteArray bytes = data->data(format);
    TMemoryStream stream(bytes.constData(), static_cast<size_t>(bytes.size()));
    gif.LoadFromStream(stream);
    return;
  }
  if (data && format == GIFBitmapClipboardFormat() && data->hasImage()) {
    TDibGraphic bitmap;
    AssignFromQImage(bitmap, qvariant_cast<QImage>(data->imageData()));
    gif.Assign(&bitmap);
    return;
  }
  throw EInvalidGraphic(gifmsg::kInvalidClipboardFormat);
}

}  // namespace quorel
