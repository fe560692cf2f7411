// The course, student, group and unenrol handlers, driven as an app drives
// them: requests through a daemon proxy over the in-process transport, into
// the process's teacher daemon and its catalog controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseExpiration.h"
#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/classsession/MXKStudentDeviceManager.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/graphics/MXKZoomableCollectionViewState.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKImmediatelySucceedingRemoteTaskOperation.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKLeaveControlGroupRequest.h"

namespace {

using Strings = std::vector<std::string>;

// Joins a local proxy to the process's shared daemon and also holds the daemon's controller and
// manager, so a test can send a request one way and check the stored outcome the other. The
// catalog is not emptied between tests: courses and records of earlier tests stay, and counts have
// to be compared with a value taken earlier in the same test.
class CatalogOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    daemon = MXKDaemon::sharedDaemon();
    controller = daemon->courseCatalogController();
    manager = daemon->lessonaryManager();
    // The true asks for the local proxy, which talks to the daemon inside this process and needs
    // no socket.
    proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; }));
  }
  void TearDown() override {
    // The performer is dropped before the class is ended, so that nothing done from here on calls
    // into a fixture about to be destroyed.
    manager->setDeviceRequestPerformer(nullptr);
    PFErrorRef ignored;
    // A null identifier ends the active class. The manager is shared, so a class left active would
    // be seen by the next test.
    EXPECT_TRUE(manager->setActiveCourseIdentifier(nullptr, &ignored));
  }

  // Returns the finished operation whether it succeeded or failed; the main run loop turns
  // meanwhile. Tests that expect an error use this, the others mostly succeed().
  KXTRemoteTaskOperationRef perform(std::shared_ptr<KXTTaskRequest> request) {
    auto operation = proxy->operationForRequest(std::move(request));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    return operation;
  }

  template <class Result>
  std::shared_ptr<Result> succeed(std::shared_ptr<KXTTaskRequest> request) {
    auto operation = perform(std::move(request));
    // The description is evaluated only when the check fails, that is, when there is an error to
    // describe.
    EXPECT_EQ(operation->error(), nullptr) << operation->error()->verboseDescription();
    // A missing result, or one of another class, gives null, which callers test before use.
    return std::dynamic_pointer_cast<Result>(operation->resultObject());
  }

  // Goes through the create request, so the course gets its identifier and defaults from the
  // daemon. The object returned is the one in the reply; stored() gives the catalog's present
  // record.
  std::shared_ptr<MXKCourse> createCourse(const std::string& name, Strings students = {}) {
    auto request = std::make_shared<MXKCreateCourseRequest>();
    request->setCourseName(name);
    request->setStudentIdentifiers(students);
    auto result = succeed<MXKCreateCourseResultObject>(request);
    return result ? result->course() : nullptr;
  }

  // Looks the course up anew, so it shows changes made since the argument was received and gives
  // null once the course is deleted.
  std::shared_ptr<MXKCourse> stored(const std::shared_ptr<MXKCourse>& course) {
    return controller->courseWithIdentifier(*course->courseIdentifier());
  }

  // Puts records straight into the controller without a request. Adding students to a course is
  // refused for identifiers that have no record, so tests call this first.
  void addStudentRecords(const Strings& identifiers) {
    for (const auto& identifier : identifiers) {
      auto student = std::make_shared<MXKStudent>(identifier);
      student->setModifiable(true);
      controller->upsertStudent(student);
    }
  }

  std::shared_ptr<MXKDaemon> daemon;
  std::shared_ptr<MXKCourseCatalogController> controller;
  std::shared_ptr<MXKLessonaryManager> manager;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
};

// A null error simply gives false, so the result of a request that succeeded can be passed in as
// it is.
bool hasCode(const PFErrorRef& error, const char* domain, long code) {
  return error && error->domain() == domain && error->code() == code;
}

// Gives the name of the refused field. For another error, or one without the key, it gives a text
// in brackets, so that a failed comparison shows which of the two happened.
std::string invalidParameter(const PFErrorRef& error) {
  if (!hasCode(error, LSKErrorDomain, LSKErrorInvalidParameter)) return "(not error 2)";
  auto entry = error->userInfo().find(kLSKInvalidParameterErrorKey);
  auto* text = entry == error->userInfo().end() ? nullptr : entry->second.stringValue();
  return text ? *text : "(no key)";
}

// The error must not be null, which callers make sure of by asserting its code first. An error
// without the entry gives an empty string.
std::string identifierOf(const PFErrorRef& error) {
  auto entry = error->userInfo().find("Identifier");
  auto* text = entry == error->userInfo().end() ? nullptr : entry->second.stringValue();
  return text ? *text : "";
}

// Follows one class from creation to deletion and counts the notifications that reach the proxy
// for its creation and its update.
TEST_F(CatalogOperationsTest, CourseLifecyclePostsOneCoursesNotificationPerChange) {
  PFNotificationCounter courses(MXKCoursesDidChangeNotificationName, proxy);
  auto settle = [&] {
    // One more round trip: anything still coming from the last change has
    // been posted by the time it ends.
    succeed<MXKFetchCoursesResultObject>(std::make_shared<MXKFetchCoursesRequest>());
  };

  auto course = createCourse("Biology");
  ASSERT_NE(course, nullptr);
  ASSERT_NE(course->courseIdentifier(), nullptr);
  EXPECT_EQ(course->studentAddType(), 1);
  EXPECT_TRUE(course->canExpireStudents());
  ASSERT_NE(stored(course), nullptr);
  // Waits for at least one notification, lets the rest arrive, and then demands exactly one.
  // Waiting for the first alone would let a second slip by.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return courses.count >= 1; }));
  settle();
  EXPECT_EQ(courses.count, 1);

  // Fetching named identifiers answers only the known ones.
  auto fetch = std::make_shared<MXKFetchCoursesRequest>();
  // A fresh UUID cannot name a class in the catalog, so the request mixes one known identifier
  // with one unknown. The answer has one entry and no error.
  auto unknown = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 999);
  fetch->setCourseIdentifiers(std::vector<FWFControlGroupIdentifierRef>{course->courseIdentifier(), unknown});
  auto fetched = succeed<MXKFetchCoursesResultObject>(fetch);
  ASSERT_NE(fetched, nullptr);
  ASSERT_TRUE(fetched->coursesByIdentifier());
  EXPECT_EQ(fetched->coursesByIdentifier()->size(), 1u);
  EXPECT_TRUE(fetched->hasCourseSubtitles());
  EXPECT_FALSE(fetched->isVSM());

  // An update with no name and an empty teacher list keeps both.
  auto teachers = Strings{"teacher-a"};
  // The stored course is edited as a copy and handed back through updateCourse, which puts a
  // teacher in place without using the request under test.
  auto withTeacher = stored(course)->copy();
  withTeacher->setMentorixIdentifiers(teachers);
  controller->updateCourse(withTeacher);
  // The direct change above is announced too. Settling before the count is read keeps its
  // notification from being charged to the update request below.
  settle();
  int before = courses.count;
  auto update = std::make_shared<MXKUpdateCourseRequest>();
  update->setCourseIdentifier(course->courseIdentifier());
  update->setCourseSubtitle(std::string("Room 4"));
  // The empty list must not clear the teachers: "teacher-a" is expected to be there still.
  update->setMentorixIdentifiers(Strings{});
  EXPECT_EQ(perform(update)->error(), nullptr);
  EXPECT_EQ(stored(course)->courseName(), "Biology");
  EXPECT_EQ(stored(course)->courseSubtitle(), "Room 4");
  EXPECT_EQ(stored(course)->mentorixIdentifiers(), teachers);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return courses.count > before; }));
  settle();
  EXPECT_EQ(courses.count, before + 1);

  auto remove = std::make_shared<MXKDeleteCourseRequest>();
  remove->setCourseIdentifier(course->courseIdentifier());
  EXPECT_EQ(perform(remove)->error(), nullptr);
  EXPECT_EQ(stored(course), nullptr);

  // The same request a second time now names a class that is gone, and the error carries that
  // class's identifier.
  auto again = perform(remove)->error();
  ASSERT_TRUE(hasCode(again, MXKErrorDomain, MXKErrorCodeCourseNotFound));
  EXPECT_EQ(identifierOf(again), course->courseIdentifier()->stringValue());
}

TEST_F(CatalogOperationsTest, CreateWithAnUnknownLocationAddsNothing) {
  // Earlier tests may have left classes behind, so the count is compared with itself and not with
  // zero.
  auto countBefore = controller->courses().size();
  auto request = std::make_shared<MXKCreateCourseRequest>();
  request->setCourseName(std::string("Chemistry"));
  request->setLocationIdentifier(std::string("north-campus"));
  EXPECT_TRUE(hasCode(perform(request)->error(), MXKErrorDomain, MXKErrorCodeLocationNotFound));
  EXPECT_EQ(controller->courses().size(), countBefore);
}

TEST_F(CatalogOperationsTest, TextFieldsThatCannotBeStoredAreRefusedByName) {
  auto countBefore = controller->courses().size();
  const std::string tooLong(MXKMaximumTextFieldLength + 1, 'x');
  // Each case breaks one field and leaves the other acceptable, so the field named in the error
  // can have only one cause: the overlong description, for example, comes with the valid name
  // "Art". The bytes ff and fe do not occur in UTF-8, and c3 opens a two-byte sequence whose
  // second byte is missing.
  struct Case {
    const char* what;
    std::string name;
    std::optional<std::string> description;
    const char* field;
  } cases[] = {
      {"an empty name", "", std::nullopt, "request.courseName"},
      {"a name that is not UTF-8", "Bio\xff\xfe", std::nullopt, "request.courseName"},
      {"a cut-off UTF-8 sequence", "Caf\xc3", std::nullopt, "request.courseName"},
      {"an overlong name", tooLong, std::nullopt, "request.courseName"},
      {"an overlong description", "Art", tooLong, "request.courseDescription"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto create = std::make_shared<MXKCreateCourseRequest>();
    create->setCourseName(c.name);
    create->setCourseDescription(c.description);
    EXPECT_EQ(invalidParameter(perform(create)->error()), c.field);
  }
  // One comparison after the loop covers all the cases, since a single class added by any of them
  // would change the count.
  EXPECT_EQ(controller->courses().size(), countBefore);

  // An update is held to the same rules and changes nothing.
  auto course = createCourse("Caf\xc3\xa9 \xe2\x80\x94 Music");
  // The name holds a two-byte and a three-byte character, so well-formed text beyond ASCII is
  // shown to be accepted.
  ASSERT_NE(course, nullptr);
  auto update = std::make_shared<MXKUpdateCourseRequest>();
  update->setCourseIdentifier(course->courseIdentifier());
  // These two bytes spell "/" in a longer form than UTF-8 allows. A check that looked only for a
  // lead byte followed by a continuation byte would let them through.
  update->setCourseName(std::string("\xc0\xaf"));
  EXPECT_EQ(invalidParameter(perform(update)->error()), "request.courseName");
  EXPECT_EQ(stored(course)->courseName(), "Caf\xc3\xa9 \xe2\x80\x94 Music");
}

// A change after which the catalog would be more than the store can read
// back fails its request with the store's error, and the daemon goes on
// showing (and storing) what it had.
TEST_F(CatalogOperationsTest, ACreateThatWouldOutgrowTheStoreFailsAndAddsNothing) {
  // 16,777,216 bytes, the size the archived catalog has to stay within.
  constexpr std::size_t kReadBound = 16u * 1024 * 1024;
  // Measures the whole catalog as a keyed archive; an archive that cannot be made counts as 0.
  const auto archivedSize = [&] {
    auto data = PFKeyedArchiver::archivedDataWithRootObject(controller->targetUserCatalog(), nullptr);
    return data ? data->size() : 0;
  };
  // A class whose description brings the catalog to just under the bound.
  // The archive does not grow by the description's length alone: past
  // 2^24 bytes each of its objects takes a byte more in the offset table,
  // and the catalog holds whatever the tests before this one left in the
  // daemon. The length is corrected from what the archive measures.
  auto filler = createCourse("Filler");
  ASSERT_NE(filler, nullptr);
  // 8 KiB under the bound, which is 16,769,024 bytes.
  constexpr std::size_t kTarget = kReadBound - 8 * 1024;
  std::size_t length = 0, size = archivedSize();
  // Each round moves the length by the distance still missing. If the catalog measures 10,000
  // bytes at first, the length becomes 16,759,024; if the archive then comes out 5,000 over the
  // target, the next length is 5,000 shorter. The loop ends once the size lies within 1,024 bytes
  // below the target, or after four rounds.
  for (int attempt = 0; attempt < 4 && (size > kTarget || size + 1024 < kTarget); ++attempt) {
    length = length + kTarget - size;
    auto large = stored(filler)->copy();
    large->setCourseDescription(std::string(length, 'd'));
    controller->updateCourse(large);
    size = archivedSize();
  }
  // The lower limit matters to the create below: less than 10,240 bytes may be left under the
  // bound, or its 12,000 bytes could still fit.
  ASSERT_GT(archivedSize(), kReadBound - 10 * 1024);
  ASSERT_LT(archivedSize(), kReadBound);
  // A change after the large one folds the journal into the file, so that
  // the create below is a small record on a full snapshot: it is the whole
  // catalog that must fit.
  auto retitle = std::make_shared<MXKUpdateCourseRequest>();
  retitle->setCourseIdentifier(filler->courseIdentifier());
  // As long as "Filler", so the new name does not shift the size that was just measured.
  retitle->setCourseName(std::string("Fillet"));
  ASSERT_EQ(perform(retitle)->error(), nullptr);
  const auto countBefore = controller->courses().size();

  // Three texts (an archive keeps equal texts once), 12 000 bytes in all.
  auto request = std::make_shared<MXKCreateCourseRequest>();
  // Each text repeats a different letter, so none of them can be shared, and together they exceed
  // the room that is left.
  request->setCourseName(std::string(4000, 'n'));
  request->setCourseSubtitle(std::string(4000, 's'));
  request->setCourseDescription(std::string(4000, 'd'));
  auto error = perform(request)->error();
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(hasCode(error, PFPOSIXErrorDomain, EFBIG)) << error->verboseDescription();
  EXPECT_EQ(controller->courses().size(), countBefore);

  // A smaller change still fits.
  auto rename = std::make_shared<MXKUpdateCourseRequest>();
  rename->setCourseIdentifier(filler->courseIdentifier());
  // Again six letters, so the catalog does not grow. It also shows that the failed create did not
  // leave the store refusing everything.
  rename->setCourseName(std::string("Filled"));
  EXPECT_EQ(perform(rename)->error(), nullptr);
  // The filler must go: the catalog is shared, and a nearly full one would make creates in later
  // tests fail.
  auto remove = std::make_shared<MXKDeleteCourseRequest>();
  remove->setCourseIdentifier(filler->courseIdentifier());
  EXPECT_EQ(perform(remove)->error(), nullptr);
}

// One identifier without a record refuses the whole list, so "s-known" is not enrolled either, and
// the error names the one that was not found.
TEST_F(CatalogOperationsTest, EnrollingAnIdentifierWithoutARecordIsRefused) {
  addStudentRecords({"s-known"});
  auto course = createCourse("Geography");
  auto add = std::make_shared<MXKAddStudentsToCourseRequest>();
  add->setCourseIdentifier(course->courseIdentifier());
  add->setStudentIdentifiers(Strings{"s-known", "s-nobody"});
  auto error = perform(add)->error();
  ASSERT_TRUE(hasCode(error, MXKErrorDomain, MXKErrorCodeStudentNotFound));
  EXPECT_EQ(identifierOf(error), "s-nobody");
  // A course without students may have no list at all or an empty one; value_or treats the two
  // alike.
  EXPECT_EQ(stored(course)->studentIdentifiers().value_or(Strings{}), Strings{});
}

TEST_F(CatalogOperationsTest, AClassThatIsNotActiveHasNoPairs) {
  auto course = createCourse("Physics");
  auto fetch = std::make_shared<MXKFetchStudentDevicePairsRequest>();
  fetch->setCourseIdentifier(course->courseIdentifier());
  auto result = succeed<MXKFetchStudentDevicePairsResultObject>(fetch);
  ASSERT_NE(result, nullptr);
  // The list must be present and empty; an absent list would be a different answer.
  ASSERT_TRUE(result->studentDeviceIdentifiers().has_value());
  EXPECT_TRUE(result->studentDeviceIdentifiers()->empty());

  // The request is used again with an identifier the catalog does not hold, which has to fail
  // instead of giving another empty list.
  fetch->setCourseIdentifier(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 999));
  EXPECT_TRUE(hasCode(perform(fetch)->error(), MXKErrorDomain, MXKErrorCodeCourseNotFound));
}

// The name of a locked course is fixed and the course cannot be deleted, while its subtitle and
// its teachers may still change.
TEST_F(CatalogOperationsTest, CourseThatMayNotBeModified) {
  auto course = createCourse("Managed");
  // Locked through the controller on a copy of the stored record, with both modifiable flags
  // turned off.
  auto locked = stored(course)->copy();
  locked->setMentorixIdentifiers(Strings{"teacher-a"});
  locked->setModifiable(false);
  locked->setBackgroundModifiable(false);
  controller->updateCourse(locked);

  // The second and third cases together show that naming the course is not refused in itself, only
  // a name that differs from the stored one.
  struct Case {
    const char* what;
    std::optional<std::string> name, subtitle;
    Strings teachers;
    bool allowed;
  } cases[] = {
      {"a new subtitle", std::nullopt, "Autumn", {}, true},
      {"the same name", "Managed", std::nullopt, {}, true},
      {"a new name", "Renamed", std::nullopt, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto update = std::make_shared<MXKUpdateCourseRequest>();
    update->setCourseIdentifier(course->courseIdentifier());
    update->setCourseName(c.name);
    update->setCourseSubtitle(c.subtitle);
    // Empty in each case, which leaves "teacher-a" in place, as the check at the end of the loop
    // confirms.
    update->setMentorixIdentifiers(c.teachers);
    auto error = perform(update)->error();
    if (c.allowed) {
      EXPECT_EQ(error, nullptr);
    } else {
      EXPECT_TRUE(hasCode(error, LSKErrorDomain, LSKErrorItemNotModifiable));
    }
    // Checked after allowed and refused updates alike: neither may touch the name or the teachers.
    EXPECT_EQ(stored(course)->courseName(), "Managed");
    EXPECT_EQ(stored(course)->mentorixIdentifiers(), Strings{"teacher-a"});
  }
  // The teacher list is not the administrator's to keep: it may change.
  auto teachers = std::make_shared<MXKUpdateCourseRequest>();
  teachers->setCourseIdentifier(course->courseIdentifier());
  teachers->setMentorixIdentifiers(Strings{"teacher-b"});
  EXPECT_EQ(perform(teachers)->error(), nullptr);
  EXPECT_EQ(stored(course)->mentorixIdentifiers(), Strings{"teacher-b"});

  auto remove = std::make_shared<MXKDeleteCourseRequest>();
  remove->setCourseIdentifier(course->courseIdentifier());
  EXPECT_TRUE(hasCode(perform(remove)->error(), LSKErrorDomain, LSKErrorItemNotModifiable));
  // The refused deletion leaves the course in the shared catalog, where later tests will find it.
  EXPECT_NE(stored(course), nullptr);
}

TEST_F(CatalogOperationsTest, AddFetchAndDeleteStudents) {
  addStudentRecords({"s-ann", "s-bob", "s-cy"});
  auto course = createCourse("History", {"s-ann"});

  auto add = std::make_shared<MXKAddStudentsToCourseRequest>();
  add->setCourseIdentifier(course->courseIdentifier());
  // One student is already enrolled and another is named twice; the course must end up with each
  // of them once.
  add->setStudentIdentifiers(Strings{"s-bob", "s-ann", "s-bob"});
  EXPECT_EQ(perform(add)->error(), nullptr);
  auto members = stored(course)->studentIdentifiers().value_or(Strings{});
  // Sorted because the order of the members is not what is being tested.
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (Strings{"s-ann", "s-bob"}));

  // An empty list is refused by its field name and does not pass as a request with nothing to do.
  add->setStudentIdentifiers(Strings{});
  EXPECT_EQ(invalidParameter(perform(add)->error()), "request.studentIdentifiers");

  auto fetch = std::make_shared<MXKFetchStudentsRequest>();
  fetch->setCourseIdentifier(course->courseIdentifier());
  // "s-cy" has a record but is not enrolled. A fetch leaves such a student out silently, whereas
  // the deletion below refuses an identifier it does not know.
  fetch->setStudentIdentifiers(Strings{"s-bob", "s-cy"});
  auto students = succeed<MXKFetchStudentsResultObject>(fetch);
  ASSERT_NE(students, nullptr);
  ASSERT_EQ(students->studentsByIdentifier()->size(), 1u) << "s-cy is not in the course";
  EXPECT_EQ(students->studentsByIdentifier()->at("s-bob")->enrollmentState(), 2);

  // One unknown identifier refuses the whole request.
  auto remove = std::make_shared<MXKDeleteStudentsRequest>();
  remove->setCourseIdentifier(course->courseIdentifier());
  remove->setStudentIdentifiers(Strings{"s-ann", "s-nobody"});
  auto error = perform(remove)->error();
  ASSERT_TRUE(hasCode(error, MXKErrorDomain, MXKErrorCodeStudentNotFound));
  EXPECT_EQ(identifierOf(error), "s-nobody");
  // Both students are still there, so "s-ann", though valid, was not removed before the refusal.
  EXPECT_EQ(stored(course)->studentIdentifiers()->size(), 2u);

  remove->setStudentIdentifiers(Strings{"s-ann"});
  EXPECT_EQ(perform(remove)->error(), nullptr);
  EXPECT_EQ(stored(course)->studentIdentifiers(), Strings{"s-bob"});
}

// "s-dee" is enrolled in this course alone, so leaving it removes the student's record as well as
// the membership, and the group keeps only the student who stays.
TEST_F(CatalogOperationsTest, LeavingTheLastCourseDropsTheRecordAndTrimsGroups) {
  addStudentRecords({"s-dee", "s-eve"});
  auto course = createCourse("Art", {"s-dee", "s-eve"});
  auto create = std::make_shared<MXKCreateStudentGroupRequest>();
  create->setCourseIdentifier(course->courseIdentifier());
  create->setGroupName(std::string("Table 1"));
  create->setStudentIdentifiers(Strings{"s-dee", "s-eve"});
  // Zero is a rank like any other; it is a missing rank that is refused, as GroupValidation shows.
  create->setDisplayRank(0);
  auto created = succeed<MXKCreateStudentGroupResultObject>(create);
  ASSERT_NE(created, nullptr);

  auto remove = std::make_shared<MXKDeleteStudentsRequest>();
  remove->setCourseIdentifier(course->courseIdentifier());
  remove->setStudentIdentifiers(Strings{"s-dee"});
  EXPECT_EQ(perform(remove)->error(), nullptr);
  EXPECT_EQ(controller->studentWithIdentifier("s-dee"), nullptr);
  EXPECT_EQ(controller->groupWithIdentifier(*created->groupIdentifier())->studentIdentifiers(), Strings{"s-eve"});
}

TEST_F(CatalogOperationsTest, GroupValidation) {
  auto course = createCourse("Music");
  // An empty name and a missing one are told apart in the request but refused with the same field.
  // The last case has a good name, so the missing rank alone can be the cause.
  struct Case {
    const char* what;
    std::optional<std::string> name;
    std::optional<std::int64_t> rank;
    const char* field;
  } cases[] = {
      {"empty name", std::string(), 1, "request.groupName"},
      {"no name", std::nullopt, 1, "request.groupName"},
      {"no rank", std::string("Choir"), std::nullopt, "request.displayRank"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto create = std::make_shared<MXKCreateStudentGroupRequest>();
    create->setCourseIdentifier(course->courseIdentifier());
    create->setGroupName(c.name);
    create->setDisplayRank(c.rank);
    EXPECT_EQ(invalidParameter(perform(create)->error()), c.field);
  }
  // A fetch has to say which groups it wants, by course or by identifier. With neither, the error
  // names both fields.
  EXPECT_EQ(invalidParameter(perform(std::make_shared<MXKFetchStudentGroupsRequest>())->error()),
            "request.courseIdentifier || request.groupIdentifiers");
}

TEST_F(CatalogOperationsTest, GroupLifecycle) {
  addStudentRecords({"s-fay", "s-gus", "s-hal"});
  auto course = createCourse("Drama", {"s-fay", "s-gus"});
  // A second course with a student of its own supplies the foreign course and the foreign student
  // for the update below.
  auto other = createCourse("Dance", {"s-hal"});

  auto create = std::make_shared<MXKCreateStudentGroupRequest>();
  create->setCourseIdentifier(course->courseIdentifier());
  create->setGroupName(std::string("Leads"));
  // "s-fay" is named twice but stored once. The expected list is not sorted, so the order of first
  // mention is checked as well.
  create->setStudentIdentifiers(Strings{"s-fay", "s-gus", "s-fay"});
  create->setDisplayRank(3);
  auto created = succeed<MXKCreateStudentGroupResultObject>(create);
  ASSERT_NE(created, nullptr);
  const std::string identifier = *created->groupIdentifier();
  EXPECT_EQ(controller->groupWithIdentifier(identifier)->studentIdentifiers(), (Strings{"s-fay", "s-gus"}));

  auto fetch = std::make_shared<MXKFetchStudentGroupsRequest>();
  fetch->setCourseIdentifier(course->courseIdentifier());
  // With a course given, an empty list of group identifiers asks for all the groups of that
  // course, not for none.
  fetch->setGroupIdentifiers(Strings{});
  auto groups = succeed<MXKFetchStudentGroupsResultObject>(fetch);
  ASSERT_NE(groups, nullptr);
  ASSERT_EQ(groups->groupsByIdentifier()->size(), 1u);
  EXPECT_EQ(groups->groupsByIdentifier()->at(identifier)->groupName(), "Leads");

  // The client's copy names another course and a student outside this one:
  // the group stays in its course, with its own students only, each once.
  auto edited = std::make_shared<MXKTeacherCreatedGroup>(identifier, other->courseIdentifier());
  edited->setGroupName(std::string("Cast"));
  // Of the three entries, "s-hal" falls out as a student of the other course and the second
  // "s-gus" as a repeat, which leaves "s-gus" alone.
  edited->setStudentIdentifiers(Strings{"s-gus", "s-hal", "s-gus"});
  auto update = std::make_shared<MXKUpdateStudentGroupRequest>();
  update->setGroup(edited);
  EXPECT_EQ(perform(update)->error(), nullptr);
  auto storedGroup = controller->groupWithIdentifier(identifier);
  EXPECT_EQ(storedGroup->groupName(), "Cast");
  EXPECT_TRUE(storedGroup->courseIdentifier()->isEqual(*course->courseIdentifier()));
  EXPECT_EQ(storedGroup->studentIdentifiers(), Strings{"s-gus"});
  // The group must not have been moved or copied into the course that the client's object names.
  EXPECT_TRUE(controller->groupsInCourseWithIdentifier(*other->courseIdentifier()).empty());

  auto remove = std::make_shared<MXKDeleteStudentGroupRequest>();
  // The edited object still names the wrong course, yet the deletion succeeds: the group is found
  // by its own identifier.
  remove->setGroup(edited);
  EXPECT_EQ(perform(remove)->error(), nullptr);
  EXPECT_EQ(controller->groupWithIdentifier(identifier), nullptr);
  // The update is sent once more after the deletion; it must fail and not bring the group back.
  auto stale = perform(update)->error();
  ASSERT_TRUE(hasCode(stale, MXKErrorDomain, MXKErrorCodeGroupNotFound));
  EXPECT_EQ(identifierOf(stale), identifier);
}

// Each update names a single setting, and the fetch afterwards must show both, so a setting absent
// from an update keeps its stored value.
TEST_F(CatalogOperationsTest, DisplaySettingsAreMadeOnFirstReadAndKeptWhereAbsent) {
  auto course = createCourse("Latin");
  auto update = std::make_shared<MXKUpdateCourseAuxiliaryInfoRequest>();
  update->setCourseIdentifier(course->courseIdentifier());
  update->setClassMemberDisplayMode(PFValue(std::int64_t{2}));
  EXPECT_EQ(perform(update)->error(), nullptr);

  // Carries no display mode; the 2 stored by the first update has to survive it.
  auto zoomOnly = std::make_shared<MXKUpdateCourseAuxiliaryInfoRequest>();
  zoomOnly->setCourseIdentifier(course->courseIdentifier());
  zoomOnly->setClassMemberCollectionViewZoomState(std::make_shared<MXKZoomableCollectionViewState>());
  EXPECT_EQ(perform(zoomOnly)->error(), nullptr);

  auto fetch = std::make_shared<MXKFetchCourseAuxiliaryInfoRequest>();
  fetch->setCourseIdentifier(course->courseIdentifier());
  auto result = succeed<MXKFetchCourseAuxiliaryInfoResultObject>(fetch);
  ASSERT_NE(result, nullptr);
  ASSERT_NE(result->auxiliaryInfo(), nullptr);
  EXPECT_EQ(result->auxiliaryInfo()->classMemberDisplayMode().integerValue(), std::optional<std::int64_t>(2));
  EXPECT_NE(result->auxiliaryInfo()->classMemberCollectionViewZoomState(), nullptr);

  // Nothing has been set for this course, yet the fetch gives an answer and the controller holds a
  // record for the course afterwards.
  auto fresh = createCourse("Greek");
  fetch->setCourseIdentifier(fresh->courseIdentifier());
  EXPECT_NE(succeed<MXKFetchCourseAuxiliaryInfoResultObject>(fetch), nullptr);
  EXPECT_NE(controller->auxiliaryInfoForCourseWithIdentifier(*fresh->courseIdentifier()), nullptr);

  fetch->setCourseIdentifier(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 998));
  EXPECT_TRUE(hasCode(perform(fetch)->error(), MXKErrorDomain, MXKErrorCodeCourseNotFound));
}

TEST_F(CatalogOperationsTest, TeachersOfACourseAndTheOwnRecord) {
  auto own = controller->mentorixIdentifier();
  ASSERT_TRUE(own);
  // The user's own record is added along with a colleague's; teachers and students are kept as the
  // same kind of record.
  addStudentRecords({*own, "t-kim"});
  auto course = createCourse("Geography");
  auto withTeacher = stored(course)->copy();
  // The user's own identifier is not in this list and is expected in the answer all the same,
  // while "t-unknown" has no record and is expected to be left out.
  withTeacher->setMentorixIdentifiers(Strings{"t-kim", "t-unknown"});
  controller->updateCourse(withTeacher);

  auto fetch = std::make_shared<MXKFetchMentorixsRequest>();
  fetch->setCourseIdentifier(course->courseIdentifier());
  auto teachers = succeed<MXKFetchMentorixsResultObject>(fetch);
  ASSERT_NE(teachers, nullptr);
  ASSERT_NE(teachers->currentMentorix(), nullptr);
  EXPECT_EQ(teachers->currentMentorix()->studentIdentifier(), *own);
  Strings identifiers;
  for (const auto& record : teachers->allMentorixs().value_or(std::vector<std::shared_ptr<MXKStudent>>{}))
    identifiers.push_back(record->studentIdentifier());
  // Both lists are sorted because the user's own identifier is only known at run time, and with it
  // its place relative to "t-kim".
  std::sort(identifiers.begin(), identifiers.end());
  Strings expected{*own, "t-kim"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(identifiers, expected) << "a teacher without a record gives no entry";

  auto set = std::make_shared<MXKSetMentorixRequest>();
  // This record does exist, so the refusal comes from its belonging to someone else and not from a
  // failed lookup.
  auto someoneElse = std::make_shared<MXKStudent>("t-kim");
  someoneElse->setDisplayName(std::string("Changed"));
  set->setMentorix(someoneElse);
  EXPECT_TRUE(hasCode(perform(set)->error(), MXKErrorDomain, MXKErrorCodeOperationNotAvailableForUser));
  EXPECT_NE(controller->studentWithIdentifier("t-kim")->displayName(), "Changed");

  // The same request with the user's own identifier goes through, which shows that the identifier
  // decides.
  auto me = std::make_shared<MXKStudent>(*own);
  me->setModifiable(true);
  me->setDisplayName(std::string("Ms Teacher"));
  set->setMentorix(me);
  EXPECT_EQ(perform(set)->error(), nullptr);
  EXPECT_EQ(controller->studentWithIdentifier(*own)->displayName(), "Ms Teacher");
}

TEST_F(CatalogOperationsTest, ActiveCourseIsSetFetchedAndEnded) {
  auto course = createCourse("Astronomy");
  // Counting begins after the course is made and before it is activated, so the activation is the
  // first change it can hear.
  PFNotificationCounter changes(MXKActiveCourseIdentifierDidChangeNotificationName, proxy);
  auto set = std::make_shared<MXKSetActiveControlGroupRequest>();
  set->setGroupIdentifier(course->courseIdentifier());
  EXPECT_EQ(perform(set)->error(), nullptr);
  auto active = succeed<MXKFetchActiveControlGroupIdentifierResultObject>(
      std::make_shared<MXKFetchActiveControlGroupIdentifierRequest>());
  ASSERT_NE(active, nullptr);
  ASSERT_NE(active->groupIdentifier(), nullptr);
  EXPECT_TRUE(active->groupIdentifier()->isEqual(*course->courseIdentifier()));
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return changes.count == 1; }));

  // A class that is not in the catalog is refused, and the one that was active stays active.
  set->setGroupIdentifier(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 997));
  EXPECT_TRUE(hasCode(perform(set)->error(), MXKErrorDomain, MXKErrorCodeCourseNotFound));
  EXPECT_TRUE(manager->activeCourseIdentifier()->isEqual(*course->courseIdentifier()));

  // A missing identifier is a valid request here: it ends the active class.
  set->setGroupIdentifier(nullptr);
  EXPECT_EQ(perform(set)->error(), nullptr);
  EXPECT_EQ(manager->activeCourseIdentifier(), nullptr);
}

TEST_F(CatalogOperationsTest, CourseExpirationsAreServedByTheDaemon) {
  addStudentRecords({"s-kim"});
  // Creation accepts "s-nobody" although there is no record for that identifier, unlike adding
  // students to an existing course. The expiration check below therefore has a member it cannot
  // look up.
  auto course = createCourse("Geology", {"s-kim", "s-nobody"});
  ASSERT_NE(course, nullptr);
  auto unknown = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 996);

  auto fetch = std::make_shared<MXKFetchCourseExpirationsRequest>();
  // A request without a list of courses is refused, and the expected field text begins with a name
  // of its own, not with "request" as the other handlers' texts do.
  EXPECT_EQ(invalidParameter(perform(fetch)->error()), "fetchCourseExpirationRequest.courseIdentifiers");

  fetch->setCourseIdentifiers(std::vector{unknown, course->courseIdentifier()});
  auto result = succeed<MXKFetchCourseExpirationsResultObject>(fetch);
  ASSERT_NE(result, nullptr);
  ASSERT_TRUE(result->courseExpirationsByCourseIdentifier().has_value());
  const auto& expirations = *result->courseExpirationsByCourseIdentifier();
  // The unknown class has no entry and does not fail the request.
  ASSERT_EQ(expirations.size(), 1u);
  auto entry = expirations.find(course->courseIdentifier());
  ASSERT_NE(entry, expirations.end());
  ASSERT_NE(entry->second->course(), nullptr);
  EXPECT_TRUE(entry->second->course()->courseIdentifier()->isEqual(*course->courseIdentifier()));
  // The enrolled student without certificates counts as expired; the one
  // without a record is skipped.
  ASSERT_EQ(entry->second->expiredStudents().size(), 1u);
  EXPECT_EQ(entry->second->expiredStudents().front()->studentIdentifier(), "s-kim");
}

// Sets the stage for requests to unenrol: "s-ivy" is in both courses and has a device in the
// active one, while "s-jo" is in the active course without a device. Requests that would go to a
// device are answered by a performer the test installs, so no device is needed.
class UnenrollTest : public CatalogOperationsTest {
 protected:
  void SetUp() override {
    CatalogOperationsTest::SetUp();
    addStudentRecords({"s-ivy", "s-jo"});
    course = createCourse("Physics", {"s-ivy", "s-jo"});
    other = createCourse("Optics", {"s-ivy"});
    PFErrorRef error;
    // The class is made active before the device joins, because pairs exist only in the active
    // class.
    ASSERT_TRUE(manager->setActiveCourseIdentifier(course->courseIdentifier(), &error));
    // The device of s-ivy is in the class.
    MXKDevice device("device-1");
    // The user identifier is what ties the device to the enrolled student.
    device.setUserIdentifier("s-ivy");
    ASSERT_TRUE(manager->studentDeviceManager()->upsertDevice(device));
  }
  void TearDown() override {
    // Has to come first: it ends the class, which takes the pair away and adds to the burst of
    // changes that is flushed below.
    CatalogOperationsTest::TearDown();
    // The device's pair came and went: the daemon's notifier flushes that
    // burst on this test's clock. Left to the real clock, the flush would go
    // out in a later test and take that test's own changes with it.
    auto notifier = std::dynamic_pointer_cast<MXKLessonaryManagerNotifierDelegate>(manager->delegate());
    ASSERT_NE(notifier, nullptr);
    // Moving the manual clock by the notifier's own interval is enough to bring the pending flush
    // due, without any real waiting.
    clock.advance(notifier->minimumNotificationInterval());
    EXPECT_FALSE(notifier->hasPendingChangeNotification());
  }

  // Devices answer with `error`, or succeed without one; sent requests are kept.
  void devicesAnswer(PFErrorRef error) {
    // The error is captured by value, so the closure can outlive this call. It also holds the
    // fixture, which is why the base TearDown removes the performer.
    manager->setDeviceRequestPerformer([this, error](const std::shared_ptr<KXTTaskRequest>& request,
                                                     const std::shared_ptr<MXKStudentDevicePairIdentifier>&) {
      // Recorded before the outcome is chosen, so attempts that fail are counted too.
      sent.push_back(request);
      if (error) return KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(request, error);
      return mxk_immediatelySucceedingOperationWithRequestResultObject(request, nullptr);
    });
  }

  // Builds an accept or a deny request, whichever type is asked for. The student is optional so
  // that a request without one can be made for the validation checks.
  template <class Request>
  std::shared_ptr<Request> answer(const std::shared_ptr<MXKCourse>& target, std::optional<std::string> student) {
    auto request = std::make_shared<Request>();
    request->setCourseIdentifier(target->courseIdentifier());
    request->setStudentIdentifier(std::move(student));
    return request;
  }

  // A member, so it is in force before SetUp causes the first change and until TearDown has
  // flushed the last one.
  PFScopedManualClock clock;
  std::shared_ptr<MXKCourse> course, other;
  std::vector<std::shared_ptr<KXTTaskRequest>> sent;
};

// When the device cannot be reached, the accept fails with the device's error and the enrolment
// stays; a second attempt, with a device that answers, removes the student. Removing first would
// leave the device in a class that no longer lists its student.
TEST_F(UnenrollTest, AcceptRemovesTheStudentOnlyAfterTheDeviceLeft) {
  devicesAnswer(LSKErrorWithCodeAndUserInfo(LSKErrorDeviceNotReachable));
  EXPECT_TRUE(hasCode(perform(answer<MXKAcceptRequestToUnenrollRequest>(course, "s-ivy"))->error(), LSKErrorDomain,
                      LSKErrorDeviceNotReachable));
  EXPECT_EQ(stored(course)->studentIdentifiers(), (Strings{"s-ivy", "s-jo"}));

  devicesAnswer(nullptr);
  EXPECT_EQ(perform(answer<MXKAcceptRequestToUnenrollRequest>(course, "s-ivy"))->error(), nullptr);
  EXPECT_EQ(stored(course)->studentIdentifiers(), Strings{"s-jo"});
  ASSERT_EQ(sent.size(), 2u) << "one leave request per attempt";
  // The last request sent is the one for the attempt that succeeded; it must tell the device to
  // leave this very course.
  auto leave = std::dynamic_pointer_cast<LSKLeaveControlGroupRequest>(sent.back());
  ASSERT_NE(leave, nullptr);
  EXPECT_TRUE(leave->groupIdentifier()->isEqual(*course->courseIdentifier()));
  EXPECT_NE(controller->studentWithIdentifier("s-ivy"), nullptr) << "still enrolled in another course";
}

TEST_F(UnenrollTest, DenyLeavesTheCourseAlone) {
  devicesAnswer(nullptr);
  EXPECT_EQ(perform(answer<MXKDenyRequestToUnenrollRequest>(course, "s-ivy"))->error(), nullptr);
  EXPECT_EQ(stored(course)->studentIdentifiers(), (Strings{"s-ivy", "s-jo"}));
  // The denial is sent to the device too, even though the catalog does not change.
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(UnenrollTest, AdmissionAndValidation) {
  devicesAnswer(nullptr);
  // The first two cases have an enrolled student but no pair to talk to, in a class that is not
  // active or for want of a device, and give "offline". The third student is not enrolled at all
  // and gives "not found".
  struct Case {
    const char* what;
    bool accept;
    std::shared_ptr<MXKCourse> target;
    std::optional<std::string> student;
    long code;
  } cases[] = {
      {"enrolled in a class that is not active", true, nullptr, "s-ivy", MXKErrorCodeStudentDevicePairOffline},
      {"no paired device", false, nullptr, "s-jo", MXKErrorCodeStudentDevicePairOffline},
      {"not in the course", true, nullptr, "s-zed", MXKErrorCodeStudentDevicePairNotFound},
  };
  // The targets are filled in by position, so the order of the cases above must stay in step with
  // these three lines.
  cases[0].target = other;
  cases[1].target = course;
  cases[2].target = course;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The two branches make different request types, so the first is converted to the base pointer
    // to give the expression a common type.
    std::shared_ptr<KXTTaskRequest> request =
        c.accept ? std::shared_ptr<KXTTaskRequest>(answer<MXKAcceptRequestToUnenrollRequest>(c.target, c.student))
                 : answer<MXKDenyRequestToUnenrollRequest>(c.target, c.student);
    EXPECT_TRUE(hasCode(perform(request)->error(), MXKErrorDomain, c.code));
  }
  // None of the refused requests may have reached a device.
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(invalidParameter(perform(answer<MXKAcceptRequestToUnenrollRequest>(course, std::nullopt))->error()),
            "request.studentIdentifier");
  EXPECT_EQ(invalidParameter(perform(answer<MXKDenyRequestToUnenrollRequest>(course, std::nullopt))->error()),
            "request.studentIdentifier");
}

}  // namespace

// The answer to a fetch of every class is kept between requests, and never
// outlives a change: through a request, directly on the controller, or
// gone with the class.
TEST_F(CatalogOperationsTest, AKeptAnswerToAFetchOfEveryClassFollowsEveryChange) {
  // Fetches without identifiers, which asks for every class, and gives the sorted names. Classes
  // left by earlier tests are among them, so the checks look for particular names and not for a
  // whole list.
  auto names = [&] {
    Strings found;
    auto fetched = succeed<MXKFetchCoursesResultObject>(std::make_shared<MXKFetchCoursesRequest>());
    if (fetched && fetched->coursesByIdentifier())
      for (const auto& [identifier, course] : *fetched->coursesByIdentifier())
        found.push_back(course->courseName().value_or(""));
    std::sort(found.begin(), found.end());
    return found;
  };
  auto course = createCourse("Kept answer");
  ASSERT_NE(course, nullptr);
  const Strings before = names();
  // Nothing has changed since the fetch before, so this one may be served from the kept answer and
  // has to match it.
  EXPECT_EQ(names(), before);
  EXPECT_NE(std::find(before.begin(), before.end(), "Kept answer"), before.end());

  auto update = std::make_shared<MXKUpdateCourseRequest>();
  update->setCourseIdentifier(course->courseIdentifier());
  update->setCourseName(std::string("Renamed answer"));
  EXPECT_EQ(perform(update)->error(), nullptr);
  auto renamed = names();
  EXPECT_NE(std::find(renamed.begin(), renamed.end(), "Renamed answer"), renamed.end());
  // The old name must be gone as well; an answer merged from old and new would still show it.
  EXPECT_EQ(std::find(renamed.begin(), renamed.end(), "Kept answer"), renamed.end());

  auto edited = stored(course)->copy();
  edited->setCourseName(std::string("Edited answer"));
  // This change reaches the catalog without a request, so a kept answer dropped only by the
  // request handlers would still show the former name here.
  controller->updateCourse(edited);
  auto direct = names();
  EXPECT_NE(std::find(direct.begin(), direct.end(), "Edited answer"), direct.end());

  auto remove = std::make_shared<MXKDeleteCourseRequest>();
  remove->setCourseIdentifier(course->courseIdentifier());
  EXPECT_EQ(perform(remove)->error(), nullptr);
  auto gone = names();
  EXPECT_EQ(std::find(gone.begin(), gone.end(), "Edited answer"), gone.end());
}
