/*
 * Registers the share request and lists its eight coded fields, limiting the classes admitted
 * inside sandboxExtensions.
 */
#include "platform/lessonarykit/requests/LSKShareRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKShareRequest, KXTTaskRequest);

namespace {
// The tokens are data; nothing else is admitted.
const PFAllowedClasses& tokenClasses() {
  // Built once, on the first call, and then shared, so the returned reference stays valid for
  // later calls.
  static const PFAllowedClasses classes{PFDataClassName};
  return classes;
}
}  // namespace

PF_FIELDS(LSKShareRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(courseIdentifier).nullWhenAbsent(),
          PF_FIELD(targetType), PF_FIELD(targetIdentifier), PF_FIELD(urls), PF_FIELD(shareDescription),
          PF_FIELD(sourceBundleIdentifier), PF_FIELD(previewImageData), PF_FIELD(sandboxExtensions).allowing(tokenClasses))
