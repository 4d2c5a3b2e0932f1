/*
 * Tests the registry that maps file extensions to picture classes. The look-up works from a path,
 * a bare extension or a mask like "*.rga", and ignores case. When an extension is registered
 * twice, the first registration wins. Classes registered with RegisterFileFormat are found only by
 * the picture look-ups and show up in PictureFileFilter. Each test uses its own extension, so its
 * registrations do not meet another test's.
 */
#include <gtest/gtest.h>

#include "imaging/registry.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// Image classes that only differ by name, so a look-up shows which registration won.
class TFirstGraphic : public TDibGraphic {
public:
  const char* ClassName() const override { return "TFirstGraphic"; }
  // NewInstance returns the subclass itself, so the ClassName of what CreateGraphicForFile builds
  // shows which registration it used.
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TFirstGraphic>(); }
};
class TSecondGraphic : public TDibGraphic {
public:
  const char* ClassName() const override { return "TSecondGraphic"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TSecondGraphic>(); }
};
// A picture kind outside the image model (as GIF is): it remembers the bytes it was loaded from.
class TOtherPicture : public TGraphic {
public:
  const char* ClassName() const override { return "TOtherPicture"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TOtherPicture>(); }
  void Assign(const TGraphic*) override {}
  void Draw(TCanvas&, const TRect&) const override {}
  // The picture counts as empty until LoadFromStream has filled loaded.
  bool GetEmpty() const override { return loaded.empty(); }
  int GetWidth() const override { return 0; }
  int GetHeight() const override { return 0; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void LoadFromStream(TStream& stream) override {
    // The buffer is sized to the whole stream and then read in one call, so loaded holds exactly
    // the file's bytes: "abc" in the test below.
    loaded.resize(static_cast<size_t>(stream.Size()));
    stream.ReadBuffer(loaded.data(), stream.Size());
  }
  void SaveToStream(TStream&) override {}
  std::vector<uint8_t> loaded;
};

}  // namespace

TEST(Registry, FindsTheClassByFileNameBareExtensionOrMask) {
  RegisterGraphicFormat("rga", "Registry test A", ClassOf<TFirstGraphic>());
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"RGA", true},           {"rga", true},         {"*.rga", true},        {"*.RGA", true},
      {"/home/u/pic.Rga", true}, {"pic.tar.rga", true}, {"/home/u.rga/pic", false}, {"pic.rgb", false},
      {"RGAX", false},         {"", false},
  };
  // Only the last dot of the file-name part counts, so "pic.tar.rga" is found and
  // "/home/u.rga/pic" is not. A bare name must match the whole extension, so "RGAX" fails.
  for (const Case& c : cases)
    EXPECT_EQ(GraphicClassForFile(c.name), c.found ? ClassOf<TFirstGraphic>() : nullptr) << c.name;
  EXPECT_STREQ(CreateGraphicForFile("/tmp/X.rGa")->ClassName(), "TFirstGraphic");
}

TEST(Registry, FirstRegistrationOfAnExtensionWins) {
  RegisterGraphicFormat("RGB2", "first", ClassOf<TFirstGraphic>());
  // The same extension in other case is ignored. The leading dot of ".rgb3" is dropped when
  // registering.
  RegisterGraphicFormat("rgb2", "second", ClassOf<TSecondGraphic>());
  RegisterGraphicFormat(".rgb3", "dotted", ClassOf<TSecondGraphic>());
  EXPECT_EQ(GraphicClassForFile("a.rgb2"), ClassOf<TFirstGraphic>());
  // The picture look-up also sees classes registered with RegisterGraphicFormat.
  EXPECT_EQ(PictureClassForFile("a.rgb2"), ClassOf<TFirstGraphic>());
  EXPECT_EQ(GraphicClassForFile("a.rgb3"), ClassOf<TSecondGraphic>());
}

TEST(Registry, UnknownExtensionIsNamedWithItsDot) {
  EXPECT_EQ(GraphicClassForFile("picture.Zq9"), nullptr);
  try {
    CreateGraphicForFile("/some/where/picture.Zq9");
    FAIL() << "no exception";
  } catch (const EOstrivoError& e) {
    // The message keeps the dot and the extension's case as given.
    EXPECT_STREQ(e.what(), "Graphic files of .Zq9 format are not supported or not registered");
  }
  EXPECT_THROW(CreateGraphicForFile("noextension"), EOstrivoError);
}

TEST(Registry, PictureOnlyFormatsStayOutOfTheLibraryList) {
  RegisterFileFormat("rgp", "Registry test picture", ClassOf<TOtherPicture>());
  EXPECT_EQ(PictureClassForFile("x.RGP"), ClassOf<TOtherPicture>());
  // RegisterFileFormat leaves the class out of the look-up that CreateGraphicForFile uses.
  EXPECT_EQ(GraphicClassForFile("x.RGP"), nullptr);
  EXPECT_THROW(CreateGraphicForFile("x.rgp"), EOstrivoError);

  const std::string filter = PictureFileFilter();
  EXPECT_EQ(filter.rfind("All (", 0), 0u) << filter;
  EXPECT_NE(filter.find("|Registry test picture (*.rgp)|*.rgp"), std::string::npos) << filter;

  TTempDir dir;
  TMemoryStream bytes("abc", 3);
  bytes.SaveToFile(dir.File("one.Rgp"));
  std::unique_ptr<TGraphic> g = LoadPictureFromFile(dir.File("one.Rgp"));
  ASSERT_STREQ(g->ClassName(), "TOtherPicture");
  EXPECT_EQ(static_cast<TOtherPicture&>(*g).loaded, (std::vector<uint8_t>{'a', 'b', 'c'}));
  // An unknown extension raises EInvalidGraphic here, whereas CreateGraphicForFile raises
  // EOstrivoError.
  EXPECT_THROW(LoadPictureFromFile(dir.File("one.unknownext")), EInvalidGraphic);

  UnregisterGraphicClass(ClassOf<TOtherPicture>());
  EXPECT_EQ(PictureClassForFile("x.rgp"), nullptr);
}

TEST(Registry, NonImageClassInTheLibraryListIsNotCreated) {
  // TOtherPicture does not derive from TDibGraphic. So even though the library look-up finds it,
  // CreateGraphicForFile throws instead of building it.
  RegisterGraphicFormat("rgq", "not an image", ClassOf<TOtherPicture>());
  EXPECT_THROW(CreateGraphicForFile("x.rgq"), EOstrivoError);
}
