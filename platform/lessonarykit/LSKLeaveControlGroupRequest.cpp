/*
 * Archives a request that pairs a group identifier object with a list of leader identifier
 * strings.
 */
#include "platform/lessonarykit/LSKLeaveControlGroupRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKLeaveControlGroupRequest, KXTTaskRequest);

LSKLeaveControlGroupRequest::LSKLeaveControlGroupRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      groupIdentifier_(coder.decodeObjectOfClass<FWFControlGroupIdentifier>("groupIdentifier")),
      leaderIdentifiers_(lsk_coding::decodeStrings(coder, "leaderIdentifiers")) {}

void LSKLeaveControlGroupRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  // The group is a nested object and the leaders a plain list, so each needs its own coding call,
  // mirrored in the constructor.
  coder.encodeObject(groupIdentifier_, "groupIdentifier");
  lsk_coding::encodeList(coder, leaderIdentifiers_, "leaderIdentifiers");
}
