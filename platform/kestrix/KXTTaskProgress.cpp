/*
 * Registers the progress class and codes its two counts as native fields.
 */
#include "platform/kestrix/KXTTaskProgress.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(KXTTaskProgress, PFObject);

PF_ROOT_FIELDS(KXTTaskProgress, PF_FIELD(totalUnitCount).native(), PF_FIELD(completedUnitCount).native())
