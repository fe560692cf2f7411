/*
 * Hands both calls unchanged to the foundation's keyed archiver and unarchiver, so results and
 * errors are theirs; the header's typed template comes through the second function here.
 */
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"

#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

std::optional<PFData> kxt_archivedDataWithRootObject(const PFValue& root, PFErrorRef* error) {
  return PFKeyedArchiver::archivedDataWithRootObject(root, error);
}

std::shared_ptr<PFObject> kxt_unarchiveObjectOfClasses(const PFAllowedClasses& allowed, const PFData& data,
                                                       PFErrorRef* error) {
  return PFKeyedUnarchiver::unarchiveObjectOfClasses(allowed, data, error);
}
