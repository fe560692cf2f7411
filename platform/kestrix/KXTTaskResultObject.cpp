/*
 * Registers the result base, which codes no fields of its own, and guards the kept archive with a
 * mutex so threads may share it.
 */
#include "platform/kestrix/KXTTaskResultObject.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(KXTTaskResultObject, PFObject);
void KXTTaskResultObject::encodeWithCoder(PFCoder&) const {}

std::shared_ptr<const PFData> KXTTaskResultObject::keptArchive() const {
  std::lock_guard lock(keptMutex_);
  return keptArchive_;
}

void KXTTaskResultObject::keepArchive(std::shared_ptr<const PFData> archive) const {
  std::lock_guard lock(keptMutex_);
  keptArchive_ = std::move(archive);
}
