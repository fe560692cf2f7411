/*
 * Registers the two wrapper requests with their coded fields and finds the request inside a
 * wrapper. Both overloads of mxk_remoteRequest use one helper, so either kind of operation is
 * unwrapped by the same rule.
 */
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"

#include "MentorixKit/protocol/MXKPayloadCoding.h"

PF_REGISTER_CLASS(MXKRemoteDeviceRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKStudentDevicePairRequest, KXTTaskRequest);

PF_FIELDS(MXKRemoteDeviceRequest, KXTTaskRequest, PF_FIELD(remoteRequest), PF_FIELD(deviceIdentifier))

PF_FIELDS(MXKStudentDevicePairRequest, KXTTaskRequest, PF_FIELD(studentDevicePairIdentifier), PF_FIELD(remoteRequest))

namespace {
// Peels one layer only: a pair request around a device request gives that device request. An empty
// wrapper gives null.
std::shared_ptr<KXTTaskRequest> unwrapped(const std::shared_ptr<KXTTaskRequest>& request) {
  if (auto pair = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(request)) return pair->remoteRequest();
  if (auto device = std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(request)) return device->remoteRequest();
  return request;
}
}  // namespace

std::shared_ptr<KXTTaskRequest> mxk_remoteRequest(const KXTTaskOperation& operation) {
  return unwrapped(operation.request());
}

std::shared_ptr<KXTTaskRequest> mxk_remoteRequest(const KXTRemoteTaskOperation& operation) {
  return unwrapped(operation.request());
}
