/*
 * Declares the payloads that carry courses, expirations, teachers, device groups and display
 * settings between a requester and the handlers. Each class is a default-constructed holder: its
 * creator fills it through the generated setters, and the coded field list in the matching .cpp
 * file decides what travels. Dictionaries and lists are optional, so a missing collection can be
 * told from an empty one. Catalog objects are held by shared pointer, so a payload shares them
 * with whoever filled it.
 */
#pragma once
// Result objects of the course and teacher requests, and the requests that
// carry catalog values (a teacher record, display settings). They live with
// the catalog because they hold its values.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/protocol/MXKObjectKeyedDictionary.h"
#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/KXTTaskResultObject.h"

// Forward declarations are enough because the values are held through shared_ptr; code that looks
// inside a course or student has to include its header.
class MXKCourse;
class MXKCourseAuxiliaryInfo;
class MXKCourseExpiration;
class MXKDeviceGroup;
class MXKStudent;
class MXKZoomableCollectionViewState;

using MXKCoursesByIdentifier = std::optional<MXKObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourse>>;

class MXKFetchCoursesResultObject : public KXTTaskResultObject {
  // The arguments are the type, the property name and the setter's suffix. Name and suffix may
  // differ: shouldRequireLocationForCourses is set through setRequireLocationForCourses().
  MXK_PAYLOAD_PROPERTY(MXKCoursesByIdentifier, coursesByIdentifier, CoursesByIdentifier)
  MXK_PAYLOAD_PROPERTY(bool, supportsClassCreation, SupportsClassCreation)
  MXK_PAYLOAD_PROPERTY(bool, shouldRequireLocationForCourses, RequireLocationForCourses)
  MXK_PAYLOAD_PROPERTY(bool, hasCourseSubtitles, CourseSubtitles)
  MXK_PAYLOAD_PROPERTY(bool, isVSM, VSM)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, organizationName, OrganizationName)
 public:
  MXKFetchCoursesResultObject() = default;
  // Goes with the PF_FIELDS list in the .cpp file; a property added above also needs an entry
  // there to be coded.
  PF_CODED_FIELDS(MXKFetchCoursesResultObject)
  // The dictionary's values in its enumeration order; nothing without one.
  std::optional<std::vector<std::shared_ptr<MXKCourse>>> courses() const;
};

using MXKCourseExpirationsByIdentifier =
    std::optional<MXKObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourseExpiration>>;

// One entry per requested class that can expire students.
class MXKFetchCourseExpirationsResultObject : public KXTTaskResultObject {
  // Keyed by the course's identifier object, like the course dictionary above, so the two can be
  // matched by key.
  MXK_PAYLOAD_PROPERTY(MXKCourseExpirationsByIdentifier, courseExpirationsByCourseIdentifier,
                       CourseExpirationsByCourseIdentifier)
 public:
  MXKFetchCourseExpirationsResultObject() = default;
  PF_CODED_FIELDS(MXKFetchCourseExpirationsResultObject)
};

class MXKCreateCourseResultObject : public KXTTaskResultObject {
  // Holds the whole new course, so the requester gets the identifier and settings chosen by the
  // handler without a second fetch.
  MXK_PAYLOAD_PROPERTY(std::shared_ptr<MXKCourse>, course, Course)
 public:
  MXKCreateCourseResultObject() = default;
  PF_CODED_FIELDS(MXKCreateCourseResultObject)
};

using MXKStudentList = std::optional<std::vector<std::shared_ptr<MXKStudent>>>;

// Teachers travel as student records.
class MXKFetchMentorixsResultObject : public KXTTaskResultObject {
  // The current teacher is a pointer that may be null, separate from the list, which may be
  // absent.
  MXK_PAYLOAD_PROPERTY(std::shared_ptr<MXKStudent>, currentMentorix, CurrentMentorix)
  MXK_PAYLOAD_PROPERTY(MXKStudentList, allMentorixs, AllMentorixs)
 public:
  MXKFetchMentorixsResultObject() = default;
  PF_CODED_FIELDS(MXKFetchMentorixsResultObject)
};

// Stores the teacher's own person record.
class MXKSetMentorixRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::shared_ptr<MXKStudent>, mentorix, Mentorix)
 public:
  MXKSetMentorixRequest() = default;
  PF_CODED_FIELDS(MXKSetMentorixRequest)
};

using MXKDeviceGroupsByIdentifier = std::optional<std::map<std::string, std::shared_ptr<MXKDeviceGroup>>>;

class MXKFetchDeviceGroupsResultObject : public KXTTaskResultObject {
  // A std::map with string keys enumerates in key order, unlike the courses, which are keyed by
  // identifier objects.
  MXK_PAYLOAD_PROPERTY(MXKDeviceGroupsByIdentifier, deviceGroupsByIdentifier, DeviceGroupsByIdentifier)
 public:
  MXKFetchDeviceGroupsResultObject() = default;
  PF_CODED_FIELDS(MXKFetchDeviceGroupsResultObject)
};

class MXKFetchCourseAuxiliaryInfoResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(std::shared_ptr<MXKCourseAuxiliaryInfo>, auxiliaryInfo, AuxiliaryInfo)
 public:
  MXKFetchCourseAuxiliaryInfoResultObject() = default;
  PF_CODED_FIELDS(MXKFetchCourseAuxiliaryInfoResultObject)
};

// Changes a course's display settings; an absent value keeps the stored one.
class MXKUpdateCourseAuxiliaryInfoRequest : public KXTTaskRequest {
  // Names the course to change. The two settings below are independent: a null display mode or a
  // null zoom state means that this one is not being changed.
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  // A number, or null.
  MXK_PAYLOAD_PROPERTY(PFValue, classMemberDisplayMode, ClassMemberDisplayMode)
  MXK_PAYLOAD_PROPERTY(std::shared_ptr<const MXKZoomableCollectionViewState>, classMemberCollectionViewZoomState,
                       ClassMemberCollectionViewZoomState)
 public:
  MXKUpdateCourseAuxiliaryInfoRequest() = default;
  PF_CODED_FIELDS(MXKUpdateCourseAuxiliaryInfoRequest)
};
