/*
 * Registers the module's payload classes with the runtime and lists the coded fields of four of
 * them; the fetch request has no field of its own, so it codes through its base class alone.
 */
#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(MXKFetchPrintableGradekitContextProviderServicesResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKFetchGradekitApplicationContextTreesResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKSetGradekitContextSyncingStateRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchGradekitContextSyncingStateRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchGradekitContextSyncingStateResultObject, KXTTaskResultObject);

// The two list results take PFOmitAbsent, while the two classes with a plain bool do not, since a
// bool always holds a value.
PF_FIELDS(MXKFetchPrintableGradekitContextProviderServicesResultObject, KXTTaskResultObject, PFOmitAbsent,
          PF_FIELD(contextProviderServices))
PF_FIELDS(MXKFetchGradekitApplicationContextTreesResultObject, KXTTaskResultObject, PFOmitAbsent,
          PF_FIELD(applicationRootNodes))
PF_FIELDS(MXKSetGradekitContextSyncingStateRequest, KXTTaskRequest, PF_FIELD(syncingEnabled))
PF_FIELDS(MXKFetchGradekitContextSyncingStateResultObject, KXTTaskResultObject, PF_FIELD(syncingEnabled))

void MXKFetchGradekitContextSyncingStateRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
}

// An absent list and an empty one give the same text, because both become an empty array here.
std::string MXKFetchPrintableGradekitContextProviderServicesResultObject::description() const {
  PFValue::Array services;
  for (const auto& service : contextProviderServices_.value_or(Services::value_type{})) services.emplace_back(service);
  return PFValue(std::move(services)).description();
}
