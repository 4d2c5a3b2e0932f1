/*
 * Maps a help request to an HTML page path in the help folder and opens it through a replaceable
 * opener, by default the desktop launcher. Show checks that the page exists as a regular file,
 * then calls the opener with a failure callback. A missing page, an opener that answers false, or
 * a failure reported later each bring up the same "Error" box naming the page path.
 */
#include "framework/qt/helpviewer.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QString>

#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "platform/launcher.h"

namespace quorel {

namespace {

bool OpenWithDesktop(const std::string& path, platform::ExitReport onFailure) {
  return platform::GetDesktopLauncher().OpenFile(path, std::move(onFailure)).Ok();
}

bool IsReadablePage(const std::string& path) {
  struct stat st {};
  // Only existence as a regular file is checked; a directory fails, and permission to read is left
  // to the opener.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

QtHelpViewer::QtHelpViewer(std::string folder, TOpenPage open)
    : folder_(std::move(folder)), open_(open ? std::move(open) : TOpenPage(OpenWithDesktop)) {}

void QtHelpViewer::ShowContents() { Show(PagePath(platform::HelpCommand::Contents, 0)); }

void QtHelpViewer::ShowContext(int context) { Show(PagePath(platform::HelpCommand::Context, context)); }

std::string QtHelpViewer::PagePath(platform::HelpCommand command, int context) const {
  // Example: context 42 in folder "/opt/q/help" gives "/opt/q/help/42.html"; the number is not
  // range-checked, so -3 gives "-3.html".
  const std::string page = command == platform::HelpCommand::Contents ? "index.html" : std::to_string(context) + ".html";
  return folder_ + "/" + page;
}

void QtHelpViewer::Show(const std::string& page) {
  // The lambda holds its own copy of page, so a failure reported after Show returns can still name
  // it.
  const auto cannotOpen = [page] {
    MessageDlg(Format("Cannot open the help page \"%s\".", page.c_str()), "Error", TMsgDlgType::mtError, mbOK);
  };
  // The && stops before the opener for a missing page, so the box shows once, from the line below.
  if (IsReadablePage(page) && open_(page, [cannotOpen](const std::string&) { cannotOpen(); })) return;
  cannotOpen();
}

std::string ProgramHelpFolder() { return QCoreApplication::applicationDirPath().toStdString() + "/help"; }

void InstallQtHelpViewer() {
  // A function-local static is built on the first call and lives until exit, so the pointer handed
  // to SetHelpViewer stays valid; later calls install the same viewer again.
  static QtHelpViewer viewer(ProgramHelpFolder());
  platform::SetHelpViewer(&viewer);
}

}  // namespace quorel
