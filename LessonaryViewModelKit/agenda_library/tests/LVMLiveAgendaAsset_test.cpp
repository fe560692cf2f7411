// Live agenda assets and their cache over real files: equal files share one
// live asset, a deleted file (a real inotify event) turns the asset missing,
// and security-scoped access is balanced over the asset's life.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAssetCache.h"
#include "LessonaryViewModelKit/agenda_library/tests/LVMAgendaAssetTestSupport.h"
#include "MentorixKit/agenda_model/MXKAgendaAsset.h"
#include "platform/foundation/PFRunLoop.h"

namespace {

class LiveAgendaAssetTest : public LVMAgendaAssetTest {
 protected:
  std::string documents() const { return testHome.path() + "/home/Documents"; }
  std::shared_ptr<LVMLiveAgendaAssetCache> cache = std::make_shared<LVMLiveAgendaAssetCache>();
};

TEST_F(LiveAgendaAssetTest, EqualFilesShareOneLiveAssetWhileItIsHeld) {
  const PFURL file = makeFile(documents() + "/Plans/worksheet.pdf");
  auto bookmark = bookmarkOf(file);
  ASSERT_NE(bookmark, nullptr);
  auto first = cache->liveAssetFrom(MXKAgendaAsset(bookmark));
  auto equal = cache->liveAssetFrom(MXKAgendaAsset(bookmarkOf(file)));
  EXPECT_EQ(first, equal) << "an equal bookmark, or another one of the same file, finds the same live asset";
  EXPECT_EQ(first->state(), LVMLiveAgendaAsset::State::default_);
  EXPECT_EQ(first->title(), "worksheet.pdf");
  EXPECT_GT(first->dateModified().timeIntervalSinceReferenceDate(),
            PFDate::distantPast().timeIntervalSinceReferenceDate());

  // A bookmark that resolves to nothing gets a live asset of its own, found
  // again by an equal bookmark.
  auto lost = MXKCrossPlatformBookmarkURL::emptyCrossPlatformURL();
  auto missing = cache->liveAssetFrom(MXKAgendaAsset(lost));
  EXPECT_EQ(missing->state(), LVMLiveAgendaAsset::State::missing);
  EXPECT_EQ(missing->title(), LVMLiveAgendaAsset::defaultTitle());
  EXPECT_EQ(missing->icon(), nullptr);
  EXPECT_EQ(cache->liveAssetFrom(MXKAgendaAsset(lost)), missing);
  EXPECT_NE(LVMLiveAgendaAsset::empty(), LVMLiveAgendaAsset::empty());

  // Once nobody holds it, the next lookup makes a new one.
  first.reset();
  equal.reset();
  cache->refresh();
  EXPECT_EQ(cache->liveURLEntryCount(), 0u);
  auto fresh = cache->liveAssetFrom(MXKAgendaAsset(bookmark));
  EXPECT_EQ(fresh->state(), LVMLiveAgendaAsset::State::default_);
  EXPECT_EQ(cache->liveURLEntryCount(), 1u);
}

TEST_F(LiveAgendaAssetTest, DeletingTheFileTurnsTheAssetMissing) {
  const PFURL file = makeFile(documents() + "/Plans/handout.pdf");
  auto asset = cache->liveAssetFrom(MXKAgendaAsset(bookmarkOf(file)));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());  // the coordinated read of the first resolution
  ASSERT_TRUE(asset->isObservingFile());
  std::vector<LVMLiveAgendaAsset::State> states;
  auto subscription =
      asset->statePublisher().sink([&](const LVMLiveAgendaAsset::State& state) { states.push_back(state); });
  EXPECT_TRUE(states.empty()) << "the state publisher replays nothing";

  std::filesystem::remove(file.path());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return asset->state() == LVMLiveAgendaAsset::State::missing; }));
  EXPECT_EQ(states, std::vector<LVMLiveAgendaAsset::State>{LVMLiveAgendaAsset::State::missing});
  EXPECT_EQ(asset->url(), std::nullopt);
  EXPECT_FALSE(asset->isObservingFile());
  EXPECT_EQ(asset->title(), "handout.pdf") << "the last title stays";
  EXPECT_EQ(cache->liveURLEntryCount(), 0u) << "a missing file leaves the location index";
  EXPECT_EQ(cache->liveAssetFrom(MXKAgendaAsset(asset->bookmark())), asset) << "still found by its bookmark";
}

TEST_F(LiveAgendaAssetTest, AMovedFileIsFollowedAndFoundAtItsNewLocation) {
  const PFURL file = makeFile(documents() + "/Plans/map.png");
  auto asset = cache->liveAssetFrom(MXKAgendaAsset(bookmarkOf(file)));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  const std::string moved = documents() + "/Plans/world map.png";
  std::filesystem::rename(file.path(), moved);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return asset->url() && asset->url()->path() == moved; }));
  EXPECT_EQ(asset->title(), "world map.png");
  EXPECT_EQ(asset->state(), LVMLiveAgendaAsset::State::default_);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());

  EXPECT_EQ(cache->liveAssetFrom(MXKAgendaAsset(bookmarkOf(PFURL::fileURLWithPath(moved)))), asset)
      << "found by its new location";
  EXPECT_EQ(cache->liveAssetFrom(MXKAgendaAsset(asset->bookmark())), asset) << "and by its refreshed bookmark";
  EXPECT_EQ(cache->liveURLEntryCount(), 1u) << "the old location is no longer indexed";
}

TEST_F(LiveAgendaAssetTest, SecurityScopedAccessIsTakenOnceAndGivenBackOnce) {
  const PFURL file = makeFile(documents() + "/Plans/notes.txt");
  auto asset = LVMLiveAgendaAsset::make(bookmarkOf(file));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  const std::string path = asset->url()->path();
  // Resolving and refreshing the bookmark take access of their own for a
  // moment; the asset holds one while it lives.
  EXPECT_EQ(fs->starts[path] - fs->stops[path], 1);
  asset.reset();
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(fs->starts[path], fs->stops[path]);
}

TEST_F(LiveAgendaAssetTest, InTheBackgroundTheFileIsNotWatchedAndTheForegroundResolvesAgain) {
  const PFURL file = makeFile(documents() + "/Plans/quiz.pdf");
  ui->lifecycle->foreground = false;
  auto asset = cache->liveAssetFrom(MXKAgendaAsset(bookmarkOf(file)));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(asset->isObservingFile()) << "no file is opened while in the background";
  EXPECT_EQ(asset->state(), LVMLiveAgendaAsset::State::default_);

  ui->lifecycle->enterForeground();
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(asset->isObservingFile());
  ui->lifecycle->enterBackground();
  EXPECT_FALSE(asset->isObservingFile());
  std::filesystem::remove(file.path());
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(asset->state(), LVMLiveAgendaAsset::State::default_) << "not watched in the background";

  ui->lifecycle->enterForeground();
  EXPECT_EQ(asset->state(), LVMLiveAgendaAsset::State::missing) << "returning re-resolves the bookmark";
  asset.reset();
  EXPECT_TRUE(ui->lifecycle->observers.empty()) << "a gone asset unregisters its observer";
}

TEST_F(LiveAgendaAssetTest, APipeInAFilesPlaceIsMissingAndNeverOpened) {
  // An agenda from elsewhere may carry a bookmark of a pipe: opening it to
  // read or watch would wait for a writer that never comes.
  const std::string pipe = documents() + "/Plans/pipe.pdf";
  std::filesystem::create_directories(documents() + "/Plans");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto bookmark = bookmarkOf(PFURL::fileURLWithPath(pipe));
  ASSERT_NE(bookmark, nullptr);
  auto asset = cache->liveAssetFrom(MXKAgendaAsset(bookmark));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(asset->state(), LVMLiveAgendaAsset::State::missing);
  EXPECT_EQ(asset->url(), std::nullopt);
  EXPECT_FALSE(asset->isObservingFile());
  EXPECT_EQ(fs->starts[pipe], fs->stops[pipe]) << "the asset holds no access to it";
  ui->lifecycle->enterBackground();
  ui->lifecycle->enterForeground();  // looked for again: still no asset
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(asset->state(), LVMLiveAgendaAsset::State::missing);
}

}  // namespace
