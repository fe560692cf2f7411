#include "MentorixKit/classsession/MXKFetchClassSessionActivityOperation.h"

#include <algorithm>

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKAppActivity.h"
#include "MentorixKit/classsession/MXKClassSessionActivity.h"
#include "MentorixKit/classsession/MXKEventLogAdditions.h"
#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/classsession/MXKFetchClassSessionActivityResultObject.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/values/MXKDateAdditions.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "platform/kestrix/KXTError.h"

bool MXKFetchClassSessionActivityOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                            PFErrorRef* error) {
  auto fetch = mxk_validatedRequest<MXKFetchClassSessionActivityRequest>(request, error);
  return fetch && mxk_requireField(fetch->courseIdentifier() != nullptr, "request.courseIdentifier", error);
}

MXKActivitySet MXKFetchClassSessionActivityOperation::
    activitiesByRoundingEndDatesOfBoundaryActivitiesToAlignWithClassSessionEndDateDateOfLastDataPoint(
        const MXKActivitySet& activities, PFDate classSessionEndDate, PFDate dateOfLastDataPoint) {
  MXKActivitySet boundary, inner;
  for (const auto& activity : activities)
    (activity->dateRange()->endDate() >= dateOfLastDataPoint ? boundary : inner).insert(activity);
  MXKActivitySet rounded = MXKActivity::activitiesByRollingForwardEndDatesOfActivitiesIfWithinIntervalOfDate(
      boundary, kEndRoundingInterval, classSessionEndDate);
  rounded.insert(inner.begin(), inner.end());
  return rounded;
}

MXKActivitySet MXKFetchClassSessionActivityOperation::
    activitiesByRoundingDateRangesOfBoundaryActivitiesToAlignWithClassSessionDateRangeDateOfLastDataPoint(
        const MXKActivitySet& activities, const MXKDateRange& classSessionDateRange, PFDate dateOfLastDataPoint) {
  auto started = MXKActivity::activitiesByRollingBackStartDatesOfActivitiesIfWithinIntervalOfDate(
      activities, kStartRoundingInterval, classSessionDateRange.startDate());
  return activitiesByRoundingEndDatesOfBoundaryActivitiesToAlignWithClassSessionEndDateDateOfLastDataPoint(
      started, classSessionDateRange.endDate(), dateOfLastDataPoint);
}

void MXKFetchClassSessionActivityOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetch = std::static_pointer_cast<MXKFetchClassSessionActivityRequest>(request);
  const auto held = mxk_daemonLessonaryManager();
  if (!PFObjectsEqual(fetch->courseIdentifier(), held->activeCourseIdentifier()))
    return endOperationWithError(MXKError(MXKErrorCodeNoActivityData));
  const auto& fetcher = held->eventLogFetcher();
  if (!fetcher) return answerFromStore(request);
  auto self = sharedAs<MXKFetchClassSessionActivityOperation>();
  fetcher->fetchActivePairsNow(kDeviceFetchTimeout, [self, request] {
    if (self->isFinished()) return;
    if (self->isCanceled()) return self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    self->answerFromStore(request);
  });
}

void MXKFetchClassSessionActivityOperation::answerFromStore(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetch = std::static_pointer_cast<MXKFetchClassSessionActivityRequest>(request);
  const auto held = mxk_daemonLessonaryManager();
  MXKLessonaryManager& hub = *held;
  // The class may have ended while the devices were asked.
  const auto& active = hub.activeCourseIdentifier();
  if (!PFObjectsEqual(fetch->courseIdentifier(), active)) return endOperationWithError(MXKError(MXKErrorCodeNoActivityData));

  PFErrorRef error;
  auto records = hub.eventLogStore()->recordsForCourseIdentifier(*active, &error);
  if (!records) return endOperationWithError(error);
  auto course = hub.catalogController()->courseWithIdentifier(*active);
  // The hub ends the class when its course goes, so this is a race at most.
  if (!course) return endOperationWithError(mxk_courseNotFoundError(*active));

  const auto enrolled = course->studentIdentifiers().value_or(std::vector<std::string>{});
  MXKStudentDevicePairIdentifierSet attended;
  auto attends = [&](const MXKStudentDevicePairIdentifierRef& pair) {
    if (pair && std::find(enrolled.begin(), enrolled.end(), pair->studentIdentifier()) != enrolled.end())
      attended.insert(pair);
  };
  for (const auto& pair : hub.allSeenStudentDevicePairs()) attends(pair);
  // A pair with a log was in class, also before a restart of the daemon.
  for (const auto& [pair, pairRecords] : *records) attends(pair);

  // A teacher's clock set back since the class began leaves a session of
  // no length rather than one that ends before it starts.
  const PFDate start = hub.activeCourseStartDate().value_or(hub.currentDate());
  const auto range = std::make_shared<MXKDateRange>(start, std::max(start, hub.currentDate()));
  mxk_lessonaryGeneral().info("Clamp range: %{public}@", range->description());

  MXKTimelineSet timelines;
  for (const auto& pair : attended) {
    auto found = records->find(pair);
    if (found == records->end() || found->second.empty()) {
      mxk_lessonaryGeneral().info("No records found for pair identifier %{public}@", pair->stringValue());
      continue;
    }
    const auto pairRecords = mxk_recordsOfSet(found->second);
    const std::uint64_t platform = pairRecords.front()->platform();
    auto merged = mxk_synthesizedEventLogWithRecordsClampRange(pairRecords, range);
    auto activities = MXKAppActivity::appActivitiesWithEventLogPlatform(merged, platform);
    // The last data point on the teacher's clock, where the activities are:
    // a device whose clock runs behind or ahead would otherwise have apps it
    // closed taken for apps still open at the end, or the other way round.
    const auto offsets = mxk_smallestDateOffsetBySessionTokenWithRecords(pairRecords);
    std::optional<PFDate> lastDataPoint;
    for (const auto& record : pairRecords) {
      auto end = mxk_usableLogDate(mxk_correctedEndDate(*record->eventLog()));
      if (end) lastDataPoint = MXKMaxDate(lastDataPoint, end->dateByAddingTimeInterval(mxk_dateOffsetForRecord(*record, offsets)));
    }
    if (lastDataPoint)
      activities = activitiesByRoundingDateRangesOfBoundaryActivitiesToAlignWithClassSessionDateRangeDateOfLastDataPoint(
          activities, *range, *lastDataPoint);
    if (activities.empty())
      mxk_lessonaryGeneral().info("Generated zero activities for pair identifier %{public}@", pair->stringValue());
    timelines.insert(std::make_shared<MXKTimeline>(pair, std::move(activities)));
  }

  auto result = std::make_shared<MXKFetchClassSessionActivityResultObject>();
  result->setClassSessionActivity(
      std::make_shared<MXKClassSessionActivity>(course, range, std::move(attended), std::move(timelines)));
  endOperationWithResultObject(result);
}
