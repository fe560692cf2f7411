#include "MentorixKit/protocol/MXKSharingRequests.h"

#include "MentorixKit/protocol/MXKPayloadCoding.h"

PF_REGISTER_CLASS(MXKShareRequest, LSKShareRequest);
PF_REGISTER_CLASS(MXKTrackShareRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKHostResourcesRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKDownloadResourcesResultObject, KXTTaskResultObject);
PF_REGISTER_ABSTRACT_CLASS(MXKAbstractSharedLinksRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKDeleteSharedLinksRequest, MXKAbstractSharedLinksRequest);
PF_REGISTER_CLASS(MXKTrashSharedLinksRequest, MXKAbstractSharedLinksRequest);
PF_REGISTER_CLASS(MXKUntrashSharedLinksRequest, MXKAbstractSharedLinksRequest);
PF_REGISTER_CLASS(MXKFetchSharedLinksRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchPrintableGradekitContextProviderServicesRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchGradekitApplicationContextTreesRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKGradekitUpdateDescendantsForContextRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKObserveGradekitDataStoreRequest, KXTTaskRequest);

using namespace MXKPayloadCoding;

MXKShareRequest::MXKShareRequest(PFCoder& coder) : LSKShareRequest(coder) {
  observingUUID_ = coder.decodeUUIDForKey("observingUUID");
}

void MXKShareRequest::encodeWithCoder(PFCoder& coder) const {
  LSKShareRequest::encodeWithCoder(coder);
  encodeUUID(coder, observingUUID_, "observingUUID");
}

MXKTrackShareRequest::MXKTrackShareRequest(const MXKStudentDevicePairIdentifierRef& studentDevicePairIdentifier,
                                           std::optional<PFUUID> shareOperationUUID)
    : studentDevicePairIdentifier_(studentDevicePairIdentifier ? studentDevicePairIdentifier->copy() : nullptr),
      shareOperationUUID_(shareOperationUUID) {}

MXKTrackShareRequest::MXKTrackShareRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  studentDevicePairIdentifier_ = coder.decodeObjectOfClass<MXKStudentDevicePairIdentifier>("studentDevicePairIdentifier");
  shareOperationUUID_ = coder.decodeUUIDForKey("shareOperationUUID");
}

void MXKTrackShareRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(studentDevicePairIdentifier_, "studentDevicePairIdentifier");
  encodeUUID(coder, shareOperationUUID_, "shareOperationUUID");
}

MXKHostResourcesRequest::MXKHostResourcesRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  resourceURLs_ = decodeURLArray(coder, "resourceURLs");
  maximumAllowedDownloads_ = decodeOptionalInt64(coder, "maximumAllowedDownloads");
}

void MXKHostResourcesRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeURLArray(coder, resourceURLs_, "resourceURLs");
  encodeOptionalInt64(coder, maximumAllowedDownloads_, "maximumAllowedDownloads");
}

MXKDownloadResourcesResultObject::MXKDownloadResourcesResultObject(PFCoder& coder) : KXTTaskResultObject(coder) {
  resourceFileURLs_ = decodeURLArray(coder, "resourceFileURLs");
}

void MXKDownloadResourcesResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  encodeURLArray(coder, resourceFileURLs_, "resourceFileURLs");
}

MXKAbstractSharedLinksRequest::MXKAbstractSharedLinksRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  linkIdentifiers_ = decodeUUIDSet(coder, "linkIdentifiers");
}

void MXKAbstractSharedLinksRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeUUIDSet(coder, linkIdentifiers_, "linkIdentifiers");
}

MXKFetchSharedLinksRequest::MXKFetchSharedLinksRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier");
  linkIdentifiers_ = decodeUUIDSet(coder, "linkIdentifiers");
}

void MXKFetchSharedLinksRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  encodeUUIDSet(coder, linkIdentifiers_, "linkIdentifiers");
}

MXKFetchPrintableGradekitContextProviderServicesRequest::MXKFetchPrintableGradekitContextProviderServicesRequest(
    PFCoder& coder)
    : KXTTaskRequest(coder) {
  watching_ = decodeBool(coder, "watching");
}

void MXKFetchPrintableGradekitContextProviderServicesRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeBool(coder, watching_, "watching");
}

MXKFetchGradekitApplicationContextTreesRequest::MXKFetchGradekitApplicationContextTreesRequest(PFCoder& coder)
    : KXTTaskRequest(coder) {
  fetchDepth_ = decodeUInt64(coder, "fetchDepth");
  limitFetch_ = decodeBool(coder, "limitFetch");
}

void MXKFetchGradekitApplicationContextTreesRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeUInt64(coder, fetchDepth_, "fetchDepth");
  encodeBool(coder, limitFetch_, "limitFetch");
}

namespace {
// Arrays of strings only, at every level.
MXKGradekitUpdateDescendantsForContextRequest::ContextPaths decodeContextPaths(PFCoder& coder) {
  auto paths = coder.decodeArrayOfClasses({PFArrayClassName, PFStringClassName}, "contextPaths");
  if (!paths || coder.error()) return std::nullopt;
  std::vector<std::vector<std::string>> decoded;
  decoded.reserve(paths->size());
  for (const PFValue& path : *paths) {
    const PFValue::Array* components = path.arrayValue();
    if (!components) {
      failMalformed(coder, "contextPaths", "a context path that is not an array");
      return std::nullopt;
    }
    std::vector<std::string>& out = decoded.emplace_back();
    for (const PFValue& component : *components) {
      const std::string* s = component.stringValue();
      if (!s) {
        failMalformed(coder, "contextPaths", "a context path component that is not a string");
        return std::nullopt;
      }
      out.push_back(*s);
    }
  }
  return decoded;
}
}  // namespace

MXKGradekitUpdateDescendantsForContextRequest::MXKGradekitUpdateDescendantsForContextRequest(PFCoder& coder)
    : KXTTaskRequest(coder) {
  appBundleIdentifier_ = coder.decodeStringForKey("appBundleIdentifier");
  contextPaths_ = decodeContextPaths(coder);
}

void MXKGradekitUpdateDescendantsForContextRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeString(coder, appBundleIdentifier_, "appBundleIdentifier");
  if (!contextPaths_) return coder.encodeValue(PFValue(), "contextPaths");
  PFValue::Array paths;
  paths.reserve(contextPaths_->size());
  for (const auto& path : *contextPaths_) paths.emplace_back(PFValue::Array(path.begin(), path.end()));
  coder.encodeValue(PFValue(std::move(paths)), "contextPaths");
}

MXKObserveGradekitDataStoreRequest::MXKObserveGradekitDataStoreRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  entityNameToObserve_ = coder.decodeStringForKey("entityNameToObserve");
}

void MXKObserveGradekitDataStoreRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeString(coder, entityNameToObserve_, "entityNameToObserve");
}
