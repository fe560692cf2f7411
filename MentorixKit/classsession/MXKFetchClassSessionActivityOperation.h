#pragma once
// Answers the class-session activity of the active course: for each pair
// seen in the session whose student belongs to the course, its stored logs
// merged over the session (from the course's activation to now), turned
// into app activities and rounded at the session's edges. Another course
// than the active one is MentorixKit error 24 ("No activity data found.").
//
// The devices' logs since the last fetch are fetched first (at most
// kDeviceFetchTimeout seconds): the summary a teacher asks for as the class
// ends holds what the students did up to then, not only what the fetcher's
// cycle gathered up to a minute and a half earlier.

#include <memory>

#include "MentorixKit/classsession/MXKActivity.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

class MXKFetchClassSessionActivityOperation : public MXKMentorixTaskOperation {
 public:
  // Activities that start this close after the session's start start with it.
  static constexpr double kStartRoundingInterval = 10.0;
  // Activities still running at the pair's last data that end this close
  // before the session's end end with it.
  static constexpr double kEndRoundingInterval = 65.0;
  // The longest the answer waits for the devices' latest logs.
  static constexpr double kDeviceFetchTimeout = 10.0;

  explicit MXKFetchClassSessionActivityOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}
  // The class, then the course identifier.
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  static MXKActivitySet activitiesByRoundingDateRangesOfBoundaryActivitiesToAlignWithClassSessionDateRangeDateOfLastDataPoint(
      const MXKActivitySet& activities, const MXKDateRange& classSessionDateRange, PFDate dateOfLastDataPoint);
  static MXKActivitySet activitiesByRoundingEndDatesOfBoundaryActivitiesToAlignWithClassSessionEndDateDateOfLastDataPoint(
      const MXKActivitySet& activities, PFDate classSessionEndDate, PFDate dateOfLastDataPoint);

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;

 private:
  // The activity from the store as it is now.
  void answerFromStore(const std::shared_ptr<KXTTaskRequest>& request);
};
