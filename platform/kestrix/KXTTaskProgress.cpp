#include "platform/kestrix/KXTTaskProgress.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(KXTTaskProgress, PFObject);

KXTTaskProgress::KXTTaskProgress(PFCoder& coder)
    : totalUnitCount_(coder.decodeInt64ForKey("totalUnitCount")),
      completedUnitCount_(coder.decodeInt64ForKey("completedUnitCount")) {}

void KXTTaskProgress::encodeWithCoder(PFCoder& coder) const {
  coder.encodeInt64(totalUnitCount_, "totalUnitCount");
  coder.encodeInt64(completedUnitCount_, "completedUnitCount");
}
