// The path combo box on a real X server with openbox, typed into with xdotool: a folder path and Return
// selects that folder; a text that names no folder and Return puts the shown folder's path back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <cstdlib>
#include <memory>

#include "shell/pathcombobox.h"
#include "support/fakemachine.h"
#include "support/testdirs.h"
#include "support/xcbapp.h"
#include "support/xserver.h"

using namespace quorel;

TEST(PathComboBoxOnX, TypedFolderAndReturnSelectsItOtherTextIsPutBack) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  TXServer server("640x480x24");
  ASSERT_TRUE(server.Running());
  ASSERT_TRUE(server.StartOpenbox());
  auto app = MakeXcbApplication();  // ends before the server
  {
    auto fs = MakeFakeMachine();
    TShellNamespace ns(fs, std::make_shared<TFakeShellProvider>());
    TGXPathComboBox box(ns);
    box.SetStyle(psAddress);
    box.setWindowTitle("pathcombo");
    box.resize(320, 30);
    box.show();
    const std::string id = std::to_string(box.winId());
    ASSERT_TRUE(PumpUntil([&] { return !ProgramOutput({"xdotool", "search", "--onlyvisible", "--name", "^pathcombo$"}).empty(); }));
    ProgramOutput({"xdotool", "windowactivate", "--sync", id});
    ASSERT_TRUE(PumpUntil([&] { return box.lineEdit()->hasFocus(); }));

    // Types over the edit's text, waits until the box has it, then presses Return.
    auto typeLine = [&](const std::string& text) {
      ProgramOutput({"xdotool", "key", "ctrl+a"});
      ProgramOutput({"xdotool", "type", "--delay", "10", text});
      ASSERT_TRUE(PumpUntil([&] { return box.lineEdit()->text().toStdString() == text; }))
          << box.lineEdit()->text().toStdString();
      ProgramOutput({"xdotool", "key", "Return"});
    };
    typeLine("/media/usb/photos");
    EXPECT_TRUE(PumpUntil([&] { return ns.PathOf(box.PIDL()).value_or("") == "/media/usb/photos"; }))
        << box.lineEdit()->text().toStdString();
    EXPECT_EQ(box.lineEdit()->text(), "/media/usb/photos");

    typeLine("no such folder");
    EXPECT_TRUE(PumpUntil([&] { return box.lineEdit()->text() == "/media/usb/photos"; }))
        << box.lineEdit()->text().toStdString();
    EXPECT_EQ(ns.PathOf(box.PIDL()).value_or(""), "/media/usb/photos") << box.DisplayText().toStdString();
  }
  app.reset();
}
