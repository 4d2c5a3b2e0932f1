#include "imaging/qt/dibprinter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <climits>
#include <cmath>

#include "framework/qt/printer.h"
#include "imaging/osmisc.h"
#include "imaging/qt/dibqt.h"
#include "platform/displayinfo.h"

namespace quorel {
namespace {

// Truncates toward zero into the int range (NaN gives 0).
int TruncInt(double v) {
  if (!(v > INT_MIN)) return v < 0 ? INT_MIN : 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  return static_cast<int>(std::trunc(v));
}

// A printed width or height: truncated, and never below one printer pixel.
int PrintSize(double v) { return std::max(1, TruncInt(v)); }
int PrintSize(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 1, INT_MAX)); }

// Trunc(a × b ÷ c) for non-negative a, b and positive c, computed exactly.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) { return a * b / c; }

}  // namespace

// ---- TQtPrinter ----

TQtPrinter::TQtPrinter(QPrinter& printer) : printer_(printer) {}

TQtPrinter::~TQtPrinter() { Abort(); }

TPrinterMetrics TQtPrinter::Metrics() const {
  const int resolution = printer_.resolution();
  const QPageLayout layout = printer_.pageLayout();
  const QRect paper = layout.fullRectPixels(resolution);
  const QRect printable = layout.paintRectPixels(resolution);  // the whole paper in full-page mode
  TPrinterMetrics m;
  m.PageWidth = printable.width();
  m.PageHeight = printable.height();
  m.PixelsPerInchX = printer_.logicalDpiX();
  m.PixelsPerInchY = printer_.logicalDpiY();
  m.OffsetX = printable.left() - paper.left();
  m.OffsetY = printable.top() - paper.top();
  m.RightUnprintable = paper.width() - m.OffsetX - m.PageWidth;
  m.BottomUnprintable = paper.height() - m.OffsetY - m.PageHeight;
  return m;
}

void TQtPrinter::SetOrientation(TPrinterOrientation orientation) {
  printer_.setPageOrientation(orientation == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                               : QPageLayout::Portrait);
}

void TQtPrinter::SetTitle(const std::string& title) { printer_.setDocName(QString::fromStdString(title)); }

void TQtPrinter::BeginDoc() {
  if (painter_) throw EPrinter("Printing in progress");
  // Where no printer is installed Qt sets the printer up for a PDF file without a name. A job started on
  // it fails and leaves the printer marked as printing for good, refusing every later setting, even the
  // file chosen afterwards in the print dialog; so such a job is refused before it starts.
  if (printer_.outputFormat() == QPrinter::PdfFormat && printer_.outputFileName().isEmpty())
    throw EPrinter("Cannot start printing: no printer is installed");
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(&printer_)) {
    const QString target = printer_.outputFileName().isEmpty() ? printer_.printerName() : printer_.outputFileName();
    throw EPrinter(Format("Cannot start printing on \"%s\"", target.toStdString().c_str()));
  }
  // Pictures go into the job as they are, not as lossy JPEG.
  painter->setRenderHint(QPainter::LosslessImageRendering);
  canvas_ = std::make_unique<TQtCanvas>(*painter);
  painter_ = std::move(painter);
}

void TQtPrinter::EndDoc() {
  if (!painter_) throw EPrinter("Printer is not currently printing");
  canvas_.reset();
  const bool ended = painter_->end();
  painter_.reset();
  if (!ended || printer_.printerState() == QPrinter::Error) throw EPrinter("Printing failed");
}

void TQtPrinter::NewPage() {
  if (!painter_) throw EPrinter("Printer is not currently printing");
  if (!printer_.newPage()) throw EPrinter("Printing failed");
}

void TQtPrinter::Abort() {
  if (!painter_) return;
  // Qt's PDF and CUPS engines cannot drop a started job: ending the painter closes it. A PDF file from
  // a dropped job is incomplete, so it is removed.
  const bool dropped = printer_.abort();
  canvas_.reset();
  painter_->end();
  painter_.reset();
  if (!dropped && !printer_.outputFileName().isEmpty()) QFile::remove(printer_.outputFileName());
}

namespace {

QFont PrinterTextFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSize(8);
  return font;
}

// The text with control characters shown as "?".
QString PrintableText(const std::string& text) {
  QString s = QString::fromStdString(text);
  for (QChar& c : s)
    if (c.category() == QChar::Other_Control) c = QLatin1Char('?');
  return s;
}

}  // namespace

int TQtPrinter::LineHeight() const { return QFontMetrics(PrinterTextFont(), &printer_).height(); }

int TQtPrinter::TextWidth(const std::string& text) const {
  return QFontMetrics(PrinterTextFont(), &printer_).horizontalAdvance(PrintableText(text));
}

void TQtPrinter::TextOut(int x, int y, const std::string& text) {
  if (!painter_) throw EPrinter("Printer is not currently printing");
  const QFont font = PrinterTextFont();
  painter_->setFont(font);
  painter_->setPen(Qt::black);
  // Qt draws text on its baseline; the position given is the top of the line.
  painter_->drawText(x, y + QFontMetrics(font, &printer_).ascent(), PrintableText(text));
}

bool TQtPrinter::Printing() const { return painter_ != nullptr; }

TCanvas& TQtPrinter::Canvas() {
  if (!canvas_) throw EPrinter("Printer is not currently printing");
  return *canvas_;
}

namespace {
std::unique_ptr<TQtPrinter> defaultPrinter;
void FreeDefaultPrinter() { defaultPrinter.reset(); }
}  // namespace

TPrinter& DefaultPrinter() {
  if (!defaultPrinter) {
    // The QPrinter registers its own clean-up first; post routines run newest first, so this
    // wrapper goes before the QPrinter it refers to.
    QPrinter& printer = Printer();
    defaultPrinter = std::make_unique<TQtPrinter>(printer);
    qAddPostRoutine(FreeDefaultPrinter);
  }
  return *defaultPrinter;
}

// ---- TDibGraphicPrinter ----

TDibGraphicPrinter::TDibGraphicPrinter() : TDibGraphicPrinter(DefaultPrinter()) {}

TDibGraphicPrinter::TDibGraphicPrinter(TPrinter& printer) : printer_(printer) { SetPrintMode(pmFitToPage); }

void TDibGraphicPrinter::SetPrintMode(TPrintMode mode) {
  if (printMode_ == pmFixedSize)
    printer_.SetOrientation(PrintWidth > PrintHeight ? TPrinterOrientation::poLandscape
                                                     : TPrinterOrientation::poPortrait);
  GetPrinterMetrics(metrics_);
  printMode_ = mode;
}

TRect TDibGraphicPrinter::PrintRect(int width, int height, int xDpi, int yDpi) const {
  const TPrinterMetrics& m = metrics_;
  const int64_t W = std::max(width, 1), H = std::max(height, 1);
  int w = 1, h = 1;
  switch (printMode_) {
    case pmImageDpi: {
      // Files that store no resolution count as the screen's.
      const platform::DisplayInfo screen = platform::GetDisplayInfo();
      if (xDpi <= 0) xDpi = screen.pixelsPerInchX;
      if (yDpi <= 0) yDpi = screen.pixelsPerInchY;
      w = PrintSize(MulDiv(W, std::max(m.PixelsPerInchX, 0), std::max(xDpi, 1)));
      h = PrintSize(MulDiv(H, std::max(m.PixelsPerInchY, 0), std::max(yDpi, 1)));
      // Scaled by f, the smaller of PageWidth ÷ w and PageHeight ÷ h, when f < 1 (shrunk to the page,
      // never enlarged); the side that decides f becomes the page's exactly.
      const int64_t pw = std::max(m.PageWidth, 1), ph = std::max(m.PageHeight, 1);
      if (pw * h <= ph * w) {
        if (pw < w) {
          h = PrintSize(MulDiv(h, pw, w));
          w = static_cast<int>(pw);
        }
      } else if (ph < h) {
        w = PrintSize(MulDiv(w, ph, h));
        h = static_cast<int>(ph);
      }
      break;
    }
    case pmFitToPage:
      w = PrintSize(int64_t(m.PageWidth));
      h = PrintSize(MulDiv(H, w, W));
      if (h >= m.PageHeight) {
        h = PrintSize(int64_t(m.PageHeight));
        w = PrintSize(MulDiv(W, h, H));
      }
      break;
    case pmFixedWidth:
      w = PrintSize(m.PixelsPerInchX * PrintWidth);
      h = PrintSize(MulDiv(H, w, W));
      break;
    case pmFixedHeight:
      h = PrintSize(m.PixelsPerInchY * PrintHeight);
      w = PrintSize(MulDiv(W, h, H));
      break;
    case pmFixedSize:
      w = PrintSize(m.PixelsPerInchX * PrintWidth);
      h = PrintSize(m.PixelsPerInchY * PrintHeight);
      break;
    case pmFullPage:
      w = PrintSize(int64_t(m.PageWidth) - 1);
      h = PrintSize(int64_t(m.PageHeight) - 1);
      break;
  }
  if (printMode_ == pmFitToPage || printMode_ == pmFullPage) return Rect(0, 0, w, h);
  // Margins are measured from the paper's edge; one inside the unprintable border puts the picture
  // at the printable area's edge.
  const int mx = std::max(0, TruncInt(m.PixelsPerInchX * LeftMargin) - m.OffsetX);
  const int my = std::max(0, TruncInt(m.PixelsPerInchY * TopMargin) - m.OffsetY);
  return Rect(mx, my, static_cast<int>(std::min<int64_t>(int64_t(w) + mx, INT_MAX)),
              static_cast<int>(std::min<int64_t>(int64_t(h) + my, INT_MAX)));
}

void TDibGraphicPrinter::Print(const TDibGraphic& graphic) {
  if (graphic.IsEmpty() || graphic.Width() <= 0 || graphic.Height() <= 0) return;
  if (ManageDocument)
    printer_.SetOrientation(graphic.Width() <= graphic.Height() ? TPrinterOrientation::poPortrait
                                                                : TPrinterOrientation::poLandscape);
  // Turning the paper changes the page: the rectangle is worked out on the page as it is now.
  GetPrinterMetrics(metrics_);
  const TRect rect = PrintRect(graphic.Width(), graphic.Height(), graphic.XDpi(), graphic.YDpi());
  // The whole picture goes to the printer, which scales it into the rectangle.
  const TRect whole = Rect(0, 0, graphic.Width(), graphic.Height());

  TBusyScope busy;
  if (!ManageDocument) {
    printer_.Canvas().StretchDraw(rect, graphic, whole, TStretchMode::smNearest);
    return;
  }
  printer_.SetTitle(Title);
  printer_.BeginDoc();
  try {
    printer_.Canvas().StretchDraw(rect, graphic, whole, TStretchMode::smNearest);
    printer_.EndDoc();
  } catch (...) {
    if (printer_.Printing()) printer_.Abort();
    throw;
  }
}

}  // namespace quorel
