/*
 * Runs a chain of requests and joins their results into one content object. Each step's finish
 * handler stores its result and starts the next step, until compileResults ends the operation;
 * locations are fetched only when the courses result is VSM. The step operations and results are
 * members used on the main thread. Each entry from the run loop or from a step first checks
 * isExecuting, so a late callback after the end does nothing.
 */
#include "MentorixKit/catalog/MXKFetchAllCoursesContentOperation.h"

#include <map>
#include <typeinfo>

#include "MentorixKit/catalog/MXKAllCoursesContent.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKDeepCourse.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

namespace {

// Both a result of the wrong class and a missing result object trip the assertion, which is why
// the message covers a null object.
template <class Result>
std::shared_ptr<Result> expectedResult(const std::shared_ptr<KXTOperation>& operation) {
  auto object = operation->resultObject();
  auto result = std::dynamic_pointer_cast<Result>(object);
  PF_ASSERT(result, "expected %@, got %@", PFDemangle(typeid(Result).name()),
            object ? object->className() : std::string("(null)"));
  return result;
}

}  // namespace

MXKFetchAllCoursesContentOperation::MXKFetchAllCoursesContentOperation(
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer)
    : requestPerformer_(std::move(requestPerformer)) {
  PF_PARAMETER_ASSERT(requestPerformer_);
}

void MXKFetchAllCoursesContentOperation::main() {
  auto self = sharedAs<MXKFetchAllCoursesContentOperation>();
  // The block holds a strong reference, so the operation outlives the wait for the main loop. It
  // may have been cancelled meanwhile, hence the check before the first request goes out.
  PFRunLoop::main().performBlock([self] {
    if (self->isExecuting()) self->fetchCourses();
  });
}

void MXKFetchAllCoursesContentOperation::didCancel() {
  KXTOperation::didCancel();
  auto self = sharedAs<MXKFetchAllCoursesContentOperation>();
  // The step members are set on the main thread, so they are read there too.
  PFRunLoop::main().performBlock([self] {
    if (!self->isExecuting()) return;
    // Steps not reached yet are null and skipped.
    for (const auto& step : {self->fetchCoursesOperation_, self->fetchMentorixsOperation_, self->fetchLocationsOperation_})
      if (step) step->cancel();
    self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}

std::shared_ptr<KXTRemoteTaskOperation> MXKFetchAllCoursesContentOperation::startStep(
    std::shared_ptr<KXTTaskRequest> request,
    void (MXKFetchAllCoursesContentOperation::*receiver)(const std::shared_ptr<KXTOperation>&)) {
  // Receivers call startStep again or compileResults, and both assert the main thread, so finish
  // events have to arrive there as well.
  PF_ASSERT_MAIN_THREAD();
  auto step = requestPerformer_->operationForRequest(request);
  // The handler captures a weak reference, so the closure itself does not keep this operation
  // alive.
  auto weakSelf = weakAs<MXKFetchAllCoursesContentOperation>();
  // The handler is attached before the step is queued; the other way round, a quick step could
  // finish unheard.
  step->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf, receiver](const std::shared_ptr<KXTOperation>& operation) {
        auto self = weakSelf.lock();
        if (!self || !self->isExecuting()) return;
        // A failed step ends the chain here, so receivers run only for steps without an error and
        // can insist on a result object.
        if (operation->error()) return self->endOperationWithError(operation->error());
        ((*self).*receiver)(operation);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(step);
  return step;
}

void MXKFetchAllCoursesContentOperation::fetchCourses() {
  fetchCoursesOperation_ = startStep(std::make_shared<MXKFetchCoursesRequest>(),
                                     &MXKFetchAllCoursesContentOperation::fetchCoursesOperationDidFinish);
}

void MXKFetchAllCoursesContentOperation::fetchCoursesOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // Stored before the next step starts, because needsLocationFetch and compileResults read it
  // later.
  fetchCoursesResult_ = expectedResult<MXKFetchCoursesResultObject>(operation);
  fetchMentorixs();
}

void MXKFetchAllCoursesContentOperation::fetchMentorixs() {
  fetchMentorixsOperation_ = startStep(std::make_shared<MXKFetchMentorixsRequest>(),
                                       &MXKFetchAllCoursesContentOperation::fetchMentorixsOperationDidFinish);
}

void MXKFetchAllCoursesContentOperation::fetchMentorixsOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  fetchMentorixsResult_ = expectedResult<MXKFetchMentorixsResultObject>(operation);
  // This is the one branch in the chain; without a location fetch, fetchLocationsResult_ stays
  // null and compileResults leaves the locations unset.
  if (needsLocationFetch())
    fetchLocations();
  else
    compileResults();
}

void MXKFetchAllCoursesContentOperation::fetchLocations() {
  fetchLocationsOperation_ = startStep(std::make_shared<MXKFetchVSMLocationsRequest>(),
                                       &MXKFetchAllCoursesContentOperation::fetchLocationsOperationDidFinish);
}

void MXKFetchAllCoursesContentOperation::fetchLocationsOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  fetchLocationsResult_ = expectedResult<MXKFetchVSMLocationsResultObject>(operation);
  compileResults();
}

bool MXKFetchAllCoursesContentOperation::needsLocationFetch() const {
  return fetchCoursesResult_ && fetchCoursesResult_->isVSM();
}

// Requires the courses and teachers results to be in place; only the locations result may be null.
void MXKFetchAllCoursesContentOperation::compileResults() {
  PF_ASSERT_MAIN_THREAD();
  // Indexes the records by identifier for the lookups below. If two records share an identifier,
  // emplace keeps the first.
  std::map<std::string, std::shared_ptr<MXKStudent>> teachers;
  for (const auto& record : fetchMentorixsResult_->allMentorixs().value_or(std::vector<std::shared_ptr<MXKStudent>>{}))
    if (record) teachers.emplace(record->studentIdentifier(), record);

  auto content = std::make_shared<MXKAllCoursesContent>();
  std::vector<std::shared_ptr<MXKDeepCourse>> deepCourses;
  for (const auto& course : fetchCoursesResult_->courses().value_or(std::vector<std::shared_ptr<MXKCourse>>{})) {
    std::vector<std::shared_ptr<MXKStudent>> records;
    // Follows the order of the course's own list and drops identifiers without a record: a, b, c
    // with records for a and c gives a, c.
    for (const auto& identifier : course->mentorixIdentifiers().value_or(std::vector<std::string>{}))
      if (auto entry = teachers.find(identifier); entry != teachers.end()) records.push_back(entry->second);
    // The deep courses share the record pointers and the current teacher's record; nothing is
    // copied, so a change to one record shows in each course that holds it.
    deepCourses.push_back(
        std::make_shared<MXKDeepCourse>(course, fetchMentorixsResult_->currentMentorix(), std::move(records)));
  }
  content->setDeepCourses(std::move(deepCourses));
  content->setOrganizationName(fetchCoursesResult_->organizationName());
  if (fetchLocationsResult_) content->setLocations(fetchLocationsResult_->locations());

  bool creation = fetchCoursesResult_->supportsClassCreation();
  // A VSM catalog also needs at least one location to create a class in: support reported as true
  // with an empty or absent list becomes false. Other catalogs keep the reported value.
  if (fetchCoursesResult_->isVSM())
    creation = creation && content->locations() && !content->locations()->empty();
  content->setSupportsClassCreation(creation);
  content->setLocationRequired(fetchCoursesResult_->shouldRequireLocationForCourses());
  content->setUsingCourseSubtitles(fetchCoursesResult_->hasCourseSubtitles());
  content->setVSM(fetchCoursesResult_->isVSM());
  endOperationWithResultObject(content);
}
