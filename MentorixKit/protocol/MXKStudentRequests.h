#pragma once
// Requests that read the students of a course, add and remove students,
// accept a request to leave a course, read and edit student groups, search
// the school directory page by page and read its locations, with the result
// objects they answer.

#include <cstdint>
#include <optional>
#include <string>

#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class MXKFetchStudentsRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(MXKStringList, studentIdentifiers, StudentIdentifiers)
 public:
  MXKFetchStudentsRequest() = default;
  PF_CODED_FIELDS(MXKFetchStudentsRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKFetchStudentsResultObject"; }
};

class MXKAddStudentsToCourseRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(MXKStringList, studentIdentifiers, StudentIdentifiers)
 public:
  MXKAddStudentsToCourseRequest() = default;
  PF_CODED_FIELDS(MXKAddStudentsToCourseRequest)
};

// Removes students from a course.
class MXKDeleteStudentsRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKStringList, studentIdentifiers, StudentIdentifiers)
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
 public:
  MXKDeleteStudentsRequest() = default;
  PF_CODED_FIELDS(MXKDeleteStudentsRequest)
};

// Accepts one student's request to leave a course.
class MXKAcceptRequestToUnenrollRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, studentIdentifier, StudentIdentifier)
 public:
  MXKAcceptRequestToUnenrollRequest() = default;
  PF_CODED_FIELDS(MXKAcceptRequestToUnenrollRequest)
};

class MXKFetchStudentGroupsRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(MXKStringList, groupIdentifiers, GroupIdentifiers)
 public:
  MXKFetchStudentGroupsRequest() = default;
  PF_CODED_FIELDS(MXKFetchStudentGroupsRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKFetchStudentGroupsResultObject"; }
};

class MXKCreateStudentGroupRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, groupName, GroupName)
  MXK_PAYLOAD_PROPERTY(MXKStringList, studentIdentifiers, StudentIdentifiers)
  // Position among the course's groups; absent is not 0.
  MXK_PAYLOAD_PROPERTY(std::optional<std::int64_t>, displayRank, DisplayRank)
 public:
  MXKCreateStudentGroupRequest() = default;
  PF_CODED_FIELDS(MXKCreateStudentGroupRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKCreateStudentGroupResultObject"; }
};

class MXKCreateStudentGroupResultObject : public KXTTaskResultObject {
  // The new group's identifier.
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, groupIdentifier, GroupIdentifier)
 public:
  MXKCreateStudentGroupResultObject() = default;
  PF_CODED_FIELDS(MXKCreateStudentGroupResultObject)
};

// Starts a directory search for students or, with searchingForMentorixs, for
// teachers. The session's identifier reaches the client as a notification of
// the running operation; pages are read with MXKAdvanceDirectorySearchRequest.
class MXKSearchDirectoryRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, searchString, SearchString)
  MXK_PAYLOAD_PROPERTY(std::int64_t, pageSize, PageSize)
 public:
  MXKSearchDirectoryRequest() = default;
  PF_CODED_FIELDS(MXKSearchDirectoryRequest)

  bool isGivenNameSortedFirst() const { return givenNameSortedFirst_; }
  void setGivenNameSortedFirst(bool value) { givenNameSortedFirst_ = value; }
  bool isSearchingForMentorixs() const { return searchingForMentorixs_; }
  void setSearchingForMentorixs(bool value) { searchingForMentorixs_ = value; }

 private:
  bool givenNameSortedFirst_ = false;
  bool searchingForMentorixs_ = false;
};

// The next page of a running search.
class MXKAdvanceDirectorySearchRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<PFUUID>, searchSessionID, SearchSessionID)
 public:
  MXKAdvanceDirectorySearchRequest() = default;
  PF_CODED_FIELDS(MXKAdvanceDirectorySearchRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKAdvanceDirectorySearchResultObject"; }
};

class MXKFetchVSMLocationsRequest : public KXTTaskRequest {
 public:
  MXKFetchVSMLocationsRequest() = default;
  explicit MXKFetchVSMLocationsRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  std::string whitelistedClassForResultObject() const override { return "MXKFetchVSMLocationsResultObject"; }
};
