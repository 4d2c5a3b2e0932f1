#pragma once
// Printing one image on a page. TDibGraphicPrinter places a TDibGraphic on the page at a size chosen by
// a print mode, with optional margins, and can run the print job itself. It reaches the printer through
// TPrinter, a small interface that TQtPrinter implements over a QPrinter (a system printer through
// CUPS, or a PDF file); the sizes and positions are plain arithmetic on TPrinterMetrics.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/exceptions.h"
#include "imaging/canvas.h"
#include "imaging/dibgraphic.h"

class QPainter;
class QPrinter;

namespace quorel {

class TPrinterJob;
class TQtCanvas;

enum TPrintMode : uint8_t {
  pmImageDpi = 0,     // the image's own size in inches (from its resolution), shrunk to the page if larger
  pmFitToPage = 1,    // as large as the printable area allows, keeping the proportions
  pmFixedWidth = 2,   // PrintWidth inches wide, proportional height
  pmFixedHeight = 3,  // PrintHeight inches high, proportional width
  pmFixedSize = 4,    // PrintWidth x PrintHeight inches
  pmFullPage = 5,     // the whole printable area, proportions ignored
};

// The printer's page in printer pixels (the resolutions in dots per inch). The printer canvas has its
// origin at the top-left corner of the printable area; the offsets and unprintable borders place that
// area on the paper.
struct TPrinterMetrics {
  int PageWidth = 0;   // printable width
  int PageHeight = 0;  // printable height
  int PixelsPerInchX = 0;
  int PixelsPerInchY = 0;
  int OffsetY = 0;            // from the paper's top edge to the printable area
  int OffsetX = 0;            // from the paper's left edge to the printable area
  int BottomUnprintable = 0;  // from the printable area to the paper's bottom edge
  int RightUnprintable = 0;   // from the printable area to the paper's right edge
  friend bool operator==(const TPrinterMetrics&, const TPrinterMetrics&) = default;
};

enum class TPrinterOrientation { poPortrait, poLandscape };

// What printing needs from a printer.
class TPrinter {
public:
  virtual ~TPrinter() = default;
  // The page as the current paper, orientation and resolution make it.
  virtual TPrinterMetrics Metrics() const = 0;
  virtual void SetOrientation(TPrinterOrientation orientation) = 0;
  // The job's title (the document name the print queue or the PDF shows).
  virtual void SetTitle(const std::string& title) = 0;
  // Opens a job; EPrinter "Printing in progress" when one is open already, EPrinter when the printer
  // cannot start one.
  virtual void BeginDoc() = 0;
  // Closes the job and hands it to the printer; EPrinter when no job is open or the printer reports a
  // failure (the job is closed either way).
  virtual void EndDoc() = 0;
  // Drops the open job; never raises.
  virtual void Abort() = 0;
  // Starts a new page of the open job; EPrinter when no job is open or the printer cannot.
  virtual void NewPage() { throw EPrinter("This printer cannot start a new page"); }
  // Text in the printer's text font (DejaVu Sans, 8 points at the printer's resolution): the height
  // of a line, the width of Text, and Text drawn with the top-left corner of its line at (X, Y) on the
  // open job's page. Control characters print as "?".
  virtual int LineHeight() const { return 0; }
  virtual int TextWidth(const std::string& text) const {
    (void)text;
    return 0;
  }
  virtual void TextOut(int x, int y, const std::string& text) {
    (void)x, (void)y, (void)text;
    throw EPrinter("This printer cannot print text");
  }
  virtual bool Printing() const = 0;
  // The page's canvas while a job is open; EPrinter "Printer is not currently printing" otherwise.
  virtual TCanvas& Canvas() = 0;
};

// A TPrinter over a QPrinter. Pictures go into the job losslessly at their own pixel size; the
// printer scales them. Each job is a TPrinterJob (framework/qt/printer.h): a PDF file is written only
// whole, and a failed job leaves the printer ready for the next with its setup.
class TQtPrinter : public TPrinter {
public:
  explicit TQtPrinter(QPrinter& printer);
  ~TQtPrinter() override;
  TQtPrinter(const TQtPrinter&) = delete;
  TQtPrinter& operator=(const TQtPrinter&) = delete;

  TPrinterMetrics Metrics() const override;
  void SetOrientation(TPrinterOrientation orientation) override;
  void SetTitle(const std::string& title) override;
  void BeginDoc() override;
  void EndDoc() override;
  void Abort() override;
  void NewPage() override;
  int LineHeight() const override;
  int TextWidth(const std::string& text) const override;
  void TextOut(int x, int y, const std::string& text) override;
  bool Printing() const override;
  TCanvas& Canvas() override;

private:
  QPrinter& printer_;
  std::unique_ptr<TPrinterJob> job_;
  std::unique_ptr<TQtCanvas> canvas_;
};

// The program's printer (the framework's shared QPrinter) as a TPrinter.
TPrinter& DefaultPrinter();

class TDibGraphicPrinter {
public:
  // Prints on the program's printer.
  TDibGraphicPrinter();
  explicit TDibGraphicPrinter(TPrinter& printer);

  TPrintMode PrintMode() const { return printMode_; }
  // When the mode being replaced is pmFixedSize, turns the paper to landscape if PrintWidth is larger
  // than PrintHeight (else portrait); then reads the printer's metrics again.
  void SetPrintMode(TPrintMode mode);

  double PrintWidth = 5.0;  // inches, for pmFixedWidth and pmFixedSize
  double PrintHeight = 5.0;  // inches, for pmFixedHeight and pmFixedSize
  // On: Print runs its own job (orientation, title, BeginDoc, EndDoc). Off: the caller has a job open
  // and Print only draws on it.
  bool ManageDocument = true;
  double LeftMargin = 0;  // inches from the paper's left edge; not for pmFitToPage and pmFullPage
  double TopMargin = 0;   // inches from the paper's top edge
  std::string Title = "Quorel";

  const TPrinterMetrics& Metrics() const { return metrics_; }
  void GetPrinterMetrics(TPrinterMetrics& metrics) const { metrics = printer_.Metrics(); }

  // The rectangle, in printer pixels from the printable area's corner, that an image of Width x Height
  // pixels at XDpi x YDpi (0: the screen's) is printed into under the current mode, margins and
  // metrics. Sizes truncate toward zero and are at least 1.
  TRect PrintRect(int width, int height, int xDpi, int yDpi) const;

  // Prints the image. An empty image prints nothing and opens no job. With ManageDocument on, the
  // paper is turned to suit the image (portrait unless wider than high) and a failure while printing
  // aborts the job before the error passes on.
  void Print(const TDibGraphic& graphic);

private:
  TPrinter& printer_;
  TPrintMode printMode_ = pmImageDpi;
  TPrinterMetrics metrics_;
};

}  // namespace quorel
