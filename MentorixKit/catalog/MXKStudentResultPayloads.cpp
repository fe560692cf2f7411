/*
 * Registers the payload classes by name and lists the fields each one archives. The value types
 * are included here because the header only declares them forward, while coding their contents
 * needs the full definitions.
 */
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"

#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/protocol/MXKPayloadCoding.h"

// Each class is registered with its direct base, requests under one and results under the other; a
// new payload needs a registration here and a field list below.
PF_REGISTER_CLASS(MXKFetchStudentsResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKFetchStudentGroupsResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKUpdateStudentGroupRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKDeleteStudentGroupRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKDenyRequestToUnenrollRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKLookupStudentsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKLookupStudentsResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKFetchVSMLocationsResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKAdvanceDirectorySearchResultObject, KXTTaskResultObject);

// A field list has to keep up with the properties in the header: a property that isn't listed here
// isn't part of what the class codes.
PF_FIELDS(MXKFetchStudentsResultObject, KXTTaskResultObject, PF_FIELD(studentsByIdentifier))

PF_FIELDS(MXKFetchStudentGroupsResultObject, KXTTaskResultObject, PF_FIELD(groupsByIdentifier))

PF_FIELDS(MXKUpdateStudentGroupRequest, KXTTaskRequest, PF_FIELD(group))

PF_FIELDS(MXKDeleteStudentGroupRequest, KXTTaskRequest, PF_FIELD(group))

// The base's own fields are written too: the decoder lets the base read them.

PF_FIELDS(MXKDenyRequestToUnenrollRequest, KXTTaskRequest, PF_FIELD(courseIdentifier), PF_FIELD(studentIdentifier))

PF_FIELDS(MXKLookupStudentsRequest, KXTTaskRequest, PF_FIELD(studentIdentifiers))

PF_FIELDS(MXKLookupStudentsResultObject, KXTTaskResultObject, PF_FIELD(studentsByIdentifier))

PF_FIELDS(MXKFetchVSMLocationsResultObject, KXTTaskResultObject, PF_FIELD(locations))

PF_FIELDS(MXKAdvanceDirectorySearchResultObject, KXTTaskResultObject, PF_FIELD(students))
