/*
 * Exercises what is used to reach an asset file and find it again: bracketed access to a URL, the
 * platform's folders, a location relative to a cloud container, and an identifier kept in an
 * extended attribute. The fixtures are aliases of one store test, whose file system counts access
 * starts and stops and can refuse access or lose its cloud account. Location tests derive a
 * location from a file's URL, then hold it against the same file, a shifted date or another place,
 * and send it through JSON. Counters run on through a test, so later expectations include earlier
 * calls.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "MentorixKit/agenda_store/MXKFileSystemPrimitivesBookmarkAccess.h"
#include "MentorixKit/agenda_store/MXKURLAgendaAssetAdditions.h"
#include "MentorixKit/agenda_store/MXKUbiquityBookmark.h"
#include "MentorixKit/agenda_store/tests/MXKAgendaStoreTestSupport.h"
#include "MentorixKit/core/files/MXKURLResources.h"
#include "platform/foundation/PFExtendedAttributes.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFURLResources.h"
#include "platform/publish/Publish.h"

namespace {
using D = MXKUbiquityBookmark::Directory;
using AssetError = MXKCrossPlatformBookmarkAssetError;

// Folders are directory URLs; their paths carry no trailing slash.
std::string pathOf(const std::optional<PFURL>& url) {
  if (!url) return "<none>";
  // The ending shows the kind of URL, so one comparison checks path and kind together: a folder at
  // /h gives "/h/", anything else "/h (not a folder)".
  return url->hasDirectoryPath() ? url->path() + "/" : url->path() + " (not a folder)";
}
}  // namespace

using MXKBookmarkAccessTest = MXKAgendaStoreTest;

TEST_F(MXKBookmarkAccessTest, ScopedCallStopsOnceWhateverTheHandlerDoes) {
  const PFURL url = PFURL::fileURLWithPath(fs->home() + "/a.txt");
  // The handler fails on purpose: its error must come back unchanged and access must still be
  // stopped.
  auto failed = mxk_accessingBookmarkURL<int>(fs, url, [](const PFURL&) {
    return PFResult<int>(std::make_shared<PFError>("Test", 9));
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error()->code(), 9);
  EXPECT_EQ(fs->starts, 1);
  EXPECT_EQ(fs->stops, 1);

  fs->refuseAccess = true;
  bool called = false;
  auto refused = mxk_accessingBookmarkURL<int>(fs, url, [&](const PFURL&) {
    called = true;
    return PFResult<int>(1);
  });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error()->code(), 52);
  EXPECT_EQ(refused.error()->localizedDescription(), "Unable to access the bookmark URL.");
  EXPECT_FALSE(called);
  // Still the one stop from the first call: access that was refused was not started, so it must
  // not be stopped.
  EXPECT_EQ(fs->stops, 1);
}

TEST_F(MXKBookmarkAccessTest, TokenStopsOnceOnCancelOrRelease) {
  const PFURL url = PFURL::fileURLWithPath(fs->home() + "/a.txt");
  {
    // The block ends the token's life before the count is checked, so two cancels and the release
    // together must give a single stop.
    auto token = mxk_bookmarkAccessToken(fs, url);
    ASSERT_TRUE(token.ok());
    token.value()->cancel();
    token.value()->cancel();
  }
  EXPECT_EQ(fs->stops, 1) << "cancelled twice, then released";
  { auto token = mxk_bookmarkAccessToken(fs, url); }
  EXPECT_EQ(fs->stops, 2) << "released without a cancel";
  fs->refuseAccess = true;
  auto refused = mxk_bookmarkAccessToken(fs, url);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error()->code(), 52);
}

TEST_F(MXKBookmarkAccessTest, CloudPublisherOfAGoneFileSystemIsSilent) {
  auto gone = std::make_shared<MXKCloudTestFileSystem>(fs->home());
  auto publisher = mxk_isCloudAvailablePublisher(gone);
  // The test drops its own reference before subscribing. The sink is then expected to get nothing
  // at all, not even a false.
  gone.reset();
  int values = 0;
  auto subscription = publisher.sink([&](bool) { ++values; });
  subscription.cancel();
  EXPECT_EQ(values, 0);
}

TEST_F(MXKBookmarkAccessTest, CloudPublisherPassesEveryAnswerOn) {
  std::vector<bool> values;
  auto subscription = mxk_isCloudAvailablePublisher(fs).sink([&](bool available) { values.push_back(available); });
  ASSERT_EQ(fs->subscriptions, 1) << "unlimited demand asks once";
  ASSERT_TRUE(fs->cloudHandler);
  // The test plays the file system and calls the captured handler directly, so the values arrive
  // without running the main loop.
  fs->cloudHandler(true);
  fs->cloudHandler(true);
  fs->cloudHandler(false);
  EXPECT_EQ(values, (std::vector<bool>{true, true, false})) << "repeats are not removed";
  subscription.cancel();
  EXPECT_FALSE(fs->cloudHandler) << "cancelling ends the subscription";
}

using MXKPlatformDirectoryTest = MXKAgendaStoreTest;

TEST_F(MXKPlatformDirectoryTest, DesktopFolders) {
  const std::string home = fs->home();
  EXPECT_EQ(pathOf(mxk_platformDirectory(D::mobileDocuments)), home + "/Library/Mobile Documents/");
  EXPECT_EQ(pathOf(mxk_platformDirectory(D::nimbraDrive)), home + "/Library/Mobile Documents/com~vorel~Skyfold/");
  EXPECT_EQ(pathOf(mxk_platformDirectory(D::desktop)), home + "/Desktop/");
  EXPECT_EQ(pathOf(mxk_platformDirectory(D::home)), home + "/");
  // A directory with no folder on this platform gives no URL, not a guess.
  EXPECT_FALSE(mxk_platformDirectory(D::library));

  fs->cloudAvailable = false;
  EXPECT_EQ(pathOf(mxk_platformDirectory(D::mobileDocuments)), home + "/Library/Mobile Documents/")
      << "without a cloud account, the Mobile Documents folder of the real home";
  EXPECT_EQ(MXKUbiquityBookmarkDirectoryFromRawValue("nimbraDrive"), D::nimbraDrive);
  // Raw values are matched with their case: "Desktop" is refused although there is a desktop
  // directory.
  EXPECT_FALSE(MXKUbiquityBookmarkDirectoryFromRawValue("Desktop"));
}

using MXKUbiquityBookmarkTest = MXKAgendaStoreTest;

TEST_F(MXKUbiquityBookmarkTest, LocationOfItemsInAndOutOfContainers) {
  // The container's folder name and the path below it are kept apart, so the location does not
  // hold the absolute path of this home.
  auto inContainer = makeFile(fs->container() + "/Agendas/a.lessonagenda/x.png");
  auto location = MXKUbiquityBookmark::initWithURL(inContainer);
  ASSERT_TRUE(location.ok()) << location.error()->description();
  EXPECT_EQ(location->containerName, "com~vorel~lessonary");
  EXPECT_EQ(location->path, "Agendas/a.lessonagenda/x.png");
  EXPECT_FALSE(location->isStale(inContainer));

  // A file on the Desktop counts as part of the drive's container, with "Desktop/" kept at the
  // front of its path, although it lies outside that container's folder.
  auto onDesktop = makeFile(fs->home() + "/Desktop/Plans/x.png");
  auto desktop = MXKUbiquityBookmark::initWithURL(onDesktop);
  ASSERT_TRUE(desktop.ok()) << desktop.error()->description();
  EXPECT_EQ(desktop->containerName, "com~vorel~Skyfold");
  EXPECT_EQ(desktop->path, "Desktop/Plans/x.png");
  EXPECT_FALSE(desktop->isStale(onDesktop));

  PFLogCapture log;
  // The error tells the cases apart. A file directly in the root has no container folder, and one
  // outside the root is not in the cloud at all, so both are local failures; a folder whose name
  // is not a container's gives the ubiquitous one.
  auto inRoot = MXKUbiquityBookmark::initWithURL(makeFile(fs->root() + "/loose.png"));
  ASSERT_FALSE(inRoot.ok());
  EXPECT_TRUE(MXKCrossPlatformBookmarkIsAssetError(inRoot.error(), AssetError::localAssetUnavailable));
  EXPECT_TRUE(log.contains("Invalid asset location: "));
  auto plainFolder = MXKUbiquityBookmark::initWithURL(makeFile(fs->root() + "/Plain/y.png"));
  ASSERT_FALSE(plainFolder.ok());
  EXPECT_TRUE(MXKCrossPlatformBookmarkIsAssetError(plainFolder.error(), AssetError::ubiquitousAssetUnavailable));
  EXPECT_TRUE(log.contains("Invalid container name Plain"));
  auto outside = MXKUbiquityBookmark::initWithURL(makeFile(testHome.path() + "/z.png"));
  ASSERT_FALSE(outside.ok());
  EXPECT_TRUE(MXKCrossPlatformBookmarkIsAssetError(outside.error(), AssetError::localAssetUnavailable));
  EXPECT_EQ(outside.error()->domain(), "MentorixKit.MXKCrossPlatformBookmarkURL.AssetError");
}

TEST_F(MXKUbiquityBookmarkTest, StalenessByPlaceAndCreationDate) {
  auto url = makeFile(fs->container() + "/Plans/w.pdf");
  auto location = MXKUbiquityBookmark::initWithURL(url);
  ASSERT_TRUE(location.ok());
  const double created = location->creationDate.timeIntervalSinceReferenceDate();
  struct Case {
    double offset;
    bool validates;
    bool logged;
  };
  // Half a second of difference is still accepted. A full second is refused without a log line,
  // and a second and a half is refused with one.
  for (const Case& c : {Case{0.5, true, false}, Case{1.0, false, false}, Case{1.5, false, true}}) {
    // A new capture for each case keeps an earlier message from satisfying a later check.
    PFLogCapture log;
    // The shift is made on a copy, so the offsets do not add up and the location itself stays
    // valid for the check below.
    MXKUbiquityBookmark shifted = location.value();
    shifted.creationDate = PFDate(created + c.offset);
    EXPECT_EQ(shifted.validate(url), c.validates) << c.offset;
    EXPECT_EQ(log.contains("Invalid asset "), c.logged) << c.offset;
  }

  PFLogCapture log;
  // The file name is the same and only the folder differs, so a match by name alone would not
  // pass.
  auto elsewhere = makeFile(fs->container() + "/Other/w.pdf");
  EXPECT_TRUE(location->isStale(elsewhere));
  EXPECT_TRUE(log.contains("Stale ubiquity bookmark"));
}

TEST_F(MXKUbiquityBookmarkTest, JSONFormRefusesLocationsLeavingTheContainer) {
  // 12.25 has an exact binary form, so the round trip and the printed text can be compared
  // exactly.
  MXKUbiquityBookmark location{"Plans/w.pdf", "com~vorel~lessonary", PFDate(12.25)};
  auto json = location.JSONData(nullptr);
  ASSERT_TRUE(json);
  auto object = PFJSON::parse(*json, 0, nullptr);
  ASSERT_TRUE(object);
  EXPECT_EQ((*object)["creationDate"], PFValue(12.25));
  EXPECT_EQ(MXKUbiquityBookmark::fromJSONData(*json), location);
  EXPECT_EQ(location.description(), "<com~vorel~lessonary 12.25, Plans/w.pdf>");

  // The date is always valid here, so a refusal comes from the path or the container name.
  const auto form = [](const char* path, const char* container) {
    return *PFJSON::serializeData(PFValue::dictionary({{"path", path}, {"containerName", container}, {"creationDate", 1}}),
                                  0, nullptr);
  };
  // Paths are refused when they are absolute or hold a "..", "." or empty component, and container
  // names when they are "..", empty or contain a slash. The last three inputs are not JSON, not a
  // dictionary, and a dictionary without its date.
  for (const auto& bad : {form("../../etc/passwd", "com~vorel~lessonary"), form("/etc/passwd", "com~vorel~lessonary"),
                          form("a/./b", "com~vorel~lessonary"), form("a//b", "com~vorel~lessonary"),
                          form("a", ".."), form("a", "x/y"), form("a", ""), PFDataFromString("not json"),
                          PFDataFromString("[1]"), PFDataFromString("{\"path\":\"a\",\"containerName\":\"c~\"}")})
    EXPECT_FALSE(MXKUbiquityBookmark::fromJSONData(bad)) << PFStringFromData(bad);
}

TEST(MXKCrossPlatformBookmarkPlatform, RawValues) {
  EXPECT_EQ(MXKCrossPlatformBookmarkPlatformFromRawValue("Tabrix"), MXKCrossPlatformBookmarkPlatform::Tabrix);
  EXPECT_EQ(MXKCrossPlatformBookmarkPlatformFromRawValue("Varnix"), MXKCrossPlatformBookmarkPlatform::Varnix);
  EXPECT_FALSE(MXKCrossPlatformBookmarkPlatformFromRawValue("varnix"));
}

using MXKAssetIdentifierTest = MXKAgendaStoreTest;

TEST_F(MXKAssetIdentifierTest, IdentifierInTheExtendedAttribute) {
  auto url = makeFile(fs->home() + "/sheet.pdf");
  EXPECT_FALSE(mxk_agendaAssetIdentifier(url));
  auto uuid = PFUUID::UUID();
  mxk_setAgendaAssetIdentifier(url, uuid);
  // The attribute is read directly to pin its stored form: the UUID as 36 characters of text, 32
  // digits and 4 hyphens, with no terminator.
  auto stored = PFGetExtendedAttribute(url.path(), MXKAgendaAssetIdentifierExtendedAttribute);
  ASSERT_TRUE(stored);
  EXPECT_EQ(PFStringFromData(*stored), uuid.UUIDString());
  EXPECT_EQ(stored->size(), 36u);
  EXPECT_EQ(mxk_agendaAssetIdentifier(url), uuid);
  EXPECT_TRUE(mxk_hasAgendaAssetIdentifier(url));

  // Identifiers written in lower case must read back as the same UUID. The cast matters because
  // tolower is undefined for negative char values.
  std::string lower = uuid.UUIDString();
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_TRUE(PFSetExtendedAttribute(url.path(), MXKAgendaAssetIdentifierExtendedAttribute, PFDataFromString(lower)));
  EXPECT_EQ(mxk_agendaAssetIdentifier(url), uuid);

  // Text that is no UUID reads as no identifier, though the attribute is there.
  ASSERT_TRUE(PFSetExtendedAttribute(url.path(), MXKAgendaAssetIdentifierExtendedAttribute, PFDataFromString("nope")));
  EXPECT_FALSE(mxk_agendaAssetIdentifier(url));

  // Setting no identifier removes the attribute itself.
  mxk_setAgendaAssetIdentifier(url, std::nullopt);
  EXPECT_FALSE(mxk_hasAgendaAssetIdentifier(url));
  EXPECT_FALSE(mxk_agendaAssetIdentifier(url));
}

TEST_F(MXKAssetIdentifierTest, FileURLConveniences) {
  auto base = PFURL::fileURLWithPath("/base/", true);
  // The trailing slash in the text decides whether the URL is a folder, and the resulting path
  // drops it: "Unit 3/" becomes "/base/Unit 3".
  auto folder = mxk_inferTypeFromFilePath("Unit 3/", base);
  EXPECT_TRUE(folder.hasDirectoryPath());
  EXPECT_EQ(folder.path(), "/base/Unit 3");
  auto file = mxk_inferTypeFromFilePath("Unit 3/sheet.pdf", base);
  EXPECT_FALSE(file.hasDirectoryPath());
  EXPECT_EQ(file.path(), "/base/Unit 3/sheet.pdf");

  auto named = makeFile(fs->home() + "/Notes.txt");
  // The exact display name is left open; it only has to be a name and not a path.
  EXPECT_FALSE(mxk_displayName(named).empty());
  EXPECT_EQ(mxk_displayName(named).find('/'), std::string::npos);
}
