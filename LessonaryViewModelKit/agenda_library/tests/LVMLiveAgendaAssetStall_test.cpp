// A measurement, not a check (disabled; run it with
// --gtest_also_run_disabled_tests --gtest_filter='*MainLoopStall*'): the
// longest main-loop turn while twenty live assets of missing files resolve
// in a documents folder of 24,000 files, beside the main thread's time for
// the same resolutions made on it, three per asset (the cache's lookup, the
// asset's creation and its first update, as they were made before).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAssetCache.h"
#include "LessonaryViewModelKit/agenda_library/tests/LVMAgendaAssetTestSupport.h"
#include "MentorixKit/agenda_store/MXKBookmarkURLResolution.h"
#include "platform/foundation/PFRunLoop.h"

namespace {
using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class MainLoopStall : public LVMAgendaAssetTest {
 protected:
  void SetUp() override {
    const std::string docs = testHome.path() + "/home/Documents";
    // A documents folder with many files around the agenda's old place.
    for (int f = 0; f < 40; ++f) {
      const std::string folder = docs + "/Class " + std::to_string(f);
      std::filesystem::create_directories(folder);
      for (int i = 0; i < 600; ++i) std::ofstream(folder + "/note " + std::to_string(i) + ".txt") << "x";
    }
    for (int i = 0; i < 20; ++i) {
      const std::string path = docs + "/Class " + std::to_string(i) + "/gone " + std::to_string(i) + ".pdf";
      bookmarks.push_back(bookmarkOf(makeFile(path)));
      std::filesystem::remove(path);
    }
  }
  std::vector<std::shared_ptr<MXKCrossPlatformBookmarkURL>> bookmarks;
};

TEST_F(MainLoopStall, DISABLED_TwentyMissingAssets) {
  // Before: every resolution on the main thread, three per asset (the
  // cache's lookup, the asset's creation, its first update).
  auto start = Clock::now();
  for (const auto& b : bookmarks)
    for (int k = 0; k < 3; ++k) (void)mxk_resolveBookmarkURL(*b);
  const double before = ms(Clock::now() - start);

  auto cache = std::make_shared<LVMLiveAgendaAssetCache>();
  std::vector<std::shared_ptr<LVMLiveAgendaAsset>> assets;
  double longest = 0;
  start = Clock::now();
  for (const auto& b : bookmarks) assets.push_back(cache->liveAssetFrom(MXKAgendaAsset(b)));
  longest = ms(Clock::now() - start);
  const double creation = longest;
  auto all = start;
  int turns = 0;
  while (!std::all_of(assets.begin(), assets.end(), [](auto& a) { return a->isResolved(); })) {
    auto t = Clock::now();
    PFRunLoop::main().runPending();
    longest = std::max(longest, ms(Clock::now() - t));
    ++turns;
  }
  const double total = ms(Clock::now() - all);
  std::printf("resolving on the main thread: %.1f ms; off it: creating the assets %.2f ms, longest turn %.2f ms, "
              "all resolved after %.1f ms (%d turns)\n",
              before, creation, longest, total, turns);
  for (auto& a : assets) EXPECT_EQ(a->state(), LVMLiveAgendaAsset::State::missing);
}
}  // namespace
