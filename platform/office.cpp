/*
 * Keeps one installed OfficeAutomation in a file-scope pointer that starts at the
 * UnavailableOffice instance and is swapped by SetOfficeAutomation. Every UnavailableOffice step
 * except Release throws OfficeError naming the program, so a paste stops at its first step.
 * FakeOffice installs itself when built and puts back the automation it replaced when destroyed.
 * Each of its steps goes through Step, which records the step and throws when its name equals
 * failAt.
 */
#include "platform/office.h"

namespace quorel::platform {
namespace {

UnavailableOffice realOffice;
// Never null, because SetOfficeAutomation turns nullptr into the real instance.
OfficeAutomation* installed = &realOffice;

// Being noreturn lets the bool-returning overrides below end without a return statement.
[[noreturn]] void NotAvailable(OfficeProgram program) {
  throw OfficeError(program == OfficeProgram::WordProcessor ? "No word processor can be automated here."
                                                            : "No presentation program can be automated here.");
}

}  // namespace

OfficeAutomation& GetOfficeAutomation() { return *installed; }

OfficeAutomation* SetOfficeAutomation(OfficeAutomation* office) {
  // The previous pointer is returned even when it is the real instance, so passing it back to this
  // function restores the earlier state exactly.
  OfficeAutomation* previous = installed;
  installed = office ? office : &realOffice;
  return previous;
}

bool UnavailableOffice::ConnectRunning(OfficeProgram program) { NotAvailable(program); }
void UnavailableOffice::StartNew(OfficeProgram program) { NotAvailable(program); }
void UnavailableOffice::Show(OfficeProgram program) { NotAvailable(program); }
void UnavailableOffice::AddDocument(OfficeProgram program) { NotAvailable(program); }
bool UnavailableOffice::UseActiveDocument(OfficeProgram program) { NotAvailable(program); }
void UnavailableOffice::Paste(OfficeProgram program) { NotAvailable(program); }

FakeOffice::FakeOffice() : previous_(SetOfficeAutomation(this)) {}

FakeOffice::~FakeOffice() { SetOfficeAutomation(previous_); }

void FakeOffice::Step(OfficeProgram program, const std::string& name, const char* slots) {
  // The step is recorded before the failAt check, so a failing step still appears in steps. With
  // failAt "Paste", a presentation paste records "Paste [11 ActiveWindow, 17 View, 14 Paste]" and
  // then throws before pastes is incremented.
  steps.push_back(program == OfficeProgram::Presentation && slots ? name + " [" + slots + "]" : name);
  if (name == failAt) throw OfficeError("The step " + name + " failed.");
}

bool FakeOffice::ConnectRunning(OfficeProgram program) {
  Step(program, "ConnectRunning", "GetActiveObject");
  return running;
}

void FakeOffice::StartNew(OfficeProgram program) {
  Step(program, "StartNew", "CoCreateInstance");
  // A fresh instance has no document, so UseActiveDocument returns false after this until
  // AddDocument runs.
  running = true;
  documentOpen = false;
}

void FakeOffice::Show(OfficeProgram program) { Step(program, "Show", "44 Visible"); }

void FakeOffice::AddDocument(OfficeProgram program) {
  Step(program, "AddDocument", "7 Presentations, 13 Add");
  documentOpen = true;
}

bool FakeOffice::UseActiveDocument(OfficeProgram program) {
  Step(program, "UseActiveDocument", "11 ActiveWindow, 17 View, 9");
  return documentOpen;
}

void FakeOffice::Paste(OfficeProgram program) {
  Step(program, "Paste", "11 ActiveWindow, 17 View, 14 Paste");
  ++pastes;
}

// The null slots make Release appear as plain "Release" for both programs.
void FakeOffice::Release(OfficeProgram program) { Step(program, "Release", nullptr); }

}  // namespace quorel::platform
