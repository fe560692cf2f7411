/*
 * Registers the request and its result for coding and lists the fields that are coded; a property
 * added in the header needs an entry here as well.
 */
#include "MentorixKit/catalog/MXKInjectBloatedStudentRequest.h"

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/protocol/MXKPayloadCoding.h"

PF_REGISTER_CLASS(MXKInjectBloatedStudentRequest, KXTTaskRequest);
// This class name also stands as a string in the request's whitelistedClassForResultObject, so a
// rename must change both.
PF_REGISTER_CLASS(MXKInjectBloatedStudentResultObject, KXTTaskResultObject);

PF_FIELDS(MXKInjectBloatedStudentRequest, KXTTaskRequest,
          PF_FIELD(courseIdentifier),
          PF_FIELD(options),
          PF_FIELD(prefixCount))

PF_FIELDS(MXKInjectBloatedStudentResultObject, KXTTaskResultObject,
          PF_FIELD(student),
          PF_FIELD(activeCertificateCommonName),
          PF_FIELD(stagedCertificateCommonName))
