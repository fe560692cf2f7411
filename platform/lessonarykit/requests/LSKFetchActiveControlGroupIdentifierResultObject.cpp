/*
 * Registers the result and lists its one field for coding.
 */
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierResultObject.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchActiveControlGroupIdentifierResultObject, KXTTaskResultObject);

// The list omits absent fields, but this one is marked to go out as null instead.
PF_FIELDS(LSKFetchActiveControlGroupIdentifierResultObject, KXTTaskResultObject, PFOmitAbsent,
          PF_FIELD(groupIdentifier).nullWhenAbsent())
