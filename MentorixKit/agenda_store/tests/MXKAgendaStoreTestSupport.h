#pragma once
// A home of its own per test with a cloud drive laid out as on the desktop:
// the container "Library/Mobile Documents/com~vorel~lessonary" of a fake home
// folder, whose Mobile Documents folder and Desktop count as cloud items.
// Access starts and stops are counted, and can be refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/testing/PFTestSupport.h"

class MXKCloudTestFileSystem : public MXKConcreteFileSystemPrimitives {
 public:
  explicit MXKCloudTestFileSystem(std::string home) : home_(std::move(home)) {}

  std::string home() const { return home_; }
  std::string root() const { return home_ + "/Library/Mobile Documents"; }
  std::string container() const { return root() + "/com~vorel~lessonary"; }

  std::optional<PFURL> ubiquityContainerURL() override {
    if (!cloudAvailable) return std::nullopt;
    return PFURL::fileURLWithPath(container(), true);
  }
  std::optional<PFURL> noncontainerizedHomeDirectoryURL() override { return PFURL::fileURLWithPath(home_, true); }
  bool isUbiquitousItemAtURL(const PFURL& url) override {
    const std::string path = url.path();
    return path.rfind(root() + "/", 0) == 0 || path.rfind(home_ + "/Desktop/", 0) == 0;
  }
  PFCancelableRef subscribeToUbiquitousContainerChangesWithHandler(std::function<void(bool)> handler) override {
    ++subscriptions;
    cloudHandler = std::move(handler);
    return std::make_shared<PFBlockCancelable>([this] { cloudHandler = nullptr; });
  }
  bool startAccessingBookmarkURL(const PFURL& url) override {
    if (refuseAccess) return false;
    ++starts;
    return MXKConcreteFileSystemPrimitives::startAccessingBookmarkURL(url);
  }
  void stopAccessingBookmarkURL(const PFURL& url) override {
    ++stops;
    MXKConcreteFileSystemPrimitives::stopAccessingBookmarkURL(url);
  }

  bool cloudAvailable = true;
  bool refuseAccess = false;
  int subscriptions = 0;
  std::function<void(bool)> cloudHandler;
  int starts = 0;
  int stops = 0;

 private:
  std::string home_;
};

class MXKAgendaStoreTest : public testing::Test {
 protected:
  MXKAgendaStoreTest() {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, fs, nullptr, nullptr, nullptr));
    mxk_registerAgendaAssetBookmarks();
    std::filesystem::create_directories(fs->container());
  }

  // Makes the file (and its folders) and answers its URL.
  PFURL makeFile(const std::string& path, const std::string& contents = "x") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << contents;
    return PFURL::fileURLWithPath(path);
  }

  PFTestHome testHome;
  std::shared_ptr<MXKCloudTestFileSystem> fs = std::make_shared<MXKCloudTestFileSystem>(testHome.path() + "/home");
};
