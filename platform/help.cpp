/*
 * Holds the installed help viewer behind a do-nothing fallback; FakeHelpViewer installs itself
 * when built and puts back the previous viewer when destroyed.
 */
#include "platform/help.h"

namespace quorel::platform {

namespace {

class NoHelpViewer : public HelpViewer {
public:
  void ShowContents() override {}
  void ShowContext(int) override {}
};

NoHelpViewer g_noHelp;
HelpViewer* g_viewer = &g_noHelp;

}  // namespace

HelpViewer& GetHelpViewer() { return *g_viewer; }

HelpViewer* SetHelpViewer(HelpViewer* viewer) {
  HelpViewer* previous = g_viewer;
  // Null maps to the fallback, so GetHelpViewer always has a viewer.
  g_viewer = viewer ? viewer : &g_noHelp;
  return previous;
}

FakeHelpViewer::FakeHelpViewer() : previous_(SetHelpViewer(this)) {}

FakeHelpViewer::~FakeHelpViewer() { SetHelpViewer(previous_); }

}  // namespace quorel::platform
