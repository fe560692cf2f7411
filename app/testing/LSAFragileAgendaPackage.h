#pragma once
// An empty agenda package in a folder of its own under the test's home,
// which a test can take away (a plain file stands in its place, so nothing
// can be written there) and give back, to see what a write that cannot
// reach the disk does.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFURL.h"

class LSAFragileAgendaPackage {
 public:
  // `folderName` is made in the test's home; check url() for failure.
  explicit LSAFragileAgendaPackage(const std::string& folderName)
      : folder_(PFPathByAppendingComponent(PFHomeDirectory(), folderName)), aside_(folder_ + ".aside") {
    // The home lasts for the process: what an earlier repeat of the test
    // left under these names goes first.
    std::filesystem::remove_all(folder_);
    std::filesystem::remove_all(aside_);
    EXPECT_EQ(::mkdir(folder_.c_str(), 0700), 0);
    PFErrorRef error;
    auto package = MXKAgendaPackage::emptyPackageWithError(&error);
    EXPECT_NE(package, nullptr) << PFVerboseDescription(error);
    if (!package) return;
    auto url = package->writeToDirectoryURLWithName(PFURL::fileURLWithPath(folder_, true), "Fragile", &error);
    EXPECT_TRUE(url.has_value()) << PFVerboseDescription(error);
    if (url) url_ = *url;
  }

  const std::optional<PFURL>& url() const { return url_; }

  void takeFolderAway() const {
    ASSERT_EQ(::rename(folder_.c_str(), aside_.c_str()), 0);
    std::FILE* blocker = std::fopen(folder_.c_str(), "w");
    ASSERT_NE(blocker, nullptr);
    std::fputs("not a folder", blocker);
    std::fclose(blocker);
  }

  void giveFolderBack() const {
    ASSERT_EQ(::unlink(folder_.c_str()), 0);
    ASSERT_EQ(::rename(aside_.c_str(), folder_.c_str()), 0);
  }

 private:
  std::string folder_;
  std::string aside_;
  std::optional<PFURL> url_;
};
