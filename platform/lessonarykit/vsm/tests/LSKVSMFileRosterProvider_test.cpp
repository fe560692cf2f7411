/*
 * Exercises the file-backed roster provider from end to end. Every test starts with a school
 * roster at the default path, makes a provider through the factory and checks what it answers,
 * what it announces and what it leaves on disk. Edits, lookups and directory pages complete on a
 * later turn of the run loop, so the helpers start a call and then run the main loop until the
 * completion sets a flag. Several tests open a second provider on the same path, which shows what
 * reached the file and not just the first provider's memory.
 */
#include "platform/lessonarykit/vsm/LSKVSMFileRosterProvider.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterProviderFactory.h"
#include "platform/lessonarykit/vsm/tests/LSKVSMRosterFixture.h"

using namespace lsk_vsm_test;

namespace {

using Ids = std::vector<std::string>;

class LSKVSMFileRosterProviderTest : public ::testing::Test {
 protected:
  // Runs before each test, so a test that wants a missing or broken file removes or overwrites
  // this one before making its provider.
  void SetUp() override { writeText(path(), kSchoolJSON); }

  std::string path() const { return LSKVSMRosterFile::defaultPath(); }

  std::shared_ptr<LSKVSMFileRosterProvider> makeProvider() {
    // The factory returns the interface; the cast reaches members such as lastReadError that only
    // the concrete class has, and gives null if the factory made some other kind.
    return std::dynamic_pointer_cast<LSKVSMFileRosterProvider>(LSKVSMRosterProviderFactory::makeMentorixRosterProvider());
  }

  // Runs an edit and waits for its completion, which must not run inside the call.
  PFErrorRef wait(const std::function<void(LSKVSMRosterProviding::Completion)>& edit) {
    bool done = false;
    PFErrorRef result;
    // The completion writes to locals by reference, which works because this function runs the
    // loop until it has been called before returning.
    edit([&](PFErrorRef error) {
      result = error;
      done = true;
    });
    // Checked before the loop gets a turn, so a completion run synchronously is caught here.
    EXPECT_FALSE(done) << "the completion ran inside the call";
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return done; }));
    return result;
  }

  LSKVSMUserRef user(LSKVSMFileRosterProvider& provider, const std::string& id) {
    std::map<std::string, LSKVSMUserRef> found;
    bool done = false;
    provider.userFetcher()->fetchVSMUsersWithIdentifiersCompletion({id}, [&](auto users, PFErrorRef) {
      found = users;
      done = true;
    });
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return done; }));
    // Gives null for an identifier the directory does not know; the lookup error, if any, is
    // dropped.
    return found.count(id) ? found[id] : nullptr;
  }

  static Ids ids(const std::vector<LSKVSMUserRef>& users) {
    Ids result;
    for (const auto& u : users) result.push_back(u->identifier());
    return result;
  }

  static Ids page(LSKVSMUserDirectory& directory) {
    // Asks for family-name order and a single page of 50. The school has five students, so one
    // page holds the whole directory; a fixture with more than 50 would be cut short here.
    auto iterator = directory.iteratorForSearchStringSortingGivenNameFirstPageSize(std::nullopt, false, 50);
    Ids result;
    bool done = false;
    iterator->fetchNextUsersWithCompletion([&](std::vector<LSKVSMUserRef> users, PFErrorRef) {
      result = ids(users);
      done = true;
    });
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return done; }));
    return result;
  }

  // Being a member, it is constructed before SetUp writes the roster and destroyed after the test
  // body; each test gets a fixture object, and so a home, of its own.
  PFTestHome home_;
};

}  // namespace

// Of the school's sites only "north" may be managed, so "south" must not appear. The last two
// checks read the same state by key, where isPopulated goes under the name "populated".
TEST_F(LSKVSMFileRosterProviderTest, AReadRosterIsPopulatedWithTheManageableSites) {
  auto provider = makeProvider();
  EXPECT_TRUE(provider->isPopulated());
  EXPECT_EQ(provider->lastReadError(), nullptr);
  ASSERT_TRUE(provider->roster());
  EXPECT_EQ(provider->roster()->courses().size(), 2u);
  auto sites = provider->locationsWithManagePermissions();
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_EQ(sites[0]->identifier(), "north");
  EXPECT_EQ(provider->valueForKey("populated"), PFValue(true));
  EXPECT_EQ(provider->valueForKey("roster").objectAs<LSKVSMRoster>(), provider->roster());
}

// A missing file is not a reading error: lastReadError stays null and directories answer an empty
// page. Lookups and edits, which need a roster, fail with the missing-item code instead.
TEST_F(LSKVSMFileRosterProviderTest, WithoutAFileNothingIsPopulated) {
  std::filesystem::remove(path());
  auto provider = makeProvider();
  EXPECT_FALSE(provider->isPopulated());
  EXPECT_EQ(provider->roster(), nullptr);
  EXPECT_EQ(provider->lastReadError(), nullptr);
  EXPECT_TRUE(provider->locationsWithManagePermissions().empty());
  EXPECT_EQ(page(*provider->studentDirectoryForLocationIDs(std::nullopt)), Ids{});

  PFErrorRef fetchError;
  bool done = false;
  provider->userFetcher()->fetchVSMUsersWithIdentifiersCompletion({"s-1"}, [&](auto, PFErrorRef error) {
    fetchError = error;
    done = true;
  });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return done; }));
  EXPECT_TRUE(fetchError && fetchError->code() == LSKErrorMissingItem);

  auto error = wait([&](auto completion) { provider->removeCourseWithIdentifierCompletion("c-1", completion); });
  EXPECT_TRUE(error && error->code() == LSKErrorMissingItem);
  // A refused edit must not bring a roster file into being either.
  EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(LSKVSMFileRosterProviderTest, AMalformedFileIsLoggedAndNotPopulated) {
  writeText(path(), R"({"version": 1, "organization": {"name": "X", "uuid": "bad"}})");
  // The capture has to exist before the provider does, because the file is read, and its fault
  // logged, while the provider is being made.
  PFLogCapture capture;
  auto provider = makeProvider();
  EXPECT_FALSE(provider->isPopulated());
  ASSERT_TRUE(provider->lastReadError());
  EXPECT_EQ(provider->lastReadError()->userInfoValue(kLSKInvalidParameterErrorKey), PFValue("organization.uuid"));
  EXPECT_TRUE(capture.contains("organization.uuid"));
}

// The school's file is never written over while it cannot be read: an edit
// fails with the reading error and the bytes stay as they were.
TEST_F(LSKVSMFileRosterProviderTest, AnEditOfAnUnreadableFileLeavesItsBytes) {
  auto provider = makeProvider();
  // The site is taken while the file is still good; once the provider has met the damaged file
  // there may be no site to ask for.
  auto create = std::make_shared<LSKVSMCourseCreateProperties>(provider->locationsWithManagePermissions()[0]);
  auto properties = std::make_shared<LSKVSMCourseUpdateProperties>();
  properties->setName("Geometry");
  create->setUpdateProperties(properties);
  // Half of the text leaves the top-level object unclosed, so it cannot parse as JSON.
  const std::string half = std::string(kSchoolJSON).substr(0, std::string(kSchoolJSON).size() / 2);
  writeText(path(), half);
  auto error = wait([&](auto done) { provider->createCourseWithPropertiesCompletion(create, done); });
  ASSERT_TRUE(error);
  EXPECT_EQ(readText(path()), half);
  // The edit reads the file anew and meets the damage, so a provider that began with a good roster
  // no longer counts as populated.
  EXPECT_FALSE(provider->isPopulated());
}

TEST_F(LSKVSMFileRosterProviderTest, RefreshAnnouncesWhatChanged) {
  auto provider = makeProvider();
  std::vector<std::string> changes;
  std::vector<PFCancelableRef> tokens;
  for (const char* key : {"roster", "populated", "locationsWithManagePermissions"}) {
    // The key is captured by value because the loop variable changes with each pass; the string
    // literals it points to live as long as the program.
    tokens.push_back(provider->addObserver(key, 0, [&changes, key](const PFKeyValueChange&) { changes.push_back(key); }));
  }
  provider->refresh();  // the same file: nothing to tell
  EXPECT_TRUE(changes.empty());

  std::filesystem::remove(path());
  provider->refresh();
  EXPECT_FALSE(provider->isPopulated());
  // Removing the file changes all three values, and each is announced once, in exactly this order.
  // When the file comes back, only the number of announcements is checked.
  EXPECT_EQ(changes, (Ids{"locationsWithManagePermissions", "populated", "roster"}));

  changes.clear();
  writeText(path(), kSchoolJSON);
  provider->refresh();
  EXPECT_TRUE(provider->isPopulated());
  EXPECT_EQ(changes.size(), 3u);
}

// The lists are in family-name order, as the page helper asks. "north" has three of the five
// students, and naming both sites gives all five. An unknown site such as "west" gives an empty
// directory, not an error.
TEST_F(LSKVSMFileRosterProviderTest, DirectoriesHoldTheRoleAtTheAskedSites) {
  auto provider = makeProvider();
  EXPECT_EQ(page(*provider->studentDirectoryForLocationIDs(std::nullopt)), (Ids{"s-2", "s-5", "s-4", "s-1", "s-3"}));
  EXPECT_EQ(page(*provider->studentDirectoryForLocationIDs(Ids{"north"})), (Ids{"s-4", "s-1", "s-3"}));
  EXPECT_EQ(page(*provider->studentDirectoryForLocationIDs(Ids{"north", "south"})).size(), 5u);
  EXPECT_EQ(page(*provider->studentDirectoryForLocationIDs(Ids{"west"})), Ids{});
  EXPECT_EQ(page(*provider->mentorixDirectoryForLocationIDs(std::nullopt)), (Ids{"t-1", "t-2"}));
  EXPECT_EQ(page(*provider->mentorixDirectoryForLocationIDs(Ids{"south"})), (Ids{"t-2"}));
}

// The unknown "nobody" is left out of the answer: three identifiers asked for, two entries
// returned, and no error.
TEST_F(LSKVSMFileRosterProviderTest, TheFetcherAnswersKnownPeopleOnly) {
  auto provider = makeProvider();
  std::map<std::string, LSKVSMUserRef> found;
  bool done = false;
  provider->userFetcher()->fetchVSMUsersWithIdentifiersCompletion({"s-1", "t-2", "nobody"}, [&](auto users, PFErrorRef e) {
    EXPECT_EQ(e, nullptr);
    found = users;
    done = true;
  });
  EXPECT_FALSE(done);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return done; }));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found["s-1"]->nameComponents()->givenName(), "Ada");
  EXPECT_EQ(found["t-2"]->nameComponents()->familyName(), "Turing");
}

// Takes one class through creation, change and the removal of another, then checks the outcome
// through a new provider. Each of the three edits announces the roster once, hence one change
// after the creation and three at the end.
TEST_F(LSKVSMFileRosterProviderTest, ClassEditsPersistAcrossProviders) {
  auto provider = makeProvider();
  int rosterChanges = 0;
  auto token = provider->addObserver("roster", 0, [&](const PFKeyValueChange&) { ++rosterChanges; });

  // Create.
  auto create = std::make_shared<LSKVSMCourseCreateProperties>(provider->locationsWithManagePermissions()[0]);
  auto properties = std::make_shared<LSKVSMCourseUpdateProperties>();
  properties->setName("Geometry");
  properties->setColor(5);
  // In the course properties "users" are the teachers and "trusted users" the students, so t- and
  // s- identifiers go to different setters.
  properties->setUsersToAdd({user(*provider, "t-1"), user(*provider, "t-2")});
  properties->setTrustedUsersToAdd({user(*provider, "s-4"), user(*provider, "s-1")});
  create->setUpdateProperties(properties);
  ASSERT_EQ(wait([&](auto done) { provider->createCourseWithPropertiesCompletion(create, done); }), nullptr);
  EXPECT_EQ(rosterChanges, 1);
  ASSERT_EQ(provider->roster()->courses().size(), 3u);
  // A new class goes to the end, so with two classes before it the new one is at index 2. This
  // object shows the class as created; after the update only its identifier is still used.
  auto geometry = provider->roster()->courses()[2];
  EXPECT_EQ(geometry->name(), "Geometry");
  EXPECT_FALSE(geometry->identifier().empty());

  // Update: rename, move one student out and another in, drop a teacher.
  auto update = std::make_shared<LSKVSMCourseUpdateProperties>();
  update->setName("Geometry II");
  update->setMascot(9);
  update->setUsersToRemove({user(*provider, "t-2")});
  update->setTrustedUsersToRemove({user(*provider, "s-4")});
  update->setTrustedUsersToAdd({user(*provider, "s-3")});
  ASSERT_EQ(wait([&](auto done) {
              provider->updateCourseWithIdentifierPropertiesCompletion(geometry->identifier(), update, done);
            }),
            nullptr);

  // Remove the first class.
  ASSERT_EQ(wait([&](auto done) { provider->removeCourseWithIdentifierCompletion("c-1", done); }), nullptr);
  EXPECT_EQ(rosterChanges, 3);

  auto reopened = makeProvider();
  ASSERT_TRUE(reopened->isPopulated());
  const auto& courses = reopened->roster()->courses();
  // Two classes plus Geometry make three, less the removed c-1 leaves two, with the locked class
  // now first.
  ASSERT_EQ(courses.size(), 2u);
  EXPECT_EQ(courses[0]->identifier(), "c-locked");
  const auto& edited = *courses[1];
  EXPECT_EQ(edited.identifier(), geometry->identifier());
  EXPECT_EQ(edited.name(), "Geometry II");
  // The color 5 was set at creation and the update did not mention it, so it must survive; the
  // mascot 9 comes from the update.
  EXPECT_EQ(edited.color(), 5u);
  EXPECT_EQ(edited.mascot(), 9u);
  EXPECT_TRUE(edited.isEditable());
  EXPECT_EQ(edited.location()->identifier(), "north");
  EXPECT_EQ(ids(edited.users()), Ids{"t-1"});
  // Created with s-4 and s-1, less s-4, plus s-3, gives s-1 and s-3: the student who stayed keeps
  // the earlier place.
  EXPECT_EQ(ids(edited.trustedUsers()), (Ids{"s-1", "s-3"}));

  // What the provider does not edit is written back as it was read.
  auto document = PFJSON::parse(readText(path()), 0, nullptr);
  ASSERT_TRUE(document);
  // This key is not part of the schema, so it shows that unlisted keys survive three rewrites.
  EXPECT_EQ((*document)["exportedBy"], PFValue("school office"));
  EXPECT_EQ((*(*document)["users"].arrayValue())[0]["emails"], PFValue::array({"ghopper@hillside.example"}));
  struct stat info {};
  ASSERT_EQ(stat(path().c_str(), &info), 0);
  // The mask drops the file-type bits of st_mode and leaves the permissions: read and write for
  // the owner, nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A class its creator already answered for keeps that identifier.
TEST_F(LSKVSMFileRosterProviderTest, ACreatedClassKeepsTheIdentifierItWasGiven) {
  auto provider = makeProvider();
  auto create = std::make_shared<LSKVSMCourseCreateProperties>(provider->locationsWithManagePermissions()[0]);
  auto properties = std::make_shared<LSKVSMCourseUpdateProperties>();
  properties->setName("Geometry");
  create->setUpdateProperties(properties);
  // Without this call the provider picks an identifier itself, as the class created in the test
  // above shows.
  create->setIdentifier(std::string("chosen-id"));
  ASSERT_EQ(wait([&](auto done) { provider->createCourseWithPropertiesCompletion(create, done); }), nullptr);
  auto reopened = makeProvider();
  ASSERT_NE(reopened->roster()->courseWithIdentifier("chosen-id"), nullptr);
  EXPECT_EQ(reopened->roster()->courseWithIdentifier("chosen-id")->name(), "Geometry");
}

// Runs a table of edits that must each fail with a particular code. After every one, the file's
// bytes and the roster object must be the same as before, so the cases do not affect each other.
TEST_F(LSKVSMFileRosterProviderTest, RefusedEditsLeaveTheFileAsItWas) {
  auto provider = makeProvider();
  auto north = provider->locationsWithManagePermissions()[0];
  auto named = [](const char* name) {
    auto p = std::make_shared<LSKVSMCourseUpdateProperties>();
    // A null name leaves the name unset, while "" sets an empty one; the cases below need both, as
    // a creation without a name and a renaming to nothing.
    if (name) p->setName(std::string(name));
    return p;
  };
  auto createAt = [&](LSKVSMLocationRef site, LSKVSMCourseUpdatePropertiesRef p) {
    auto create = std::make_shared<LSKVSMCourseCreateProperties>(std::move(site));
    create->setUpdateProperties(std::move(p));
    return create;
  };
  // The object claims the permission that the file denies, so the case passes only if the provider
  // judges by its own roster and not by the site handed in.
  auto south = std::make_shared<LSKVSMRosterLocation>("south", "South Campus", true);  // the file says no
  auto west = std::make_shared<LSKVSMRosterLocation>("west", "West", true);
  auto studentAsTeacher = named("Chemistry");
  studentAsTeacher->setUsersToAdd({user(*provider, "s-1")});
  auto stranger = named(nullptr);
  LSKVSMRosterUser::Fields strangerFields;
  strangerFields.identifier = "s-404";
  // Built by hand, since the user helper can return only people the roster lists.
  stranger->setTrustedUsersToAdd({std::make_shared<LSKVSMRosterUser>(strangerFields)});

  struct Case {
    const char* name;
    std::function<void(LSKVSMRosterProviding::Completion)> edit;
    long code;
  };
  // The edits capture the locals above by reference and run inside the loop below, while those are
  // still in scope.
  const Case cases[] = {
      {"create at a site the teacher may not manage",
       [&](auto done) { provider->createCourseWithPropertiesCompletion(createAt(south, named("Art")), done); },
       LSKErrorItemNotModifiable},
      {"create at an unknown site",
       [&](auto done) { provider->createCourseWithPropertiesCompletion(createAt(west, named("Art")), done); },
       LSKErrorMissingItem},
      {"create without a name",
       [&](auto done) { provider->createCourseWithPropertiesCompletion(createAt(north, named(nullptr)), done); },
       LSKErrorInvalidParameter},
      {"create with a student as teacher",
       [&](auto done) { provider->createCourseWithPropertiesCompletion(createAt(north, studentAsTeacher), done); },
       LSKErrorInvalidParameter},
      {"create under the identifier of a class there is",
       [&](auto done) {
         auto create = createAt(north, named("Art"));
         create->setIdentifier(std::string("c-1"));
         provider->createCourseWithPropertiesCompletion(create, done);
       },
       LSKErrorInvalidParameter},
      {"update an unknown class",
       [&](auto done) { provider->updateCourseWithIdentifierPropertiesCompletion("c-404", named("X"), done); },
       LSKErrorMissingItem},
      {"update a class that may not be edited",
       [&](auto done) { provider->updateCourseWithIdentifierPropertiesCompletion("c-locked", named("X"), done); },
       LSKErrorItemNotModifiable},
      {"update to an empty name",
       [&](auto done) { provider->updateCourseWithIdentifierPropertiesCompletion("c-1", named(""), done); },
       LSKErrorInvalidParameter},
      {"add someone the roster does not list",
       [&](auto done) { provider->updateCourseWithIdentifierPropertiesCompletion("c-1", stranger, done); },
       LSKErrorMissingItem},
      {"remove a class that may not be edited",
       [&](auto done) { provider->removeCourseWithIdentifierCompletion("c-locked", done); },
       LSKErrorItemNotModifiable},
      {"remove an unknown class", [&](auto done) { provider->removeCourseWithIdentifierCompletion("c-404", done); },
       LSKErrorMissingItem},
  };
  auto before = readText(path());
  auto roster = provider->roster();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto error = wait(c.edit);
    // A null error ends the test here, before the next line would dereference it.
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isErrorWithDomainCode(LSKErrorDomain, c.code)) << error->verboseDescription();
    EXPECT_EQ(readText(path()), before);
    // Compares pointers, not contents: a refused edit must not even swap in an equal roster.
    EXPECT_EQ(provider->roster(), roster);
  }
}

TEST_F(LSKVSMFileRosterProviderTest, AnEditKeepsWhatTheSchoolExportedSince) {
  auto provider = makeProvider();
  // The school exports a new roster with one more class after the provider read the file.
  auto document = *PFJSON::parse(std::string_view(kSchoolJSON), 0, nullptr);
  // The file now lists three classes while the provider still holds the two it read. Removing c-1
  // must leave c-locked and c-new; an edit written from the provider's older copy would lose
  // c-new.
  document["courses"].arrayValue()->push_back(
      PFValue::dictionary({{"identifier", "c-new"}, {"name", "Biology"}, {"location", "north"}}));
  writeText(path(), *PFJSON::serialize(document, 0, nullptr));

  ASSERT_EQ(wait([&](auto done) { provider->removeCourseWithIdentifierCompletion("c-1", done); }), nullptr);
  auto reopened = makeProvider();
  Ids courses;
  for (const auto& course : reopened->roster()->courses()) courses.push_back(course->identifier());
  EXPECT_EQ(courses, (Ids{"c-locked", "c-new"}));
}

TEST_F(LSKVSMFileRosterProviderTest, IngestedCertificatesAreKeptOnce) {
  auto provider = makeProvider();
  auto a = *PFBase64Decode(kCertificateA);
  auto b = *PFBase64Decode(kCertificateB);
  PFErrorRef error;
  ASSERT_TRUE(provider->ingestCertificatesForTrustedUserIdentifier({a}, "s-1", &error)) << error->verboseDescription();
  // The first certificate is offered again together with a new one: {a} and then {a, b} must end
  // as a, b, not a, a, b.
  ASSERT_TRUE(provider->ingestCertificatesForTrustedUserIdentifier({a, b}, "s-1", &error));
  // Reads the certificates through the class's student rather than through the fetcher, so it also
  // shows that the classes hold the updated person. The next line repeats this with a roster read
  // back from the file.
  EXPECT_EQ(provider->roster()->courses()[0]->trustedUsers()[0]->certificates(), (std::vector<PFData>{a, b}));
  EXPECT_EQ(makeProvider()->roster()->courses()[0]->trustedUsers()[0]->certificates(), (std::vector<PFData>{a, b}));

  struct Case {
    const char* name;
    std::vector<PFData> certificates;
    const char* user;
    long code;
  };
  const Case refused[] = {
      {"no certificates", {}, "s-1", LSKErrorInvalidParameter},
      {"bytes that are no certificate", {PFDataFromString("hello")}, "s-1", LSKErrorInvalidParameter},
      {"someone the roster does not list", {a}, "s-404", LSKErrorMissingItem},
  };
  auto before = readText(path());
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so an error left by the one before cannot satisfy the check below.
    error = nullptr;
    EXPECT_FALSE(provider->ingestCertificatesForTrustedUserIdentifier(c.certificates, c.user, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), c.code);
    EXPECT_EQ(readText(path()), before);
  }
}
