#include "app/core/officepaste.h"

#include <string>

#include "framework/dialogs.h"
#include "platform/office.h"

namespace quorel {
namespace {

using platform::OfficeProgram;

// The steps both programs share: connect; when not running ask, then start, show and add a document;
// when running use the open document or add one; paste. The word processor is shown after its new
// document is added, the presentation program before (and again after pasting into a running one).
int InsertClipboard(OfficeProgram program, const std::string& question) {
  platform::OfficeAutomation& office = platform::GetOfficeAutomation();
  const bool presentation = program == OfficeProgram::Presentation;
  int result = 1;
  try {
    if (!office.ConnectRunning(program)) {
      if (MessageDlg(question, "Warning", TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes) {
        office.StartNew(program);
        if (presentation) office.Show(program);
        office.AddDocument(program);
        if (!presentation) office.Show(program);
        office.Paste(program);
      }
    } else {
      if (office.UseActiveDocument(program)) {
        office.Paste(program);
      } else {
        office.AddDocument(program);
        if (!presentation) ProcessMessages();
        office.Paste(program);
        if (presentation) ProcessMessages();
      }
      if (presentation) office.Show(program);
    }
  } catch (const platform::OfficeError&) {
    result = 0;
  }
  try {
    office.Release(program);
  } catch (const platform::OfficeError&) {
    result = 0;
  }
  return result;
}

}  // namespace

int InsertClipboardIntoDocument() {
  return InsertClipboard(OfficeProgram::WordProcessor,
                         "MS Word is not currently running. Do you want\nto insert this image in a new session of MS Word?");
}

int InsertClipboardIntoPresentation() {
  return InsertClipboard(OfficeProgram::Presentation,
                         "MS PowerPoint is not currently running. Do you want\nto insert this image in a new session of MS PowerPoint?");
}

}  // namespace quorel
