/*
 * Attaches an error to a task request and decides from it whether a failed request may be sent
 * again. The error sits among the request's associated objects under one private key, so request
 * classes need no field for it. The through-wrapper lookup and the general retry rule also look
 * one level into a pair or device wrapper.
 */
#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"

#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "platform/lessonarykit/requests/LSKAssignUserRequest.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"

namespace {
// The address that keys a request's custom error among its associated values.
const char kCustomErrorKey = 0;

// The pointer is borrowed from the wrapper and must not outlive it. Null means no wrapper, or a
// wrapper that holds no request.
const KXTTaskRequest* wrappedRequestOf(const KXTTaskRequest& request) {
  if (const auto* pair = dynamic_cast<const MXKStudentDevicePairRequest*>(&request)) return pair->remoteRequest().get();
  if (const auto* device = dynamic_cast<const MXKRemoteDeviceRequest*>(&request)) return device->remoteRequest().get();
  return nullptr;
}
}  // namespace

PFErrorRef mxk_customError(const KXTTaskRequest& request) {
  return std::static_pointer_cast<const PFError>(request.associatedObject(&kCustomErrorKey));
}

void setMxk_customError(KXTTaskRequest& request, PFErrorRef error) {
  // The const is cast off just for storage; the getter puts it back.
  request.setAssociatedObject(&kCustomErrorKey, std::const_pointer_cast<PFError>(std::move(error)));
}

PFErrorRef mxk_customErrorThroughWrapper(const KXTTaskRequest& request) {
  if (auto own = mxk_customError(request)) return own;
  if (const auto* wrapped = wrappedRequestOf(request)) return mxk_customError(*wrapped);
  return nullptr;
}

bool mxk_isRetryable(const KXTTaskRequest& request) {
  const KXTTaskRequest* wrapped = wrappedRequestOf(request);
  const KXTTaskRequest& sent = wrapped ? *wrapped : request;
  const bool hasCustomError = mxk_customErrorThroughWrapper(request) != nullptr;
  // The class is taken from the inner request but the error from either, so a device wrapper with
  // an error around an LSKLockRequest without one gives false.
  if (dynamic_cast<const LSKSetVolumeRequest*>(&sent) || dynamic_cast<const LSKLockRequest*>(&sent) ||
      dynamic_cast<const LSKAssignUserRequest*>(&sent))
    return !hasCustomError;
  return true;
}

bool mxk_isRetryable(const LSKSetVolumeRequest& request) { return mxk_customError(request) == nullptr; }
