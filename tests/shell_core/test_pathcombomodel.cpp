// The path combo box's entries over a scripted machine (mounts "/", "/home" and a USB stick at
// /media/usb): the permanent entries and their order, the chain of a chosen folder, typed addresses
// and drives that come and go.
#include <gtest/gtest.h>

#include "shell/core/pathcombomodel.h"
#include "support/fakemachine.h"

using namespace quorel;

namespace {

class PathComboModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs = MakeFakeMachine();
    ns = std::make_unique<TShellNamespace>(fs, std::make_shared<TFakeShellProvider>());
    model = std::make_unique<TGXPathComboModel>(*ns);
    model->BuildCore();
  }

  void SetMounts(bool withStick) { SetStickMounted(*fs, withStick); }

  // "name/indent" for every entry, "*" marking the current one and "+" the chain entries.
  std::vector<std::string> Listing() const {
    std::vector<std::string> out;
    for (int i = 0; i < model->Count(); ++i) {
      const TPathComboItem& item = model->Items()[static_cast<size_t>(i)];
      out.push_back(item.displayName + "/" + std::to_string(item.indent) + (item.permanent ? "" : "+") +
                    (i == model->CurrentIndex() ? "*" : ""));
    }
    return out;
  }

  TItemIdList List(const std::string& path) { return *ns->ParsePath(path); }

  std::shared_ptr<TFakeFileSystem> fs;
  std::unique_ptr<TShellNamespace> ns;
  std::unique_ptr<TGXPathComboModel> model;
};

const std::vector<std::string> kPermanent = {"Desktop/0*", "Computer/1", "File System/2", "home/2", "usb/2",
                                             "Home/1",     "Trash/1",    "project/1"};

TEST_F(PathComboModelTest, ListsDesktopComputerItsDrivesAndTheDesktopsFoldersInSortOrder) {
  EXPECT_EQ(Listing(), kPermanent);
  EXPECT_EQ(model->CurrentText(), "Desktop");
  // Drives and desktop folders are file-system entries: with virtual locations hidden nothing changes.
  model->ShowVirtualFolders = false;
  model->BuildCore();
  EXPECT_EQ(Listing(), kPermanent);
  for (const TPathComboItem& item : model->Items()) {
    const bool alwaysVirtual = item.indent <= 1 && (item.displayName == "Desktop" || item.displayName == "Computer");
    if (!alwaysVirtual) {
      EXPECT_FALSE(item.isVirtual) << item.displayName;
    }
  }
}

TEST_F(PathComboModelTest, ADeepFolderHangsUnderItsDriveAndAMountRootReplacesTheChain) {
  EXPECT_TRUE(model->SetPIDL(List("/media/usb/photos/2024")));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Desktop/0", "Computer/1", "File System/2", "home/2", "usb/2",
                                                 "photos/3+", "2024/4+*", "Home/1", "Trash/1", "project/1"}));
  EXPECT_EQ(model->AddressText(), "/media/usb/photos/2024");
  EXPECT_FALSE(model->SetPIDL(model->CurrentList()));  // already there

  EXPECT_TRUE(model->SetPIDL(List("/media/usb")));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Desktop/0", "Computer/1", "File System/2", "home/2", "usb/2*",
                                                 "Home/1", "Trash/1", "project/1"}));

  // A folder of the home folder hangs under Home, the nearest always-listed entry.
  EXPECT_TRUE(model->SetPIDL(List("/home/u/pics")));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Desktop/0", "Computer/1", "File System/2", "home/2", "usb/2",
                                                 "Home/1", "pics/2+*", "Trash/1", "project/1"}));
  EXPECT_TRUE(model->SetPIDL(TItemIdList()));
  EXPECT_EQ(Listing(), kPermanent);
}

TEST_F(PathComboModelTest, TypedAddressesNameFoldersOnly) {
  struct TCase {
    const char* text;
    const char* path;  // nullptr: not resolved; "" a location without a path
    const char* name;
  } cases[] = {
      {"/media/usb/photos", "/media/usb/photos", "photos"},
      {"/media/usb/photos/", "/media/usb/photos", "photos"},
      {"~/pics", "/home/u/pics", "pics"},
      {"~", "/home/u", "u"},
      {"file:///home/u/pics", "/home/u/pics", "pics"},
      {"computer", "", "Computer"},
      {"DESKTOP", "", "Desktop"},
      {"/media/usb/photos/a.png", nullptr, nullptr},  // a file is no place to go
      {"/media/usb/nothing", nullptr, nullptr},
      {"nothing at all", nullptr, nullptr},
      {"~nobody/x", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    const auto list = model->DecodeAddress(c.text);
    if (!c.path) {
      EXPECT_FALSE(list) << c.text;
      continue;
    }
    ASSERT_TRUE(list) << c.text;
    EXPECT_EQ(ns->PathOf(*list).value_or(""), c.path) << c.text;
  }
}

TEST_F(PathComboModelTest, ARemovedDriveUnderTheChainMovesTheBoxToComputerAndComesBackInOrder) {
  ASSERT_TRUE(model->SetPIDL(List("/media/usb/photos")));
  const TItemIdList stick = List("/media/usb");
  SetMounts(false);
  ns->FlushCache();
  EXPECT_TRUE(model->FileChange(TDriveEvent::Removed, stick));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Desktop/0", "Computer/1*", "File System/2", "home/2", "Home/1",
                                                 "Trash/1", "project/1"}));

  SetMounts(true);
  ns->FlushCache();
  ASSERT_TRUE(model->SetPIDL(List("/home/u/pics")));
  EXPECT_FALSE(model->FileChange(TDriveEvent::Added, stick));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Desktop/0", "Computer/1", "File System/2", "home/2", "usb/2",
                                                 "Home/1", "pics/2+*", "Trash/1", "project/1"}));
  EXPECT_FALSE(model->FileChange(TDriveEvent::Added, stick));  // already listed

  // A drive that is not under the current chain goes without moving the box.
  SetMounts(false);
  ns->FlushCache();
  EXPECT_FALSE(model->FileChange(TDriveEvent::Removed, stick));
  EXPECT_EQ(model->AddressText(), "/home/u/pics");
  EXPECT_EQ(model->Count(), 8);
}

}  // namespace
