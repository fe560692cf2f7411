/*
 * Tests bookmarks that tie an asset identifier to stored bookmark data and, for cloud files, a
 * location in the container, and then the assets and share actions built on them. The fixture
 * makes real files, creates bookmarks and waits until the device bookmark reaches a cache file
 * named after the identifier. A trip through the dictionary form drops the device bookmark from
 * memory, so tests can change the dictionary, the cache file or the disk to steer what resolution
 * works from: the cached device bookmark, or the stored data when that is absent or unusable.
 * Asset and action tests use the same fixture and add trips through the keyed archiver.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "MentorixKit/agenda_model/MXKAgendaAsset.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/agenda_store/MXKURLAgendaAssetAdditions.h"
#include "MentorixKit/agenda_store/tests/MXKAgendaStoreTestSupport.h"
#include "platform/foundation/PFExtendedAttributes.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFLogger.h"

namespace {

using Bookmark = MXKCrossPlatformBookmarkURL;
using AssetError = MXKCrossPlatformBookmarkAssetError;

class MXKCrossPlatformBookmarkURLTest : public MXKAgendaStoreTest {
 protected:
  // A new bookmark whose device bookmark has reached its cache file, so no
  // write is left pending for a later test.
  std::shared_ptr<Bookmark> bookmarkOf(const PFURL& url, const Bookmark::Ref& stale = nullptr) {
    // A refreshed bookmark can keep the stale one's identifier and so its cache file name. With
    // the old file still there, the wait below would end at once and leave the new write pending.
    if (stale && stale->id()) std::filesystem::remove(cacheFileOf(*stale));
    auto made = Bookmark::initWithURL(url, stale);
    // ASSERT macros need a function returning void, so this helper records the failure with EXPECT
    // and returns null for the caller to check.
    EXPECT_TRUE(made.ok()) << made.error()->description();
    if (!made.ok()) return nullptr;
    waitForCacheFile(*made.value());
    return made.value();
  }
  // The bookmark must have an identifier, since its UUID string is the file name. Bookmarks with
  // the same identifier therefore share one cache file, even when their data differs.
  std::string cacheFileOf(const Bookmark& bookmark) {
    return Bookmark::bookmarkCacheURL().URLByAppendingPathComponent(bookmark.id()->UUIDString()).path();
  }
  // The device bookmark is written on the main queue, after creation returns.
  void waitForCacheFile(const Bookmark& bookmark) {
    // A failed ASSERT leaves just this helper; the calling test goes on, marked as failed.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return std::filesystem::exists(cacheFileOf(bookmark)); }));
  }
  // The bookmark as another device (or the document) knows it: no device bookmark in memory.
  std::shared_ptr<Bookmark> reread(const Bookmark& bookmark) { return Bookmark::initWithDictionary(bookmark.dictionaryValue()); }
};

// Archives an object and decodes it as the given class, as happens when it passes between
// processes. Null means that one of the two steps failed, and the failure is already recorded.
template <class T>
std::shared_ptr<T> throughArchive(const std::shared_ptr<const PFObject>& object) {
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(object, &error);
  EXPECT_TRUE(data) << (error ? error->description() : "");
  if (!data) return nullptr;
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<T>(*data, &error);
  EXPECT_TRUE(decoded) << (error ? error->description() : "");
  return decoded;
}

}  // namespace

TEST_F(MXKCrossPlatformBookmarkURLTest, CreationTakesOrWritesTheAssetIdentifier) {
  auto fresh = makeFile(fs->home() + "/Documents/fresh.pdf");
  auto bookmark = bookmarkOf(fresh);
  ASSERT_TRUE(bookmark && bookmark->id());
  EXPECT_EQ(mxk_agendaAssetIdentifier(fresh), bookmark->id()) << "a new identifier is written to the file";
  EXPECT_EQ(bookmark->basePlatform(), MXKCrossPlatformBookmarkPlatform::Varnix);
  EXPECT_FALSE(bookmark->isUbiquitous());

  auto known = makeFile(fs->home() + "/Documents/known.pdf");
  auto uuid = PFUUID::UUID();
  // The identifier is on the file before the bookmark is made, so creation must take it over
  // instead of writing a new one. Log capture starts before creation because that is when the
  // message appears.
  mxk_setAgendaAssetIdentifier(known, uuid);
  PFLogCapture log;
  auto existing = bookmarkOf(known);
  EXPECT_EQ(existing->id(), uuid);
  EXPECT_TRUE(log.contains("Using existing asset id: " + uuid.UUIDString()));

  auto cloud = makeFile(fs->container() + "/Agendas/x.png");
  auto inCloud = bookmarkOf(cloud);
  ASSERT_TRUE(inCloud && inCloud->ubiquityBookmark());
  // The cloud location is stored relative to the container, so Agendas/x.png stands without the
  // container's own path.
  EXPECT_EQ(inCloud->ubiquityBookmark()->path, "Agendas/x.png");
  EXPECT_FALSE(inCloud->needsResolution());

  auto inRoot = makeFile(fs->root() + "/loose.png");
  // Called directly because the fixture's helper would count the expected refusal as a test
  // failure.
  auto refused = Bookmark::initWithURL(inRoot);
  ASSERT_FALSE(refused.ok()) << "a cloud item without a location";
  EXPECT_TRUE(MXKCrossPlatformBookmarkIsAssetError(refused.error(), AssetError::localAssetUnavailable));
}

TEST_F(MXKCrossPlatformBookmarkURLTest, RefreshingAStaleBookmark) {
  auto url = makeFile(fs->container() + "/Agendas/a.png");
  auto original = bookmarkOf(url);
  ASSERT_TRUE(original);
  // Same platform: fresh data, the stale bookmark's identifier, the file's attribute untouched.
  EXPECT_TRUE(PFRemoveExtendedAttribute(url.path(), MXKAgendaAssetIdentifierExtendedAttribute));
  auto refreshed = bookmarkOf(url, original);
  EXPECT_EQ(refreshed->id(), original->id());
  EXPECT_EQ(refreshed->basePlatform(), MXKCrossPlatformBookmarkPlatform::Varnix);
  EXPECT_FALSE(mxk_hasAgendaAssetIdentifier(url));

  // Made on the other platform, still a cloud file: its data and platform stay.
  auto form = original->dictionaryValue();
  form["basePlatform"] = "Tabrix";
  // These bytes mark the data: finding them again after a refresh means it was carried over, and
  // finding others means it was made anew.
  form["Data"] = PFData{9, 9, 9};
  auto foreign = Bookmark::initWithDictionary(form);
  ASSERT_TRUE(foreign);
  auto kept = bookmarkOf(url, foreign);
  EXPECT_EQ(kept->data(), (PFData{9, 9, 9}));
  EXPECT_EQ(kept->basePlatform(), MXKCrossPlatformBookmarkPlatform::Tabrix);
  EXPECT_TRUE(kept->ubiquityBookmark());

  // Made on the other platform for a file that has left the cloud: made afresh.
  auto local = makeFile(fs->home() + "/Documents/a.png");
  // The same foreign bookmark gives the opposite outcome for a local file: new data, this platform
  // and no cloud part.
  auto remade = bookmarkOf(local, foreign);
  EXPECT_NE(remade->data(), (PFData{9, 9, 9}));
  EXPECT_EQ(remade->basePlatform(), MXKCrossPlatformBookmarkPlatform::Varnix);
  EXPECT_FALSE(remade->ubiquityBookmark());
}

TEST_F(MXKCrossPlatformBookmarkURLTest, DictionaryFormAndEquality) {
  auto empty = Bookmark::emptyCrossPlatformURL();
  auto emptyForm = empty->dictionaryValue();
  EXPECT_TRUE(emptyForm.contains("Data") && emptyForm.contains("identifier"));
  EXPECT_FALSE(emptyForm.contains("basePlatform"));
  // An empty bookmark can be written as a dictionary but not read back, because reading requires a
  // platform.
  EXPECT_FALSE(Bookmark::initWithDictionary(emptyForm)) << "no platform";
  EXPECT_FALSE(empty->lastKnownDisplayName());

  auto url = makeFile(fs->container() + "/Agendas/b.png");
  auto bookmark = bookmarkOf(url);
  auto read = reread(*bookmark);
  ASSERT_TRUE(read);
  // The dictionary form does not carry the device bookmark, so the reread copy has yet to be
  // resolved, while it still equals the original and has the same hash.
  EXPECT_TRUE(read->needsResolution());
  EXPECT_TRUE(read->isEqual(*bookmark)) << "the device bookmark is not part of equality";
  EXPECT_EQ(read->hash(), bookmark->hash());

  auto otherIdentifier = bookmark->dictionaryValue();
  // Changing the identifier alone, with the data and cloud part kept, is enough to make two
  // bookmarks unequal.
  otherIdentifier["identifier"] = PFUUID::UUID().UUIDString();
  EXPECT_FALSE(Bookmark::initWithDictionary(otherIdentifier)->isEqual(*bookmark));

  auto badLocation = bookmark->dictionaryValue();
  // The path is a number where text is needed. Just the cloud part is dropped; the rest of the
  // bookmark is still read.
  badLocation["ubiquityBookmark"] = PFDataFromString("{\"path\": 3}");
  auto withoutCloud = Bookmark::initWithDictionary(badLocation);
  ASSERT_TRUE(withoutCloud);
  EXPECT_FALSE(withoutCloud->isUbiquitous());

  // A plain bookmark with the same data must be unequal in both directions; otherwise the result
  // would depend on which side is asked.
  MXKBookmarkURL plain(bookmark->data());
  EXPECT_FALSE(plain.isEqual(*bookmark));
  EXPECT_FALSE(bookmark->isEqual(plain));
}

TEST_F(MXKCrossPlatformBookmarkURLTest, RenamedCloudFileResolvesToItsNewPlaceAndIsStale) {
  auto url = makeFile(fs->container() + "/Agendas/plan.pdf");
  auto bookmark = bookmarkOf(url);
  ASSERT_TRUE(bookmark);
  const std::string renamed = fs->container() + "/Agendas/plan (final).pdf";
  // Renaming keeps the same file and changes its path, so the device bookmark can follow it.
  // Staleness then tells the caller that the bookmark should be refreshed.
  std::filesystem::rename(url.path(), renamed);

  bool stale = false;
  auto resolved = bookmark->urlWithIsStale(&stale);
  ASSERT_TRUE(resolved.ok()) << resolved.error()->description();
  EXPECT_EQ(resolved->path(), renamed);
  EXPECT_TRUE(stale);

  // The same bookmark read from the document: the device bookmark comes from the cache.
  auto fromDocument = reread(*bookmark);
  PFLogCapture log;
  // Reset so that the true expected below has to come from this second resolution and not from the
  // first.
  stale = false;
  auto again = fromDocument->urlWithIsStale(&stale);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->path(), renamed);
  EXPECT_TRUE(stale);
  EXPECT_FALSE(fromDocument->needsResolution());
  EXPECT_TRUE(log.contains("Resolved device bookmark (stale? true)"));

  // Refreshing it makes a bookmark that resolves without being stale.
  auto refreshed = bookmarkOf(again.value(), fromDocument);
  // Set to true beforehand, so the check passes only if resolution itself writes false.
  stale = true;
  ASSERT_TRUE(refreshed->urlWithIsStale(&stale).ok());
  EXPECT_FALSE(stale);
  EXPECT_EQ(refreshed->id(), bookmark->id());
}

TEST_F(MXKCrossPlatformBookmarkURLTest, DeviceBookmarkFallbacks) {
  auto url = makeFile(fs->container() + "/Agendas/c.png");
  auto bookmark = bookmarkOf(url);

  {  // No cache file: the stored data, without complaint.
    // With neither a cache file nor a device bookmark in memory, resolution works from the stored
    // data. A missing cache is an ordinary case and must not be logged as a failure.
    std::filesystem::remove(cacheFileOf(*bookmark));
    PFLogCapture log;
    auto read = reread(*bookmark);
    auto resolved = read->urlWithIsStale(nullptr);
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(resolved->path(), url.path());
    EXPECT_FALSE(log.contains("Failed to resolve device bookmark"));
  }
  {  // A cache file that no longer resolves is removed by the resolution that loaded it.
    // The archive itself is well formed and unpacks to data, but that data is no bookmark. The
    // failure thus comes when the device bookmark is resolved, not when the file is decoded.
    auto archive = PFKeyedArchiver::archivedDataWithRootObject(PFValue(PFDataFromString("garbage")), nullptr);
    ASSERT_TRUE(archive);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the bookmark is reread.
    std::ofstream(cacheFileOf(*bookmark), std::ios::binary)
        .write(reinterpret_cast<const char*>(archive->data()), static_cast<std::streamsize>(archive->size()));
    auto read = reread(*bookmark);
    auto resolved = read->urlWithIsStale(nullptr);
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(resolved->path(), url.path());
    // The result may arrive before the bad file is gone, so the check runs the main loop until it
    // disappears.
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return !std::filesystem::exists(cacheFileOf(*bookmark)); }));
  }
}

TEST_F(MXKCrossPlatformBookmarkURLTest, ResolutionNeverLeavesTheContainer) {
  // A document whose cloud location names "../../etc/passwd" keeps no cloud part.
  auto url = makeFile(fs->container() + "/Agendas/d.png");
  auto bookmark = bookmarkOf(url);
  auto form = bookmark->dictionaryValue();
  // The location is well-formed JSON with a path of the right type, so it is the upward steps in
  // the path that cost the bookmark its cloud part.
  form["ubiquityBookmark"] = *PFJSON::serializeData(
      PFValue::dictionary({{"path", "../../etc/passwd"}, {"containerName", "com~vorel~lessonary"}, {"creationDate", 0}}),
      0, nullptr);
  // With the data emptied as well, neither a last known folder nor a URL can be produced.
  form["Data"] = PFData{};
  auto hostile = Bookmark::initWithDictionary(form);
  ASSERT_TRUE(hostile);
  EXPECT_FALSE(hostile->isUbiquitous());
  EXPECT_FALSE(hostile->lastKnownContainingDirectoryURL());
  PFErrorRef error;
  EXPECT_FALSE(hostile->URLWithError(&error));

  // A cloud bookmark whose stored data points outside the cloud drive is refused.
  auto outside = makeFile(testHome.path() + "/secret.txt");
  auto outsideData = fs->bookmarkDataForURLOptionsIncludingResourceValuesForKeys(outside, 2048, std::nullopt);
  ASSERT_TRUE(outsideData);
  auto redirected = bookmark->dictionaryValue();
  // The cloud part still names d.png inside the container while the data leads to secret.txt
  // outside it. Resolution must report an error and not return the outside file.
  redirected["Data"] = *outsideData;
  auto pointedOut = Bookmark::initWithDictionary(redirected);
  // The cached device bookmark leads to the real d.png under the same identifier. Left in place,
  // it could be used before the redirected data is looked at.
  std::filesystem::remove(cacheFileOf(*bookmark));
  PFLogCapture log;
  auto resolved = pointedOut->urlWithIsStale(nullptr);
  ASSERT_FALSE(resolved.ok());
  EXPECT_TRUE(MXKCrossPlatformBookmarkIsAssetError(resolved.error(), AssetError::invalidUbiquitousAssetLocation));
  EXPECT_TRUE(log.contains("Locally unrecoverable agenda-stored ubiquitous Varnix bookmark"));
}

TEST_F(MXKCrossPlatformBookmarkURLTest, LastKnownLocation) {
  auto url = makeFile(fs->home() + "/Documents/Unit 3/worksheet.pdf");
  auto bookmark = bookmarkOf(url);
  auto folder = bookmark->lastKnownContainingDirectoryURL();
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->hasDirectoryPath());
  EXPECT_EQ(folder->path(), fs->home() + "/Documents/Unit 3");
  auto name = bookmark->lastKnownDisplayName();
  ASSERT_TRUE(name);
  // Searching backwards from position 0 can match just at the start, so this is a prefix test that
  // passes with or without the file extension.
  EXPECT_EQ(name->rfind("worksheet", 0), 0u);

  auto cloud = bookmarkOf(makeFile(fs->container() + "/Agendas/e.png"));
  EXPECT_EQ(cloud->lastKnownContainingDirectoryURL()->path(), fs->container() + "/Agendas");
  // The cloud is switched off and the library folder deleted, so the name cannot depend on
  // reaching the file.
  fs->cloudAvailable = false;
  std::filesystem::remove_all(fs->home() + "/Library");
  EXPECT_TRUE(cloud->lastKnownDisplayName()) << "read from the bookmark bytes";
}

using MXKAgendaAssetTest = MXKCrossPlatformBookmarkURLTest;

TEST_F(MXKAgendaAssetTest, DictionaryArchiveAndEquality) {
  auto bookmark = bookmarkOf(makeFile(fs->container() + "/Agendas/f.png"));
  // The note is a key the asset does not interpret. It must survive the dictionary form, yet it is
  // absent after the archive trip further down.
  PFValue::Dictionary form{{"bookmarkURL", bookmark->dictionaryValue()}, {"note", "kept"}};
  auto asset = MXKAgendaAsset::initWithDictionary(form);
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->dictionaryValue(), form);
  // An asset needs a readable bookmark: a missing one and one lacking identifier and platform both
  // make reading fail.
  EXPECT_FALSE(MXKAgendaAsset::initWithDictionary({{"note", "kept"}}));
  EXPECT_FALSE(MXKAgendaAsset::initWithDictionary({{"bookmarkURL", PFValue::dictionary({{"Data", PFData{}}})}}));

  auto mutableAsset = asset->mutableAsset();
  // Equality is asked from both sides, and the hashes must agree, so a mutable and an immutable
  // asset can stand for each other in hashed collections.
  EXPECT_TRUE(mutableAsset->isEqual(*asset));
  EXPECT_TRUE(asset->isEqual(*mutableAsset));
  EXPECT_EQ(mutableAsset->hash(), asset->hash());
  EXPECT_EQ(asset->title(), bookmark->lastKnownDisplayName());

  // Between app and daemon the asset keeps its cloud part, so it still resolves.
  auto decoded = throughArchive<MXKAgendaAsset>(asset);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->isEqual(*asset));
  auto decodedBookmark = std::dynamic_pointer_cast<const Bookmark>(decoded->bookmarkURL());
  ASSERT_TRUE(decodedBookmark && decodedBookmark->isUbiquitous());
  EXPECT_TRUE(decodedBookmark->urlWithIsStale(nullptr).ok());
  EXPECT_FALSE(decoded->dictionaryValue().contains("note"));

  // A default-made asset already holds a bookmark of the cross-platform kind, so the cast succeeds
  // without one being supplied.
  MXKAgendaAsset made;
  EXPECT_TRUE(std::dynamic_pointer_cast<const Bookmark>(made.bookmarkURL()));
}

TEST_F(MXKAgendaAssetTest, ShareActionAssets) {
  auto a = std::make_shared<MXKAgendaAsset>(bookmarkOf(makeFile(fs->home() + "/Documents/a.pdf")));
  auto b = std::make_shared<MXKAgendaAsset>(bookmarkOf(makeFile(fs->home() + "/Documents/b.pdf")));
  auto c = std::make_shared<MXKAgendaAsset>(bookmarkOf(makeFile(fs->home() + "/Documents/c.pdf")));

  MXKShareAgendaAction none("S");
  // An empty asset list is left out of the form, and reading a form without that key gives an
  // empty list again.
  EXPECT_FALSE(none.dictionaryValue().contains("assets"));
  auto noneRead = MXKShareAgendaAction::initWithDictionary(none.dictionaryValue());
  ASSERT_TRUE(noneRead);
  EXPECT_TRUE(noneRead->assets().empty());

  // Asset a appears twice, so the trips and the replacement below also show that order and
  // duplicates are kept.
  MXKShareAgendaAction share("S", {a, b, a}, std::make_shared<MXKAgendaActionTargetGroupDescriptor>());
  auto form = share.dictionaryValue();
  auto read = MXKShareAgendaAction::initWithDictionary(form);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->isEqual(share));

  auto textAssets = form;
  // An assets value that is not a list is read as no assets, and the action itself still loads.
  textAssets["assets"] = "a.pdf";
  ASSERT_TRUE(MXKShareAgendaAction::initWithDictionary(textAssets));
  EXPECT_TRUE(MXKShareAgendaAction::initWithDictionary(textAssets)->assets().empty());
  // Malformed entries are treated in two ways. A number in the list rejects the whole action,
  // while a dictionary without a bookmark is skipped: a, broken, a becomes two assets.
  auto numberAsset = form;
  (*numberAsset["assets"].arrayValue()).push_back(PFValue(3));
  EXPECT_FALSE(MXKShareAgendaAction::initWithDictionary(numberAsset));
  auto brokenAsset = form;
  (*brokenAsset["assets"].arrayValue())[1] = PFValue::dictionary({{"title", "b"}});
  auto dropped = MXKShareAgendaAction::initWithDictionary(brokenAsset);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->assets().size(), 2u);

  // Replacement covers each match and keeps positions: a, b, a becomes c, b, c in a new action.
  auto replaced = share.actionByReplacingAssetWithAsset(a, c);
  auto replacedShare = std::dynamic_pointer_cast<const MXKShareAgendaAction>(replaced);
  ASSERT_TRUE(replacedShare);
  EXPECT_EQ(replacedShare->className(), "MXKShareAgendaAction");
  ASSERT_EQ(replacedShare->assets().size(), 3u);
  EXPECT_TRUE(replacedShare->assets()[0]->isEqual(*c));
  EXPECT_TRUE(replacedShare->assets()[1]->isEqual(*b));
  EXPECT_TRUE(replacedShare->assets()[2]->isEqual(*c));
  EXPECT_TRUE(share.assets()[0]->isEqual(*a)) << "the receiver is unchanged";
  // The action does not contain c, so there is nothing to replace and the result equals the
  // receiver.
  auto unchanged = std::dynamic_pointer_cast<const MXKShareAgendaAction>(share.actionByReplacingAssetWithAsset(c, b));
  EXPECT_TRUE(unchanged->isEqual(share));

  auto decoded = throughArchive<MXKShareAgendaAction>(read);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->isEqual(share));
}
