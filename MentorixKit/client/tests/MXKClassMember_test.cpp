// The class member: what it takes from its student and its device, the
// names it fits, its picture, and its lookup table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKClassMemberLookupTable.h"
#include "MentorixKit/client/MXKClassMemberSorter.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "MentorixKit/core/graphics/MXKImageDescriptor.h"
#include "MentorixKit/core/primitives/MXKFont.h"
#include "MentorixKit/core/storage/MXKStudentImageStore.h"
#include "platform/foundation/PFLocale.h"
#include "platform/lessonarykit/requests/LSKFetchResourceRequest.h"
#include "platform/lessonarykit/requests/LSKFetchResourceResultObject.h"

namespace class_member_test {

using mxk_client_test::ClientTest;

// Feeds class members with student and device reports and checks what they derive: online state,
// change announcements, fitted names, pictures and their order in a sorted list. The builders make
// plain reports, and `makeOnlineMember` applies the pair, the student and the device in that
// order. A test then usually copies a report, changes one field and applies it again. Fitted names
// and pictures are cached across members, so tests choose their widths with care and clear old
// pictures by hand.
std::shared_ptr<MXKStudent> makeStudent(const std::string& identifier, const std::string& given,
                                        const std::string& family) {
  auto student = std::make_shared<MXKStudent>(identifier);
  student->setGivenName(given);
  student->setFamilyName(family);
  student->setDisplayName(given + " " + family);
  return student;
}

// A baseline with nothing special about it: the battery at 0.8 is well above the low limit, so a
// test changes just the field it is about.
MXKDeviceRef makeDevice(const std::string& identifier) {
  auto device = std::make_shared<MXKDevice>(identifier);
  device->setName("Tablet " + identifier);
  device->setPlatform(1);
  device->setLockState(1);
  device->setScreenState(1);
  device->setBatteryLevel(0.8);
  return device;
}

// A member of student "s1" on device "d1" with both reports applied.
MXKClassMemberRef makeOnlineMember(const MXKDeviceRef& device) {
  // The pair names device "d1", so `device` has to be built with that identifier; the tests here
  // all do so.
  auto member = MXKClassMember::initWithStudentIdentifier("s1");
  member->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>("s1", "d1"));
  member->updateWithStudent(*makeStudent("s1", "Jane", "Arkwright"));
  member->updateWithDevice(device);
  return member;
}

// Ten points a character.
class TenPointFont : public MXKFont {
 public:
  // Counts bytes, which equals characters for the ASCII names used here: "Jane" is 40 points wide
  // and "Maximilian Mustermann" 210.
  double widthOfString(const std::string& string) override { return 10.0 * static_cast<double>(string.size()); }
};

// Sets the current locale for one block. The destructor clears it instead of restoring the
// previous one, so these scopes must not be nested.
class ScopedLocale {
 public:
  explicit ScopedLocale(const std::string& identifier) { PFLocale::setCurrent(PFLocale(identifier)); }
  ~ScopedLocale() { PFLocale::setCurrent(std::nullopt); }
};

using ClassMemberTest = ClientTest;

TEST_F(ClassMemberTest, DeviceStateOnlineOfflineAndLoginScreen) {
  auto device = makeDevice("d1");
  device->setAppLocked(true);
  device->setInterfaceOrientation(3);
  device->setActiveBeamcastRoute(PFValue::Dictionary{{"RouteUID", PFValue("tv-1-screen")}});
  auto member = makeOnlineMember(device);
  EXPECT_TRUE(member->isOnline());
  EXPECT_EQ(member->deviceName(), "Tablet d1");
  EXPECT_EQ(member->lockState(), 1u);
  EXPECT_TRUE(member->isAppLocked());
  EXPECT_TRUE(member->isBeamcasting());
  ASSERT_NE(member->activeBeamcastRoute(), nullptr);
  EXPECT_EQ(member->interfaceOrientation(), 3u);
  EXPECT_TRUE(member->isReady());

  // The login screen: still online, but lock, casting and app state reset.
  auto atLogin = std::static_pointer_cast<MXKDevice>(device->copy());
  // The change goes into a copy, so `device` keeps its ordinary login state and can serve again as
  // the base for `low` below.
  atLogin->setLoginState(2);
  member->updateWithDevice(atLogin);
  EXPECT_TRUE(member->isOnline());
  EXPECT_EQ(member->loginState(), 2u);
  // The report itself still carries lock state 1, the app lock and the route. The member hides
  // them because of the login state.
  EXPECT_EQ(member->lockState(), 0u);
  EXPECT_FALSE(member->isAppLocked());
  EXPECT_FALSE(member->isBeamcasting());
  EXPECT_EQ(member->activeBeamcastRoute(), nullptr);

  // Low battery seen before going offline stays; the orientation falls back to 1.
  auto low = std::static_pointer_cast<MXKDevice>(device->copy());
  low->setBatteryLevel(0.05);
  member->updateWithDevice(low);
  EXPECT_TRUE(member->hasLowBattery());
  // A pair without a device identifier is what takes the member offline here; no device report is
  // applied.
  member->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>("s1"));
  EXPECT_FALSE(member->isOnline());
  EXPECT_EQ(member->device(), nullptr);
  EXPECT_EQ(member->lockState(), 0u);
  EXPECT_TRUE(member->openApplications().empty());
  EXPECT_TRUE(member->hasLowBattery());
  EXPECT_EQ(member->interfaceOrientation(), 1u);
  // The last complete pair is remembered until the member is reused.
  ASSERT_NE(member->lastNondegenerateStudentDevicePair(), nullptr);
  EXPECT_EQ(member->lastNondegenerateStudentDevicePair()->deviceIdentifier(), "d1");
  member->prepareForReuse();
  EXPECT_EQ(member->lastNondegenerateStudentDevicePair(), nullptr);
}

TEST_F(ClassMemberTest, BatteryRoutesAndSetupAssistant) {
  struct BatteryCase {
    double level;
    bool low;
  };
  // The limit of 0.1 is inclusive, and an empty battery at 0.0 counts as low. A negative level
  // does not, so comparing with the limit alone would give the wrong answer for -1.0.
  for (const auto& c : std::vector<BatteryCase>{{0.1, true}, {0.05, true}, {0.0, true}, {0.11, false}, {-1.0, false}}) {
    auto device = makeDevice("d1");
    device->setBatteryLevel(c.level);
    // Each case gets a new member, since the low-battery flag can outlast the report that set it.
    EXPECT_EQ(makeOnlineMember(device)->hasLowBattery(), c.low) << c.level;
  }
  struct RouteCase {
    std::optional<PFValue::Dictionary> route;
    bool casting;
  };
  // The first two UIDs differ only in their last part, screen against audio. Casting therefore
  // depends on the UID's content, and a route without a UID does not count either.
  const std::vector<RouteCase> routes{{PFValue::Dictionary{{"RouteUID", PFValue("tv-1-screen")}}, true},
                                      {PFValue::Dictionary{{"RouteUID", PFValue("tv-1-audio")}}, false},
                                      {PFValue::Dictionary{{"RouteName", PFValue("TV")}}, false},
                                      {std::nullopt, false}};
  for (const auto& c : routes) {
    auto device = makeDevice("d1");
    device->setActiveBeamcastRoute(c.route);
    EXPECT_EQ(makeOnlineMember(device)->isBeamcasting(), c.casting);
  }
  auto device = makeDevice("d1");
  // The baseline device gives a ready member, so the setup assistant among the open applications
  // is the only thing that makes this one not ready.
  device->setAllOpenApplications(std::vector<std::string>{MXKClassMember::setupAssistantBundleIdentifier()});
  EXPECT_FALSE(makeOnlineMember(device)->isReady());
  const auto& overrides = MXKClassMember::bundleIdentifierOverrides();
  // The key is present with an empty value, which is not the same as having no entry: `at` would
  // throw for a missing key.
  EXPECT_EQ(overrides.at(MXKClassMember::setupAssistantBundleIdentifier()), std::nullopt);
  EXPECT_EQ(overrides.at(MXKClassMember::loginWindowBundleIdentifier()), "com.vorel.lessonary.loginscreen");
}

TEST_F(ClassMemberTest, ChangesAreAnnouncedOnceAndOnlyWhenTheyHappen) {
  auto device = makeDevice("d1");
  auto member = makeOnlineMember(device);
  int lockChanges = 0, linkChanges = 0, identifierChanges = 0;
  // Adds 0 for a notice sent before the change and 1 for the one after it, so a change counts once
  // even if both are delivered.
  auto lockToken = member->addObserver("lockState", 0, [&](const PFKeyValueChange& c) { lockChanges += !c.isPrior; });
  auto linkToken = member->addObserver("sharedLinks", 0, [&](const PFKeyValueChange& c) { linkChanges += !c.isPrior; });
  auto idToken =
      member->addObserver("deviceIdentifier", 0, [&](const PFKeyValueChange& c) { identifierChanges += !c.isPrior; });
  member->updateWithDevice(device);
  EXPECT_EQ(lockChanges, 0) << "an unchanged report announces nothing";
  // The member was given `device` itself. Altering that object in place could change the old state
  // too and leave no difference to announce.
  auto locked = std::static_pointer_cast<MXKDevice>(device->copy());
  locked->setLockState(3);
  member->updateWithDevice(locked);
  EXPECT_EQ(lockChanges, 1);

  auto link = std::make_shared<MXKSharedLink>(PFUUID::UUID(), std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1),
                                              "s1", PFDate(0), "Page", "Page", MXKSharedLinkFileTypeURL, std::nullopt,
                                              std::nullopt, false, std::nullopt);
  member->setSharedLinks(std::vector<MXKSharedLinkRef>{link});
  // The copy is another object with the same content, so the comparison has to go by value;
  // comparing pointers would announce a second change.
  member->setSharedLinks(std::vector<MXKSharedLinkRef>{link->copy()});
  EXPECT_EQ(linkChanges, 1) << "the same set again announces nothing";
  // Going from one link to none is the second change. Setting none again adds nothing, so the
  // count stops at 2.
  member->setSharedLinks(std::nullopt);
  member->setSharedLinks(std::nullopt);
  EXPECT_EQ(linkChanges, 2);

  member->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>("s1", "d2"));
  EXPECT_EQ(identifierChanges, 1) << "the device identifier follows the pair";
  EXPECT_EQ(member->device(), nullptr) << "another device's report never shows under the new pair";
  EXPECT_FALSE(member->isOnline());
}

TEST_F(ClassMemberTest, NamesPhoneticNameMonogramAndRemoval) {
  auto member = MXKClassMember::initWithStudentIdentifier("s1");
  auto student = makeStudent("s1", "Jane", "Arkwright");
  student->setVorelID("jane@school.example");
  member->updateWithStudent(*student);
  EXPECT_EQ(member->fullName(), "Jane Arkwright");
  // Without phonetic names the plain given and family names are joined, with no space between
  // them.
  EXPECT_EQ(member->phoneticName(), "JaneArkwright");
  EXPECT_EQ(member->vorelID(), "jane@school.example");
  EXPECT_FALSE(member->monogram().value_or("").empty());

  // A changed full name recomputes the phonetic one, from the phonetic names when there are any.
  auto withPhonetic = makeStudent("s1", "Jane", "Wright");
  // Only the phonetic given name is set. The family name differs from the first report so that the
  // full name changes, which is what triggers the recomputation.
  withPhonetic->setPhoneticGivenName("Jayn");
  member->updateWithStudent(*withPhonetic);
  EXPECT_EQ(member->phoneticName(), withPhonetic->phoneticFullName());

  // Being removed takes the member offline; calling it off brings the device back.
  auto device = makeDevice("d1");
  auto online = makeOnlineMember(device);
  auto removing = makeStudent("s1", "Jane", "Arkwright");
  removing->setBeingRemoved(true);
  online->updateWithStudent(*removing);
  EXPECT_FALSE(online->isOnline());
  // No device report is applied again, so the member must have kept the last one while offline. A
  // change of pair, in contrast, drops it.
  online->updateWithStudent(*makeStudent("s1", "Jane", "Arkwright"));
  EXPECT_TRUE(online->isOnline());
  EXPECT_EQ(online->lockState(), 1u) << "the device's state is back";
}

TEST_F(ClassMemberTest, FittedNames) {
  auto font = std::make_shared<TenPointFont>();
  {
    // The locale picks the style of name: en_US gives the given name alone, while de_DE below
    // gives the full name at the same width.
    ScopedLocale english("en_US");
    auto jane = MXKClassMember::initWithStudentIdentifier("s1");
    jane->updateWithStudent(*makeStudent("s1", "Jane", "Arkwright"));
    // A width of 1000 points holds 100 characters, so the family name is not left out for lack of
    // room.
    EXPECT_EQ(jane->nameThatFitsInWidthWithFont(1000, font), "Jane");
    jane->setNameNeedsDisambiguation(true);
    // The fitted name is cached per name, width and font: another width shows the change.
    EXPECT_EQ(jane->nameThatFitsInWidthWithFont(1001, font), "Jane A.");
    // This student has neither family name nor display name, so the given name must be enough by
    // itself.
    auto onlyGiven = MXKClassMember::initWithStudentIdentifier("s2");
    auto student = std::make_shared<MXKStudent>("s2");
    student->setGivenName("Mononym");
    onlyGiven->updateWithStudent(*student);
    EXPECT_EQ(onlyGiven->nameThatFitsInWidthWithFont(1000, font), "Mononym");
  }
  {
    ScopedLocale german("de_DE");
    auto member = MXKClassMember::initWithStudentIdentifier("s3");
    member->updateWithStudent(*makeStudent("s3", "Maximilian", "Mustermann"));
    EXPECT_EQ(member->nameThatFitsInWidthWithFont(1000, font), "Maximilian Mustermann");
    // Too narrow for every variant: the short one all the same.
    const std::string narrow = member->nameThatFitsInWidthWithFont(20, font);
    // 20 points hold two characters, so the returned name is wider than asked. Callers must be
    // ready to truncate it themselves.
    EXPECT_EQ(narrow, member->shortName());
    ASSERT_TRUE(member->longName().has_value());
    // Two members with the same full name share the cached result.
    auto twin = MXKClassMember::initWithStudentIdentifier("s4");
    twin->updateWithStudent(*makeStudent("s4", "Maximilian", "Mustermann"));
    // The name, width and font object are those of the call above, so the cache entry matches
    // although the student identifier differs.
    EXPECT_EQ(twin->nameThatFitsInWidthWithFont(20, font), narrow);
    // The short name is worked out only when a fitted name has to be computed. A cache hit skips
    // that step and leaves it unset.
    EXPECT_FALSE(twin->shortName().has_value()) << "answered from the shared cache";
  }
  // Upper case is accepted as well. German is excluded, in line with the full name it got above.
  EXPECT_TRUE(MXKClassMember::areNamesInLanguageDisambiguatable("EN"));
  EXPECT_TRUE(MXKClassMember::areNamesInLanguageDisambiguatable("el"));
  EXPECT_FALSE(MXKClassMember::areNamesInLanguageDisambiguatable("de"));
}


TEST_F(ClassMemberTest, PicturesFromTheStoreAndByURL) {
  // Stored under the student's image identifier.
  const PFData stored{'p', 'n', 'g', '1'};
  // The picture has to be stored before the student is applied: the descriptor is checked straight
  // afterwards, without running the main loop.
  ASSERT_TRUE(MXKStudentImageStore::sharedStore()->storeImageDataForImageIdentifier(stored, "image-1"));
  auto member = MXKClassMember::initWithStudentIdentifier("s1");
  auto student = makeStudent("s1", "Jane", "Arkwright");
  student->setImageIdentifier("image-1");
  member->updateWithStudent(*student);
  ASSERT_NE(member->studentImageDescriptor(), nullptr);
  EXPECT_EQ(member->studentImageDescriptor()->data(), stored);

  // By URL: downloaded once, stored under the URL's identifier; a late
  // answer for a URL the member no longer has is dropped.
  auto daemon = mxk_client_test::FakeDaemon::make();
  std::vector<std::shared_ptr<mxk_client_test::FakeTask>> held;
  // Keeps each task unanswered, so the test decides when and in which order the downloads finish.
  daemon->handlers["LSKFetchResourceRequest"] = [&](mxk_client_test::FakeTask& task) {
    held.push_back(task.sharedAs<mxk_client_test::FakeTask>());
  };
  auto proxy = daemon->connectProxy();
  // The performer is set on the class and serves all members, so it is cleared at the end of the
  // test and does not reach into later ones.
  MXKClassMember::setResourceRequestPerformer(proxy);
  auto answer = [](mxk_client_test::FakeTask& task, const PFData& data) {
    auto result = std::make_shared<LSKFetchResourceResultObject>();
    result->setResourceData(data);
    task.endOperationWithResultObject(result);
  };

  // The store outlives the test in this process: a repeat must find these
  // pictures missing again, or it would download nothing.
  for (const char* url : {"https://pictures.example/ann-1.png", "https://pictures.example/ann-2.png"}) {
    // The store and the descriptor cache are both cleared, as a hit in either could stand in for
    // the download. The result of the removal is ignored because there may be nothing to remove.
    const auto identifier = MXKStudentImageStore::imageIdentifierForURL(*PFURL::URLWithString(url));
    (void)MXKStudentImageStore::sharedStore()->removeStoredImageWithIdentifier(identifier);
    MXKClassMember::sharedImageDescriptorCache().erase(identifier);
  }
  auto byURL = MXKClassMember::initWithStudentIdentifier("s2");
  auto first = makeStudent("s2", "Ann", "Bee");
  first->setImageURL(*PFURL::URLWithString("https://pictures.example/ann-1.png"));
  byURL->updateWithStudent(*first);
  // Waits until the first request has reached the daemon before the URL changes, so that both
  // downloads are open at the same time.
  ASSERT_TRUE(runUntil([&] { return held.size() == 1; }));
  auto second = makeStudent("s2", "Ann", "Bee");
  second->setImageURL(*PFURL::URLWithString("https://pictures.example/ann-2.png"));
  byURL->updateWithStudent(*second);
  ASSERT_TRUE(runUntil([&] { return held.size() == 2; }));
  // The outdated answer goes first. The wait below ends with whichever picture is set first, so
  // accepting "old" would show up in the comparison after it.
  answer(*held[0], PFData{'o', 'l', 'd'});
  answer(*held[1], PFData{'n', 'e', 'w'});
  ASSERT_TRUE(runUntil([&] { return byURL->studentImageDescriptor() != nullptr; }));
  EXPECT_EQ(byURL->studentImageDescriptor()->data(), (PFData{'n', 'e', 'w'}));
  const auto key = MXKStudentImageStore::imageIdentifierForURL(*PFURL::URLWithString("https://pictures.example/ann-2.png"));
  EXPECT_EQ(MXKStudentImageStore::sharedStore()->fetchStoredImageDataWithIdentifier(key), (PFData{'n', 'e', 'w'}));

  // Another member with the same URL is served from the cache, no download.
  auto again = MXKClassMember::initWithStudentIdentifier("s3");
  auto third = makeStudent("s3", "Ann", "Bee");
  third->setImageURL(*PFURL::URLWithString("https://pictures.example/ann-2.png"));
  again->updateWithStudent(*third);
  // The picture is there right after the update, with no run of the main loop in between.
  ASSERT_NE(again->studentImageDescriptor(), nullptr);
  // Lets requests already sent arrive before counting; otherwise a needless third download could
  // go unnoticed. The two expected are those for ann-1 and ann-2.
  barrier(proxy);
  EXPECT_EQ(daemon->count("LSKFetchResourceRequest"), 2u);
  MXKClassMember::setResourceRequestPerformer(nullptr);
}

// A provider of fixed members.
class FixedProvider : public MXKClassMemberProviding {
 public:
  // Open to the test, which adds a member after the table's first lookup to show that the table
  // does not follow.
  std::vector<MXKClassMemberRef> members;
  std::vector<MXKClassMemberRef> classMembers() const override { return members; }
};

TEST_F(ClassMemberTest, LookupTableIsASnapshotAndSorterOrdersByName) {
  auto provider = std::make_shared<FixedProvider>();
  auto zed = MXKClassMember::initWithStudentIdentifier("s1");
  zed->updateWithStudent(*makeStudent("s1", "Zed", "Young"));
  auto amy = MXKClassMember::initWithStudentIdentifier("s2");
  amy->updateWithStudent(*makeStudent("s2", "Amy", "Young"));
  provider->members = {zed, amy};
  MXKClassMemberLookupTable table(provider);
  // This first lookup fixes the table's content. Code that needs members added later has to make a
  // new table.
  EXPECT_EQ(table.classMemberForStudentIdentifier("s2"), amy);
  provider->members.push_back(MXKClassMember::initWithStudentIdentifier("s3"));
  EXPECT_EQ(table.classMemberForStudentIdentifier("s3"), nullptr) << "built on the first lookup";

  auto amyOnSecondDevice = MXKClassMember::initWithStudentIdentifier("s2");
  // The same student on a second device: the names tie with `amy`, so only the device identifiers
  // "a" and "b" can settle the order.
  amyOnSecondDevice->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>("s2", "b"));
  amyOnSecondDevice->updateWithStudent(*makeStudent("s2", "Amy", "Young"));
  amy->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>("s2", "a"));
  // The input is the exact reverse of the expected result, so a sort that left ties in place would
  // fail. Amy and Zed share a family name, which leaves the given name to separate them.
  auto sorted = MXKClassMemberSorter::sharedSorter()->sortedClassMembersWithClassMembersSortDescriptors(
      {zed, amyOnSecondDevice, amy}, MXKClassMemberSorter::defaultSortDescriptors());
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0], amy);
  EXPECT_EQ(sorted[1], amyOnSecondDevice);
  EXPECT_EQ(sorted[2], zed);
}

}  // namespace class_member_test
