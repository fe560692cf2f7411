/*
 * Describes a course in one line, with counts in place of the people themselves.
 */
#include "platform/lessonarykit/vsm/LSKVSMCourse.h"

#include "platform/foundation/PFFormat.h"

std::string LSKVSMCourse::description() const {
  return PFFormat("<%@: %@ \"%@\" teachers=%lu students=%lu>", className(), f_.identifier, f_.name,
                  f_.users.size(), f_.trustedUsers.size());
}
