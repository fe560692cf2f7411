/*
 * Registers the messages between service and provider for archiving and names the fields the
 * update request and its result add to their base classes. The hello adds none, so its encoding is
 * that of its base.
 */
#include "platform/gradekit/GKTContextProviderMessages.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFieldCoding.h"
#include "platform/gradekit/GKTError.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"

PF_REGISTER_CLASS(GKTContextProviderHelloRequest, KXTTaskRequest);
PF_REGISTER_CLASS(GKTUpdateDescendantsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(GKTUpdateDescendantsResultObject, KXTTaskResultObject);

void GKTContextProviderHelloRequest::encodeWithCoder(PFCoder& coder) const { KXTTaskRequest::encodeWithCoder(coder); }

PF_FIELDS(GKTUpdateDescendantsRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(contextPath))
PF_FIELDS(GKTUpdateDescendantsResultObject, KXTTaskResultObject, PFOmitAbsent, PF_FIELD(contexts))

std::shared_ptr<GKTUpdateDescendantsResultObject> GKTUpdateDescendantsResultObject::answerWithData(const PFData& data,
                                                                                                 PFErrorRef* error) {
  // Collected locally to tell two cases apart: a failed read passes on its own error, while a read
  // that yields neither object nor error is reported as GKTErrorInvalidProviderAnswer.
  PFErrorRef failure;
  auto answer = kxt_unarchiveObjectOfClass<GKTUpdateDescendantsResultObject>(data, &failure);
  // An archive of nothing is no answer either.
  if (!answer) PFSetError(error, failure ? failure : GKTErrorWithCodeAndUserInfo(GKTErrorInvalidProviderAnswer));
  return answer;
}
