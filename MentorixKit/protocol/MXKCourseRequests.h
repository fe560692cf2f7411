/*
 * Declares the messages as plain value holders: a caller creates a request, fills its properties
 * and sends it, and whitelistedClassForResultObject names the class expected as the answer.
 * Requests without that override, such as update and delete, leave the matter to KXTTaskRequest.
 * The properties come from MXK_PAYLOAD_PROPERTY, and PF_CODED_FIELDS goes with the PF_FIELDS list
 * of the same class in the source file. Nothing here checks values, so a request can be created
 * and sent with its properties unset.
 */
#pragma once
// Requests that read and change courses, teachers, the active class, course
// expirations, per-course display settings and device groups, with the
// result objects they answer.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/KXTTaskResultObject.h"

using MXKCourseIdentifierList = std::optional<std::vector<FWFControlGroupIdentifierRef>>;

// Selects courses by identifier. The list type is optional, so a list that was never set stays
// distinct from one that is set but empty, and code that handles the request can tell them apart.
class MXKFetchCoursesRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKCourseIdentifierList, courseIdentifiers, CourseIdentifiers)
 public:
  MXKFetchCoursesRequest() = default;
  // A property added to the class also needs an entry in its PF_FIELDS list; declaring it here
  // alone does not put it there.
  PF_CODED_FIELDS(MXKFetchCoursesRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKFetchCoursesResultObject"; }
};

// Describes a new course, so unlike the update request it has no property for an existing course
// identifier.
class MXKCreateCourseRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, courseName, CourseName)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, courseSubtitle, CourseSubtitle)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, courseDescription, CourseDescription)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, courseBackgroundName, CourseBackgroundName)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, courseMascotImageName, CourseMascotImageName)
  MXK_PAYLOAD_PROPERTY(MXKStringList, mentorixIdentifiers, MentorixIdentifiers)
  MXK_PAYLOAD_PROPERTY(MXKStringList, studentIdentifiers, StudentIdentifiers)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, locationIdentifier, LocationIdentifier)
 public:
  MXKCreateCourseRequest() = default;
  // The first five parameters and the last share one type, so the compiler accepts swapped
  // arguments. Keep the order name, subtitle, description, background, mascot. The arguments are
  // taken by value and moved into the fields, so a caller may move its strings in.
  MXKCreateCourseRequest(std::optional<std::string> name, std::optional<std::string> subtitle,
                         std::optional<std::string> description, std::optional<std::string> backgroundName,
                         std::optional<std::string> mascotImageName, MXKStringList mentorixIdentifiers,
                         MXKStringList studentIdentifiers, std::optional<std::string> locationIdentifier);
  PF_CODED_FIELDS(MXKCreateCourseRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKCreateCourseResultObject"; }
};

// No student list and no location: students change through the student requests.
class MXKUpdateCourseRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, courseName, CourseName)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, courseSubtitle, CourseSubtitle)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, courseDescription, CourseDescription)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, courseBackgroundName, CourseBackgroundName)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, courseMascotImageName, CourseMascotImageName)
  MXK_PAYLOAD_PROPERTY(MXKStringList, mentorixIdentifiers, MentorixIdentifiers)
 public:
  // The only constructor declared here takes no values, so the course identifier has to be set
  // afterwards; a fresh request names no course.
  MXKUpdateCourseRequest() = default;
  PF_CODED_FIELDS(MXKUpdateCourseRequest)
};

// The identifier is the whole payload, and no result class is named, so a caller has no
// course-specific answer to read.
class MXKDeleteCourseRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
 public:
  MXKDeleteCourseRequest() = default;
  PF_CODED_FIELDS(MXKDeleteCourseRequest)
};

// The teachers of a course and the current teacher.
class MXKFetchMentorixsRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
 public:
  MXKFetchMentorixsRequest() = default;
  PF_CODED_FIELDS(MXKFetchMentorixsRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKFetchMentorixsResultObject"; }
};

// Has no payload, so the coder constructor only passes the coder on to the base class and the
// source file holds no field list for it.
class MXKFetchActiveControlGroupIdentifierRequest : public KXTTaskRequest {
 public:
  // Spelled out because declaring the coder constructor below stops the language from supplying a
  // default one.
  MXKFetchActiveControlGroupIdentifierRequest() = default;
  explicit MXKFetchActiveControlGroupIdentifierRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  // The class is named by a string, which the compiler cannot check: renaming the result class
  // means changing this text and its registration too.
  std::string whitelistedClassForResultObject() const override {
    return "MXKFetchActiveControlGroupIdentifierResultObject";
  }
};

class MXKFetchActiveControlGroupIdentifierResultObject : public KXTTaskResultObject {
  // Null when no class is active.
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, groupIdentifier, GroupIdentifier)
 public:
  MXKFetchActiveControlGroupIdentifierResultObject() = default;
  PF_CODED_FIELDS(MXKFetchActiveControlGroupIdentifierResultObject)
};

// Makes a course the active class; with no identifier, ends the active class.
class MXKSetActiveControlGroupRequest : public KXTTaskRequest {
  // A default-constructed request carries no identifier, which is the form that ends the active
  // class. Set this before sending when a class is meant to start.
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, groupIdentifier, GroupIdentifier)
 public:
  MXKSetActiveControlGroupRequest() = default;
  PF_CODED_FIELDS(MXKSetActiveControlGroupRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKSetActiveControlGroupResultObject"; }
};

// The class started; what replacing its damaged or missing teacher identity
// means, when it had to be replaced.
class MXKSetActiveControlGroupResultObject : public KXTTaskResultObject {
  // Unset when no identity had to be replaced. A text here accompanies a class that did start, so
  // it is not to be read as a failure.
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, teacherIdentityProblem, TeacherIdentityProblem)
 public:
  MXKSetActiveControlGroupResultObject() = default;
  PF_CODED_FIELDS(MXKSetActiveControlGroupResultObject)
};

// Shares its list type with the courses request but is coded as a set. The vector itself does not
// enforce this: a list of A, A, B stands for the two members A and B, and callers should attach no
// meaning to the order.
class MXKFetchCourseExpirationsRequest : public KXTTaskRequest {
  // A set: members unique by identifier equality.
  MXK_PAYLOAD_PROPERTY(MXKCourseIdentifierList, courseIdentifiers, CourseIdentifiers)
 public:
  MXKFetchCourseExpirationsRequest() = default;
  PF_CODED_FIELDS(MXKFetchCourseExpirationsRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKFetchCourseExpirationsResultObject"; }
};

// The per-course display settings.
class MXKFetchCourseAuxiliaryInfoRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
 public:
  MXKFetchCourseAuxiliaryInfoRequest() = default;
  PF_CODED_FIELDS(MXKFetchCourseAuxiliaryInfoRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKFetchCourseAuxiliaryInfoResultObject"; }
};

class MXKFetchDeviceGroupsRequest : public KXTTaskRequest {
  // Device groups are named by a string list, not by the control group identifiers that the course
  // requests use.
  MXK_PAYLOAD_PROPERTY(MXKStringList, deviceGroupIdentifiers, DeviceGroupIdentifiers)
 public:
  MXKFetchDeviceGroupsRequest() = default;
  PF_CODED_FIELDS(MXKFetchDeviceGroupsRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKFetchDeviceGroupsResultObject"; }
};
