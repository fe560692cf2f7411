/*
 * Registers the bookmark class and names its fields for the shared field helpers, nested children
 * included.
 */
#include "platform/lessonarykit/values/LSKBookmark.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKBookmark, PFObject);

PF_ROOT_FIELDS(LSKBookmark, PFOmitAbsent, PF_FIELD(name), PF_FIELD(URL), PF_FIELD(folder), PF_FIELD(children),
               PF_FIELD(favoritesFolder), PF_FIELD(readingListFolder))

std::string LSKBookmark::description() const { return PFFieldsDescription(*this); }
