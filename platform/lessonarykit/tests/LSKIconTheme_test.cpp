// The icon-theme lookup over themes of the test's own, the symbol table
// over the theme this computer has, and SVG drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/desktop/LSKIconTheme.h"
#include "platform/lessonarykit/desktop/LSKSVGImage.h"
#include "platform/lessonarykit/desktop/LSKSystemSymbols.h"

namespace {
namespace fs = std::filesystem;

void iconTestWrite(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Two base folders: "Child" (inheriting "Parent") and hicolor in the first,
// more of "Child" in the second, and an unthemed icon in the second.
struct ThemeFolders {
  explicit ThemeFolders(const std::string& home) : first(fs::path(home) / "icons"), second(fs::path(home) / "more") {
    iconTestWrite(first / "Child/index.theme",
                  "[Icon Theme]\nName=Child\nInherits=Parent,Cycle\n"
                  "Directories=16x16/actions,48x48/actions,scalable/actions,32x32/status\n\n"
                  "# sizes\n[16x16/actions]\nSize=16\nType=Fixed\n\n[48x48/actions]\nSize=48\nType=Fixed\n\n"
                  "[scalable/actions]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n\n"
                  "[32x32/status]\nSize=32\nThreshold=4\n");
    iconTestWrite(first / "Parent/index.theme",
                  "[Icon Theme]\nName=Parent\nDirectories=64x64/places\n[64x64/places]\nSize=64\nType=Fixed\n");
    // A theme that inherits back: searched once.
    iconTestWrite(first / "Cycle/index.theme",
                  "[Icon Theme]\nName=Cycle\nInherits=Child\nDirectories=apps\n[apps]\nSize=16\nType=Fixed\n");
    iconTestWrite(first / "hicolor/index.theme",
                  "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n[48x48/apps]\nSize=48\nType=Fixed\n");
    for (const char* file : {"Child/16x16/actions/edit.png", "Child/48x48/actions/edit.png", "Child/16x16/actions/open.png",
                             "Child/32x32/status/busy.svg", "Parent/64x64/places/home.svg", "Cycle/apps/cyclic.svg",
                             "hicolor/48x48/apps/app.png", "Parent/64x64/places/edit.svg"})
      iconTestWrite(first / file, "x");
    iconTestWrite(second / "Child/scalable/actions/edit.svg", "x");
    iconTestWrite(second / "Child/scalable/actions/open.svg", "x");
    iconTestWrite(second / "loose.svg", "x");
    iconTestWrite(first / "Child/48x48/actions/huge.png", std::string(LSKIconTheme::kMaximumIconFileBytes + 1, 'x'));
  }
  std::vector<std::string> folders() const { return {first.string(), second.string()}; }
  fs::path first, second;
};

TEST(LSKIconThemeTest, LooksUpBySizeThroughTheInheritedThemesAndHicolor) {
  PFTestHome home;
  const ThemeFolders folders(home.path());
  const LSKIconTheme theme("Child", folders.folders());
  const std::string a = folders.first.string() + "/", b = folders.second.string() + "/";
  struct Case {
    std::vector<std::string> names;
    int size;
    std::vector<std::string> extensions;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      // A fixed directory of the size, before a scalable one that also fits.
      {{"edit"}, 16, {"png", "svg"}, a + "Child/16x16/actions/edit.png"},
      {{"edit"}, 48, {"png", "svg"}, a + "Child/48x48/actions/edit.png"},
      // Only the scalable one fits 100; in the other base folder.
      {{"edit"}, 100, {"png", "svg"}, b + "Child/scalable/actions/edit.svg"},
      // Only SVGs wanted: the scalable one, whatever the size.
      {{"edit"}, 16, {"svg"}, b + "Child/scalable/actions/edit.svg"},
      // Threshold 4 around 32.
      {{"busy"}, 35, {"svg"}, a + "Child/32x32/status/busy.svg"},
      // Nothing fits 600: the closest size (the scalable 512 beats 48).
      {{"open"}, 600, {"png", "svg"}, b + "Child/scalable/actions/open.svg"},
      // Names in order within a theme, and the theme before its parent
      // even for a later name.
      {{"missing", "open"}, 16, {"png"}, a + "Child/16x16/actions/open.png"},
      {{"home", "edit"}, 64, {"svg"}, b + "Child/scalable/actions/edit.svg"},
      {{"home"}, 64, {"svg"}, a + "Parent/64x64/places/home.svg"},
      {{"cyclic"}, 16, {"svg"}, a + "Cycle/apps/cyclic.svg"},
      {{"app"}, 48, {"png"}, a + "hicolor/48x48/apps/app.png"},
      // Unthemed, in a base folder itself.
      {{"loose"}, 16, {"svg"}, b + "loose.svg"},
      // Too big, not a plain name, or no such icon: nothing.
      {{"huge"}, 48, {"png"}, std::nullopt},
      {{"../Child/16x16/actions/edit"}, 16, {"png"}, std::nullopt},
      {{"absent"}, 16, {"png", "svg"}, std::nullopt},
  };
  for (const Case& entry : cases) {
    EXPECT_EQ(theme.lookupIcon(entry.names, entry.size, entry.extensions), entry.expected)
        << entry.names.front() << " at " << entry.size;
  }
  // A theme that is not installed still has hicolor behind it.
  EXPECT_EQ(LSKIconTheme("Absent", folders.folders()).lookupIcon({"app"}, 48), a + "hicolor/48x48/apps/app.png");
}

int opaquePixels(const PFImage& image, std::size_t fromX, std::size_t toX) {
  int count = 0;
  for (std::size_t y = 0; y < image.height(); ++y) {
    for (std::size_t x = fromX; x < toX; ++x) count += image.pixelAt(x, y)[3] > 200;
  }
  return count;
}

TEST(LSKIconThemeTest, SVGsDrawInTheirProportionsCentredInTheSquare) {
  // A drawing twice as wide as high, its left half filled.
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20' viewBox='0 0 40 20'>"
      "<rect x='0' y='0' width='20' height='20'/></svg>";
  auto image = LSKImageWithSVGData(PFData(svg.begin(), svg.end()), 64);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width(), 64u);
  ASSERT_EQ(image->height(), 64u);
  // Drawn in rows 16 to 48, columns 0 to 32.
  EXPECT_GT(image->pixelAt(10, 32)[3], 200);
  EXPECT_EQ(image->pixelAt(10, 8)[3], 0);
  EXPECT_EQ(image->pixelAt(10, 56)[3], 0);
  EXPECT_EQ(image->pixelAt(48, 32)[3], 0);
  EXPECT_NEAR(opaquePixels(*image, 0, 64), 32 * 32, 64);

  const std::string notSVG = "not an svg at all";
  EXPECT_EQ(LSKImageWithSVGData(PFData(notSVG.begin(), notSVG.end()), 64), nullptr);
  EXPECT_EQ(LSKImageWithSVGData({}, 64), nullptr);
  for (int side : {0, -5, 4097}) EXPECT_EQ(LSKImageWithSVGData(PFData(svg.begin(), svg.end()), side), nullptr) << side;
  EXPECT_EQ(LSKImageWithSVGFile("/nonexistent/picture.svg", 64), nullptr);
}

TEST(LSKIconThemeTest, TheSymbolsTheLibrariesNameArePicturesOfTheInstalledTheme) {
  const LSKIconTheme installed(LSKSystemSymbols::kThemeName, {"/usr/share/icons"});
  if (!installed.lookupIcon({"user-home-symbolic"}, 16, {"svg"}))
    GTEST_SKIP() << "The desktop icon theme is not installed (scripts/setup installs adwaita-icon-theme)";
  // The symbolic form first, the full-colour one behind it.
  EXPECT_EQ(LSKSystemSymbols::themeIconNames("house.fill"),
            (std::vector<std::string>{"user-home-symbolic", "go-home-symbolic", "user-home", "go-home"}));
  EXPECT_TRUE(LSKSystemSymbols::themeIconNames("globe.desk.fill").empty());  // drawn by MentorixKit
  for (const char* symbol : {"house.fill", "doc", "exclamationmark.circle", "folder", "trash", "plus.circle", "lock",
                             "square.and.arrow.up", "person.crop.circle", "checkmark.circle.fill", "arrow.forward.circle",
                             "calculator.fill", "book.closed.fill", "pencil.line", "xmark.circle", "battery.25"}) {
    const auto path = LSKSystemSymbols::themeIconPath(symbol, installed);
    ASSERT_TRUE(path) << symbol;
    EXPECT_NE(path->find("-symbolic.svg"), std::string::npos) << *path;
    auto picture = LSKImageWithSVGFile(*path, 64);
    ASSERT_TRUE(picture) << *path;
    EXPECT_GT(opaquePixels(*picture, 0, 64), 64 * 64 / 20) << symbol << " draws next to nothing";
  }
  EXPECT_EQ(LSKSystemSymbols::pictureOfSymbol("no.such.symbol"), nullptr);
  auto home = LSKSystemSymbols::pictureOfSymbol("house.fill");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->width(), static_cast<std::size_t>(LSKSystemSymbols::kPictureSide));
  EXPECT_EQ(LSKSystemSymbols::pictureOfSymbol("house.fill"), home) << "drawn once";
}
}  // namespace
