#pragma once
// The daemon's handler of a share: web links go to each target device as
// open-URL requests, one link after another; the shared files are hosted on
// this computer's file server for the target students' certificates only,
// and each target device is asked once to download all of them. Progress is
// counted in units (1000 per item and device), every pair's outcome is told
// to the pair's observers (the tracking operations), and the share ends
// once.
//
// - Only an MXKShareRequest (with its observingUUID) becomes the class
//   session's current share, which trackers find; starting another cancels
//   the one before.
// - A share whose every target device failed ends with LessonaryKit error 29
//   carrying each pair's error under LSKPartialErrorsByItemIdentifierKey
//   (keyed by the pair's string form), not with success.
// - Files go only to devices on the local network (a relay device is left
//   out, except for a "course" target, which keeps every pair); hosting ends
//   with the share, and the share ends (MentorixKit error 17) when its class
//   does.
// - Access tokens for the files are taken as given: this computer has no
//   sandbox, so consuming one grants nothing; they are never logged.
// Main thread; cancel() from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKShareOperationClassMemberObserving.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"
#include "platform/lessonarykit/resources/LSKHostResourcesOperationDelegate.h"

class KXTOperationQueue;
class KXTRemoteTaskOperation;
class LSKHostResourcesOperation;
class LSKResource;
class LSKShareRequest;
class MXKBatchRemoteDevicePairTaskOperation;
class MXKLessonaryManager;

inline constexpr const char* MXKShareOperationDidStartNotification = "MXKShareOperationStarted";

class MXKShareOperation : public MXKMentorixTaskOperation,
                          public LSKHostResourcesOperationDelegate,
                          public KXTTaskOperationNotificationDelegate {
 public:
  static constexpr std::int64_t kUnitsPerItem = 1000;
  static constexpr double kFileProgressCoalescingInterval = 0.2;

  explicit MXKShareOperation(std::shared_ptr<KXTTaskRequest> request);
  ~MXKShareOperation() override;

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  // The hub the share runs in; the daemon's when not set.
  void setLessonaryManager(std::shared_ptr<MXKLessonaryManager> manager) { manager_ = std::move(manager); }
  // The queue the file server runs on, one for the process.
  static const std::shared_ptr<KXTOperationQueue>& resourceHostingQueue();

  const std::optional<PFUUID>& observingUUID() const { return observingUUID_; }
  void addClassMemberObserver(const std::shared_ptr<MXKShareOperationClassMemberObserving>& observer);
  void removeClassMemberObserver(const MXKShareOperationClassMemberObserving* observer);

  std::int64_t urlTotalUnitCount() const { return urlTotal_; }
  std::int64_t fileTotalUnitCount() const { return fileTotal_; }
  std::int64_t urlCompletedUnitCount() const { return urlCompleted_; }
  std::int64_t fileCompletedUnitCount() const { return fileCompleted_; }
  const std::vector<MXKStudentDevicePairIdentifierRef>& pairIdentifiers() const { return pairs_; }
  std::vector<std::shared_ptr<MXKBatchRemoteDevicePairTaskOperation>> allBatchOperations() const;
  const std::shared_ptr<LSKHostResourcesOperation>& hostOperation() const { return hostOperation_; }
  // Handles of the consumed access tokens.
  const std::vector<std::int64_t>& sandboxExtensionHandles() const { return sandboxExtensionHandles_; }

  // Target resolution (public for tests): the pairs of the request's target.
  [[nodiscard]] std::optional<std::vector<MXKStudentDevicePairIdentifierRef>> pairIdentifiersWithError(
      const LSKShareRequest& request, PFErrorRef* error);

  // LSKHostResourcesOperationDelegate
  void hostResourcesOperationDidPublishResources(LSKHostResourcesOperation& operation,
                                                 const std::vector<std::shared_ptr<LSKResource>>& resources) override;
  void hostResourcesOperationDownloadDidStartFileURL(LSKHostResourcesOperation& operation,
                                                     const std::string& connectionName, const PFURL& fileURL) override;
  void hostResourcesOperationDownloadDidFinishFileURLError(LSKHostResourcesOperation& operation,
                                                           const std::string& connectionName, const PFURL& fileURL,
                                                           const PFErrorRef& error) override;
  // KXTTaskOperationNotificationDelegate
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  MXKLessonaryManager& manager();
  std::vector<MXKStudentDevicePairIdentifierRef> filterRemotePairIdentifiers(
      const std::vector<MXKStudentDevicePairIdentifierRef>& pairs);
  std::shared_ptr<MXKBatchRemoteDevicePairTaskOperation> operationToPerformRequest(
      const std::shared_ptr<KXTTaskRequest>& request);
  void runFileStep(const std::vector<PFURL>& fileURLs);
  void consumeSandboxExtensions(const std::optional<PFValue::Dictionary>& extensions);
  void releaseSandboxExtensions();
  void hostFileURLs(const std::vector<PFURL>& fileURLs);
  void hostOperationDidFail(const std::shared_ptr<KXTOperation>& operation);
  void enqueueDownloadBatchOperationWithHostedResources(const std::vector<std::shared_ptr<LSKResource>>& resources);
  void singleRemoteOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void downloadOperationDidProgress(const std::shared_ptr<KXTOperation>& operation);
  void downloadBatchOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  MXKStudentDevicePairIdentifierRef pairIdentifierForRemoteTaskOperation(const KXTRemoteTaskOperation& operation) const;
  void notifyObserversWithNotificationForPairIdentifier(const std::string& name, const PFValue::Dictionary& userInfo,
                                                        const MXKStudentDevicePairIdentifierRef& pair);
  void notifyObserversToEndWithErrorForPairIdentifier(const PFErrorRef& error,
                                                      const MXKStudentDevicePairIdentifierRef& pair);
  void endOperationAndNotifyWithError(const PFErrorRef& error);
  PFErrorRef errorWhenEveryPairFailed() const;
  PFErrorRef errorForBatchDownloadOperation(const MXKBatchRemoteDevicePairTaskOperation& batch) const;
  void updateTotalUnitCount(std::int64_t links, std::int64_t files, std::int64_t pairs);
  void updateUrlCompletedUnitCount();
  void scheduleFileCompletedUnitCountUpdate();
  void updateFileCompletedUnitCount();
  void atomicallySetFileCompletedUnitCount(std::int64_t count);
  void publishProgress();
  void cancelOnMainThread();

  std::shared_ptr<MXKLessonaryManager> manager_;
  std::shared_ptr<LSKShareRequest> shareRequest_;
  std::shared_ptr<KXTOperationQueue> queue_;
  std::vector<MXKStudentDevicePairIdentifierRef> pairs_;
  std::set<std::string> failedPairs_;
  std::map<std::string, PFErrorRef> pairErrors_;
  bool hasFileURL_ = false;
  std::vector<std::shared_ptr<MXKBatchRemoteDevicePairTaskOperation>> openBatchOperations_;
  std::shared_ptr<MXKBatchRemoteDevicePairTaskOperation> downloadBatchOperation_;
  std::shared_ptr<LSKHostResourcesOperation> hostOperation_;
  std::optional<std::vector<std::shared_ptr<LSKResource>>> publishedResources_;
  std::vector<std::int64_t> sandboxExtensionHandles_;
  PFCancelableRef fileProgressUpdate_;
  PFCancelableRef activeCourseObservation_;
  std::vector<std::weak_ptr<MXKShareOperationClassMemberObserving>> observers_;
  std::optional<PFUUID> observingUUID_;
  std::int64_t urlTotal_ = 0;
  std::int64_t fileTotal_ = 0;
  std::int64_t urlCompleted_ = 0;
  std::int64_t fileCompleted_ = 0;
};
