#pragma once
// What the class session tells the object that turns its changes into
// notifications to the apps. Main thread; the hub is always the first
// argument.

#include <memory>
#include <string>

#include "platform/foundation/PFValue.h"

class MXKLessonaryManager;
class MXKStudent;
class MXKStudentDevicePairIdentifier;

class MXKLessonaryManagerDelegate {
 public:
  virtual ~MXKLessonaryManagerDelegate() = default;
  // At the end of every effective change of the active course.
  virtual void lessonaryManagerActiveCourseIdentifierDidChange(MXKLessonaryManager&) {}
  // The permissions of a device with an enrolled pair changed.
  virtual void lessonaryManagerPermissionsDidChangeForStudentWithIdentifier(
      MXKLessonaryManager&, const std::shared_ptr<MXKStudentDevicePairIdentifier>&) {}
  // Once per pair entering or leaving the enrolled list of the active course.
  virtual void lessonaryManagerDidAddActiveStudentDevicePair(MXKLessonaryManager&,
                                                             const std::shared_ptr<MXKStudentDevicePairIdentifier>&) {}
  virtual void lessonaryManagerDidRemoveActiveStudentDevicePair(MXKLessonaryManager&,
                                                                const std::shared_ptr<MXKStudentDevicePairIdentifier>&) {}
  // The same for the nearby list, while somebody browses.
  virtual void lessonaryManagerDidAddNearbyStudentDevicePair(MXKLessonaryManager&,
                                                             const std::shared_ptr<MXKStudentDevicePairIdentifier>&) {}
  virtual void lessonaryManagerDidRemoveNearbyStudentDevicePair(MXKLessonaryManager&,
                                                                const std::shared_ptr<MXKStudentDevicePairIdentifier>&) {}
  // A device was accepted or examined again, or a placeholder of an
  // authorizing student appeared.
  virtual void lessonaryManagerDidUpdateDeviceWithIdentifier(MXKLessonaryManager&, const std::string&) {}
  // A device left the online devices, or a placeholder was dropped.
  virtual void lessonaryManagerDidRemoveDeviceWithIdentifier(MXKLessonaryManager&, const std::string&) {}
  virtual void lessonaryManagerDidUpdateCourses(MXKLessonaryManager&) {}
  virtual void lessonaryManagerDidUpdateGroups(MXKLessonaryManager&) {}
  virtual void lessonaryManagerDidUpdateStudents(MXKLessonaryManager&) {}
  virtual void lessonaryManagerDidUpdateAuxiliaryInfo(MXKLessonaryManager&) {}
  // Shared items arrived, were deleted or changed: `links` is the
  // collection as the hub holds it (an array or a set of the items, each
  // answering "identifier").
  virtual void lessonaryManagerDidAddLinks(MXKLessonaryManager&, const PFValue&) {}
  virtual void lessonaryManagerDidDeleteLinks(MXKLessonaryManager&, const PFValue&) {}
  virtual void lessonaryManagerDidUpdateLinks(MXKLessonaryManager&, const PFValue&) {}
  // A connected device changed the stored properties of its student.
  virtual void lessonaryManagerDidUpdateStudentUnenrollRequestState(MXKLessonaryManager&,
                                                                    const std::shared_ptr<MXKStudent>&) {}
  // An app asked to show the invitation's class information on a casting
  // route or an external screen.
  virtual void lessonaryManagerWantsToBeamcastClassInfoForInvitationSessionWithRouteUID(MXKLessonaryManager&,
                                                                                        const std::string&) {}
  virtual void lessonaryManagerWantsToExternalDisplayClassInfoForInvitationSessionToScreenWithIdentifier(
      MXKLessonaryManager&, const std::string&) {}
};
