// The mount table and the drives Computer shows: fixtures of the kernel's text, and the test machine's
// own table against findmnt.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "shell/core/mountinfo.h"
#include "shell/core/shellnamespace.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// Mount-table fixture: each line holds an id, a parent id, major:minor, a root, a mount point,
// options, optional fields ending at "-", then the type, source and super options. Mount points
// use octal escapes, such as \040 for a blank, as the expectations below show. Every line after
// the fieldless one is malformed in some way except the \134 line.
const char* kTable =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "29 28 8:2 / /home rw,relatime shared:2 - ext4 /dev/sda2 rw\n"
    "30 28 8:17 / /media/u/My\\040Stick rw,nosuid master:3 - vfat /dev/sdb1 rw\n"
    "31 28 8:2 /u/pics /srv/pics rw - ext4 /dev/sda2 rw\n"                       // bind repeat
    "32 28 0:40 / /mnt/nas rw - nfs4 nas:/export rw\n"
    "33 28 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
    "34 28 0:41 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "35 28 11:0 / /run/media/u/DISC ro - iso9660 /dev/sr0 ro\n"
    "36 28 0:42 / /tmp rw - tmpfs tmpfs rw\n"
    "broken line without fields\n"
    "37 28 8:3 / /data rw - ext4\n"                                               // no source
    "38 28 x:3 / /bad rw - ext4 /dev/sda3 rw\n"                                   // bad device
    "39 28 8:33 / /mnt/usb\\134back rw - exfat /dev/sdc1 rw\n"
    "40 28 8:34 / /mnt/nul\\000name rw - ext4 /dev/sdc2 rw\n"                    // not a path
    "41 28 8:35 / relative rw - ext4 /dev/sdc3 rw\n";

// Sources under /dev/sd, plus /dev/sr0, count as block devices; nas:/export, tmpfs and /dev/loop0
// do not.
bool IsBlock(const std::string& source) { return source.rfind("/dev/sd", 0) == 0 || source == "/dev/sr0"; }

}  // namespace

// Five of the 16 lines are dropped: the fieldless line, the one with no source, the non-numeric
// device, the mount point holding an escaped NUL, and the relative mount point. The remaining 11
// stay in table order, so index 6 is the read-only squashfs line and the last entry is the \134
// line.
TEST(MountInfo, ParsesFieldsDecodesEscapesAndSkipsMalformedLines) {
  const auto table = ParseMountInfo(kTable);
  ASSERT_EQ(table.size(), 11u);
  EXPECT_EQ(table[1].mountPoint, "/");
  EXPECT_EQ(table[1].fsType, "ext4");  // the optional "shared:1" field is skipped
  EXPECT_EQ(table[1].source, "/dev/sda1");
  EXPECT_EQ(table[3].mountPoint, "/media/u/My Stick");
  EXPECT_EQ(table[3].devMajor, 8u);
  EXPECT_EQ(table[3].devMinor, 17u);
  EXPECT_EQ(table[4].root, "/u/pics");
  EXPECT_TRUE(table[6].readOnly);
  EXPECT_EQ(table.back().mountPoint, "/mnt/usb\\back");
}

TEST(MountInfo, DrivesAreRootThenBlockAndRemoteMountsOutsideSystemFolders) {
  // The removable predicate accepts major 8 with minor 16 or more, which covers sdb1 (8:17) and
  // sdc1 (8:33).
  const auto drives = SelectDrives(ParseMountInfo(kTable), IsBlock,
                                   [](uint32_t major, uint32_t minor) { return major == 8 && minor >= 16; });
  std::vector<std::pair<std::string, TDriveType>> got;
  for (const TDrive& d : drives) got.emplace_back(d.mount.mountPoint, d.type);
  // Left out: /proc and /snap (system folders), /run/user and /tmp (tmpfs, not block), /srv/pics
  // (a second mount of 8:2, already shown as /home) and the squashfs loop. /run/media/u/DISC is
  // kept because it is under /run/media. The expected order is the table's order.
  const std::vector<std::pair<std::string, TDriveType>> want = {
      {"/", TDriveType::Fixed},
      {"/home", TDriveType::Fixed},
      {"/media/u/My Stick", TDriveType::Removable},
      {"/mnt/nas", TDriveType::Remote},
      {"/run/media/u/DISC", TDriveType::CdRom},
      {"/mnt/usb\\back", TDriveType::Removable},
  };
  EXPECT_EQ(got, want);
}

TEST(MountInfo, OverlayRootIsShownAndARootlessTableStillHasRoot) {
  // The overlay root is not a block device under this predicate, yet it is still listed as the
  // root drive.
  const auto overlay = SelectDrives(
      ParseMountInfo("100 90 0:50 / / rw - overlay overlay rw,lowerdir=/a\n"
                     "101 100 254:0 /var/lib/x /etc/hosts rw - ext4 /dev/vda rw\n"
                     "102 100 254:0 /var/lib/y /etc/hostname rw - ext4 /dev/vda rw\n"),
      [](const std::string& s) { return s == "/dev/vda"; }, [](uint32_t, uint32_t) { return false; });
  ASSERT_EQ(overlay.size(), 2u);
  EXPECT_EQ(overlay[0].mount.fsType, "overlay");
  EXPECT_EQ(overlay[1].mount.mountPoint, "/etc/hosts");  // the second bind of the same device is a repeat

  // Even an empty table yields the one root drive.
  const auto none = SelectDrives({}, IsBlock, [](uint32_t, uint32_t) { return false; });
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].mount.mountPoint, "/");
}

// The drives of this machine, read through the real file system, against findmnt's list of real file
// systems after the same exclusions.
TEST(MountInfo, DrivesOfThisMachineMatchFindmnt) {
  // Needs the findmnt tool on this machine; without it the test is skipped, not failed.
  if (!HaveProgram("findmnt")) GTEST_SKIP() << "findmnt missing";
  std::string out;
  // --real keeps only real file systems, -r gives raw one-line rows and -n drops the header; the
  // columns are target, type, source and maj:min.
  ASSERT_EQ(RunProgram({"findmnt", "--real", "-rn", "-o", "TARGET,FSTYPE,SOURCE,MAJ:MIN"}, &out), 0);
  // "/" is always expected, just as SelectDrives always yields a root drive.
  std::set<std::string> want{"/"};
  std::set<std::string> devices;
  std::istringstream lines(out);
  std::string line;
  std::vector<std::tuple<std::string, std::string, std::string, std::string>> rows;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string target, type, source, dev;
    f >> target >> type >> source >> dev;
    // findmnt writes a blank in a path as \x20
    for (size_t p; (p = target.find("\\x20")) != std::string::npos;) target.replace(p, 4, " ");
    rows.emplace_back(target, type, source, dev);
    // The root's device is recorded first, so any later mount of that device counts as a repeat.
    if (target == "/") devices.insert(dev);
  }
  for (const auto& [target, type, source, dev] : rows) {
    auto below = [&](const std::string& f) { return target == f || target.rfind(f + "/", 0) == 0; };
    // These are the same exclusions SelectDrives shows on the fixture: system trees, /run except
    // /run/media, and squashfs.
    if (target == "/" || below("/proc") || below("/sys") || below("/dev") || below("/snap") ||
        (below("/run") && !below("/run/media")) || type == "squashfs")
      continue;
    const bool block = source.rfind("/dev/", 0) == 0;
    if (!block && !IsRemoteFsType(type)) continue;
    // insert returns false for a device already seen, so only the first mount of each device in
    // findmnt's order is expected.
    if (!devices.insert(dev).second) continue;
    want.insert(target);
  }
  // Built over the real file system, the namespace reads this machine's own mount table.
  TShellNamespace ns(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
  std::set<std::string> got;
  for (const TDrive& d : ns.Drives()) got.insert(d.mount.mountPoint);
  EXPECT_EQ(got, want);
}
