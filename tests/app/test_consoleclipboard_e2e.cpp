// The console modes on a real X server, against the clipboard as other programs use it: bursts of quick
// copies (xclip, texts and pictures) while an xterm is the active window, with and without a stand-in
// clipboard manager that takes over every change with the same content and puts the last content back
// when the clipboard is emptied. Each copy gives at most one capture, each burst at least one, every
// capture holds something that was copied (never the program's own picture), and the program's window
// answers throughout. Palette pictures copied one by one are captured grey and negative pixel for pixel.
// A manager's take-over that comes while a print's error box is open is no copy once the box is answered.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/choicefiles.h"
#include "app/core/settings.h"
#include "support/bannerscreen.h"
#include "support/peers.h"
#include "support/programonx.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : XCB_NONE;
  std::free(r);
  return atom;
}

// A clipboard manager as desktops run one, on its own thread and X connection: whenever another
// program takes the clipboard it reads the texts and the PNG picture offered and takes the clipboard
// over with them, and when the clipboard is emptied it puts the last content back. Each taking uses the
// time of the change it follows, so that it never overrides a newer copy.
class TStandInClipboardManager {
public:
  explicit TStandInClipboardManager(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(c_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    clipboard_ = Atom(c_, "CLIPBOARD");
    targets_ = Atom(c_, "TARGETS");
    incr_ = Atom(c_, "INCR");
    property_ = Atom(c_, "STAND_IN_CONTENT");
    for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "image/png"})
      wanted_.push_back(Atom(c_, name));
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
    if (!fixes || !fixes->present) return;
    notifyEvent_ = uint8_t(fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    std::free(xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr));
    xcb_xfixes_select_selection_input(c_, window_, clipboard_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(c_);
    running_ = true;
    thread_ = std::thread([this] { Run(); });
  }
  ~TStandInClipboardManager() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    xcb_disconnect(c_);
  }
  bool Running() const { return running_; }
  int TakeOvers() const { return takeOvers_; }

private:
  struct TData {
    xcb_atom_t type = XCB_NONE;
    std::string bytes;
  };

  // The next event: one put aside while waiting for a conversion first, else one from the server
  // within 50 ms; null when none came.
  xcb_generic_event_t* NextEvent() {
    if (!aside_.empty()) {
      xcb_generic_event_t* e = aside_.front();
      aside_.pop_front();
      return e;
    }
    if (xcb_generic_event_t* e = xcb_poll_for_event(c_)) return e;
    pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
    ::poll(&fd, 1, 50);
    return xcb_poll_for_event(c_);
  }

  void Run() {
    while (!stop_ && !xcb_connection_has_error(c_)) {
      xcb_generic_event_t* e = NextEvent();
      if (!e) continue;
      Handle(e);
      std::free(e);
    }
  }

  void Handle(xcb_generic_event_t* e) {
    const uint8_t type = e->response_type & 0x7F;
    if (type == XCB_SELECTION_REQUEST) {
      Serve(reinterpret_cast<xcb_selection_request_event_t*>(e));
      return;
    }
    if (type != notifyEvent_) return;
    const auto* n = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
    if (n->owner == window_) return;
    if (n->owner != XCB_NONE) {
      std::map<xcb_atom_t, TData> got = Fetch();
      if (got.empty()) return;
      content_ = std::move(got);
    }
    if (content_.empty()) return;
    xcb_set_selection_owner(c_, window_, clipboard_, n->selection_timestamp);
    xcb_flush(c_);
    ++takeOvers_;
  }

  void Serve(const xcb_selection_request_event_t* r) {
    xcb_selection_notify_event_t answer{};
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = r->time;
    answer.requestor = r->requestor;
    answer.selection = r->selection;
    answer.target = r->target;
    answer.property = XCB_NONE;
    const xcb_atom_t property = r->property != XCB_NONE ? r->property : r->target;
    if (r->target == targets_) {
      std::vector<xcb_atom_t> list{targets_};
      for (const auto& [target, data] : content_) list.push_back(target);
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r->requestor, property, XCB_ATOM_ATOM, 32, uint32_t(list.size()),
                          list.data());
      answer.property = property;
    } else if (const auto it = content_.find(r->target); it != content_.end()) {
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r->requestor, property, it->second.type, 8,
                          uint32_t(it->second.bytes.size()), it->second.bytes.data());
      answer.property = property;
    }
    xcb_send_event(c_, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
    xcb_flush(c_);
  }

  // The clipboard's content in Target, asked of its owner; requests to this manager are answered
  // meanwhile and other events put aside. Nothing when the owner gives nothing within two seconds.
  std::optional<TData> Convert(xcb_atom_t target) {
    xcb_delete_property(c_, window_, property_);
    xcb_convert_selection(c_, window_, clipboard_, target, property_, XCB_CURRENT_TIME);
    xcb_flush(c_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end && !stop_) {
      xcb_generic_event_t* e = xcb_poll_for_event(c_);
      if (!e) {
        pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
        ::poll(&fd, 1, 20);
        continue;
      }
      const uint8_t type = e->response_type & 0x7F;
      if (type == XCB_SELECTION_REQUEST) {
        Serve(reinterpret_cast<xcb_selection_request_event_t*>(e));
        std::free(e);
        continue;
      }
      if (type != XCB_SELECTION_NOTIFY) {
        aside_.push_back(e);
        continue;
      }
      const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
      const bool got = n->requestor == window_ && n->property != XCB_NONE;
      std::free(e);
      if (!got) return std::nullopt;
      xcb_get_property_reply_t* p = xcb_get_property_reply(
          c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 24), nullptr);
      if (!p) return std::nullopt;
      TData data{p->type, std::string(static_cast<const char*>(xcb_get_property_value(p)),
                                       size_t(xcb_get_property_value_length(p)))};
      std::free(p);
      if (data.type == incr_) return std::nullopt;  // too large for this stand-in
      return data;
    }
    return std::nullopt;
  }

  std::map<xcb_atom_t, TData> Fetch() {
    std::map<xcb_atom_t, TData> got;
    const std::optional<TData> offered = Convert(targets_);
    if (!offered || offered->type != XCB_ATOM_ATOM) return got;
    std::set<xcb_atom_t> atoms;
    for (size_t i = 0; i + sizeof(xcb_atom_t) <= offered->bytes.size(); i += sizeof(xcb_atom_t)) {
      xcb_atom_t a;
      std::memcpy(&a, offered->bytes.data() + i, sizeof a);
      atoms.insert(a);
    }
    for (const xcb_atom_t target : wanted_)
      if (atoms.count(target))
        if (std::optional<TData> data = Convert(target)) got[target] = std::move(*data);
    return got;
  }

  xcb_connection_t* c_;
  xcb_window_t window_ = 0;
  xcb_atom_t clipboard_ = 0, targets_ = 0, incr_ = 0, property_ = 0;
  std::vector<xcb_atom_t> wanted_;
  uint8_t notifyEvent_ = 0;
  std::map<xcb_atom_t, TData> content_;
  std::deque<xcb_generic_event_t*> aside_;
  bool running_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> takeOvers_{0};
  std::thread thread_;
};

// True when the client of Window answers the window manager's ping (_NET_WM_PING) within TimeoutMs:
// its event loop is turning.
bool Answers(const std::string& display, const std::string& window, int timeoutMs = 10000) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
  const xcb_atom_t ping = Atom(c, "_NET_WM_PING");
  const auto target = xcb_window_t(std::stoul(window));
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = target;
  message.type = protocols;
  message.data.data32[0] = ping;
  message.data.data32[1] = 4711;
  message.data.data32[2] = target;
  xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  bool answered = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!answered && std::chrono::steady_clock::now() < end) {
    xcb_generic_event_t* e = xcb_poll_for_event(c);
    if (!e) {
      pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&fd, 1, 50);
      continue;
    }
    if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
      const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
      answered = m->type == protocols && m->data.data32[0] == ping && m->data.data32[1] == 4711;
    }
    std::free(e);
  }
  xcb_disconnect(c);
  return answered;
}

struct Case {
  int mode;
  bool manager;
};

void PrintTo(const Case& c, std::ostream* os) { *os << "mode " << c.mode << (c.manager ? " with a manager" : " alone"); }

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return "Mode" + std::to_string(info.param.mode) + (info.param.manager ? "WithAManager" : "Alone");
}

constexpr int kBursts = 3;
constexpr int kCopiesPerBurst = 3;

// The program on its own X server with the tools that copy, show a console and read pictures.
class TConsoleOnXTest : public TProgramOnXTest {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xclip", "xterm", "convert"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    ASSERT_NO_FATAL_FAILURE(StartServer());
  }
};

class ConsoleClipboardTest : public TConsoleOnXTest, public ::testing::WithParamInterface<Case> {
protected:

  // The copy's text (modes 8 and 9): each of its own length past the picture's 80 columns, so that a
  // text picture's width tells which text it shows.
  static std::string Text(int burst, int copy) {
    const int n = burst * kCopiesPerBurst + copy;
    return "copy " + std::to_string(n) + " " + std::string(size_t(81 + 3 * n), 'x');
  }
  // The copy's picture (mode 10): a size and a colour of its own, in many colours as a screen's.
  std::string Picture(int burst, int copy) {
    const int n = burst * kCopiesPerBurst + copy;
    const std::string file = File("copy" + std::to_string(n) + ".png");
    if (!fs::exists(file))
      RunProgram({"convert", "-size", std::to_string(60 + 4 * n) + "x40", "gradient:" + Colour(n) + "-#3040a0",
                  "-depth", "8", file});
    return file;
  }
  static std::string Colour(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", 20 + 20 * n, 200 - 10 * n, 90);
    return text;
  }

  // One burst: the copies made by one program after another, at once in the first burst, then 20 ms
  // and 50 ms apart.
  void Burst(int burst) {
    const std::string pause = burst == 0 ? "" : burst == 1 ? "sleep 0.02; " : "sleep 0.05; ";
    std::string script;
    for (int copy = 0; copy < kCopiesPerBurst; ++copy) {
      if (GetParam().mode == 10)
        script += "xclip -selection clipboard -t image/png -i '" + Picture(burst, copy) + "'; " + pause;
      else
        script += "printf '%s' '" + Text(burst, copy) + "' | xclip -selection clipboard -i; " + pause;
    }
    ASSERT_EQ(RunProgram({"sh", "-c", script}), 0);
  }

  // What the captures hold, one entry each: the text file's text (9), the picture's size (8, 10) and
  // for a picture also its colour.
  std::vector<std::string> Captures() const {
    std::vector<std::string> held;
    if (GetParam().mode == 9) {
      for (int n = 1; fs::exists(File("logs/dostext" + std::to_string(n) + ".txt")); ++n)
        held.push_back(ReadFileBytes(File("logs/dostext" + std::to_string(n) + ".txt")));
      return held;
    }
    for (int n = 1; fs::exists(Work("pic" + std::to_string(n) + ".png")); ++n) {
      const std::string file = Work("pic" + std::to_string(n) + ".png");
      std::string what = PictureSize(file);
      if (GetParam().mode == 10)
        what += " " + ProgramOutput({"convert", file, "-format", "%[hex:p{1,1}]", "info:"});
      held.push_back(what);
    }
    return held;
  }
  size_t CaptureCount() const {
    size_t n = 0;
    const std::string dir = GetParam().mode == 9 ? File("logs") : Work("");
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      n += name.rfind(GetParam().mode == 9 ? "dostext" : "pic", 0) == 0;
    }
    return n;
  }
};

}  // namespace

TEST_P(ConsoleClipboardTest, EachCopyGivesAtMostOneCaptureAndNoneOfTheProgramsOwn) {
  const Case c = GetParam();
  Settings(c.mode);
  if (c.mode == 10) {
    // Negative: the program puts the negative on the clipboard, and a capture of that would show the
    // copied colour itself.
    TConfigRecord rec = ReadSettings();
    rec.Negative = 1;
    WriteSettings(rec);
  }
  fs::create_directory(File("logs"));
  WriteLine(Work("dospath.dat"), File("logs"));
  const std::string main = StartProgramToMainWindow(*server_);
  ASSERT_FALSE(main.empty());
  std::optional<TStandInClipboardManager> manager;
  if (c.manager) {
    manager.emplace(server_->Display());
    ASSERT_TRUE(manager->Running());
  }
  ASSERT_NE(server_->Spawn({"xterm", "-title", "console"}), 0);
  const unsigned long terminal = server_->WaitForWindow("console");
  ASSERT_NE(terminal, 0u);
  ProgramOutput({"xdotool", "windowactivate", "--sync", std::to_string(terminal)});

  for (int burst = 0; burst < kBursts; ++burst) {
    const size_t before = CaptureCount();
    ASSERT_NO_FATAL_FAILURE(Burst(burst));
    EXPECT_TRUE(WaitUntil([&] { return CaptureCount() > before; }, 15000)) << "burst " << burst << " gave nothing";
    EXPECT_TRUE(Answers(server_->Display(), main)) << "after burst " << burst;
    ASSERT_LE(CaptureCount(), size_t(kCopiesPerBurst) * (burst + 1)) << "after burst " << burst;
  }
  // Whatever the program or the manager still does with the last burst has been done by now.
  WaitUntil([] { return false; }, 2000);
  EXPECT_TRUE(Answers(server_->Display(), main)) << "at the end";
  if (manager) {
    EXPECT_GT(manager->TakeOvers(), 0);
  }

  // Every capture holds a different copy, and each is one that was copied (mode 10: as its negative).
  std::set<std::string> copied;
  for (int burst = 0; burst < kBursts; ++burst)
    for (int copy = 0; copy < kCopiesPerBurst; ++copy) {
      const int n = burst * kCopiesPerBurst + copy;
      if (c.mode == 9) copied.insert(Text(burst, copy) + "\n");
      if (c.mode == 10) {
        const std::string negated = ProgramOutput({"convert", Picture(burst, copy), "-negate", "-format",
                                                   "%[hex:p{1,1}]", "info:"});
        copied.insert(std::to_string(60 + 4 * n) + "x40 " + negated);
      }
    }
  const std::vector<std::string> held = Captures();
  ASSERT_LE(held.size(), size_t(kBursts * kCopiesPerBurst));
  EXPECT_EQ(std::set<std::string>(held.begin(), held.end()).size(), held.size()) << "a copy captured twice";
  if (c.mode != 8) {
    for (const std::string& what : held) EXPECT_TRUE(copied.count(what)) << "captured what was not copied: " << what;
  }
}

INSTANTIATE_TEST_SUITE_P(ConsoleModes, ConsoleClipboardTest,
                         ::testing::Values(Case{8, false}, Case{8, true}, Case{9, false}, Case{9, true},
                                           Case{10, false}, Case{10, true}),
                         CaseName);

// Mode 10 printing with no print system, a clipboard manager taking every copy over: the manager's
// take-over of the picture comes while the print's "Error" box is open, which the user leaves open for
// three seconds. It is looked at once the box is answered, and it is no copy: one capture.
TEST_F(TConsoleOnXTest, AManagersTakeOverDuringALongErrorBoxIsNoCopy) {
  Settings(10);
  TConfigRecord rec = ReadSettings();
  rec.PrintMode = 0;
  WriteSettings(rec);
  TScopedEnv noCups("CUPS_SERVER", File("no-print-system.sock").c_str());
  ASSERT_FALSE(StartProgramToMainWindow(*server_).empty());
  TStandInClipboardManager manager(server_->Display());
  ASSERT_TRUE(manager.Running());
  ASSERT_NE(server_->Spawn({"xterm", "-title", "console"}), 0);
  const unsigned long terminal = server_->WaitForWindow("console");
  ASSERT_NE(terminal, 0u);
  ProgramOutput({"xdotool", "windowactivate", "--sync", std::to_string(terminal)});
  const std::string picture = File("copy.png");
  ASSERT_EQ(RunProgram({"convert", "-size", "90x40", "gradient:#40a060-#3040a0", picture}), 0);
  ASSERT_EQ(RunProgram({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", picture}), 0);
  const std::string box = FindWindow("^Error$", "", 20000);
  ASSERT_FALSE(box.empty()) << "no print error box";
  WaitUntil([] { return false; }, 3000);
  // The box is answered with the terminal in front, as a click on its button leaves it.
  ProgramOutput({"xdotool", "windowactivate", "--sync", std::to_string(terminal)});
  ProgramOutput({"xdotool", "key", "--window", box, "Return"});
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Work("pic1.png")); }, 10000));
  WaitUntil([] { return false; }, 3000);
  EXPECT_GT(manager.TakeOvers(), 0);
  EXPECT_TRUE(VisibleWindows("Error").empty()) << "a second capture is printing";
  EXPECT_FALSE(fs::exists(Work("pic2.png"))) << "the manager's take-over was captured";
}

namespace {

// Grey (the program's weights, truncated) and negative, as the settings ask, of each pixel.
TRgbImage Converted(TRgbImage image, bool grey, bool negative) {
  for (size_t i = 0; i < image.rgb.size(); i += 3) {
    uint8_t* p = &image.rgb[i];
    if (grey) p[0] = p[1] = p[2] = uint8_t((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
    if (negative)
      for (int k = 0; k < 3; ++k) p[k] = uint8_t(255 - p[k]);
  }
  return image;
}

struct PaletteCase {
  bool grey, negative;
};

void PrintTo(const PaletteCase& c, std::ostream* os) {
  *os << (c.grey ? "grey" : "") << (c.grey && c.negative ? " and " : "") << (c.negative ? "negative" : "");
}

class ConsolePalettePictureTest : public TConsoleOnXTest, public ::testing::WithParamInterface<PaletteCase> {};

}  // namespace

// Palette PNGs as ImageMagick writes them (a flat colour as a 1-bit palette of that colour and white, two
// colours as 2 bits, 4- and 8-bit palettes, a grey palette, black and white as 1-bit grey), each copied by
// xclip and captured converted pixel for pixel.
TEST_P(ConsolePalettePictureTest, EachPixelIsConvertedFromItsOwnColour) {
  const PaletteCase c = GetParam();
  struct TPicture {
    const char* name;
    std::vector<std::string> make;  // ImageMagick's arguments before the file name
  };
  const TPicture pictures[] = {
      {"flat", {"-size", "200x100", "xc:#3060a0"}},
      {"two", {"-size", "20x10", "xc:#3060a0", "-fill", "#f0c020", "-draw", "rectangle 0,0 9,9"}},
      {"palette4",
       {"-size", "24x6", "gradient:#3060a0-#f0c020", "-colors", "12", "-define", "png:bit-depth=4", "-define",
        "png:color-type=3"}},
      {"palette8", {"-size", "200x6", "gradient:#3060a0-#f0c020", "-colors", "100", "-define", "png:color-type=3"}},
      {"greys",
       {"-size", "24x6", "gradient:#202020-#e0e0e0", "-colors", "6", "-define", "png:bit-depth=4", "-define",
        "png:color-type=3"}},
      {"blackwhite", {"-size", "20x10", "xc:black", "-fill", "white", "-draw", "rectangle 0,0 9,9"}},
  };
  Settings(10);
  TConfigRecord rec = ReadSettings();
  rec.Grayscale = c.grey ? 1 : 0;
  rec.Negative = c.negative ? 1 : 0;
  WriteSettings(rec);
  ASSERT_FALSE(StartProgramToMainWindow(*server_).empty());
  ASSERT_NE(server_->Spawn({"xterm", "-title", "console"}), 0);
  const unsigned long terminal = server_->WaitForWindow("console");
  ASSERT_NE(terminal, 0u);
  ProgramOutput({"xdotool", "windowactivate", "--sync", std::to_string(terminal)});

  int captures = 0;
  for (const TPicture& picture : pictures) {
    const std::string file = File(std::string(picture.name) + ".png");
    std::vector<std::string> make{"convert"};
    make.insert(make.end(), picture.make.begin(), picture.make.end());
    make.push_back(file);
    ASSERT_EQ(RunProgram(make), 0) << picture.name;
    TRgbImage copied;
    ASSERT_TRUE(ReadWithProgram({"convert", file, "ppm:-"}, &copied)) << picture.name;
    // The first picture another program puts on the clipboard within 2 seconds of the program's own
    // converted one is taken for a clipboard manager's answer: each copy comes after them.
    if (captures > 0) WaitUntil([] { return false; }, 2200);
    ASSERT_EQ(RunProgram({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", file}), 0);
    const std::string capture = Work("pic" + std::to_string(++captures) + ".png");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(capture); }, 15000)) << picture.name << " was not captured";
    TRgbImage held;
    ASSERT_TRUE(ReadWithProgram({"convert", capture, "ppm:-"}, &held)) << picture.name;
    EXPECT_EQ(FirstDifference(held, Converted(copied, c.grey, c.negative)), "") << picture.name;
  }
}

INSTANTIATE_TEST_SUITE_P(ConsoleSettings, ConsolePalettePictureTest,
                         ::testing::Values(PaletteCase{false, true}, PaletteCase{true, false}, PaletteCase{true, true}),
                         [](const ::testing::TestParamInfo<PaletteCase>& info) {
                           return std::string(info.param.grey ? "Grey" : "") + (info.param.negative ? "Negative" : "");
                         });
