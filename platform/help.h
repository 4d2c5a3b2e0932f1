#pragma once
// The help viewer: the program's help pages shown by their table of contents or by a context number
// (101 main screen, 102 editor, 103 settings, 104 thumbnails viewer, 201 quick start, 203 ordering).
// The program installs the real viewer at start-up (framework/qt/helpviewer.h: pages in the "help"
// folder beside the program, opened by the desktop); tests install a FakeHelpViewer, which records each
// request. With nothing installed, requests do nothing. All calls come from the GUI thread.
#include <vector>

namespace quorel::platform {

enum class HelpCommand { Contents, Context };

class HelpViewer {
public:
  virtual ~HelpViewer() = default;
  virtual void ShowContents() = 0;
  virtual void ShowContext(int context) = 0;
};

// The installed viewer (never null).
HelpViewer& GetHelpViewer();
// Installs Viewer (not owned; nullptr installs the one that does nothing). Returns the previous one.
HelpViewer* SetHelpViewer(HelpViewer* viewer);

// Records every request as (command, context; 0 for the contents). Installs itself while it lives.
class FakeHelpViewer : public HelpViewer {
public:
  struct Request {
    HelpCommand command;
    int context;
    bool operator==(const Request&) const = default;
  };

  FakeHelpViewer();
  ~FakeHelpViewer() override;
  FakeHelpViewer(const FakeHelpViewer&) = delete;
  FakeHelpViewer& operator=(const FakeHelpViewer&) = delete;

  void ShowContents() override { requests.push_back({HelpCommand::Contents, 0}); }
  void ShowContext(int context) override { requests.push_back({HelpCommand::Context, context}); }

  std::vector<Request> requests;

private:
  HelpViewer* previous_;
};

}  // namespace quorel::platform
