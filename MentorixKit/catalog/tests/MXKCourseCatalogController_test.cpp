/*
 * Runs the course catalog controller against real catalog files and checks which catalog is the
 * target, what the delegate hears and what a later controller reads back. The fixture builds
 * controllers, courses and managed profiles; many tests change one controller and then start
 * another on the same directory to see what was saved. The recording delegate is shared by the
 * controllers of a test, so its list grows until it is cleared. The last tests use a store whose
 * writes can fail, to check that memory and disk stay in step, and a sample catalog whose classes
 * get new decoration.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKPersistentIDBackedCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/catalog/tests/MXKCatalogTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/storage/MXKDefensiveMigrator.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/storage/MXKUserDefaultsObjectStore.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "platform/lessonarykit/configuration/LSKEDUPayloadKeys.h"

using namespace mxk_catalog_test;

namespace {

// Turns each callback into a short word in the order of arrival, so a test can compare a whole
// sequence and also notice a callback that should not have come.
class RecordingDelegate : public MXKCourseCatalogControllerDelegate {
 public:
  void courseCatalogControllerMentorixIdentitiesDidChange(MXKCourseCatalogController&) override { calls.push_back("identities"); }
  void courseCatalogControllerCoursesDidChange(MXKCourseCatalogController&) override { calls.push_back("courses"); }
  void courseCatalogControllerGroupsDidChange(MXKCourseCatalogController&) override { calls.push_back("groups"); }
  void courseCatalogControllerStudentsDidChange(MXKCourseCatalogController&) override { calls.push_back("students"); }
  void courseCatalogControllerDeviceGroupsDidChange(MXKCourseCatalogController&) override { calls.push_back("devices"); }
  void courseCatalogControllerCourseAuxiliaryInfoDidChange(MXKCourseCatalogController&) override { calls.push_back("aux"); }
  std::vector<std::string> calls;
};

// Controllers made through start() open the same catalog directory, so destroying one and starting
// another stands in for a restart of the app.
class Controller : public CatalogTest {
 protected:
  // Each call makes a new store object, so a later controller or assertion can't be answered from
  // an earlier store's memory; state passes through the directory alone.
  std::shared_ptr<MXKObjectStoring> store() {
    return std::make_shared<MXKFileBackedObjectStore>(*mxk_courseCatalogDirectoryURL());
  }
  std::unique_ptr<MXKCourseCatalogController> start() {
    auto controller = std::make_unique<MXKCourseCatalogController>(store());
    // The delegate is set after construction, so nothing the constructor does is recorded. Tests
    // that compare the call list without clearing it first depend on this.
    controller->setDelegate(delegate_);
    return controller;
  }
  // Only builds the course; the caller still has to upsert or add it. The controller supplies the
  // identifier and logging prefix, so the course fits the catalog that is the target at that
  // moment.
  std::shared_ptr<MXKCourse> newCourse(MXKCourseCatalogController& controller, const std::string& name,
                                       std::vector<std::string> students = {}) {
    auto course = std::make_shared<MXKCourse>(controller.nextAvailableCourseIdentifier(), controller.newCourseLoggingPrefix());
    course->setCourseName(name);
    course->setStudentIdentifiers(std::move(students));
    // The identity is made for the controller's own mentorix identifier, with an empty string in
    // its place when the controller has none.
    course->setPrivateIdentity(
        MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier(controller.mentorixIdentifier().value_or("")));
    return course;
  }
  // Builds a configuration payload and has the catalog parse it. There is one group, led by
  // "teacher", and the students argument feeds both its members and the user records: {"s1", "s2"}
  // gives two member identifiers and two users. The beacon becomes the group ID of the course, so
  // a second profile of the same organization with beacon 2 no longer contains course 1.
  std::shared_ptr<MXKCourseCatalog> managedCatalog(const PFUUID& organization, std::vector<std::string> students,
                                                   std::uint16_t beacon = 1) {
    // The same students are needed in two forms: bare identifiers for the group's members, and
    // dictionaries with identifier and name for the users.
    PFValue::Array members(students.begin(), students.end());
    PFValue::Array users;
    for (const auto& s : students) {
      users.push_back(PFValue::dictionary({{kLSKEDUUserIdentifierKey, PFValue(s)}, {kLSKEDUUserNameKey, PFValue(s)}}));
    }
    PFValue payload = PFValue::dictionary(
        {{kLSKEDUOrganizationUUIDKey, PFValue(organization.UUIDString())},
         {kLSKEDUSingleUserIdentifierKey, PFValue("teacher")},
         {kLSKEDUPayloadCertificatePersistentIDKey, PFValue(addIdentity("leader: teacher"))},
         {kLSKEDUGroupsKey, PFValue::array({PFValue::dictionary({{kLSKEDUGroupBeaconIDKey, PFValue(beacon)},
                                                                  {kLSKEDUGroupNameKey, PFValue("Managed")},
                                                                  {kLSKEDUGroupLeaderIdentifiersKey, PFValue::array({"teacher"})},
                                                                  {kLSKEDUGroupMemberIdentifiersKey, PFValue(members)}})})},
         {kLSKEDUUsersKey, PFValue(users)}});
    PFErrorRef error;
    auto catalog = MXKCourseCatalog::initWithDictionary(
        &payload, {.sharedSlatexFeaturesSupported = true, .loggingPrefix = ""}, &error);
    // A fatal assertion can't be used in a function that returns a value, so a parse failure is
    // recorded here with its error and the null catalog still goes to the caller.
    EXPECT_NE(catalog, nullptr) << PFVerboseDescription(error);
    return catalog;
  }
  // Owned by the fixture, so the recorded calls outlive the controllers that tests destroy in
  // inner scopes.
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

}  // namespace

TEST_F(Controller, ColdStartMakesTheAdHocCatalogAndKeepsItsOrganization) {
  // Kept outside the inner scope so the value outlives the first controller and can be compared
  // with what the second one loads.
  std::optional<PFUUID> organization;
  {
    auto controller = start();
    ASSERT_NE(controller->adHocCatalog(), nullptr);
    EXPECT_EQ(controller->targetClassCatalog(), controller->adHocCatalog());
    EXPECT_EQ(controller->targetUserCatalog(), controller->adHocCatalog());
    EXPECT_TRUE(controller->isAdHoc());
    EXPECT_EQ(controller->adHocCatalog()->loggingPrefix(), "adhoc.");
    organization = controller->organizationUUID();
    // The teacher also has a student record, found under the UUID string of the ad hoc
    // organization.
    auto teacher = controller->studentWithIdentifier(organization->UUIDString());
    ASSERT_NE(teacher, nullptr);
    EXPECT_EQ(teacher->enrollmentState(), 4);
    // No teacher identity until the next maintenance.
    EXPECT_EQ(controller->adHocCatalog()->mentorixIdentityPersistentID(), std::nullopt);
  }
  // Had the catalog been made again instead of loaded, it would have another organization UUID,
  // and the teacher's record would not be found under the old one.
  auto restarted = start();
  EXPECT_EQ(restarted->organizationUUID(), organization);
  EXPECT_NE(restarted->studentWithIdentifier(organization->UUIDString()), nullptr);
}

TEST_F(Controller, UserDefaultsCatalogsMigrateOnce) {
  auto defaults = std::make_shared<MXKUserDefaultsObjectStore>();
  auto legacy = std::make_shared<MXKCourseCatalog>(PFUUID::UUID(), "adhoc.");
  ASSERT_TRUE(defaults->setStoredValueForKey(PFValue(legacy), MXKAdHocCourseCatalogKey, nullptr));
  // Migration has to come before the first controller starts. A controller that finds no ad hoc
  // catalog makes one of its own, and the check at the end would meet a different organization.
  MXKCourseCatalogController::migratorWithSourceDestination(defaults, store())->migrate();
  // The move must also clear the source, or a later run could put the old catalog over newer data.
  EXPECT_TRUE(defaults->storedValueForKeyOfClasses(MXKAdHocCourseCatalogKey, {"MXKCourseCatalog"}, nullptr).isNull());

  // A second run finds nothing to move and leaves the migrated catalog alone.
  auto other = std::make_shared<MXKCourseCatalog>(PFUUID::UUID(), "adhoc.");
  MXKCourseCatalogController::migratorWithSourceDestination(defaults, store())->migrate();
  auto controller = start();
  // The UUID tells the migrated catalog from one made by a cold start.
  EXPECT_EQ(controller->organizationUUID(), legacy->organizationUUID());
}

// Four controllers open the same directory in turn: the first adds the course, the second reads
// and renames it, the third sees the new name and removes it, and the fourth finds it gone.
TEST_F(Controller, CourseLifecycleSurvivesRestartsWithItsIdentity) {
  FWFControlGroupIdentifierRef identifier;
  std::optional<PFData> identity;
  {
    auto controller = start();
    auto course = newCourse(*controller, "Biology", {"s1"});
    identifier = course->courseIdentifier();
    // Copied out as plain data, because the check after the restart must show that the course
    // still refers to the same keychain item and was not given a new identity.
    identity = course->privateIdentity()->activeIdentityPersistentID();
    ASSERT_TRUE(identity.has_value());
    // No save is asked for afterwards, so the next controller can find the course only if the
    // upsert itself wrote it.
    controller->upsertCourse(course);
    EXPECT_EQ(delegate_->calls.back(), "courses");
  }
  {
    auto controller = start();
    auto course = controller->courseWithIdentifier(*identifier);
    ASSERT_NE(course, nullptr);
    EXPECT_EQ(course->courseName(), "Biology");
    ASSERT_NE(course->privateIdentity(), nullptr);
    EXPECT_EQ(course->privateIdentity()->activeIdentityPersistentID(), identity);
    // The reference in the catalog is of use only while the keychain still has the item it names,
    // so both are checked.
    EXPECT_NE(keychain()->identityWithPersistentID(*identity), nullptr);
    auto session = controller->credentialAccessSessionForCourseWithIdentifier(identifier);
    ASSERT_NE(session->mentorixActiveIdentity(), nullptr);
    // rfind with position 0 looks only at the start of the string: it gives 0 for a name that
    // begins with the prefix and npos for any other.
    EXPECT_EQ(session->mentorixActiveIdentity()->certificate()->commonNames().front().rfind("leader: ", 0), 0u);

    // The new name goes on a copy, so the course handed out by the controller is not altered
    // before the update goes through.
    auto changed = course->copy();
    changed->setCourseName("Biology II");
    controller->updateCourseCompletion(changed, [](PFErrorRef error) { EXPECT_EQ(error, nullptr); });
  }
  {
    auto controller = start();
    auto course = controller->courseWithIdentifier(*identifier);
    ASSERT_NE(course, nullptr);
    EXPECT_EQ(course->courseName(), "Biology II");
    // A course with group ID n makes the controller offer n + 1 next. This is checked before the
    // removal, while the course still occupies its ID.
    EXPECT_EQ(controller->nextAvailableCourseIdentifier()->groupID(), identifier->groupID() + 1);
    // A null completion is accepted; whether the removal was saved shows at the next start.
    controller->removeCourseCompletion(course, nullptr);
  }
  auto controller = start();
  EXPECT_EQ(controller->courseWithIdentifier(*identifier), nullptr);
}

TEST_F(Controller, ManagedProfileBecomesTheTargetAndSurvivesRestart) {
  PFUUID organization = PFUUID::UUID();
  {
    auto controller = start();
    // Installing one profile fills two slots: the managed catalog with the profile's classes, and
    // a managed user catalog of the same organization, which takes the teacher's own additions.
    controller->setManagedCourseCatalog(managedCatalog(organization, {"s1", "s2"}));
    EXPECT_EQ(controller->targetCatalogType(), 0u);
    EXPECT_EQ(controller->targetClassCatalog(), controller->managedCatalog());
    EXPECT_EQ(controller->targetUserCatalog(), controller->managedUserCatalog());
    EXPECT_EQ(controller->managedUserCatalog()->organizationUUID(), organization);
    EXPECT_FALSE(controller->supportsClassCreation());
    // One installation is told as one batch in this order, without an identities or devices
    // callback. The list was not cleared before, so the comparison also covers everything since
    // start().
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"courses", "groups", "students", "aux"}));
  }
  auto controller = start();
  EXPECT_EQ(controller->targetClassCatalog(), controller->managedCatalog());
  // Both counts come from the files: one group in the payload gives one course, two users give two
  // students.
  EXPECT_EQ(controller->courses().size(), 1u);
  EXPECT_EQ(controller->students().size(), 2u);
}

// The user catalog belongs to an organization. Installing a profile of the same organization again
// keeps the student the teacher added, while a profile with another UUID leaves no trace of it.
TEST_F(Controller, AnotherOrganizationDropsTheTeachersAdditions) {
  PFUUID first = PFUUID::UUID();
  auto controller = start();
  controller->setManagedCourseCatalog(managedCatalog(first, {"s1"}));
  auto own = std::make_shared<MXKStudent>("mine");
  controller->upsertStudent(own);
  controller->setManagedCourseCatalog(managedCatalog(first, {"s1"}));
  EXPECT_NE(controller->managedUserCatalog()->studentWithIdentifier("mine"), nullptr);
  controller->setManagedCourseCatalog(managedCatalog(PFUUID::UUID(), {"s1"}));
  EXPECT_EQ(controller->managedUserCatalog()->studentWithIdentifier("mine"), nullptr);
}

TEST_F(Controller, ACourseLeavingTheProfileTakesItsGroupsAndSettings) {
  PFUUID organization = PFUUID::UUID();
  auto controller = start();
  controller->setManagedCourseCatalog(managedCatalog(organization, {"s1"}, 1));
  // Group ID 1 equals the beacon of the installed profile, which ties the group and the auxiliary
  // info below to the profile's course.
  auto identifier = std::make_shared<FWFControlGroupIdentifier>(organization, 1);
  auto group = std::make_shared<MXKTeacherCreatedGroup>(identifier);
  // "stranger" is not among the profile's students, which gives the reinstallation something to
  // trim.
  group->setStudentIdentifiers({"s1", "stranger"});
  controller->upsertGroup(group);
  controller->upsertAuxiliaryInfoForCourseIdentifier(std::make_shared<MXKCourseAuxiliaryInfo>(), identifier);

  // Reinstalling trims members the course doesn't list.
  controller->setManagedCourseCatalog(managedCatalog(organization, {"s1"}, 1));
  EXPECT_EQ(controller->groupWithIdentifier(group->groupIdentifier())->studentIdentifiers(),
            std::vector<std::string>{"s1"});

  // The organization stays but beacon 2 takes the place of 1, so course 1 leaves and its group and
  // auxiliary info have to go with it. "s1" is listed in the new profile too and therefore
  // remains.
  controller->setManagedCourseCatalog(managedCatalog(organization, {"s1"}, 2));
  EXPECT_EQ(controller->groupWithIdentifier(group->groupIdentifier()), nullptr);
  EXPECT_EQ(controller->auxiliaryInfoForCourseWithIdentifier(*identifier), nullptr);
  EXPECT_NE(controller->studentWithIdentifier("s1"), nullptr);

  // Clearing the slot removes its stored entry and falls back to ad hoc.
  controller->setManagedCourseCatalog(nullptr);
  EXPECT_TRUE(controller->isAdHoc());
  // Read through a new store object, so this looks at the files and not at the controller's
  // memory. The ad hoc entry has to stay, since it is what the controller falls back to.
  EXPECT_TRUE(store()->storedValueForKeyOfClasses(MXKManagedCourseCatalogKey, {"MXKCourseCatalog"}, nullptr).isNull());
  EXPECT_FALSE(store()->storedValueForKeyOfClasses(MXKAdHocCourseCatalogKey, {"MXKCourseCatalog"}, nullptr).isNull());
}

// The student is listed in two courses. Leaving the first changes only courses; leaving the
// second, which is then the last, deletes the student's record as well and adds a "students"
// callback.
TEST_F(Controller, RemovingAStudentFromItsLastCourseRemovesTheRecord) {
  auto controller = start();
  auto biology = newCourse(*controller, "Biology", {"s"});
  controller->upsertCourse(biology);
  auto chemistry = newCourse(*controller, "Chemistry", {"s"});
  controller->upsertCourse(chemistry);
  auto student = std::make_shared<MXKStudent>("s");
  controller->upsertStudent(student);

  // The inserts above have recorded calls of their own, and the exact comparison is meant for the
  // removal alone.
  delegate_->calls.clear();
  controller->removeStudentFromCourse(student, biology);
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"courses"});
  EXPECT_NE(controller->studentWithIdentifier("s"), nullptr);
  delegate_->calls.clear();
  controller->removeStudentFromCourse(student, chemistry);
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"courses", "students"}));
  // A controller started just for this line reads the files, so the record must be gone from disk
  // too.
  EXPECT_EQ(start()->studentWithIdentifier("s"), nullptr);
}

TEST_F(Controller, RemovingAStudentEverywhereIsSavedInBothCatalogs) {
  PFUUID organization = PFUUID::UUID();
  {
    auto controller = start();
    controller->setManagedCourseCatalog(managedCatalog(organization, {"s1", "s2"}));
    // The enrolment comes from the profile, yet the removal has to hold in the course the
    // controller hands out straight away.
    controller->removeStudent(controller->studentWithIdentifier("s1"));
    auto course = controller->courseWithIdentifier(FWFControlGroupIdentifier(organization, 1));
    EXPECT_EQ(course->studentIdentifiers(), std::vector<std::string>{"s2"});
  }
  // The enrolment left through the user catalog; a restart still sees it gone.
  auto controller = start();
  // Asks the user catalog directly, because the controller's own lookup might be answered by
  // another catalog and hide a change that was not saved here.
  auto stored = controller->managedUserCatalog()->courseWithIdentifier(FWFControlGroupIdentifier(organization, 1));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->studentIdentifiers(), std::vector<std::string>{"s2"});
}

TEST_F(Controller, RemovingAGroupOfAnUnknownCourseStillTellsTheDelegate) {
  auto controller = start();
  // The organization is a new UUID, so the controller holds no course for this group and there is
  // nothing to take out.
  auto group = std::make_shared<MXKTeacherCreatedGroup>(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 3));
  controller->removeGroup(group);
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"groups"});
}

TEST_F(Controller, DirectoryOnlyRemovalIsRefusedWithoutStopping) {
  auto controller = start();
  bool called = false;
  // With an empty list the completion still runs, with a null error and before the call returns.
  // The flag is needed because the expectation inside the lambda would never be checked if the
  // completion were dropped.
  controller->removeStudentsCompletion({}, [&](PFErrorRef error) {
    called = true;
    EXPECT_EQ(error, nullptr);
  });
  EXPECT_TRUE(called);
}

// Follows one ad hoc catalog through the life of its identity: none at first, then an active one,
// then a staged successor, and at last the successor in the active place with a new one staged
// behind it.
TEST_F(Controller, IdentityMaintenanceMakesStagesAndPromotes) {
  auto controller = start();
  // The same catalog object is inspected after each maintenance run, so the checks rely on
  // maintenance changing it in place.
  auto catalog = controller->adHocCatalog();
  controller->updateMentorixIdentitiesIfNeeded();
  ASSERT_TRUE(catalog->mentorixIdentityPersistentID().has_value());
  auto first = *catalog->mentorixIdentityPersistentID();
  auto identity = keychain()->identityWithPersistentID(first);
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(keychain()->accessGroupOfItemWithPersistentID(first), "com.vorel.lessonary");
  // A one-year certificate ends later than 182.5 days plus one day from now.
  EXPECT_EQ(catalog->stagedMentorixIdentityPersistentID(), std::nullopt);
  EXPECT_EQ(delegate_->calls.back(), "identities");
  EXPECT_EQ(start()->adHocCatalog()->mentorixIdentityPersistentID(), first);

  // Forced staging, then forced expiry: promote, retire the old, stage again.
  setenv("LESSONARY_INTERNAL_SUBSYSTEMS", "com.vorel.MentorixKit", 1);
  auto defaults = MXK::P()->userDefaults();
  defaults->setObjectForKey(PFValue("STAGE"), "CERTIFICATE");
  controller->updateMentorixIdentitiesIfNeeded();
  ASSERT_TRUE(catalog->stagedMentorixIdentityPersistentID().has_value());
  // Copied before expiry is forced, because the next run puts a different ID in the staged slot.
  auto staged = *catalog->stagedMentorixIdentityPersistentID();

  defaults->setObjectForKey(PFValue("expire"), "CERTIFICATE");
  controller->updateMentorixIdentitiesIfNeeded();
  EXPECT_EQ(catalog->mentorixIdentityPersistentID(), staged);
  EXPECT_EQ(keychain()->identityWithPersistentID(first), nullptr);
  ASSERT_TRUE(catalog->stagedMentorixIdentityPersistentID().has_value());
  // The slot is filled again in the same run that promotes, so finding it set is not enough: the
  // ID must differ from the one just promoted.
  EXPECT_NE(catalog->stagedMentorixIdentityPersistentID(), staged);
  // Both settings would otherwise reach into later tests and force their maintenance too.
  defaults->setObjectForKey(PFValue(), "CERTIFICATE");
  unsetenv("LESSONARY_INTERNAL_SUBSYSTEMS");
}

// The ad hoc catalog still exists beside the managed one but is no longer the target, so
// maintenance must leave it without an identity.
TEST_F(Controller, IdentityMaintenanceOutsideAdHocModeDoesNothing) {
  auto controller = start();
  controller->setManagedCourseCatalog(managedCatalog(PFUUID::UUID(), {"s1"}));
  controller->updateMentorixIdentitiesIfNeeded();
  EXPECT_EQ(controller->adHocCatalog()->mentorixIdentityPersistentID(), std::nullopt);
}

TEST_F(Controller, AdHocCoursesWithoutIdentityGetTheCatalogsAtStart) {
  FWFControlGroupIdentifierRef identifier;
  {
    auto controller = start();
    // Maintenance runs first so that the catalog has an identity to hand on to the course at the
    // next start.
    controller->updateMentorixIdentitiesIfNeeded();
    // Built by hand because newCourse would give the course an identity of its own, leaving
    // nothing to fill in.
    auto course = std::make_shared<MXKCourse>(controller->nextAvailableCourseIdentifier(), "adhoc.");
    identifier = course->courseIdentifier();
    controller->upsertCourse(course);
  }
  auto controller = start();
  auto identity = controller->courseWithIdentifier(*identifier)->privateIdentity();
  ASSERT_NE(identity, nullptr);
  // The course takes over the catalog's identity itself; equal persistent IDs show that no second
  // identity was made for it.
  EXPECT_EQ(identity->activeIdentityPersistentID(), controller->adHocCatalog()->mentorixIdentityPersistentID());
  EXPECT_EQ(identity->mentorixIdentifier(), controller->mentorixIdentifier());
}

TEST_F(Controller, SessionsAreSharedWhileHeld) {
  auto controller = start();
  // The identifier matches no course of the controller, and a session is returned all the same.
  auto identifier = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1);
  auto first = controller->credentialAccessSessionForCourseWithIdentifier(identifier);
  EXPECT_EQ(controller->credentialAccessSessionForCourseWithIdentifier(identifier), first);
  const auto* address = first.get();
  // Gives up the reference held by the test; the next request must still produce a session,
  // whether or not the earlier one has been destroyed.
  first.reset();
  auto again = controller->credentialAccessSessionForCourseWithIdentifier(identifier);
  EXPECT_NE(again, nullptr);
  (void)address;
}

namespace {

// A file store whose writes can be made to fail, as a full disk or a folder
// in a catalog file's place does.
class BreakableStore : public MXKFileBackedObjectStore {
 public:
  using MXKFileBackedObjectStore::MXKFileBackedObjectStore;
  // A refused write returns before the base class is reached, so the file keeps its earlier
  // content. Clearing both switches gives back an ordinary file store.
  bool setArchivedDataForKey(const PFData& data, const std::string& key, PFErrorRef* error) override {
    if (broken || key == brokenKey) return PFSetError(error, MXKError(MXKErrorCodeUnknown));
    return MXKFileBackedObjectStore::setArchivedDataForKey(data, key, error);
  }
  // Journal records are a second way to the disk and must fail under the same conditions, or a
  // change saved as a record would slip through.
  bool appendJournalRecordForKey(const PFData& record, const std::string& key, PFErrorRef* error) override {
    if (broken || key == brokenKey) return PFSetError(error, MXKError(MXKErrorCodeUnknown));
    return MXKFileBackedObjectStore::appendJournalRecordForKey(record, key, error);
  }
  // Fails the writes of every key, whatever brokenKey holds. Reads are not overridden, so the
  // files can still be inspected.
  bool broken = false;
  // Only this key's writes fail.
  std::string brokenKey;
};

TEST_F(Controller, AFailedSaveFailsTheChangeAndLeavesMemoryAsOnDisk) {
  // The test keeps the store instead of calling start(), so it can break the store while a
  // controller is using it.
  auto store = std::make_shared<BreakableStore>(*mxk_courseCatalogDirectoryURL());
  MXKCourseCatalogController controller(store);
  auto kept = newCourse(controller, "Kept");
  PFErrorRef error;
  controller.addCourseCompletion(kept, [&](PFErrorRef e) { error = e; });
  ASSERT_EQ(error, nullptr);

  store->broken = true;
  auto lost = newCourse(controller, "Lost");
  bool called = false;
  // The flag shows that the completion ran before the call returned; the error alone could not
  // tell a missing call from a success.
  controller.addCourseCompletion(lost, [&](PFErrorRef e) {
    error = e;
    called = true;
  });
  ASSERT_TRUE(called);
  EXPECT_NE(error, nullptr);
  EXPECT_EQ(controller.courseWithIdentifier(*lost->courseIdentifier()), nullptr);

  // Renaming a copy matters here: if the controller's own object were changed, the check for
  // "Kept" would fail even though the update was rolled back.
  auto renamed = controller.courseWithIdentifier(*kept->courseIdentifier())->copy();
  renamed->setCourseName(std::string("Renamed"));
  // The failed add left its error in this variable, which would satisfy the next check by itself.
  error = nullptr;
  controller.updateCourseCompletion(renamed, [&](PFErrorRef e) { error = e; });
  EXPECT_NE(error, nullptr);
  EXPECT_EQ(controller.courseWithIdentifier(*kept->courseIdentifier())->courseName(), "Kept");

  // What memory shows is what a restart finds.
  store->broken = false;
  MXKCourseCatalogController restarted(store);
  // The counts are compared as well, so a "Lost" course left on disk would show up.
  EXPECT_EQ(restarted.courses().size(), controller.courses().size());
  EXPECT_EQ(restarted.courseWithIdentifier(*kept->courseIdentifier())->courseName(), "Kept");
}

// A change that touches two catalogs and whose second save fails: the first
// file is put back too, so memory and disk both hold what they held before;
// the callbacks still go out, for observers holding replaced objects.
TEST_F(Controller, AChangeWhoseSecondSaveFailsPutsBackTheFirstFile) {
  auto store = std::make_shared<BreakableStore>(*mxk_courseCatalogDirectoryURL());
  MXKCourseCatalogController controller(store);
  controller.setDelegate(delegate_);
  // Installing a profile saves both the managed and the user catalog. Failing only the user
  // catalog's key creates the case where one file is written and must be undone.
  store->brokenKey = MXKUserCourseCatalogKey;
  delegate_->calls.clear();
  PFErrorRef error;
  // setManagedCourseCatalog is called without a completion, so the surrounding performChanges is
  // what brings the save error back to the test.
  controller.performChanges([&] { controller.setManagedCourseCatalog(managedCatalog(PFUUID::UUID(), {"s1"})); },
                            [&](PFErrorRef e) { error = e; });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(controller.managedCatalog(), nullptr);
  EXPECT_EQ(controller.managedUserCatalog(), nullptr);
  EXPECT_TRUE(controller.isAdHoc());
  EXPECT_EQ(controller.targetClassCatalog(), controller.adHocCatalog());
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"courses", "groups", "students", "aux"}));
  // Asks the store and not the controller, because the entry has to be gone from disk as well as
  // from memory.
  EXPECT_TRUE(store->storedValueForKeyOfClasses(MXKManagedCourseCatalogKey, {"MXKCourseCatalog"}, nullptr).isNull());

  // Several changes are one: all of them or none.
  store->brokenKey.clear();
  auto kept = newCourse(controller, "Kept", {"s1"});
  controller.upsertStudent(std::make_shared<MXKStudent>("s1"));
  controller.addCourseCompletion(kept, nullptr);
  store->broken = true;
  // Taking "s1" out of its only course would also delete the student's record. With the inserted
  // course that makes three effects, and the failed save has to undo them together.
  controller.performChanges(
      [&] {
        controller.upsertCourse(newCourse(controller, "Lost"));
        controller.removeStudentFromCourse(controller.studentWithIdentifier("s1"),
                                           controller.courseWithIdentifier(*kept->courseIdentifier()));
      },
      [&](PFErrorRef e) { error = e; });
  EXPECT_NE(error, nullptr);
  EXPECT_EQ(controller.courses().size(), 1u);
  EXPECT_EQ(controller.courseWithIdentifier(*kept->courseIdentifier())->studentIdentifiers(), std::vector<std::string>{"s1"});
  EXPECT_NE(controller.studentWithIdentifier("s1"), nullptr);
  store->broken = false;
  // The restart reads what the failed batch left on disk, which must be the saved course and
  // student from before it.
  MXKCourseCatalogController restarted(store);
  EXPECT_EQ(restarted.courses().size(), 1u);
  EXPECT_NE(restarted.studentWithIdentifier("s1"), nullptr);
}

// Demonstration classes look as the demonstration data has them, whatever
// the configuration gave them.
TEST_F(Controller, SampleClassesTakeTheDemonstrationDecoration) {
  auto controller = start();
  auto sample = std::make_shared<MXKCourseCatalog>(PFUUID::UUID(), "sample.");
  sample->setMentorixIdentifier(std::string("Teacher Sample"));
  for (const char* name : {"Literature", "Science", "Woodwork"}) {
    // Identifiers come from the sample catalog, since it is not installed in the controller yet,
    // and each course is inserted before the next identifier is asked for.
    auto course = std::make_shared<MXKCourse>(sample->nextAvailableCourseIdentifier(), "sample.");
    course->setCourseName(std::string(name));
    // The subtitle, background and mascot given here must all be replaced. The subtitle ends up
    // empty even for a name that has no decoration of its own.
    course->setCourseSubtitle(std::string("Room 9"));
    course->setCourseBackgroundName(MXKCourseBackground::redBackground()->backgroundName());
    course->setCourseMascotImageName(std::string("Anything"));
    sample->upsertCourse(course);
  }
  controller->setSampleCourseCatalog(sample);
  ASSERT_EQ(controller->targetClassCatalog(), controller->sampleCatalog());
  struct Expected {
    const char* name;
    std::uint64_t mascotType;
    std::shared_ptr<const MXKCourseBackground> background;
  };
  // "Literature" and "Science" have their own mascot and background; "Woodwork" shows the fallback
  // to mascot type 0 and the default background.
  for (const Expected& expected : {Expected{"Literature", 7, MXKCourseBackground::purpleBackground()},
                                   Expected{"Science", 8, MXKCourseBackground::blueBackground()},
                                   Expected{"Woodwork", 0, MXKCourseBackground::defaultBackground()}}) {
    // One loop body serves the three rows, so the name is added to failure messages to tell them
    // apart.
    SCOPED_TRACE(expected.name);
    std::shared_ptr<MXKCourse> course;
    // Matching by name keeps the test independent of the order of courses; without a match the
    // pointer stays null and the assertion stops before it is used.
    for (const auto& each : controller->courses())
      if (each->courseName() == expected.name) course = each;
    ASSERT_NE(course, nullptr);
    EXPECT_EQ(course->courseMascotImageName(), MXKCourseMascot::courseMascotNameForCourseMascotType(expected.mascotType));
    EXPECT_EQ(course->courseBackgroundName(), expected.background->backgroundName());
    EXPECT_EQ(course->courseSubtitle(), "");
  }
}

}  // namespace
