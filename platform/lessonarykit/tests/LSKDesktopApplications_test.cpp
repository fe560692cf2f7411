// This computer's desktop apps through GIO's registry, read from desktop
// entries in a data folder of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/desktop/LSKDesktopApplications.h"

namespace {
void desktopTestWrite(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// GIO reads the data folders once per process, so a test repeated in one
// process must find its entries where the first run put them: one folder for
// the process's life, removed at its end.
struct ProcessDataFolder {
  ProcessDataFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lsk-desktop-apps-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~ProcessDataFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

const std::filesystem::path& processDataFolder() {
  static ProcessDataFolder folder;
  return folder.path;
}

// An environment variable set for one test and put back as it was after it:
// later tests (the icon theme's lookup among them) read the data folders
// afresh and must find the machine's, not this test's.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironmentVariable() {
    if (previous_) setenv(name_, previous_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};
}  // namespace

TEST(LSKDesktopApplicationsTest, ShownAppsWithTheirNamesVersionsAndPNGIcons) {
  PFTestHome home;
  ASSERT_FALSE(processDataFolder().empty());
  const std::filesystem::path data = processDataFolder() / "share";
  // Read once per process by GIO: set before its first use.
  const ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", data.string());
  const ScopedEnvironmentVariable dataDirs("XDG_DATA_DIRS", (processDataFolder() / "none").string());
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
  desktopTestWrite(data / "icons/hicolor/128x128/apps/org.example.paint.png", png);
  desktopTestWrite(data / "applications/org.example.Paint.desktop",
                   "[Desktop Entry]\nType=Application\nName=Paint\nExec=true\nIcon=org.example.paint\nX-AppVersion=3.7\n");
  desktopTestWrite(data / "applications/org.example.Hidden.desktop",
                   "[Desktop Entry]\nType=Application\nName=Hidden\nExec=true\nNoDisplay=true\n");
  // An icon name that is a path outside the icon folders is not followed.
  desktopTestWrite(data / "applications/org.example.Sneaky.desktop",
                   "[Desktop Entry]\nType=Application\nName=Sneaky\nExec=true\nIcon=../../../../etc/passwd\n");

  const auto apps = LSKDesktopApplications::installedApplications();
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].bundleIdentifier, "org.example.Paint");
  EXPECT_EQ(apps[0].displayName, "Paint");
  EXPECT_EQ(apps[0].shortVersionString, "3.7");
  ASSERT_TRUE(apps[0].iconPath);
  EXPECT_EQ(apps[1].bundleIdentifier, "org.example.Sneaky");
  EXPECT_FALSE(apps[1].iconPath);

  auto record = LSKDesktopApplications::applicationRecord(apps[0]);
  EXPECT_EQ(record->name(), "Paint");
  ASSERT_TRUE(record->iconData());
  EXPECT_EQ(record->iconData()->size(), png.size());
  const auto infos = LSKDesktopApplications::applicationInfoDictionaries(apps);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(PFValue(infos[0])["bundleIdentifier"], PFValue("org.example.Paint"));
  EXPECT_EQ(LSKDesktopApplications::applicationFolders().front(), (data / "applications").string());
}
