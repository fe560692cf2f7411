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

class MXKFetchCoursesRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKCourseIdentifierList, courseIdentifiers, CourseIdentifiers)
 public:
  MXKFetchCoursesRequest() = default;
  explicit MXKFetchCoursesRequest(PFCoder& coder);
  std::string whitelistedClassForResultObject() const override { return "MXKFetchCoursesResultObject"; }
  void encodeWithCoder(PFCoder& coder) const override;
};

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
  MXKCreateCourseRequest(std::optional<std::string> name, std::optional<std::string> subtitle,
                         std::optional<std::string> description, std::optional<std::string> backgroundName,
                         std::optional<std::string> mascotImageName, MXKStringList mentorixIdentifiers,
                         MXKStringList studentIdentifiers, std::optional<std::string> locationIdentifier);
  explicit MXKCreateCourseRequest(PFCoder& coder);
  std::string whitelistedClassForResultObject() const override { return "MXKCreateCourseResultObject"; }
  void encodeWithCoder(PFCoder& coder) const override;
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
  MXKUpdateCourseRequest() = default;
  explicit MXKUpdateCourseRequest(PFCoder& coder);
  void encodeWithCoder(PFCoder& coder) const override;
};

class MXKDeleteCourseRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
 public:
  MXKDeleteCourseRequest() = default;
  explicit MXKDeleteCourseRequest(PFCoder& coder);
  void encodeWithCoder(PFCoder& coder) const override;
};

// The teachers of a course and the current teacher.
class MXKFetchMentorixsRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
 public:
  MXKFetchMentorixsRequest() = default;
  explicit MXKFetchMentorixsRequest(PFCoder& coder);
  std::string whitelistedClassForResultObject() const override { return "MXKFetchMentorixsResultObject"; }
  void encodeWithCoder(PFCoder& coder) const override;
};

class MXKFetchActiveControlGroupIdentifierRequest : public KXTTaskRequest {
 public:
  MXKFetchActiveControlGroupIdentifierRequest() = default;
  explicit MXKFetchActiveControlGroupIdentifierRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  std::string whitelistedClassForResultObject() const override {
    return "MXKFetchActiveControlGroupIdentifierResultObject";
  }
};

class MXKFetchActiveControlGroupIdentifierResultObject : public KXTTaskResultObject {
  // Null when no class is active.
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, groupIdentifier, GroupIdentifier)
 public:
  MXKFetchActiveControlGroupIdentifierResultObject() = default;
  explicit MXKFetchActiveControlGroupIdentifierResultObject(PFCoder& coder);
  void encodeWithCoder(PFCoder& coder) const override;
};

// Makes a course the active class; with no identifier, ends the active class.
class MXKSetActiveControlGroupRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, groupIdentifier, GroupIdentifier)
 public:
  MXKSetActiveControlGroupRequest() = default;
  explicit MXKSetActiveControlGroupRequest(PFCoder& coder);
  void encodeWithCoder(PFCoder& coder) const override;
};

class MXKFetchCourseExpirationsRequest : public KXTTaskRequest {
  // A set: members unique by identifier equality.
  MXK_PAYLOAD_PROPERTY(MXKCourseIdentifierList, courseIdentifiers, CourseIdentifiers)
 public:
  MXKFetchCourseExpirationsRequest() = default;
  explicit MXKFetchCourseExpirationsRequest(PFCoder& coder);
  std::string whitelistedClassForResultObject() const override { return "MXKFetchCourseExpirationsResultObject"; }
  void encodeWithCoder(PFCoder& coder) const override;
};

// The per-course display settings.
class MXKFetchCourseAuxiliaryInfoRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
 public:
  MXKFetchCourseAuxiliaryInfoRequest() = default;
  explicit MXKFetchCourseAuxiliaryInfoRequest(PFCoder& coder);
  std::string whitelistedClassForResultObject() const override { return "MXKFetchCourseAuxiliaryInfoResultObject"; }
  void encodeWithCoder(PFCoder& coder) const override;
};

class MXKFetchDeviceGroupsRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKStringList, deviceGroupIdentifiers, DeviceGroupIdentifiers)
 public:
  MXKFetchDeviceGroupsRequest() = default;
  explicit MXKFetchDeviceGroupsRequest(PFCoder& coder);
  std::string whitelistedClassForResultObject() const override { return "MXKFetchDeviceGroupsResultObject"; }
  void encodeWithCoder(PFCoder& coder) const override;
};
