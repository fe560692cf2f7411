#include "MentorixKit/catalog/MXKQPFBackedACLUpdater.h"

#include "MentorixKit/catalog/MXKAddProcessToACLForEDUIdentityOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"

void MXKQPFBackedACLUpdater::addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID,
                                                                   Completion completion) {
  // The nil check sits further out in the chain; a bare updater treats a
  // missing ID as nothing to do.
  if (!persistentID || persistentID->empty()) {
    if (completion) completion(nullptr);
    return;
  }
  auto operation = std::make_shared<MXKAddProcessToACLForEDUIdentityOperation>(*persistentID);
  operation->addTargetSelectorForOperationEvents(
      nullptr,
      [completion = std::move(completion)](const KXTOperationRef& op) {
        if (completion) completion(op->error());
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}
