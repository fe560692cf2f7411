/*
 * Defines payloads as plain property holders: each class declares its properties, a default
 * constructor for the sender to fill, and its coding. The matching field lists and registrations
 * are in the source file, so a property added here must be added there too. Most properties are
 * optional or pointers, so a handler has to check that a value is present before using it.
 */
#pragma once
// Result objects of the student, group and directory requests, and the
// requests that carry catalog values (a group) or that only the handlers
// here serve (deny an unenrol request, look students up).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/KXTTaskResultObject.h"

// Forward declarations are enough for shared pointers and keep the catalog headers out of this
// one; code that looks inside the values must include them itself.
class MXKLocation;
class MXKStudent;
class MXKTeacherCreatedGroup;

using MXKStudentsByIdentifier = std::optional<std::map<std::string, std::shared_ptr<MXKStudent>>>;

// An absent map differs from an empty one: the fetch handler always sets the map, so no matches
// gives an empty map.
class MXKFetchStudentsResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(MXKStudentsByIdentifier, studentsByIdentifier, StudentsByIdentifier)
 public:
  MXKFetchStudentsResultObject() = default;
  PF_CODED_FIELDS(MXKFetchStudentsResultObject)
};

using MXKGroupsByIdentifier = std::optional<std::map<std::string, std::shared_ptr<MXKTeacherCreatedGroup>>>;

// The value type is the teacher-created group, so other kinds of group can't be put in this
// result.
class MXKFetchStudentGroupsResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(MXKGroupsByIdentifier, groupsByIdentifier, GroupsByIdentifier)
 public:
  MXKFetchStudentGroupsResultObject() = default;
  PF_CODED_FIELDS(MXKFetchStudentGroupsResultObject)
};

// A group as the app has edited it.
class MXKUpdateStudentGroupRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::shared_ptr<MXKTeacherCreatedGroup>, group, Group)
 public:
  MXKUpdateStudentGroupRequest() = default;
  PF_CODED_FIELDS(MXKUpdateStudentGroupRequest)
};

// Same shape as the update request, but the handler uses the group only to find the stored one by
// identifier.
class MXKDeleteStudentGroupRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::shared_ptr<MXKTeacherCreatedGroup>, group, Group)
 public:
  MXKDeleteStudentGroupRequest() = default;
  PF_CODED_FIELDS(MXKDeleteStudentGroupRequest)
};

// Tells a student's device that its request to leave a course was declined.
class MXKDenyRequestToUnenrollRequest : public KXTTaskRequest {
  // The course and the student together identify the declined request; either can be absent as far
  // as the type is concerned.
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, studentIdentifier, StudentIdentifier)
 public:
  MXKDenyRequestToUnenrollRequest() = default;
  PF_CODED_FIELDS(MXKDenyRequestToUnenrollRequest)
};

class MXKLookupStudentsRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKStringList, studentIdentifiers, StudentIdentifiers)
 public:
  MXKLookupStudentsRequest() = default;
  // The class name returned below is plain text that the compiler can't check; it must change
  // together with the result class and its registration.
  PF_CODED_FIELDS(MXKLookupStudentsRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKLookupStudentsResultObject"; }
};

// Shares the map type of the student fetch result but is a separate class, so the lookup request
// can name it as its own result.
class MXKLookupStudentsResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(MXKStudentsByIdentifier, studentsByIdentifier, StudentsByIdentifier)
 public:
  MXKLookupStudentsResultObject() = default;
  PF_CODED_FIELDS(MXKLookupStudentsResultObject)
};

// A list rather than a map, so the order of the locations is kept.
class MXKFetchVSMLocationsResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(std::optional<std::vector<std::shared_ptr<MXKLocation>>>, locations, Locations)
 public:
  MXKFetchVSMLocationsResultObject() = default;
  PF_CODED_FIELDS(MXKFetchVSMLocationsResultObject)
};

// Also a list, which keeps the students in the order the sender put them.
class MXKAdvanceDirectorySearchResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(std::optional<std::vector<std::shared_ptr<MXKStudent>>>, students, Students)
 public:
  MXKAdvanceDirectorySearchResultObject() = default;
  PF_CODED_FIELDS(MXKAdvanceDirectorySearchResultObject)
};
