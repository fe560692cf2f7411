// Live agenda assets and their cache over real files: equal files share one
// live asset, a deleted file (a real inotify event) turns the asset missing,
// security-scoped access is balanced over the asset's life, and bookmarks
// resolve on the resolution queue, held by the test inside the file system
// where a test must catch a resolution mid-way.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAssetCache.h"
#include "LessonaryViewModelKit/agenda_library/tests/LVMAgendaAssetTestSupport.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "MentorixKit/agenda_model/MXKAgendaAsset.h"
#include "platform/foundation/PFRunLoop.h"

namespace {

class LiveAgendaAssetTest : public LVMAgendaAssetTest {
 protected:
  std::string documents() const { return testHome.path() + "/home/Documents"; }
  // The bookmark of a file that was there when the agenda was made and is
  // gone now: resolving it searches the folders around its old place.
  std::shared_ptr<MXKCrossPlatformBookmarkURL> bookmarkOfGoneFile(const std::string& path) {
    auto bookmark = bookmarkOf(makeFile(path));
    std::filesystem::remove(path);
    return bookmark;
  }
  std::shared_ptr<LVMLiveAgendaAssetCache> cache = std::make_shared<LVMLiveAgendaAssetCache>();
};

TEST_F(LiveAgendaAssetTest, EqualFilesShareOneLiveAssetWhileItIsHeld) {
  const PFURL file = makeFile(documents() + "/Plans/worksheet.pdf");
  auto bookmark = bookmarkOf(file);
  ASSERT_NE(bookmark, nullptr);
  auto first = cache->liveAssetFrom(MXKAgendaAsset(bookmark));
  auto equal = cache->liveAssetFrom(MXKAgendaAsset(bookmarkOf(file)));
  EXPECT_EQ(first, equal) << "an equal bookmark, or another one of the same file, finds the same live asset";
  ASSERT_TRUE(PFRunMainLoopUntilIdle());  // resolved, and the file read once
  EXPECT_EQ(cache->liveAssetFrom(MXKAgendaAsset(bookmarkOf(file))), first) << "and once it has resolved";
  EXPECT_EQ(first->state(), LVMLiveAgendaAsset::State::default_);
  EXPECT_EQ(first->title(), "worksheet.pdf");
  EXPECT_GT(first->dateModified().timeIntervalSinceReferenceDate(),
            PFDate::distantPast().timeIntervalSinceReferenceDate());

  // A bookmark that resolves to nothing gets a live asset of its own, found
  // again by an equal bookmark.
  auto lost = MXKCrossPlatformBookmarkURL::emptyCrossPlatformURL();
  auto missing = cache->liveAssetFrom(MXKAgendaAsset(lost));
  ASSERT_TRUE(resolved({missing}));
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
  ASSERT_TRUE(resolved({fresh}));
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

// A live asset bound as a file row binds to it: its title, icon, reference,
// date and the agenda asset made from the reference by their publishers,
// its state read on each state change (its publisher replays nothing). A
// file renamed where it lies publishes its new title and reference; the
// same file deleted turns it missing and drops its icon, keeping the rest.
TEST_F(LiveAgendaAssetTest, AnAssetPublishesWhatARenameAndADeletionChange) {
  const PFURL file = makeFile(documents() + "/Plans/poster.png");
  auto asset = cache->liveAssetFrom(MXKAgendaAsset(bookmarkOf(file)));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  ASSERT_EQ(asset->state(), LVMLiveAgendaAsset::State::default_);
  const auto date = [](const PFDate& value) { return PFValue(value.timeIntervalSinceReferenceDate()); };
  const auto same = [](const auto& value) { return lvm_observableValue(value); };
  const std::string renamed = documents() + "/Plans/big poster.png";
  const auto figures = lvmCheckPublishedValues({
      "LVMLiveAgendaAsset",
      {
          lvmPublished("title", [=] { return asset->titlePublisher(); }, [=] { return asset->title(); }),
          lvmPublished("icon", [=] { return asset->iconPublisher(); }, [=] { return asset->icon(); }, same),
          lvmPublished("bookmark", [=] { return asset->bookmarkPublisher(); }, [=] { return asset->bookmark(); }, same),
          lvmPublished("dateModified", [=] { return asset->dateModifiedPublisher(); },
                       [=] { return asset->dateModified(); }, date),
          lvmPublished("backingAsset", [=] { return asset->backingAssetPublisher(); },
                       [=] { return asset->backingAsset(); }, same),
          lvmReadOnSignal("state", [=] { return asset->statePublisher(); }, [=] { return asset->state(); }),
      },
      {
          {"the file is renamed in its folder",
           [&] {
             std::filesystem::rename(file.path(), renamed);
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return asset->url() && asset->url()->path() == renamed; }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           // The icon is asked for again; the date did not move.
           {"title", "backingAsset"}, {"bookmark"}, {"icon"}},
          {"the file is deleted",
           [&] {
             std::filesystem::remove(renamed);
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return asset->state() == LVMLiveAgendaAsset::State::missing; }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"state", "icon"}},
      },
  });
  EXPECT_EQ(asset->title(), "big poster.png") << "the last title stays";
  RecordProperty("publishedValues", static_cast<int>(figures));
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
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return asset->state() == LVMLiveAgendaAsset::State::missing; }))
      << "returning re-resolves the bookmark";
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

TEST_F(LiveAgendaAssetTest, MissingFilesResolveOffTheMainThreadAndLandAsMissing) {
  // Twenty files of an agenda made elsewhere, none of them here: each is
  // searched for around its old place while the main loop goes on.
  std::vector<std::shared_ptr<LVMLiveAgendaAsset>> assets;
  std::vector<std::vector<LVMLiveAgendaAsset::State>> states(20);
  pub::AnyCancellableSet subscriptions;
  fs->holdResolutions();
  for (int index = 0; index < 20; ++index) {
    auto bookmark = bookmarkOfGoneFile(documents() + "/Unit " + std::to_string(index % 4) + "/sheet " +
                                       std::to_string(index) + ".pdf");
    ASSERT_NE(bookmark, nullptr);
    assets.push_back(cache->liveAssetFrom(MXKAgendaAsset(bookmark)));
    assets.back()
        ->statePublisher()
        .sink([&states, index](const LVMLiveAgendaAsset::State& state) { states[index].push_back(state); })
        .storeIn(subscriptions);
  }
  ASSERT_TRUE(fs->waitForHeldResolutions(1));

  bool fired = false;
  auto timer = PFRunLoop::main().scheduleTimer(0.5, [&] { fired = true; });
  clock.advance(0.5);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return fired; })) << "the main loop's timers fire while resolving";
  for (int index = 0; index < 20; ++index) {
    SCOPED_TRACE(index);
    const auto& asset = assets[index];
    EXPECT_EQ(asset->state(), LVMLiveAgendaAsset::State::resolving) << "neither missing nor present yet";
    EXPECT_EQ(asset->title(), "sheet " + std::to_string(index) + ".pdf") << "the name the bookmark remembers";
    EXPECT_EQ(asset->url(), std::nullopt);
    EXPECT_EQ(LVMLiveAgendaAsset::statusText(asset->state(), asset->dateModified()), "");
  }

  fs->releaseResolutions();
  ASSERT_TRUE(resolved(assets));
  for (int index = 0; index < 20; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(assets[index]->state(), LVMLiveAgendaAsset::State::missing);
    EXPECT_EQ(states[index], std::vector<LVMLiveAgendaAsset::State>{LVMLiveAgendaAsset::State::missing})
        << "one change, announced after it is stored";
    EXPECT_FALSE(assets[index]->isObservingFile());
  }
  EXPECT_EQ(cache->liveURLEntryCount(), 0u) << "no missing file keeps a location";
  EXPECT_EQ(fs->resolvedBookmarks().size(), 20u) << "each bookmark resolved once";
  EXPECT_FALSE(fs->resolvedOnMainThread());
}

TEST_F(LiveAgendaAssetTest, AnAssetGoneWhileItResolvesIsNeverTouched) {
  const std::string path = documents() + "/Plans/slides.pdf";
  const PFURL file = makeFile(path);
  fs->holdResolutions();
  auto bookmark = bookmarkOf(file);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  const int accessesBefore = fs->coordinatedAccesses;
  auto asset = cache->liveAssetFrom(MXKAgendaAsset(bookmark));
  ASSERT_TRUE(fs->waitForHeldResolutions(1));
  std::weak_ptr<LVMLiveAgendaAsset> weak = asset;
  asset.reset();
  EXPECT_TRUE(weak.expired()) << "a running resolution does not keep its asset";

  fs->releaseResolutions();
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(fs->starts[path], fs->stops[path]) << "nothing was started for the gone asset";
  EXPECT_EQ(fs->coordinatedAccesses, accessesBefore) << "nor read";
  EXPECT_EQ(cache->liveURLEntryCount(), 0u);
}

TEST_F(LiveAgendaAssetTest, RequestsWhileAResolutionRunsCollapseIntoOne) {
  const PFURL file = makeFile(documents() + "/Plans/poem.txt");
  auto asset = cache->liveAssetFrom(MXKAgendaAsset(bookmarkOf(file)));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  ASSERT_EQ(asset->state(), LVMLiveAgendaAsset::State::default_);
  const std::size_t before = fs->resolvedBookmarks().size();

  // Each return to the foreground asks for a resolution.
  fs->holdResolutions();
  for (int round = 0; round < 5; ++round) {
    ui->lifecycle->enterBackground();
    ui->lifecycle->enterForeground();
  }
  ASSERT_TRUE(fs->waitForHeldResolutions(1));
  fs->releaseResolutions();
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(fs->resolvedBookmarks().size() - before, 2u) << "the running one, then one for the four asked meanwhile";
  EXPECT_EQ(asset->state(), LVMLiveAgendaAsset::State::default_);
  EXPECT_TRUE(asset->isObservingFile());
}

TEST_F(LiveAgendaAssetTest, AResultForABookmarkThatChangedMeanwhileIsDropped) {
  // A moved file is found by the search and its bookmark made afresh by the
  // coordinated read that follows; the test holds that read.
  const std::string moved = documents() + "/Plans/moved.pdf";
  const PFURL file = makeFile(documents() + "/Plans/chart.pdf");
  auto original = bookmarkOf(file);
  std::filesystem::rename(file.path(), moved);
  fs->holdCoordinatedAccess = true;
  auto asset = cache->liveAssetFrom(MXKAgendaAsset(original));
  ASSERT_TRUE(resolved({asset}));
  ASSERT_EQ(asset->url()->path(), moved);
  ASSERT_EQ(fs->heldCoordinatedAccess.size(), 1u) << "the read of the found file";

  // A second resolution of the old bookmark is held; meanwhile the read
  // lands and the asset holds the fresh bookmark.
  fs->holdResolutions();
  ui->lifecycle->enterBackground();
  ui->lifecycle->enterForeground();
  ASSERT_TRUE(fs->waitForHeldResolutions(1));
  fs->runHeldCoordinatedAccess();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !asset->bookmark()->isEqual(*original); }));
  const int accessesBefore = fs->coordinatedAccesses;

  fs->releaseResolutions();
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  const auto resolvedBookmarks = fs->resolvedBookmarks();
  ASSERT_EQ(resolvedBookmarks.size(), 3u) << "the first, the outdated one, and one of the fresh bookmark";
  EXPECT_EQ(resolvedBookmarks[1], original->data());
  EXPECT_EQ(resolvedBookmarks[2], asset->bookmark()->data());
  EXPECT_EQ(fs->coordinatedAccesses, accessesBefore) << "the outdated (stale) result was not applied: no read again";
  EXPECT_EQ(asset->url()->path(), moved);
  EXPECT_EQ(asset->state(), LVMLiveAgendaAsset::State::default_);
}

}  // namespace
