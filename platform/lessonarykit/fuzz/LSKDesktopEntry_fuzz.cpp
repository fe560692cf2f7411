// Feeds arbitrary bytes, as a desktop entry file holds them (an app's
// ".desktop" file, as the apps list and a shared item's opener read it), to
// the readers of desktop entries: the app it describes and the name it
// shows. An app read has a name; an icon it names is a PNG file of at most
// the icon bound, never a path the entry made up.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/lessonarykit/desktop/LSKDesktopApplications.h"

namespace {
std::string entryPath;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string home = "/tmp/lessonary-fuzz-XXXXXX";
  if (!::mkdtemp(home.data())) std::abort();
  // Icons are looked up in the data folders: only this one's.
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_DIRS", home.c_str(), 1);
  if (::mkdir((home + "/applications").c_str(), 0700) != 0) std::abort();
  entryPath = home + "/applications/org.example.Fuzz.desktop";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::FILE* file = std::fopen(entryPath.c_str(), "wb");
  if (!file) std::abort();
  if (size && std::fwrite(bytes, 1, size, file) != size) std::abort();
  std::fclose(file);
  const auto application = LSKDesktopApplications::applicationOfDesktopEntryAtPath(entryPath);
  const auto name = LSKDesktopApplications::displayNameOfDesktopEntryAtPath(entryPath);
  if (name && !application) std::abort();
  if (application) {
    if (application->bundleIdentifier != "org.example.Fuzz" || application->displayName.empty()) std::abort();
    if (application->iconPath) {
      struct stat info {};
      if (::stat(application->iconPath->c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
          static_cast<std::size_t>(info.st_size) > LSKDesktopApplications::kMaximumIconBytes ||
          !application->iconPath->ends_with(".png"))
        std::abort();
    }
    (void)LSKDesktopApplications::applicationRecord(*application);
  }
  return 0;
}
