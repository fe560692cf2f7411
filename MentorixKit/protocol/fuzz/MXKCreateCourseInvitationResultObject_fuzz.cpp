// Decodes arbitrary bytes as a keyed archive of the answer to a standalone
// invitation request (what the app or the tool reads from the daemon), with
// the invitation inside: nothing may crash, and what decodes archives again
// to an archive that decodes to the same invitation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MentorixKit/protocol/MXKCreateCourseInvitationResultObject.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static PFScopedLogThreshold quiet(PFLogLevel::Fault);
  auto result = kxt_unarchiveObjectOfClass<MXKCreateCourseInvitationResultObject>(PFData(bytes, bytes + size));
  if (!result) return 0;
  (void)result->description();
  auto archived = kxt_archivedDataWithRootObject(PFValue(std::static_pointer_cast<PFObject>(result)));
  if (!archived) std::abort();
  auto again = kxt_unarchiveObjectOfClass<MXKCreateCourseInvitationResultObject>(*archived);
  if (!again) std::abort();
  const auto& first = result->invitation();
  const auto& second = again->invitation();
  if ((first == nullptr) != (second == nullptr)) std::abort();
  if (first && (first->courseName() != second->courseName() ||
                first->anchorCertificateDatas() != second->anchorCertificateDatas() ||
                first->mentorixName() != second->mentorixName()))
    std::abort();
  return 0;
}
