// Capture files: the pic names, the writer of each format, the reduction for palette displays, the
// write through a temporary file; and the plain capture steps over the scripted desktop (the rectangle
// of each mode, the copy of the screen, the browser page).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/core/capturefiles.h"
#include "app/core/screencapture.h"
#include "framework/streams.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/formats/gifimage.h"
#include "imaging/registry.h"
#include "platform/fakedesktop.h"
#include "support/fulldisk.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A picture of a few colours that no fixed palette holds, in blocks.
std::unique_ptr<TDibGraphic> BlockPicture(int w, int h) {
  auto p = std::make_unique<TDibGraphic>();
  p->NewImage(w, h, ifTrueColor, nullptr, 0, 0);
  const TColor colours[] = {0x123456, 0x654321, 0x0A0B0C, 0xFEDCBA};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p->SetPixelColor(x, y, colours[(x / 4 + y / 4) % 4]);
  return p;
}

// Reads a file with the library's reader for its extension (GIF through its own class).
std::unique_ptr<TDibGraphic> ReadBack(const std::string& path) {
  if (ExtractFileExt(path) == ".gif") {
    TGIFImage gif;
    gif.LoadFromFile(path);
    auto back = std::make_unique<TDibGraphic>();
    back->Assign(&gif);
    return back;
  }
  auto g = CreateGraphicForFile(path);
  g->LoadFromFile(path);
  return g;
}

class CaptureFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitImagingLibrary();
    RegisterBitmapFormatIfMissing();
  }
  TTempDir dir;
};

}  // namespace

// The lowest free number per extension; only the name the program makes is lower case.
TEST_F(CaptureFilesTest, PicNamesTakeTheLowestFreeNumberPerExtensionAndKeepTheFolder) {
  const std::string folder = dir.File("Work Ann");
  fs::create_directory(folder);
  Touch(folder + "/pic1.bmp");
  Touch(folder + "/pic3.bmp");
  EXPECT_EQ(MakePicFileName(".BMP", folder), folder + "/pic2.bmp");
  EXPECT_EQ(MakePicFileName(".JPG", folder + "/"), folder + "/pic1.jpg");
  Touch(folder + "/pic2.bmp");
  EXPECT_EQ(MakePicFileName(".bmp", folder), folder + "/pic4.bmp");
  // A name in other case is another file here: PIC1.PNG does not take pic1.png.
  Touch(folder + "/PIC1.PNG");
  EXPECT_EQ(MakePicFileName(".png", folder), folder + "/pic1.png");
  // Names the caller holds (a listed capture whose file is gone) are passed over like files.
  const TNameTaken listed = [&](const std::string& name) {
    return name == folder + "/pic1.png" || name == folder + "/pic4.bmp";
  };
  EXPECT_EQ(MakePicFileName(".png", folder, listed), folder + "/pic2.png");
  EXPECT_EQ(MakePicFileName(".bmp", folder, listed), folder + "/pic5.bmp");
}

TEST_F(CaptureFilesTest, FormatIndexesOutsideTheBoxSaveAsBmp) {
  const std::pair<int, std::string> cases[] = {{0, ".bmp"}, {1, ".gif"}, {2, ".jpg"}, {3, ".pcx"}, {4, ".png"},
                                                {5, ".tga"}, {6, ".tif"}, {7, ".bmp"}, {-1, ".bmp"}, {1000, ".bmp"}};
  for (const auto& [format, ext] : cases) EXPECT_EQ(CaptureFormatExtension(format), ext) << format;
}

TEST_F(CaptureFilesTest, ReductionFollowsTheDisplayDepthAndTheFormatWritten) {
  struct Case {
    int format;
    const char* depth;
    std::optional<TImageFormat> target;
  };
  const Case cases[] = {
      {cfBmp, "256 Colors", ifColor256}, {cfPng, " 16 Colors ", ifColor16}, {cfTiff, "High Color", std::nullopt},
      {cfBmp, "True Color", std::nullopt}, {cfJpeg, "256 Colors", ifGray256}, {cfJpeg, "16 Colors", std::nullopt},
      {cfGif, "256 Colors", ifColor256},  {99, "16 Colors", ifColor16},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayReductionTarget(c.format, c.depth), c.target) << c.format << c.depth;
}

// Each format reads back with its own reader at the picture's size; nothing but the capture is left.
TEST_F(CaptureFilesTest, EveryFormatWritesAReadableFileAndNoTemporaryFile) {
  const auto owned = BlockPicture(24, 16);
  const TDibGraphic& picture = *owned;
  for (int format = cfBmp; format <= cfTiff; ++format) {
    const std::string name = WriteCaptureFile(picture, format, dir.path);
    EXPECT_EQ(name, dir.path + "/pic1" + CaptureFormatExtension(format));
    auto back = ReadBack(name);
    EXPECT_EQ(back->Width(), 24) << name;
    EXPECT_EQ(back->Height(), 16) << name;
    if (format != cfJpeg) {
      EXPECT_EQ(back->GetPixelColor(5, 1), picture.GetPixelColor(5, 1)) << name;
    }
  }
  EXPECT_EQ(FolderNames(dir.path).size(), 7u);
  // A second capture of a format takes the next number.
  EXPECT_EQ(WriteCaptureFile(picture, cfPng, dir.path), dir.path + "/pic2.png");
}

// A GIF is reduced by octree to an own palette whatever defaults another window left: the four
// colours come back exactly (a Web-safe reduction would move every one of them).
TEST_F(CaptureFilesTest, GifUsesOctreeReductionWhateverTheDefaults) {
  GIFDefaultColorReduction = grWebSafe216;
  GIFDefaultDitherMode = gdFloydSteinberg;
  const auto owned = BlockPicture(16, 16);
  const TDibGraphic& picture = *owned;
  const std::string name = WriteCaptureFile(picture, cfGif, dir.path);
  EXPECT_EQ(GIFDefaultColorReduction.load(), grOctreeSystem);
  EXPECT_EQ(GIFDefaultDitherMode.load(), gdNearest);
  const auto back = ReadBack(name);
  for (int y = 0; y < 16; y += 3)
    for (int x = 0; x < 16; x += 3) ASSERT_EQ(back->GetPixelColor(x, y), picture.GetPixelColor(x, y)) << x << "," << y;
}

// JPEG captures are quality 100 and baseline, as ImageMagick reads them.
TEST_F(CaptureFilesTest, JpegIsQuality100AndNotProgressive) {
  const std::string name = WriteCaptureFile(*BlockPicture(32, 32), cfJpeg, dir.path);
  std::string out;
  ASSERT_EQ(RunProgram({"identify", "-format", "%Q %[interlace]", name}, &out), 0);
  EXPECT_EQ(out, "100 None");
}

// A write that fails (the file size limit is hit) leaves neither a capture nor the temporary file.
TEST_F(CaptureFilesTest, AFailedWriteLeavesNothingBehind) {
  TDibGraphic empty;
  EXPECT_ANY_THROW(WriteCaptureFile(empty, cfPng, dir.path));
  EXPECT_TRUE(FolderNames(dir.path).empty());

  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(WriteCaptureFile(*BlockPicture(200, 200), cfBmp, dir.path), EStreamError);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(FolderNames(dir.path).empty());
}

// Every writer the savers use, whatever it makes of a write the system refused (TIFF's own error, the
// codec's "codec_write failed.", JPEG's and GIF's), ends in the same message: the file being written and
// the system's reason. Nothing is left at the destination.
TEST_F(CaptureFilesTest, EveryWriterSaysWhichFileAndWhyWhenTheDiskRefuses) {
  // Noise, so that no format packs it below the limit.
  TDibGraphic picture;
  picture.NewImage(300, 200, ifTrueColor, nullptr, 0, 0);
  uint32_t state = 1;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) picture.SetPixelColor(x, y, (state = state * 1664525u + 1013904223u) >> 8);
  for (int format = cfBmp; format <= cfTiff; ++format) {
    const std::string path = dir.File("saved as" + CaptureFormatExtension(format));
    SCOPED_TRACE(path);
    try {
      TFileSizeLimit full(2048);
      WriteFileAtomic(path, [&](TStream& s) { WriteCapturePicture(picture, format, s); });
      ADD_FAILURE() << "the write was not refused";
    } catch (const EWriteError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + path + "\". File too large");
    }
    EXPECT_TRUE(FolderNames(dir.path).empty());
  }
}

// Auto Save's copies are the user's files: made with the user's umask as Save As makes its files (the
// capture in the private work folder is 0600), byte for byte the capture.
TEST_F(CaptureFilesTest, CopiesAreMadeWithTheUsersUmask) {
  const std::string capture = dir.File("work/pic3.PNG");
  fs::create_directory(dir.File("work"));
  std::ofstream(capture, std::ios::binary) << "capture bytes";
  fs::permissions(capture, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(dir.File("out"));
  const struct {
    mode_t umask;
    mode_t mode;
  } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0644}};
  int n = 0;
  for (const auto& c : cases) {
    const mode_t old = ::umask(c.umask);
    const std::string copy = CopyToPicFile(capture, dir.File("out"));
    ::umask(old);
    EXPECT_EQ(copy, dir.File("out/pic" + std::to_string(++n) + ".png"));
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.umask;
    std::ifstream in(copy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "capture bytes");
  }
}

// A copy that does not fit names the copy and the system's reason and leaves nothing; a capture that
// cannot be read names the capture.
TEST_F(CaptureFilesTest, AFailedCopyNamesTheFileAndTheReasonAndLeavesNothing) {
  fs::create_directory(dir.File("out"));
  const std::string capture = dir.File("pic1.bmp");
  std::ofstream(capture, std::ios::binary) << std::string(64 * 1024, 'x');
  try {
    TFileSizeLimit full(4096);
    CopyToPicFile(capture, dir.File("out"));
    ADD_FAILURE() << "the copy did not fail";
  } catch (const EWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + dir.File("out/pic1.bmp") + "\". File too large");
  }
  EXPECT_TRUE(FolderNames(dir.File("out")).empty());
  try {
    CopyToPicFile(dir.File("gone.bmp"), dir.File("out"));
    ADD_FAILURE() << "a missing capture was copied";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + dir.File("gone.bmp") + "\". No such file or directory");
  }
  EXPECT_TRUE(FolderNames(dir.File("out")).empty());
}

// ---- The plain capture steps over the scripted desktop ----

TEST(ScreenCaptureTest, EachModeGrabsItsRectangleAndAMissingWindowTheScreen) {
  platform::FakeDesktop desk(800, 600);
  const platform::DesktopServices s = desk.Services();
  const platform::WindowId w = desk.AddWindow({"XTerm", "shell", {100, 80, 420, 330}, {104, 100, 416, 326}});
  const platform::Rect screen{0, 0, 800, 600};
  EXPECT_EQ(FullScreenRect(*s.screen), screen);
  EXPECT_EQ(WindowCaptureRect(*s.screen, *s.windows, w, false), (platform::Rect{100, 80, 420, 330}));
  EXPECT_EQ(WindowCaptureRect(*s.screen, *s.windows, w, true), (platform::Rect{104, 100, 416, 326}));
  EXPECT_EQ(WindowCaptureRect(*s.screen, *s.windows, platform::kNoWindow, false), screen);
  desk.MovePointer({200, 200});
  EXPECT_EQ(WindowUnderPointerRect(*s.screen, *s.windows), (platform::Rect{104, 100, 416, 326}));
  desk.MovePointer({700, 500});
  EXPECT_EQ(WindowUnderPointerRect(*s.screen, *s.windows), screen);
  desk.RemoveWindow(w);
  EXPECT_EQ(WindowCaptureRect(*s.screen, *s.windows, w, true), screen);
}

TEST(ScreenCaptureTest, GrabCopiesTheScreenTopRowFirstAndFailsCleanly) {
  platform::FakeDesktop desk(64, 48);
  desk.FillScreen({10, 5, 30, 6}, 0xFF0000);   // a red line near the top
  desk.FillScreen({10, 40, 30, 41}, 0x0000FF);  // a blue one near the bottom
  TDibGraphic picture;
  ASSERT_TRUE(GrabScreenRect(*desk.Services().screen, picture, {8, 4, 40, 44}, true));
  EXPECT_EQ(picture.Width(), 32);
  EXPECT_EQ(picture.Height(), 40);
  EXPECT_EQ(picture.ImageFormat(), ifTrueColor);
  // A true-colour pixel value holds red in bits 16-23, as the fake's colours.
  EXPECT_EQ(picture.GetPixelColor(2, 1), TColor(0xFF0000));
  EXPECT_EQ(picture.GetPixelColor(2, 36), TColor(0x0000FF));
  EXPECT_EQ(desk.Grabs().back(), (platform::FakeDesktop::GrabCall{{8, 4, 40, 44}, true}));

  EXPECT_FALSE(GrabScreenRect(*desk.Services().screen, picture, {5, 5, 5, 9}, false));
  EXPECT_TRUE(picture.Empty());
  desk.SetGrabFails(true);
  EXPECT_FALSE(GrabScreenRect(*desk.Services().screen, picture, {0, 0, 4, 4}, false));
  EXPECT_TRUE(picture.Empty());
}

TEST(ScreenCaptureTest, BrowserRepliesBecomeTheirAddress) {
  struct Case {
    const char* reply;
    const char* url;
  };
  const Case cases[] = {
      {"\"http://example.org/a\",\"Example\"", "http://example.org/a"},
      {"http://example.org/plain", "http://example.org/plain"},
      {"  http://example.org/  ", "http://example.org/"},
      {"\"abc", "\"abc"},  // five characters or fewer stay as they came
      {"", ""},
  };
  for (const Case& c : cases) {
    platform::FakeDesktop desk;
    const platform::WindowId w = desk.AddWindow({"IEFrame", "Page", {0, 0, 10, 10}, {0, 0, 10, 10}});
    desk.SetBrowserAddress("IExplore", c.reply);
    const TBrowserPage page = GetBrowserPage(*desk.Services().windows, desk.Services().browser, w);
    EXPECT_EQ(page.url, c.url) << c.reply;
    EXPECT_EQ(page.kind, 1);
  }
}

TEST(ScreenCaptureTest, BrowserIsAskedByWindowClassAndLongAddressesAreMarked) {
  platform::FakeDesktop desk;
  desk.SetBrowserAddress("IExplore", "http://ie/");
  desk.SetBrowserAddress("Netscape", "http://ns/");
  const auto page = [&](const char* cls, const char* title) {
    const platform::WindowId w = desk.AddWindow({cls, title, {0, 0, 10, 10}, {0, 0, 10, 10}});
    return GetBrowserPage(*desk.Services().windows, desk.Services().browser, w);
  };
  EXPECT_EQ(page("Afx:400000:8", "Page - Netscape").url, "http://ns/");
  EXPECT_EQ(page("Afx:400000:8", "Page - Netscape").kind, 2);
  EXPECT_EQ(page("Afx:400000:8", "Notepad").url, "");
  EXPECT_EQ(page("xterm", "Netscape").kind, 0);
  EXPECT_EQ(desk.BrowserRequests(), (std::vector<std::string>{"Netscape", "Netscape"}));

  const std::string a255(255, 'a'), a256(256, 'a');
  desk.SetBrowserAddress("IExplore", a255);
  EXPECT_FALSE(page("IEFrame", "").longUrl);
  desk.SetBrowserAddress("IExplore", a256);
  EXPECT_TRUE(page("IEFrame", "").longUrl);
  EXPECT_EQ(page("IEFrame", "").url, a256);
  // A reply is cut at 511 bytes, never inside a character.
  desk.SetBrowserAddress("IExplore", std::string(510, 'b') + "\xC3\xA9" + "tail");
  EXPECT_EQ(page("IEFrame", "").url, std::string(510, 'b'));
  EXPECT_EQ(GetBrowserPage(*desk.Services().windows, nullptr, 1).url, "");
}
