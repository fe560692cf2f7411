#pragma once
// A home of its own per test, with a cloud container laid out as on the
// desktop ("Library/Mobile Documents/com~vorel~lessonary"), under the
// stand-in app on the manual clock. The file system counts metadata queries
// (and can make them silent) and security-scoped access; it can hold bookmark
// resolutions (the worker waits inside the file system until the test lets
// it go) and coordinated reads (kept until the test runs them).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocumentPrimitives.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKFileMetadataQuery.h"
#include "MentorixKit/core/files/MXKFileMetadataQueryCriteria.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecycleObserver.h"
#include "MentorixKit/core/primitives/MXKApplicationPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpApplicationLifecyclePrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "platform/foundation/PFAssert.h"
#include "app/LSAAgendaDocument.h"
#include "app/LSAStandInApp.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"

// A query that never answers.
class LVMAssetTestSilentQuery : public MXKFileMetadataQuery {
 public:
  void resume() override { resumed_ = true; }
  void suspend() override { resumed_ = false; }
  bool isResumed() const override { return resumed_; }
  Handler handler() const override { return handler_; }
  void setHandler(Handler handler) override { handler_ = std::move(handler); }

 private:
  bool resumed_ = false;
  Handler handler_;
};

// The application's foreground and background, moved by the test; the
// observers are held weakly, as the platform holds them.
class LVMAssetTestLifecycle : public MXKNoOpApplicationLifecyclePrimitives, public MXKApplicationPrimitives {
 public:
  void addLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) override {
    observers.push_back(observer);
  }
  void removeLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) override {
    std::erase_if(observers, [&](const auto& weak) { return weak.lock() == observer || weak.expired(); });
  }
  bool isApplicationForegrounded() override { return foreground; }
  bool isApplicationBackgrounded() override { return !foreground; }
  bool isRightToLeft() override { return false; }
  std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecycle() override {
    return std::static_pointer_cast<LVMAssetTestLifecycle>(shared_from_this());
  }

  void enterBackground() {
    foreground = false;
    for (auto& weak : std::vector(observers))
      if (auto observer = weak.lock()) observer->applicationDidEnterBackground();
  }
  void enterForeground() {
    foreground = true;
    for (auto& weak : std::vector(observers))
      if (auto observer = weak.lock()) observer->applicationWillEnterForeground();
  }

  bool foreground = true;
  std::vector<std::weak_ptr<MXKApplicationLifecycleObserver>> observers;
};

class LVMAssetTestUI : public MXKNoOpUIPrimitives {
 public:
  std::shared_ptr<MXKApplicationPrimitives> application() override { return lifecycle; }
  std::shared_ptr<LVMAssetTestLifecycle> lifecycle = std::make_shared<LVMAssetTestLifecycle>();
};

class LVMAssetTestFileSystem : public MXKConcreteFileSystemPrimitives {
 public:
  explicit LVMAssetTestFileSystem(std::string home) : home_(std::move(home)) {}

  std::string container() const { return home_ + "/Library/Mobile Documents/com~vorel~lessonary"; }
  std::optional<PFURL> ubiquityContainerURL() override { return PFURL::fileURLWithPath(container(), true); }
  std::optional<PFURL> noncontainerizedHomeDirectoryURL() override { return PFURL::fileURLWithPath(home_, true); }
  bool isUbiquitousItemAtURL(const PFURL& url) override {
    return url.path().rfind(home_ + "/Library/Mobile Documents/", 0) == 0;
  }
  std::shared_ptr<MXKFileMetadataQuery> makeQueryForCriteria(
      const std::shared_ptr<MXKFileMetadataQueryCriteria>& criteria) override {
    queryScopes.push_back(criteria->searchScopes());
    if (refuseQueries) return nullptr;
    if (silentQueries) return std::make_shared<LVMAssetTestSilentQuery>();
    return MXKConcreteFileSystemPrimitives::makeQueryForCriteria(criteria);
  }
  bool startAccessingBookmarkURL(const PFURL& url) override {
    ++starts[url.path()];
    return MXKConcreteFileSystemPrimitives::startAccessingBookmarkURL(url);
  }
  void stopAccessingBookmarkURL(const PFURL& url) override {
    ++stops[url.path()];
    MXKConcreteFileSystemPrimitives::stopAccessingBookmarkURL(url);
  }

  std::optional<PFURL> URLFromBookmarkDataOptionsIsStale(const PFData& bookmark, unsigned options, bool* isStale,
                                                        PFErrorRef* error) override {
    {
      std::unique_lock lock(resolutionMutex_);
      resolvedBookmarks_.push_back(bookmark);
      // Recorded, never held: the main thread must not wait here.
      if (PFIsMainThread()) resolvedOnMainThread_ = true;
    }
    if (!PFIsMainThread()) {
      std::unique_lock lock(resolutionMutex_);
      ++waitingResolutions_;
      resolutionChanged_.notify_all();
      // Bounded, so a test that fails before letting go never hangs.
      resolutionChanged_.wait_for(lock, std::chrono::seconds(30), [&] { return !holdResolutions_; });
      --waitingResolutions_;
    }
    return MXKConcreteFileSystemPrimitives::URLFromBookmarkDataOptionsIsStale(bookmark, options, isStale, error);
  }
  void coordinateAccessWithIntentsQueueByAccessor(const std::vector<IntentRef>& intents,
                                                  const PFOperationQueueRef& queue, Completion accessor) override {
    ++coordinatedAccesses;
    if (holdCoordinatedAccess) {
      heldCoordinatedAccess.push_back([this, intents, queue, accessor] {
        MXKConcreteFileSystemPrimitives::coordinateAccessWithIntentsQueueByAccessor(intents, queue, accessor);
      });
      return;
    }
    MXKConcreteFileSystemPrimitives::coordinateAccessWithIntentsQueueByAccessor(intents, queue, accessor);
  }

  // Resolutions wait inside the file system from now on.
  void holdResolutions() {
    std::lock_guard lock(resolutionMutex_);
    holdResolutions_ = true;
  }
  void releaseResolutions() {
    std::lock_guard lock(resolutionMutex_);
    holdResolutions_ = false;
    resolutionChanged_.notify_all();
  }
  // Until `count` resolutions wait (bounded); whether they do.
  bool waitForHeldResolutions(int count) {
    std::unique_lock lock(resolutionMutex_);
    return resolutionChanged_.wait_for(lock, std::chrono::seconds(30), [&] { return waitingResolutions_ >= count; });
  }
  std::vector<PFData> resolvedBookmarks() {
    std::lock_guard lock(resolutionMutex_);
    return resolvedBookmarks_;
  }
  // Whether anything resolved a bookmark on the main thread (tests that
  // resolve one themselves to check a result set it too).
  bool resolvedOnMainThread() {
    std::lock_guard lock(resolutionMutex_);
    return resolvedOnMainThread_;
  }
  void runHeldCoordinatedAccess() {
    holdCoordinatedAccess = false;
    for (auto& access : std::exchange(heldCoordinatedAccess, {})) access();
  }

  // The search scopes of every query made, in order.
  std::vector<std::vector<std::string>> queryScopes;
  // Coordinated accesses asked for (main thread), and the held ones.
  int coordinatedAccesses = 0;
  bool holdCoordinatedAccess = false;
  std::vector<std::function<void()>> heldCoordinatedAccess;
  bool silentQueries = false;
  bool refuseQueries = false;
  std::map<std::string, int> starts, stops;

 private:
  std::string home_;
  std::mutex resolutionMutex_;
  std::condition_variable resolutionChanged_;
  bool holdResolutions_ = false;
  bool resolvedOnMainThread_ = false;
  int waitingResolutions_ = 0;
  std::vector<PFData> resolvedBookmarks_;
};

class LVMAgendaAssetTest : public testing::Test {
 protected:
  LVMAgendaAssetTest() {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(ui, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                     nullptr, fs, nullptr, nullptr, nullptr));
    mxk_registerAgendaAssetBookmarks();
    std::filesystem::create_directories(fs->container());
    app->start();
  }
  ~LVMAgendaAssetTest() override {
    // No resolution of this test may run into the next one's primitives.
    fs->releaseResolutions();
    PFRunMainLoopUntilIdle();  // the worker pool too
    LVM::setUpWith(app);
  }

  // Until every first resolution of `assets` has landed (a bounded run of
  // the main loop).
  static bool resolved(const std::vector<std::shared_ptr<LVMLiveAgendaAsset>>& assets) {
    return PFRunMainLoopUntil([&] {
      return std::all_of(assets.begin(), assets.end(), [](const auto& asset) { return asset->isResolved(); });
    });
  }

  // Makes the file (and its folders) and answers its URL.
  static PFURL makeFile(const std::string& path, const std::string& contents = "x") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << contents;
    return PFURL::fileURLWithPath(path);
  }

  // A package "Lesson" in the home's Documents/Agendas, opened through the
  // stand-in app and given `agenda`; none (with a failure) when that fails.
  std::shared_ptr<LVMLiveAgendaDocument> openDocumentWithAgenda(std::shared_ptr<const MXKAgenda> agenda) {
    PFErrorRef error;
    auto package = MXKAgendaPackage::emptyPackageWithError(&error);
    EXPECT_TRUE(package) << PFVerboseDescription(error);
    if (!package) return nullptr;
    const std::string folder = testHome.path() + "/home/Documents/Agendas";
    std::filesystem::create_directories(folder);
    auto url = package->writeToDirectoryURLWithName(PFURL::fileURLWithPath(folder, true), "Lesson", &error);
    EXPECT_TRUE(url) << PFVerboseDescription(error);
    if (!url) return nullptr;
    std::shared_ptr<LVMLiveAgendaDocument> document;
    app->documents()->agendaDocumentAt(*url)->openCompletion(
        [&](std::shared_ptr<LVMLiveAgendaDocument> opened, PFErrorRef) { document = opened; });
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return document != nullptr; }));
    if (document) document->writeAgenda(std::move(agenda));
    return document;
  }

  static std::shared_ptr<MXKCrossPlatformBookmarkURL> bookmarkOf(const PFURL& url) {
    auto bookmark = MXKCrossPlatformBookmarkURL::initWithURL(url);
    EXPECT_TRUE(bookmark.ok()) << (bookmark.ok() ? "" : PFVerboseDescription(bookmark.error()));
    return bookmark.ok() ? bookmark.value() : nullptr;
  }

  PFTestHome testHome;
  PFScopedManualClock clock;
  std::shared_ptr<LVMAssetTestUI> ui = std::make_shared<LVMAssetTestUI>();
  std::shared_ptr<LVMAssetTestFileSystem> fs = std::make_shared<LVMAssetTestFileSystem>(testHome.path() + "/home");
  std::shared_ptr<LSAStandInApp> app = LSAStandInApp::make({.setsUpModelLibrary = false});
};
