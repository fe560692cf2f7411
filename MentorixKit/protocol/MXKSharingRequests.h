#pragma once
// Requests that share files and links with students and follow each
// student's part of a share, host and download resources, act on the inbox of
// shared links, and read the education-progress context providers and trees,
// with the result objects they answer.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/lessonarykit/resources/LSKResource.h"
#include "platform/lessonarykit/requests/LSKShareRequest.h"

using MXKUUIDSet = std::optional<std::set<PFUUID>>;
using MXKURLList = std::optional<std::vector<PFURL>>;

// A share that can be followed per student: the app gives it a fresh
// observingUUID and one MXKTrackShareRequest per pair carrying the same UUID.
class MXKShareRequest : public LSKShareRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<PFUUID>, observingUUID, ObservingUUID)
 public:
  MXKShareRequest() = default;
  PF_CODED_FIELDS(MXKShareRequest)
};

// Follows one pair's part of a running share.
class MXKTrackShareRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKStudentDevicePairIdentifierRef, studentDevicePairIdentifier, StudentDevicePairIdentifier)
  MXK_PAYLOAD_PROPERTY(std::optional<PFUUID>, shareOperationUUID, ShareOperationUUID)
 public:
  MXKTrackShareRequest() = default;
  // Keeps a copy of the pair.
  MXKTrackShareRequest(const MXKStudentDevicePairIdentifierRef& studentDevicePairIdentifier,
                       std::optional<PFUUID> shareOperationUUID);
  PF_CODED_FIELDS(MXKTrackShareRequest)
};

// Makes files available for download by the devices.
class MXKHostResourcesRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKURLList, resourceURLs, ResourceURLs)
  // A limit on downloads; absent is not 0.
  MXK_PAYLOAD_PROPERTY(std::optional<std::int64_t>, maximumAllowedDownloads, MaximumAllowedDownloads)
 public:
  MXKHostResourcesRequest() = default;
  PF_CODED_FIELDS(MXKHostResourcesRequest)
};

// Downloads files a student device hosts (a shared file of the inbox).
class MXKDownloadResourcesRequest : public KXTTaskRequest {
 public:
  using Resources = std::optional<std::vector<std::shared_ptr<LSKResource>>>;
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, studentIdentifier, StudentIdentifier)
  MXK_PAYLOAD_PROPERTY(Resources, resources, Resources)
 public:
  MXKDownloadResourcesRequest() = default;
  PF_CODED_FIELDS(MXKDownloadResourcesRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKDownloadResourcesResultObject"; }
};

class MXKDownloadResourcesResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(MXKURLList, resourceFileURLs, ResourceFileURLs)
 public:
  MXKDownloadResourcesResultObject() = default;
  PF_CODED_FIELDS(MXKDownloadResourcesResultObject)
};

// The common base of the requests that act on shared links by identifier;
// never sent itself. The subclasses differ only by class name, which selects
// the operation.
class MXKAbstractSharedLinksRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKUUIDSet, linkIdentifiers, LinkIdentifiers)
 public:
  void encodeWithCoder(PFCoder& coder) const override;

 protected:
  MXKAbstractSharedLinksRequest() = default;
  explicit MXKAbstractSharedLinksRequest(PFCoder& coder);
  PF_FIELD_LIST()
};

class MXKDeleteSharedLinksRequest : public MXKAbstractSharedLinksRequest {
 public:
  MXKDeleteSharedLinksRequest() = default;
  explicit MXKDeleteSharedLinksRequest(PFCoder& coder) : MXKAbstractSharedLinksRequest(coder) {}
};

class MXKTrashSharedLinksRequest : public MXKAbstractSharedLinksRequest {
 public:
  MXKTrashSharedLinksRequest() = default;
  explicit MXKTrashSharedLinksRequest(PFCoder& coder) : MXKAbstractSharedLinksRequest(coder) {}
};

class MXKUntrashSharedLinksRequest : public MXKAbstractSharedLinksRequest {
 public:
  MXKUntrashSharedLinksRequest() = default;
  explicit MXKUntrashSharedLinksRequest(PFCoder& coder) : MXKAbstractSharedLinksRequest(coder) {}
};

class MXKFetchSharedLinksRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(MXKUUIDSet, linkIdentifiers, LinkIdentifiers)
 public:
  MXKFetchSharedLinksRequest() = default;
  PF_CODED_FIELDS(MXKFetchSharedLinksRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKFetchSharedLinksResultObject"; }
};

class MXKFetchPrintableGradekitContextProviderServicesRequest : public KXTTaskRequest {
  // Keep reporting changes of the available services.
  MXK_PAYLOAD_PROPERTY(bool, watching, Watching)
 public:
  MXKFetchPrintableGradekitContextProviderServicesRequest() = default;
  PF_CODED_FIELDS(MXKFetchPrintableGradekitContextProviderServicesRequest)
  std::string whitelistedClassForResultObject() const override {
    return "MXKFetchPrintableGradekitContextProviderServicesResultObject";
  }
};

class MXKFetchGradekitApplicationContextTreesRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::uint64_t, fetchDepth, FetchDepth)
 public:
  MXKFetchGradekitApplicationContextTreesRequest() = default;
  PF_CODED_FIELDS(MXKFetchGradekitApplicationContextTreesRequest)

  bool shouldLimitFetch() const { return limitFetch_; }
  void setLimitFetch(bool value) { limitFetch_ = value; }

  std::string whitelistedClassForResultObject() const override {
    return "MXKFetchGradekitApplicationContextTreesResultObject";
  }

 private:
  bool limitFetch_ = false;
};

// Asks an application's context provider to refresh the descendants of some
// contexts, each named by its path of strings.
class MXKGradekitUpdateDescendantsForContextRequest : public KXTTaskRequest {
 public:
  using ContextPaths = std::optional<std::vector<std::vector<std::string>>>;
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, appBundleIdentifier, AppBundleIdentifier)
  MXK_PAYLOAD_PROPERTY(ContextPaths, contextPaths, ContextPaths)
 public:
  MXKGradekitUpdateDescendantsForContextRequest() = default;
  PF_CODED_FIELDS(MXKGradekitUpdateDescendantsForContextRequest)
};

// Observes one entity class of the education-progress data store; changes
// arrive as notifications of the running operation.
class MXKObserveGradekitDataStoreRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, entityNameToObserve, EntityNameToObserve)
 public:
  MXKObserveGradekitDataStoreRequest() = default;
  PF_CODED_FIELDS(MXKObserveGradekitDataStoreRequest)
};
