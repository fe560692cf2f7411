/*
 * Registers the bookmarks request and its result; only the result has a field list, as the request
 * adds no members.
 */
#include "platform/lessonarykit/requests/LSKFetchBroviaBookmarksRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKFetchBroviaBookmarksRequest, KXTTaskRequest);
PF_REGISTER_CLASS(LSKFetchBroviaBookmarksResultObject, KXTTaskResultObject);

PF_FIELDS(LSKFetchBroviaBookmarksResultObject, KXTTaskResultObject, PFOmitAbsent, PF_FIELD(bookmarks))
