/*
 * Tests TCaptureList, the ordered list of captured files. Each capture keeps its path, its address
 * and its saved mark, and the list also tracks a selection and tells subscribed observers about
 * every change. A table of edits runs on three fresh captures, and each case is checked for the
 * paths, the selection and the exact sequence of changes heard. Further tests cover entry data
 * moving along with removals, exact path lookup, finding an entry inside a folder by path
 * components, and observers leaving while a change is being told.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/capturelist.h"

using namespace quorel;

namespace {

// Every change a list told its observer, as text: "+1" added at 1, "-0" removed at 0, "~2" changed at 2,
// "s" selection.
struct TLog {
  // The lambda captures this, so events reach the TLog that subscribed; a copy of it would hear
  // nothing.
  explicit TLog(TCaptureList& list) {
    list.Subscribe([this](TCaptureChange c, int i) {
      switch (c) {
        case TCaptureChange::Added: events.push_back("+" + std::to_string(i)); break;
        case TCaptureChange::Removed: events.push_back("-" + std::to_string(i)); break;
        case TCaptureChange::Changed: events.push_back("~" + std::to_string(i)); break;
        case TCaptureChange::Selection: events.push_back("s"); break;
      }
    });
  }
  std::vector<std::string> events;
};

// Collects the paths in entry order, so one comparison checks both the contents and the order.
std::vector<std::string> Paths(const TCaptureList& list) {
  std::vector<std::string> out;
  for (const TCaptureEntry& e : list.Entries()) out.push_back(e.path);
  return out;
}

// Only the second capture has an address. The third lies outside /w/quorel and has upper-case
// letters, which the lookup test relies on.
TCaptureList ThreeCaptures() {
  TCaptureList list;
  list.Add("/w/quorel/pic1.bmp");
  list.Add("/w/quorel/pic2.gif", "https://example.org/a");
  list.Add("/home/u/Shots/Pic3.PNG");
  return list;
}

}  // namespace

TEST(CaptureList, EditsKeepEachCapturesPathAddressAndMarksTogether) {
  // One table of operations on the same three captures, with the paths, the selection and the changes
  // told that each must leave.
  struct Case {
    const char* name;
    void (*edit)(TCaptureList&);
    std::vector<std::string> paths;
    std::vector<int> selected;
    std::vector<std::string> events;
  };
  // Worked examples: {2, 0, 7, -1} becomes {0, 2}, and the out-of-range 7 and -1 are dropped.
  // Removing a selected entry gives "s" for SelectOnly, then "-0", then "s" because the selection
  // lost its entry. Removing index 0 while index 2 is selected shifts that selection to 1 without
  // any "s". Repeating SetSelected(0, false) or ClearSelection adds no second event.
  const Case cases[] = {
      {"append", [](TCaptureList& l) { l.Add("/w/quorel/pic4.jpg"); },
       {"/w/quorel/pic1.bmp", "/w/quorel/pic2.gif", "/home/u/Shots/Pic3.PNG", "/w/quorel/pic4.jpg"}, {}, {"+3"}},
      {"remove middle", [](TCaptureList& l) { l.Remove(1); },
       {"/w/quorel/pic1.bmp", "/home/u/Shots/Pic3.PNG"}, {}, {"-1"}},
      {"remove selected tells the selection too",
       [](TCaptureList& l) { l.SelectOnly(0); l.Remove(0); },
       {"/w/quorel/pic2.gif", "/home/u/Shots/Pic3.PNG"}, {}, {"s", "-0", "s"}},
      {"rename", [](TCaptureList& l) { l.SetPath(2, "/home/u/Shots/new.png"); },
       {"/w/quorel/pic1.bmp", "/w/quorel/pic2.gif", "/home/u/Shots/new.png"}, {}, {"~2"}},
      {"rename to the same path is no change", [](TCaptureList& l) { l.SetPath(0, "/w/quorel/pic1.bmp"); },
       {"/w/quorel/pic1.bmp", "/w/quorel/pic2.gif", "/home/u/Shots/Pic3.PNG"}, {}, {}},
      {"selection in list order", [](TCaptureList& l) { l.SetSelection({2, 0, 7, -1}); },
       {"/w/quorel/pic1.bmp", "/w/quorel/pic2.gif", "/home/u/Shots/Pic3.PNG"}, {0, 2}, {"s"}},
      {"select all then one off", [](TCaptureList& l) { l.SelectAll(); l.SetSelected(0, false); l.SetSelected(0, false); },
       {"/w/quorel/pic1.bmp", "/w/quorel/pic2.gif", "/home/u/Shots/Pic3.PNG"}, {1, 2}, {"s", "s"}},
      {"select only, then clear", [](TCaptureList& l) { l.SelectAll(); l.SelectOnly(1); l.ClearSelection(); l.ClearSelection(); },
       {"/w/quorel/pic1.bmp", "/w/quorel/pic2.gif", "/home/u/Shots/Pic3.PNG"}, {}, {"s", "s", "s"}},
      {"removing before a selected entry keeps it selected", [](TCaptureList& l) { l.SelectOnly(2); l.Remove(0); },
       {"/w/quorel/pic2.gif", "/home/u/Shots/Pic3.PNG"}, {1}, {"s", "-0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is attached after ThreeCaptures, so the three setup additions never appear in the
    // events.
    TCaptureList list = ThreeCaptures();
    TLog log(list);
    c.edit(list);
    EXPECT_EQ(Paths(list), c.paths);
    EXPECT_EQ(list.SelectedIndexes(), c.selected);
    EXPECT_EQ(list.SelectedCount(), static_cast<int>(c.selected.size()));
    // Selected() gives the first selected index, or -1 when nothing is selected.
    EXPECT_EQ(list.Selected(), c.selected.empty() ? -1 : c.selected.front());
    EXPECT_EQ(log.events, c.events);
  }
}

TEST(CaptureList, AddressAndSavedMarkTravelWithTheirCapture) {
  TCaptureList list = ThreeCaptures();
  list.SetSaved(2, true);
  // After this removal, pic2 (with its address) sits at 0 and Pic3 (with the saved mark) sits at
  // 1.
  list.Remove(0);
  EXPECT_EQ(list.Entry(0).url, "https://example.org/a");
  EXPECT_FALSE(list.Entry(0).saved);
  EXPECT_EQ(list.Entry(1).url, "");
  EXPECT_TRUE(list.Entry(1).saved);
  EXPECT_EQ(list.Entry(1).FileName(), "Pic3.PNG");
  // A bad index throws std::out_of_range instead of changing anything, so Count stays 2 after all
  // three throws.
  EXPECT_THROW(list.Entry(2), std::out_of_range);
  EXPECT_THROW(list.Remove(-1), std::out_of_range);
  EXPECT_THROW(list.SetSaved(5, true), std::out_of_range);
  EXPECT_EQ(list.Count(), 2);
}

TEST(CaptureList, LooksPathsUpExactly) {
  const TCaptureList list = ThreeCaptures();
  EXPECT_EQ(list.IndexOf("/w/quorel/pic2.gif"), 1);
  EXPECT_EQ(list.IndexOf("/home/u/Shots/Pic3.PNG"), 2);
  // Lookup compares bytes exactly, so a case difference is another file and finds nothing.
  EXPECT_EQ(list.IndexOf("/home/u/Shots/pic3.png"), -1);  // another file on this file system
  EXPECT_EQ(list.IndexOf("/w/quorel/pic2"), -1);
  EXPECT_EQ(list.IndexOf(""), -1);
}

TEST(CaptureList, FindsEntriesInsideAFolderByComponents) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  // Containment is judged by components: "//" and "." are normalised, while "quorel2", a different
  // case, a relative path and an empty folder are all outside.
  const Case cases[] = {
      {"/tmp/u/quorel/pic1.bmp", "/tmp/u/quorel", true},
      {"/tmp/u/quorel/pic1.bmp", "/tmp/u/quorel/", true},
      {"/tmp/u/quorel/sub/pic1.bmp", "/tmp/u/quorel", true},
      {"/tmp/u//quorel/./pic1.bmp", "/tmp/u/quorel", true},
      {"/tmp/u/quorel2/pic1.bmp", "/tmp/u/quorel", false},   // a prefix of the text, not of the path
      {"/tmp/u/Quorel/pic1.bmp", "/tmp/u/quorel", false},    // case counts
      {"/home/u/tmp/u/quorel/pic1.bmp", "/tmp/u/quorel", false},  // a substring elsewhere
      {"/tmp/u/quorel", "/tmp/u/quorel", false},             // the folder itself is not inside
      {"tmp/u/quorel/pic1.bmp", "/tmp/u/quorel", false},
      {"/tmp/u/quorel/pic1.bmp", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
    EXPECT_EQ(IsPathInside(c.path, c.folder), c.inside);
    TCaptureList list;
    list.Add("/elsewhere/a.bmp");
    // The unrelated first entry makes HasEntryInside look past the first entry.
    list.Add(c.path);
    EXPECT_EQ(list.HasEntryInside(c.folder), c.inside);
  }
  EXPECT_FALSE(TCaptureList().HasEntryInside("/tmp"));
}

TEST(CaptureList, ObserversMayLeaveWhileAChangeIsTold) {
  TCaptureList list;
  std::vector<std::string> heard;
  int second = 0;
  // During the first Add, the first observer unsubscribes the second, so the second hears nothing.
  // After the first observer itself leaves, "/b.bmp" is heard by no one, which leaves only "first
  // 0".
  const int first = list.Subscribe([&](TCaptureChange, int i) {
    heard.push_back("first " + std::to_string(i));
    list.Unsubscribe(second);  // the second one must not hear this change any more
  });
  second = list.Subscribe([&](TCaptureChange, int i) { heard.push_back("second " + std::to_string(i)); });
  list.Add("/a.bmp");
  list.Unsubscribe(first);
  list.Add("/b.bmp");
  EXPECT_EQ(heard, std::vector<std::string>({"first 0"}));
}
