#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"

std::shared_ptr<MXKAgendaStore> MXKAgendaTaskOperation::agendaStore() {
  PF_ASSERT_MAIN_THREAD();
  return MXK::WB()->service<MXKAgendaStore>();
}

void MXKAgendaTaskOperation::didCancel() {
  std::weak_ptr<MXKAgendaTaskOperation> weak = sharedAs<MXKAgendaTaskOperation>();
  PFDispatchMain([weak] {
    if (auto operation = weak.lock()) operation->endIfExecutingWithError(MXKKXTError(KXTErrorCancelled));
  });
}

void MXKAgendaTaskOperation::endIfExecutingWithResultObject(std::shared_ptr<PFObject> result) {
  if (isExecuting()) endOperationWithResultObject(std::move(result));
}

void MXKAgendaTaskOperation::endIfExecutingWithError(PFErrorRef error) {
  if (!error) error = MXKError(MXKErrorCodeUnknown);
  if (isExecuting()) endOperationWithError(std::move(error));
}
