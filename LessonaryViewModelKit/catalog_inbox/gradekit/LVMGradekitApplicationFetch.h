#pragma once
// The apps of this computer that publish progress contexts, with their
// records. LVMFetchApplicationsForContextNodesOperation resolves context
// nodes to app records, cheapest first: the process-wide cache, the apps
// installed here (asked of the local student daemon), then the store lookup
// for apps known only by their store identifier; it ends with what it
// resolved (a map from node to record). LVMFetchGradekitEnabledApplications-
// Operation reads the context trees of the local data store, keeps the apps
// with at least one context and pairs each with its record (a default one
// built from its root context when none was found). Both work on the main
// thread; cancelled, they end with the task framework's error 404.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitEnabledApplication.h"
#include "platform/kestrix/KXTOperation.h"

class LSKRequestPerformingProtocol;
class LVMSoftmartRecordProviding;
class MXKApplication;
class MXKGradekitContextNode;
using MXKGradekitContextNodeRef = std::shared_ptr<MXKGradekitContextNode>;

// Where the lookups go; a test hands in its own.
struct LVMGradekitApplicationSources {
  // The local student daemon (MXKStudentDaemonProxy::sharedProxy) when empty.
  std::function<std::shared_ptr<LSKRequestPerformingProtocol>()> localDaemon;
  // A new LVMWebServiceBackedSoftmartRecordProvider when empty.
  std::function<std::shared_ptr<LVMSoftmartRecordProviding>()> makeStoreProvider;
  static LVMGradekitApplicationSources& shared();
};

using LVMApplicationsByNode = std::map<MXKGradekitContextNodeRef, std::shared_ptr<MXKApplication>>;

class LVMApplicationsByNodeObject : public PFObject {
 public:
  explicit LVMApplicationsByNodeObject(LVMApplicationsByNode map) : map_(std::move(map)) {}
  const LVMApplicationsByNode& applicationsByNode() const { return map_; }

 private:
  LVMApplicationsByNode map_;
};

class LVMFetchApplicationsForContextNodesOperation : public KXTOperation {
 public:
  explicit LVMFetchApplicationsForContextNodesOperation(std::set<MXKGradekitContextNodeRef> nodes);
  bool startsOnMainThread() const override { return true; }
  const LVMApplicationsByNode& applicationsByNode() const { return applicationsByNode_; }

  // The process-wide cache, by the node's string value (test only: clear it).
  static void clearCachedApplications();

 protected:
  void main() override;
  void didCancel() override;

 private:
  void run();
  void fetchApplicationsFromCache();
  void fetchApplicationsLocally();
  void localFetchOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void fetchApplicationsFromWebService();
  void fetchSoftmartRecordsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  std::vector<MXKGradekitContextNodeRef> remainingNodes() const;
  bool fetchedAllApplications() const { return applicationsByNode_.size() >= nodes_.size(); }
  void finish();

  std::set<MXKGradekitContextNodeRef> nodes_;
  std::shared_ptr<KXTOperation> localFetchOperation_;
  std::shared_ptr<KXTOperation> webServiceFetchOperation_;
  std::shared_ptr<LVMSoftmartRecordProviding> softmartRecordProvider_;
  LVMApplicationsByNode applicationsByNode_;
};

class LVMFetchGradekitEnabledApplicationsOperation : public KXTOperation {
 public:
  LVMFetchGradekitEnabledApplicationsOperation() = default;
  bool startsOnMainThread() const override { return true; }
  const std::vector<MXKGradekitContextNodeRef>& applicationRootNodes() const { return applicationRootNodes_; }

  // The record of an app no tier resolved: its root context's app and title.
  static std::shared_ptr<MXKApplication> defaultApplicationForNode(const MXKGradekitContextNode& node);

 protected:
  void main() override;
  void didCancel() override;

 private:
  void start();
  void fetchApplicationContextTreesOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void fetchMXKApplicationsDidFinish(const std::shared_ptr<KXTOperation>& operation);

  std::shared_ptr<KXTOperation> fetchApplicationContextTreesOperation_;
  std::vector<MXKGradekitContextNodeRef> applicationRootNodes_;
  std::shared_ptr<LVMFetchApplicationsForContextNodesOperation> fetchMXKApplicationsOperation_;
};

// The result object of LVMFetchGradekitEnabledApplicationsOperation.
class LVMGradekitEnabledApplicationList : public PFObject {
 public:
  explicit LVMGradekitEnabledApplicationList(std::vector<LVMConcreteGradekitEnabledApplicationRef> applications)
      : applications_(std::move(applications)) {}
  const std::vector<LVMConcreteGradekitEnabledApplicationRef>& applications() const { return applications_; }

 private:
  std::vector<LVMConcreteGradekitEnabledApplicationRef> applications_;
};
