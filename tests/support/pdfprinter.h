#pragma once
// The program's printer writing a PDF file, as the print tests use it: 100 dpi, Letter in portrait,
// margins 0.5 inch left, 0.25 top, 0.75 right and 1.0 bottom, so the printable area is 725 x 975 printer
// pixels starting at (50, 25) of a page rendered at 100 dpi. Header only: it needs Qt's print support,
// which not every test program links.
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <string>

#include "framework/qt/printer.h"

namespace quorel {

inline void PrintIntoPdf(const std::string& pdf) {
  QPrinter& q = Printer();
  q.setOutputFormat(QPrinter::PdfFormat);
  q.setOutputFileName(QString::fromStdString(pdf));
  q.setResolution(100);
  q.setPageSize(QPageSize(QPageSize::Letter));
  q.setPageOrientation(QPageLayout::Portrait);
  q.setPageMargins(QMarginsF(0.5, 0.25, 0.75, 1.0), QPageLayout::Inch);
}

}  // namespace quorel
