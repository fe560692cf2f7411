#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"

#include "MentorixKit/protocol/MXKPayloadCoding.h"

PF_REGISTER_CLASS(MXKRemoteDeviceRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKStudentDevicePairRequest, KXTTaskRequest);

using namespace MXKPayloadCoding;

MXKRemoteDeviceRequest::MXKRemoteDeviceRequest(PFCoder& coder)
    : KXTTaskRequest(coder) {
  remoteRequest_ = coder.decodeObjectOfClass<KXTTaskRequest>("remoteRequest");
  deviceIdentifier_ = coder.decodeStringForKey("deviceIdentifier");
}

void MXKRemoteDeviceRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(remoteRequest_, "remoteRequest");
  encodeString(coder, deviceIdentifier_, "deviceIdentifier");
}

MXKStudentDevicePairRequest::MXKStudentDevicePairRequest(PFCoder& coder)
    : KXTTaskRequest(coder) {
  studentDevicePairIdentifier_ = coder.decodeObjectOfClass<MXKStudentDevicePairIdentifier>("studentDevicePairIdentifier");
  remoteRequest_ = coder.decodeObjectOfClass<KXTTaskRequest>("remoteRequest");
}

void MXKStudentDevicePairRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(studentDevicePairIdentifier_, "studentDevicePairIdentifier");
  coder.encodeObject(remoteRequest_, "remoteRequest");
}

namespace {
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
