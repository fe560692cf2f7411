#pragma once
// What the fetch-course-expirations request answers: for every requested
// class that can expire students, whether the teacher's credential for it has
// expired and which students' certificates all have. Unknown classes and
// students without a record are skipped.

#include <memory>
#include <utility>
#include <vector>

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"

class MXKCourseCatalogController;
class MXKCourseExpiration;

class MXKFetchCourseExpirationsOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKFetchCourseExpirationsOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}

  // The request must be an MXKFetchCourseExpirationsRequest that carries its
  // course identifiers (LessonaryKit error 2 otherwise).
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  // In request order, one entry per class that has one.
  static std::vector<std::pair<FWFControlGroupIdentifierRef, std::shared_ptr<MXKCourseExpiration>>>
  courseExpirationsForCourseIdentifiers(MXKCourseCatalogController& controller,
                                        const std::vector<FWFControlGroupIdentifierRef>& identifiers);

 protected:
  // Against the daemon's catalog controller; never fails once valid.
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
