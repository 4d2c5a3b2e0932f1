#pragma once
// The real help viewer: help pages are HTML files in a help folder, "index.html" for the contents and
// "<context>.html" for a context number, opened by the desktop's handler for local files. A page that
// is missing or that the desktop cannot open, at once or when its opener ends with a failure later, is
// reported in an "Error" message box naming the page.
#include <functional>
#include <string>

#include "platform/help.h"
#include "platform/launcher.h"

namespace quorel {

class QtHelpViewer : public platform::HelpViewer {
public:
  // Open shows the page at a path and returns whether it started to; OnFailure hears when the opening
  // fails later (tests record instead of opening).
  using TOpenPage = std::function<bool(const std::string& path, platform::ExitReport onFailure)>;

  // Folder: the help folder; Open: the desktop launcher's OpenFile when empty.
  explicit QtHelpViewer(std::string folder, TOpenPage open = {});

  void ShowContents() override;
  void ShowContext(int context) override;

  // The page of a request: Folder + "/index.html" or Folder + "/<context>.html".
  std::string PagePath(platform::HelpCommand command, int context) const;

private:
  void Show(const std::string& page);

  std::string folder_;
  TOpenPage open_;
};

// The help folder the build puts beside the program: the program's folder + "/help".
std::string ProgramHelpFolder();

// Installs a QtHelpViewer on ProgramHelpFolder() as the program's help viewer (InstallQtFramework does).
void InstallQtHelpViewer();

}  // namespace quorel
