#pragma once
// Answers the class-session activity of the active course: for each pair
// seen in the session whose student belongs to the course, its stored logs
// merged over the session (from the course's activation to now), turned
// into app activities and rounded at the session's edges. Another course
// than the active one is MentorixKit error 24 ("No activity data found.").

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
};
