/*
 * Registers two pairs of request and result, one for books and one for chapters, and lists the
 * fields each is coded by.
 */
#include "platform/lessonarykit/requests/LSKFetchBooksRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchBooksRequest, KXTTaskRequest);
PF_REGISTER_CLASS(LSKFetchBooksResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(LSKFetchChaptersRequest, KXTTaskRequest);
PF_REGISTER_CLASS(LSKFetchChaptersResultObject, KXTTaskResultObject);

// PFOmitAbsent is given for each of the four classes, so an absent optional is left out of the
// coded form.
PF_FIELDS(LSKFetchBooksRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(includeImages))
PF_FIELDS(LSKFetchBooksResultObject, KXTTaskResultObject, PFOmitAbsent, PF_FIELD(books))
PF_FIELDS(LSKFetchChaptersRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(identifier), PF_FIELD(identifierType),
          PF_FIELD(path))
PF_FIELDS(LSKFetchChaptersResultObject, KXTTaskResultObject, PFOmitAbsent, PF_FIELD(chapters))
