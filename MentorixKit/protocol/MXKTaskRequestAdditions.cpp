#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"

namespace {
// The address that keys a request's custom error among its associated values.
const char kCustomErrorKey = 0;
}  // namespace

PFErrorRef mxk_customError(const KXTTaskRequest& request) {
  return std::static_pointer_cast<const PFError>(request.associatedObject(&kCustomErrorKey));
}

void setMxk_customError(KXTTaskRequest& request, PFErrorRef error) {
  request.setAssociatedObject(&kCustomErrorKey, std::const_pointer_cast<PFError>(std::move(error)));
}

bool mxk_isRetryable(const KXTTaskRequest& request) {
  if (const auto* volume = dynamic_cast<const LSKSetVolumeRequest*>(&request)) return mxk_isRetryable(*volume);
  return true;
}

bool mxk_isRetryable(const LSKSetVolumeRequest& request) { return mxk_customError(request) == nullptr; }
