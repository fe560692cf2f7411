// The all-courses content gathered from a stand-in request performer that
// answers each request with a canned result, a failure, or never.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKAllCoursesContent.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKDeepCourse.h"
#include "MentorixKit/catalog/MXKFetchAllCoursesContentOperation.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/protocol/MXKImmediatelySucceedingRemoteTaskOperation.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

namespace {

// A step that runs until it is cancelled.
class PendingRemoteOperation : public KXTRemoteTaskOperation {
 public:
  explicit PendingRemoteOperation(std::shared_ptr<KXTTaskRequest> request)
      : KXTRemoteTaskOperation(std::move(request), PFErrorRef()) {}

 protected:
  // Returns without ending the operation, so it stays unfinished until it is cancelled.
  void main() override {}
  // Ending here with the cancelled error is what lets a cancelled step finish; otherwise whoever
  // waits for it would go on waiting.
  void didCancel() override { endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled)); }
};

class ScriptedPerformer : public LSKRequestPerformingProtocol {
 public:
  // One scripted reply. The performer looks at pending first, then at the error, and uses the
  // result only if neither is set.
  struct Answer {
    std::shared_ptr<PFObject> result;
    PFErrorRef error;
    bool pending = false;
  };
  std::map<std::string, Answer> answers;  // by request class
  std::vector<std::string> sent;

  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    // Recorded before the answer is chosen, so failing and pending requests count as sent too.
    sent.push_back(request->className());
    // A request class without a script gets a default entry here, which means immediate success
    // with a null result object.
    const Answer& answer = answers[request->className()];
    if (answer.pending) return std::make_shared<PendingRemoteOperation>(request);
    if (answer.error) return KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(request, answer.error);
    return mxk_immediatelySucceedingOperationWithRequestResultObject(request, answer.result);
  }
};

std::shared_ptr<MXKStudent> record(const std::string& identifier) { return std::make_shared<MXKStudent>(identifier); }

// Derives the mode-dependent settings from the one flag: in directory mode a location is required
// and subtitles are off, otherwise the reverse. Class creation is reported as supported in both
// modes, so a test that sees it refused knows the operation decided that itself.
std::shared_ptr<MXKFetchCoursesResultObject> coursesResult(bool VSM, std::vector<std::string> teachers) {
  auto identifier = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1);
  auto course = std::make_shared<MXKCourse>(identifier, std::string("[c]"));
  course->setMentorixIdentifiers(std::move(teachers));
  MXKObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourse> courses;
  courses.insert_or_assign(identifier, course);
  auto result = std::make_shared<MXKFetchCoursesResultObject>();
  result->setCoursesByIdentifier(courses);
  result->setSupportsClassCreation(true);
  result->setVSM(VSM);
  result->setRequireLocationForCourses(VSM);
  result->setCourseSubtitles(!VSM);
  result->setOrganizationName(std::string("Hill School"));
  return result;
}

// The current teacher is also part of the full list, and "t-gone" is in neither, which gives the
// tests an identifier without a record.
std::shared_ptr<MXKFetchMentorixsResultObject> teachersResult() {
  auto result = std::make_shared<MXKFetchMentorixsResultObject>();
  result->setCurrentMentorix(record("t-me"));
  result->setAllMentorixs(std::vector<std::shared_ptr<MXKStudent>>{record("t-me"), record("t-ann")});
  return result;
}

// Runs the operation on a background queue while turning the main run loop until it finishes. A
// timeout is recorded with EXPECT because the function returns a value, so the caller may then
// receive an unfinished operation.
std::shared_ptr<MXKFetchAllCoursesContentOperation> run(const std::shared_ptr<ScriptedPerformer>& performer) {
  auto operation = std::make_shared<MXKFetchAllCoursesContentOperation>(performer);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  return operation;
}

TEST(MXKFetchAllCoursesContentOperation, OutsideTheDirectoryTwoRequestsAndNoLocations) {
  auto performer = std::make_shared<ScriptedPerformer>();
  performer->answers["MXKFetchCoursesRequest"].result = coursesResult(false, {"t-ann", "t-gone"});
  performer->answers["MXKFetchMentorixsRequest"].result = teachersResult();
  auto operation = run(performer);
  ASSERT_EQ(operation->error(), nullptr);
  EXPECT_EQ(performer->sent, (std::vector<std::string>{"MXKFetchCoursesRequest", "MXKFetchMentorixsRequest"}));
  auto content = std::dynamic_pointer_cast<MXKAllCoursesContent>(operation->resultObject());
  ASSERT_NE(content, nullptr);
  EXPECT_TRUE(content->isClassCreationSupported());
  EXPECT_FALSE(content->isVSM());
  EXPECT_TRUE(content->isUsingCourseSubtitles());
  // Unset, not empty: outside the directory there is no list of locations at all, whereas a
  // directory without locations reports an empty one.
  EXPECT_EQ(content->locations(), std::nullopt);
  EXPECT_EQ(content->organizationName(), "Hill School");
  ASSERT_EQ(content->deepCourses().size(), 1u);
  const auto& deep = content->deepCourses().front();
  EXPECT_EQ(deep->currentMentorix()->studentIdentifier(), "t-me");
  // The course names t-ann and t-gone, and the records are t-me and t-ann, so t-ann alone remains.
  // The current teacher is not added, because the course does not name t-me.
  ASSERT_EQ(deep->mentorixs().size(), 1u) << "a teacher without a record is dropped";
  EXPECT_EQ(deep->mentorixs().front()->studentIdentifier(), "t-ann");
}

TEST(MXKFetchAllCoursesContentOperation, DirectoryCreationNeedsALocation) {
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<MXKLocation>> locations;
    bool creation;
  } cases[] = {
      {"no locations", {}, false},
      {"one location", {std::make_shared<MXKLocation>("North", "loc-1")}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto performer = std::make_shared<ScriptedPerformer>();
    // The courses reply says that creation is supported in both rows, so the false in the first
    // row can only come from the empty list of locations.
    performer->answers["MXKFetchCoursesRequest"].result = coursesResult(true, {});
    performer->answers["MXKFetchMentorixsRequest"].result = teachersResult();
    auto locations = std::make_shared<MXKFetchVSMLocationsResultObject>();
    locations->setLocations(c.locations);
    performer->answers["MXKFetchVSMLocationsRequest"].result = locations;
    auto operation = run(performer);
    ASSERT_EQ(operation->error(), nullptr);
    // Directory mode adds a third request, for the locations, to the two that are sent otherwise.
    EXPECT_EQ(performer->sent.size(), 3u);
    auto content = std::dynamic_pointer_cast<MXKAllCoursesContent>(operation->resultObject());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->isClassCreationSupported(), c.creation);
    EXPECT_TRUE(content->isLocationRequired());
    // The list has to be present even in the row where it is empty.
    ASSERT_TRUE(content->locations());
    EXPECT_EQ(content->locations()->size(), c.locations.size());
  }
}

TEST(MXKFetchAllCoursesContentOperation, FirstFailingStepEndsItAndLaterStepsAreNotSent) {
  auto performer = std::make_shared<ScriptedPerformer>();
  // Directory mode is chosen on purpose: a locations request would follow the teachers, so its
  // absence from the sent list shows that the failure stopped the sequence.
  performer->answers["MXKFetchCoursesRequest"].result = coursesResult(true, {});
  performer->answers["MXKFetchMentorixsRequest"].error = LSKErrorWithCodeAndUserInfo(LSKErrorDeviceNotReachable);
  auto operation = run(performer);
  ASSERT_NE(operation->error(), nullptr);
  EXPECT_EQ(operation->error()->code(), LSKErrorDeviceNotReachable);
  // The courses had already arrived, but no partial content is handed out alongside an error.
  EXPECT_EQ(operation->resultObject(), nullptr);
  EXPECT_EQ(performer->sent, (std::vector<std::string>{"MXKFetchCoursesRequest", "MXKFetchMentorixsRequest"}));
}

TEST(MXKFetchAllCoursesContentOperation, CancelWhileFetchingTeachers) {
  auto performer = std::make_shared<ScriptedPerformer>();
  performer->answers["MXKFetchCoursesRequest"].result = coursesResult(false, {});
  performer->answers["MXKFetchMentorixsRequest"].pending = true;
  // Queued by hand because the run helper waits for the finish, which does not come here before
  // the cancel.
  auto operation = std::make_shared<MXKFetchAllCoursesContentOperation>(performer);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  // Waiting for the second request makes the cancel arrive while the teachers step is under way,
  // after the courses have been answered, not before the operation has started.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return performer->sent.size() == 2; }));
  operation->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  // The cancelled error of the pending step becomes the error of the whole operation.
  ASSERT_TRUE(KXTIsErrorWithCode(operation->error(), KXTErrorCancelled));
  EXPECT_EQ(operation->resultObject(), nullptr);
}

}  // namespace
