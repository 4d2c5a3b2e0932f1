#pragma once
// The program's one printer object: the system's default printer (through CUPS), shared by every
// window that prints and by the print and page-setup dialogs, so a choice made in a dialog holds for
// the next print. Created on first use (after the QApplication exists), freed with the application.
class QPrinter;

namespace quorel {

QPrinter& Printer();

}  // namespace quorel
