/*
 * Declares the objects that carry gradekit context data, in two kinds: requests and results coded
 * through PFCoder, and two plain PFObject lists that declare no coding and serve as results
 * between operations. Each coded class except the fetch request leaves its coding to
 * PF_CODED_FIELDS, so a new member also needs an entry in the matching field list to be coded.
 */
#pragma once
// The results of the progress-context requests that carry this module's
// values, and the syncing-state requests and result.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKGradekitContextNode.h"
#include "MentorixKit/apps_sharing/MXKGradekitContextProviderService.h"
#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class MXKFetchPrintableGradekitContextProviderServicesResultObject : public KXTTaskResultObject {
 public:
  using Services = std::optional<std::vector<std::shared_ptr<MXKGradekitContextProviderService>>>;
  // The optional keeps a list that was not set apart from an empty one, a difference that
  // description() drops.
  MXK_PAYLOAD_PROPERTY(Services, contextProviderServices, ContextProviderServices)
 public:
  MXKFetchPrintableGradekitContextProviderServicesResultObject() = default;
  PF_CODED_FIELDS(MXKFetchPrintableGradekitContextProviderServicesResultObject)
  // The description of the service list.
  std::string description() const override;
};

class MXKFetchGradekitApplicationContextTreesResultObject : public KXTTaskResultObject {
  // One root per app; nothing when there is none or the depth allows none.
  MXK_PAYLOAD_PROPERTY(MXKGradekitContextNode::NodeList, applicationRootNodes, ApplicationRootNodes)
 public:
  MXKFetchGradekitApplicationContextTreesResultObject() = default;
  PF_CODED_FIELDS(MXKFetchGradekitApplicationContextTreesResultObject)
};

class MXKSetGradekitContextSyncingStateRequest : public KXTTaskRequest {
 public:
  MXKSetGradekitContextSyncingStateRequest() = default;
  PF_CODED_FIELDS(MXKSetGradekitContextSyncingStateRequest)
  bool isSyncingEnabled() const { return syncingEnabled_; }
  void setSyncingEnabled(bool value) { syncingEnabled_ = value; }

 private:
  // A request that is never given a value asks for syncing to be off.
  bool syncingEnabled_ = false;
};

class MXKFetchGradekitContextSyncingStateRequest : public KXTTaskRequest {
 public:
  MXKFetchGradekitContextSyncingStateRequest() = default;
  explicit MXKFetchGradekitContextSyncingStateRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  void encodeWithCoder(PFCoder& coder) const override;
  // The class is named as text, so the compiler does not check it: renaming the result class means
  // changing this string too.
  std::string whitelistedClassForResultObject() const override {
    return "MXKFetchGradekitContextSyncingStateResultObject";
  }
};

class MXKFetchGradekitContextSyncingStateResultObject : public KXTTaskResultObject {
 public:
  MXKFetchGradekitContextSyncingStateResultObject() = default;
  // Explicit, so that a bool is not silently converted into a result object.
  explicit MXKFetchGradekitContextSyncingStateResultObject(bool enabled) : syncingEnabled_(enabled) {}
  PF_CODED_FIELDS(MXKFetchGradekitContextSyncingStateResultObject)
  bool isSyncingEnabled() const { return syncingEnabled_; }
  void setSyncingEnabled(bool value) { syncingEnabled_ = value; }

 private:
  bool syncingEnabled_ = false;
};

// The results of the operations below, which are plain lists.
class MXKGradekitContextProviderServiceList : public PFObject {
 public:
  explicit MXKGradekitContextProviderServiceList(std::vector<GKTContextProviderServiceRef> services)
      : services(std::move(services)) {}
  // The list cannot change after construction, but the services it refers to can still be
  // connected and disconnected by whoever reads it.
  const std::vector<GKTContextProviderServiceRef> services;
};

// Contexts in query order, each once.
class MXKGradekitContextList : public PFObject {
 public:
  explicit MXKGradekitContextList(std::vector<GKTContextRef> contexts) : contexts(std::move(contexts)) {}
  // The constructor stores what it is given, so order and uniqueness must be settled before the
  // list is built.
  const std::vector<GKTContextRef> contexts;
};
