#pragma once
// What the fetch-course-expirations request answers: for every requested
// class that can expire students, whether the teacher's credential for it has
// expired and which students' certificates all have. Unknown classes and
// students without a record are skipped.

#include <memory>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"

class MXKCourseCatalogController;
class MXKCourseExpiration;

class MXKFetchCourseExpirationsOperation {
 public:
  MXKFetchCourseExpirationsOperation() = delete;

  // In request order, one entry per class that has one.
  static std::vector<std::pair<FWFControlGroupIdentifierRef, std::shared_ptr<MXKCourseExpiration>>>
  courseExpirationsForCourseIdentifiers(MXKCourseCatalogController& controller,
                                        const std::vector<FWFControlGroupIdentifierRef>& identifiers);
};
