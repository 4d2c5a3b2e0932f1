// The key sender on a real X server with openbox: a window of ours receives what the sender types,
// character for character on a US keyboard and through AltGr on a German one, and Alt+F4 sent to it
// makes the window manager close it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <cstdlib>
#include <memory>

#include "app/core/sendkey.h"
#include "framework/dialogs.h"
#include "platform/x11/x11desktop.h"
#include "support/testdirs.h"
#include "support/xcbapp.h"
#include "support/xserver.h"

using namespace quorel;

namespace {

std::string WindowInfo(unsigned long id) {
  std::string out;
  RunProgram({"xwininfo", "-id", std::to_string(id)}, &out);
  return out;
}

}  // namespace

TEST(SendKeyOnX, TypesIntoAWindowOfOurs) {
  for (const char* tool : {"Xvfb", "openbox", "xwininfo", "setxkbmap"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  TXServer server("640x480x24");
  ASSERT_TRUE(server.Running());
  ASSERT_TRUE(server.StartOpenbox());  // its default bindings close a window on Alt+F4
  ASSERT_EQ(RunProgram({"setxkbmap", "us"}), 0);
  // The application ends before the server it is connected to.
  auto app = MakeXcbApplication();
  SetProcessMessagesHandler([] { QCoreApplication::processEvents(); });
  {
    auto desktop = platform::X11Desktop::Open();
    const platform::DesktopServices services = desktop->Services();
    ASSERT_TRUE(services.input->Available());
    TSendKey sender(services.input, services.windows);

    QLineEdit receiver;
    receiver.setWindowTitle("receiver");
    receiver.resize(320, 40);
    receiver.show();
    const unsigned long id = receiver.winId();
    ASSERT_TRUE(PumpUntil([&] { return WindowInfo(id).find("IsViewable") != std::string::npos; }));

    sender.SendKeysTo("Hello, World!", id);
    EXPECT_TRUE(PumpUntil([&] { return receiver.text() == "Hello, World!"; })) << receiver.text().toStdString();
    EXPECT_EQ(services.windows->ActiveWindow(), id);

    // A German keyboard types the backslash with AltGr.
    ASSERT_EQ(RunProgram({"setxkbmap", "de"}), 0);
    ASSERT_TRUE(PumpUntil([&] {
      const auto stroke = services.input->KeyScan(U'\\');
      return stroke && stroke->shiftState == 6;
    }));
    receiver.clear();
    sender.SendKeysTo("a\\b", id);
    EXPECT_TRUE(PumpUntil([&] { return receiver.text() == "a\\b"; })) << receiver.text().toStdString();

    // Openbox grabs its keys again after the layout change; until it has, Alt+F4 reaches the window itself.
    // So the keys are sent again while the window stays open (at most five times).
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
      sender.SendKeysTo("@{F4}", id);
      closed = PumpUntil([&] { return !receiver.isVisible(); }, 1000);
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(PumpUntil([&] { return WindowInfo(id).find("IsViewable") == std::string::npos; }))
        << WindowInfo(id);
  }
  SetProcessMessagesHandler(nullptr);
  app.reset();
}
