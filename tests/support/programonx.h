#pragma once
// A fixture for tests that drive the program as a user does: a private X server (800 x 600) with openbox
// (Print left to the program), this process readied to start the program on it, capture settings, and
// the test's folders. Header only, as it needs the application's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/core/settings.h"
#include "support/bannerscreen.h"
#include "support/testdirs.h"
#include "support/xserver.h"

namespace quorel {

class TProgramOnXTest : public ::testing::Test {
protected:
  // Starts the server (a screen of Screen) and openbox and readies the environment. SetUp calls it, once
  // the tools the test needs are known to be there, under ASSERT_NO_FATAL_FAILURE.
  void StartServer(const std::string& screen = "800x600x24") {
    server_ = std::make_unique<TXServer>(screen);
    ASSERT_TRUE(server_->Running());
    PrepareProgramEnvironment(work_);
    setenv("BROWSER", "true", 1);  // a click on a banner opens nothing
    std::ofstream(work_.path + "/rc.xml") << kOpenboxCloseKeyOnly;
    ASSERT_TRUE(server_->StartOpenbox(work_.path + "/rc.xml"));
  }

  // The program and the helper windows end with the server.
  void TearDown() override { server_.reset(); }

  // Capture only, in PNG, with the mode given; the record is read afresh at every capture.
  void Settings(int mode) {
    TConfigRecord rec = ReadSettings();
    rec.CaptureMode = mode;
    rec.PrintMode = 2;
    rec.CaptureFormat = 4;
    WriteSettings(rec);
  }

  void StartProgram() { ASSERT_FALSE(StartProgramToMainWindow(*server_).empty()); }

  std::string File(const std::string& name) const { return work_.path + "/" + name; }
  std::string Work(const std::string& name) const { return work_.WorkFile(name); }

  TTempWorkFolder work_;
  std::unique_ptr<TXServer> server_;
};

}  // namespace quorel
