/*
 * Registers the application value class under PFObject and lists its fields for the generic field
 * coding and description.
 */
#include "platform/lessonarykit/values/LSKApplication.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKApplication, PFObject);

PF_ROOT_FIELDS(LSKApplication, PF_FIELD(bundleIdentifier), PF_FIELD(name), PF_FIELD(shortVersionString),
               PF_FIELD(iconData), PF_FIELD(badgeIconData))

std::string LSKApplication::description() const { return PFFieldsDescription(*this); }
