/*
 * Registers the requests for students, groups and directory search, and one result object, under
 * their task base classes, and lists the properties that make up the coded form of those that have
 * any. The classes themselves hold plain values behind the accessors their header declares. Header
 * and lists have to be kept in step: a property added to a class there also needs its PF_FIELD
 * entry here.
 */
#include "MentorixKit/protocol/MXKStudentRequests.h"

#include "MentorixKit/protocol/MXKPayloadCoding.h"

PF_REGISTER_CLASS(MXKFetchStudentsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKAddStudentsToCourseRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKDeleteStudentsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKAcceptRequestToUnenrollRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchStudentGroupsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKCreateStudentGroupRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKCreateStudentGroupResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKSearchDirectoryRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKAdvanceDirectorySearchRequest, KXTTaskRequest);
// Has no field list below, because the class declares no properties: its decoding constructor
// hands the coder straight to KXTTaskRequest.
PF_REGISTER_CLASS(MXKFetchVSMLocationsRequest, KXTTaskRequest);

PF_FIELDS(MXKFetchStudentsRequest, KXTTaskRequest, PF_FIELD(studentIdentifiers), PF_FIELD(courseIdentifier))

PF_FIELDS(MXKAddStudentsToCourseRequest, KXTTaskRequest, PF_FIELD(courseIdentifier), PF_FIELD(studentIdentifiers))

PF_FIELDS(MXKDeleteStudentsRequest, KXTTaskRequest, PF_FIELD(studentIdentifiers), PF_FIELD(courseIdentifier))

PF_FIELDS(MXKAcceptRequestToUnenrollRequest, KXTTaskRequest, PF_FIELD(courseIdentifier), PF_FIELD(studentIdentifier))

PF_FIELDS(MXKFetchStudentGroupsRequest, KXTTaskRequest, PF_FIELD(courseIdentifier), PF_FIELD(groupIdentifiers))

PF_FIELDS(MXKCreateStudentGroupRequest, KXTTaskRequest,
          PF_FIELD(courseIdentifier),
          PF_FIELD(groupName),
          PF_FIELD(studentIdentifiers),
          PF_FIELD(displayRank))

PF_FIELDS(MXKCreateStudentGroupResultObject, KXTTaskResultObject, PF_FIELD(groupIdentifier))

PF_FIELDS(MXKSearchDirectoryRequest, KXTTaskRequest,
          PF_FIELD(courseIdentifier),
          PF_FIELD(searchString),
          PF_FIELD(searchingForMentorixs),
          PF_FIELD(givenNameSortedFirst),
          PF_FIELD(pageSize))

PF_FIELDS(MXKAdvanceDirectorySearchRequest, KXTTaskRequest, PF_FIELD(searchSessionID))
