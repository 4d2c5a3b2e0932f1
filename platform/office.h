#pragma once
// Office automation: pasting the clipboard's picture into a running word processor or presentation
// program, step by step, so that the paste routines (app/core/officepaste.h) decide what to ask and in
// which order while the automation only does each step. A step that fails raises OfficeError.
//
// No word processor or presentation program on this desktop offers an automation interface, so the
// real backend (UnavailableOffice) raises "not available" at the first step; the program then shows the
// caller's "not installed" message, and the picture stays on the clipboard for a paste by hand. Tests
// install a FakeOffice, which follows a script and records each step. All calls come from the GUI thread.
#include <stdexcept>
#include <string>
#include <vector>

namespace quorel::platform {

enum class OfficeProgram { WordProcessor, Presentation };

class OfficeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class OfficeAutomation {
public:
  virtual ~OfficeAutomation() = default;

  // Connects to the program's running instance: true when it runs, false when it does not.
  virtual bool ConnectRunning(OfficeProgram program) = 0;
  // Starts a new instance and connects to it.
  virtual void StartNew(OfficeProgram program) = 0;
  // Makes the connected instance visible.
  virtual void Show(OfficeProgram program) = 0;
  // Adds a new document (or presentation with a window) to the connected instance.
  virtual void AddDocument(OfficeProgram program) = 0;
  // Makes the active document's (or presentation's view's) insertion point the paste target; false
  // when no document is open.
  virtual bool UseActiveDocument(OfficeProgram program) = 0;
  // Pastes the clipboard at the target of the last AddDocument or UseActiveDocument.
  virtual void Paste(OfficeProgram program) = 0;
  // Lets go of the connection (always called at the end, also after a failure).
  virtual void Release(OfficeProgram program) = 0;
};

// The installed automation (never null; the real one, UnavailableOffice, unless a test installed another).
OfficeAutomation& GetOfficeAutomation();
// Installs Office (not owned; nullptr installs the real one). Returns the previous one.
OfficeAutomation* SetOfficeAutomation(OfficeAutomation* office);

// The real backend: no office program can be automated here.
class UnavailableOffice : public OfficeAutomation {
public:
  bool ConnectRunning(OfficeProgram program) override;
  void StartNew(OfficeProgram program) override;
  void Show(OfficeProgram program) override;
  void AddDocument(OfficeProgram program) override;
  bool UseActiveDocument(OfficeProgram program) override;
  void Paste(OfficeProgram program) override;
  void Release(OfficeProgram) override {}
};

// A scripted office program: running or not, with or without a document open, and a step that fails.
// Each step is recorded by its name; the presentation program's steps carry the slots of its
// application interface that the step stands for. Installs itself while it lives.
class FakeOffice : public OfficeAutomation {
public:
  FakeOffice();
  ~FakeOffice() override;
  FakeOffice(const FakeOffice&) = delete;
  FakeOffice& operator=(const FakeOffice&) = delete;

  bool running = true;
  bool documentOpen = true;
  std::string failAt;  // the step name that raises (e.g. "Paste"); "" for none
  // The steps taken, in order, e.g. "ConnectRunning", "AddDocument [7 Presentations, 13 Add]".
  std::vector<std::string> steps;
  int pastes = 0;

  bool ConnectRunning(OfficeProgram program) override;
  void StartNew(OfficeProgram program) override;
  void Show(OfficeProgram program) override;
  void AddDocument(OfficeProgram program) override;
  bool UseActiveDocument(OfficeProgram program) override;
  void Paste(OfficeProgram program) override;
  void Release(OfficeProgram program) override;

private:
  void Step(OfficeProgram program, const std::string& name, const char* slots);
  OfficeAutomation* previous_;
};

}  // namespace quorel::platform
