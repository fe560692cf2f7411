#pragma once
// The active class as the catalog request handlers see it: which course is
// active, its students and student-device pairs, and sending a device
// request to one pair. Main thread.
//
// The class session hub, a module above catalog, implements it; the daemon
// hands it to the handlers (mxk_installCatalogHandlerEnvironment).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFError.h"

class KXTRemoteTaskOperation;
class KXTTaskRequest;
class MXKStudent;
class MXKStudentDevicePairIdentifier;

class MXKActiveClassProviding {
 public:
  virtual ~MXKActiveClassProviding() = default;

  // None when no class is active.
  virtual const FWFControlGroupIdentifierRef& activeCourseIdentifier() const = 0;
  // None ends the active class. An unknown course is error 10 and changes nothing.
  [[nodiscard]] virtual bool setActiveCourseIdentifier(const FWFControlGroupIdentifierRef& identifier,
                                                       PFErrorRef* error) = 0;
  // Copies of the course's enrolled students; an unknown course is error 10.
  [[nodiscard]] virtual std::optional<std::vector<std::shared_ptr<MXKStudent>>> studentsForCourseWithIdentifier(
      const FWFControlGroupIdentifier& identifier, PFErrorRef* error) const = 0;
  // The pairs connected in the active class; empty for any other course.
  virtual std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>> studentDevicePairsForCourseWithIdentifier(
      const FWFControlGroupIdentifier& identifier) const = 0;
  // A student who answered the running PIN invitation and is not in the
  // catalog yet, as the device described them (names cleaned); none for any
  // other identifier or when no invitation runs. The invitation screens
  // show such students by name before the teacher enrols them.
  virtual std::shared_ptr<MXKStudent> invitedStudentWithIdentifier(const std::string& identifier) const {
    (void)identifier;
    return nullptr;
  }
  // An operation that sends `request` to the pair's device.
  virtual std::shared_ptr<KXTRemoteTaskOperation> taskOperationToPerformRequestOnStudentDevicePair(
      const std::shared_ptr<KXTTaskRequest>& request, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) = 0;
};
