/*
 * Registers the result class and codes its links, as a set, for archiving.
 */
#include "MentorixKit/apps_sharing/MXKFetchSharedLinksResultObject.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(MXKFetchSharedLinksResultObject, KXTTaskResultObject);

PF_FIELDS(MXKFetchSharedLinksResultObject, KXTTaskResultObject, PF_FIELD(links).asSet())
