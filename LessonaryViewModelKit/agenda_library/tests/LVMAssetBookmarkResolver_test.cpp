// The asset bookmark resolver over a real cloud container folder: the walk
// makes one query per path component, callers share one search and its
// outcome, the recorded creation date decides whether the file found is the
// asset, fruitless results wait for refresh(), and a silent query times out.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/agenda_library/assets/LVMAssetBookmarkResolver.h"
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/agenda_library/tests/LVMAgendaAssetTestSupport.h"
#include "platform/foundation/PFRunLoop.h"

namespace {

using ResolutionError = LVMAssetBookmarkResolver::ResolutionError;

// One subscriber's view of a resolution.
struct ResolverOutcome {
  std::optional<PFURL> url;
  std::optional<ResolutionError> error;
  // With both empty the search is still going on; the tests run the main loop until this turns
  // true.
  bool done() const { return url || error; }
};

class AssetBookmarkResolverTest : public LVMAgendaAssetTest {
 protected:
  // A cloud bookmark of `path` in the container, with no bookmark of this
  // device: what another device wrote into the agenda.
  std::shared_ptr<MXKCrossPlatformBookmarkURL> cloudBookmark(const std::string& path, double creationDate,
                                                             PFUUID identifier = PFUUID::UUID()) {
    // The date counts seconds from the reference date, the same scale creationDateOf returns, so
    // tests can add offsets to it.
    MXKUbiquityBookmark cloud{path, "com~vorel~lessonary", PFDate(creationDate)};
    PFErrorRef error;
    auto json = cloud.JSONData(&error);
    EXPECT_TRUE(json) << PFVerboseDescription(error);
    // The identifier names the asset to the resolver. By default each call makes a new one, so
    // nothing remembered for an earlier bookmark answers for this one.
    return MXKCrossPlatformBookmarkURL::initWithDictionary({{"Data", PFValue(PFData())},
                                                            {"identifier", PFValue(identifier.UUIDString())},
                                                            {"basePlatform", PFValue(std::string("Tabrix"))},
                                                            {"ubiquityBookmark", PFValue(json.value_or(PFData()))}});
  }

  // The creation date the file system records for the file.
  double creationDateOf(const PFURL& url) {
    auto location = MXKUbiquityBookmark::initWithURL(url);
    EXPECT_TRUE(location.ok());
    return location.ok() ? location->creationDate.timeIntervalSinceReferenceDate() : 0;
  }

  // resolve() gives either an error at once or a publisher. An immediate error is in the outcome
  // when this returns, so a test can read it without running the main loop.
  std::shared_ptr<ResolverOutcome> subscribe(LVMAssetBookmarkResolver& resolver,
                                             const MXKCrossPlatformBookmarkURL& bookmark) {
    auto outcome = std::make_shared<ResolverOutcome>();
    auto resolution = resolver.resolve(bookmark);
    if (auto* error = std::get_if<ResolutionError>(&resolution)) {
      outcome->error = *error;
      return outcome;
    }
    // The closures share ownership of the outcome, and storing the subscription keeps it from
    // being cancelled when this method returns. A completion without failure changes nothing.
    std::get<LVMAssetBookmarkResolver::Publisher>(resolution)
        .sink(
            [outcome](const pub::Completion<ResolutionError>& completion) {
              if (completion.isFailure()) outcome->error = completion.error();
            },
            [outcome](const PFURL& url) { outcome->url = url; })
        .storeIn(subscriptions);
    return outcome;
  }

  // The test's own resolver, apart from the one the whiteboard holds. It uses fs, which the base
  // class has made by then.
  std::shared_ptr<LVMAssetBookmarkResolver> resolver = std::make_shared<LVMAssetBookmarkResolver>(fs);
  // Declared after resolver, so the subscriptions are cancelled before the fixture lets go of it.
  pub::AnyCancellableSet subscriptions;
};

TEST_F(AssetBookmarkResolverTest, AThreeComponentPathTakesThreeQueriesSharedByEveryCaller) {
  const PFURL file = makeFile(fs->container() + "/Units/Week 1/worksheet.pdf");
  auto bookmark = cloudBookmark("Units/Week 1/worksheet.pdf", creationDateOf(file));
  auto first = subscribe(*resolver, *bookmark);
  // Subscribed before the main loop runs, while the first caller's search is still open; two
  // separate searches would make six queries, not three.
  auto second = subscribe(*resolver, *bookmark);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return first->done() && second->done(); }));
  ASSERT_TRUE(first->url) << LVMAssetBookmarkResolver::rawValue(first->error.value_or(ResolutionError::doesNotExist));
  EXPECT_EQ(first->url->path(), file.path());
  EXPECT_EQ(second->url, first->url);

  ASSERT_EQ(fs->queryScopes.size(), 3u) << "one search, one query per component";
  const std::vector<std::string> folders = {fs->container(), fs->container() + "/Units",
                                            fs->container() + "/Units/Week 1"};
  // Each query starts in the folder the one before it found: the container for "Units", Units for
  // "Week 1", and Week 1 for the file.
  for (std::size_t step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    // Fatal, because the lines below index up to 3.
    ASSERT_EQ(fs->queryScopes[step].size(), 4u) << "three cloud scopes, then the folder found so far";
    EXPECT_EQ(fs->queryScopes[step][2], MXKMetadataQueryUbiquitousDocumentsScope);
    EXPECT_EQ(std::filesystem::path(fs->queryScopes[step][3]).lexically_normal().string() + "/",
              std::filesystem::path(folders[step] + "/").lexically_normal().string());
  }

  auto later = subscribe(*resolver, *bookmark);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return later->done(); }));
  EXPECT_EQ(later->url, first->url);
  EXPECT_EQ(fs->queryScopes.size(), 3u) << "a found file is never searched again";
}

TEST_F(AssetBookmarkResolverTest, TheRecordedCreationDateDecidesWhetherTheFileIsTheAsset) {
  const PFURL file = makeFile(fs->container() + "/Plans/photo.png");
  const double created = creationDateOf(file);
  struct Case {
    double offset;
    std::optional<ResolutionError> error;
  };
  // Half a second off still counts as the same file and two seconds don't, so the limit lies
  // somewhere between them.
  for (const Case& c : {Case{0.0, std::nullopt}, Case{0.5, std::nullopt}, Case{2.0, ResolutionError::invalidAsset}}) {
    SCOPED_TRACE(c.offset);
    // A new bookmark each time, with a new identifier, so the result of the previous offset can't
    // answer for this one.
    auto bookmark = cloudBookmark("Plans/photo.png", created + c.offset);
    auto outcome = subscribe(*resolver, *bookmark);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return outcome->done(); }));
    EXPECT_EQ(outcome->error, c.error);
    EXPECT_EQ(outcome->url.has_value(), !c.error.has_value());

    // Just the 2.0 case goes on from here.
    if (!c.error) continue;
    // The fruitless result stays: a new caller fails at once, without a
    // search, and only with "does not exist", until the refresh.
    const std::size_t queries = fs->queryScopes.size();
    auto again = subscribe(*resolver, *bookmark);
    EXPECT_EQ(again->error, ResolutionError::doesNotExist);
    EXPECT_EQ(fs->queryScopes.size(), queries);
    bool refreshed = false;
    // The refresh reports its end through the callback; the next call waits for that, or it could
    // still meet the old result.
    resolver->refresh([&] { refreshed = true; });
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return refreshed; }));
    auto afterRefresh = subscribe(*resolver, *bookmark);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return afterRefresh->done(); }));
    EXPECT_EQ(afterRefresh->error, ResolutionError::invalidAsset);
    // "Plans/photo.png" has two components, so one full search adds two queries.
    EXPECT_EQ(fs->queryScopes.size(), queries + 2) << "searched again after the refresh";
  }
}

TEST_F(AssetBookmarkResolverTest, BookmarksThatCannotBeSearchedFailWithoutCaching) {
  auto plain = std::make_shared<MXKCrossPlatformBookmarkURL>(PFData());
  // The error is read straight after the call, so it has to come back at once rather than through
  // a publisher.
  EXPECT_EQ(subscribe(*resolver, *plain)->error, ResolutionError::invalidBookmark) << "no asset UUID";
  auto local = MXKCrossPlatformBookmarkURL::emptyCrossPlatformURL();
  EXPECT_EQ(subscribe(*resolver, *local)->error, ResolutionError::invalidBookmark) << "no cloud part";
  // Refused before a search began, so there is no result to remember for its identifier.
  EXPECT_FALSE(resolver->hasCachedResult(*local->id()));

  auto missing = cloudBookmark("Nowhere/file.pdf", 0);
  auto notFound = subscribe(*resolver, *missing);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return notFound->done(); }));
  EXPECT_EQ(notFound->error, ResolutionError::doesNotExist);
  // The path has two components, but "Nowhere" isn't found, so the query for file.pdf isn't made.
  EXPECT_EQ(fs->queryScopes.size(), 1u) << "the walk stops at the first miss";

  // Set after the count above, so the refused query can't change it.
  fs->refuseQueries = true;
  auto unsearchable = subscribe(*resolver, *cloudBookmark("Plans/w.pdf", 0));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return unsearchable->done(); }));
  EXPECT_EQ(unsearchable->error, ResolutionError::doesNotExist) << "a query service that gives no query finds nothing";

  EXPECT_EQ(LVMAssetBookmarkResolver::resolutionErrorFromRawValue("invalidAsset"), ResolutionError::invalidAsset);
  // The raw values are case-sensitive, and an unknown one gives nullopt instead of some default
  // error.
  EXPECT_EQ(LVMAssetBookmarkResolver::resolutionErrorFromRawValue("InvalidAsset"), std::nullopt);
}

TEST_F(AssetBookmarkResolverTest, ASilentQueryTimesOutAndAChangedCloudPartServesTheWaitingCallers) {
  const PFURL file = makeFile(fs->container() + "/Plans/w.pdf");
  // Both bookmarks carry this identifier, so the resolver takes them for the same asset with a
  // changed cloud part.
  const PFUUID asset = PFUUID::UUID();
  fs->silentQueries = true;
  // Five seconds off is more than the two already refused above, so this search couldn't end with
  // the file even if its query answered. A URL in waiting must come from the second one.
  auto waiting = subscribe(*resolver, *cloudBookmark("Plans/w.pdf", creationDateOf(file) + 5, asset));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(waiting->done());

  // The agenda was written again with the file's real creation date: the new
  // search serves the caller that waited on the old one.
  fs->silentQueries = false;
  auto current = subscribe(*resolver, *cloudBookmark("Plans/w.pdf", creationDateOf(file), asset));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return waiting->done() && current->done(); }));
  EXPECT_EQ(waiting->url, file);
  EXPECT_EQ(current->url, file);

  fs->silentQueries = true;
  // A new identifier again, or the file found just now could be given back without a query.
  auto silent = subscribe(*resolver, *cloudBookmark("Plans/w.pdf", creationDateOf(file)));
  // Stops one second short of the limit, where the caller must still wait; the next advance
  // reaches it exactly.
  clock.advance(LVMAssetBookmarkResolver::kDefaultQueryTimeout - 1);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(silent->done());
  clock.advance(1);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return silent->done(); }));
  EXPECT_EQ(silent->error, ResolutionError::doesNotExist);
}

TEST_F(AssetBookmarkResolverTest, ALiveAssetOfAnotherDevicesCloudBookmarkFindsItsFileThroughTheRegistrysResolver) {
  const PFURL file = makeFile(fs->container() + "/Units/Week 2/slides.pdf");
  auto bookmark = cloudBookmark("Units/Week 2/slides.pdf", creationDateOf(file));
  // The bookmark has no data for this device, so the live asset can't find its file without the
  // cloud search.
  ASSERT_TRUE(bookmark->needsResolution());
  // No resolver is passed in, so the asset has to use the shared one.
  auto asset = LVMLiveAgendaAsset::make(bookmark);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return asset->url().has_value(); }));
  EXPECT_EQ(asset->url()->path(), file.path());
  EXPECT_EQ(asset->state(), LVMLiveAgendaAsset::State::default_);
  EXPECT_EQ(asset->title(), "slides.pdf");
  // The result sits in the whiteboard's resolver, which shows that the search went through it and
  // not through the fixture's own.
  EXPECT_TRUE(LVM::WB()->assetBookmarkResolver()->hasCachedResult(*bookmark->id()));
}

}  // namespace
