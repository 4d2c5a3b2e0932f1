#include "framework/qt/printer.h"

#include <QCoreApplication>
#include <QPrinter>

namespace quorel {
namespace {

QPrinter* sharedPrinter = nullptr;

void FreePrinter() {
  delete sharedPrinter;
  sharedPrinter = nullptr;
}

}  // namespace

QPrinter& Printer() {
  if (!sharedPrinter) {
    sharedPrinter = new QPrinter(QPrinter::HighResolution);
    qAddPostRoutine(FreePrinter);
  }
  return *sharedPrinter;
}

}  // namespace quorel
