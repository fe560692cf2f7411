#pragma once
// The daemon's handler of a host-resources request: serves the given files
// to the student devices of the active class over mutual TLS, and tells its
// client where they are served and when each download starts and ends.
//
// - Only regular files that the requesting app's user may read are hosted
//   (the daemon runs as that user, and its socket serves that user only).
// - A request without a limit gets the file server's default (one
//   download per student certificate of the class), never an unlimited one.
// - Hosting ends with the class: a change of the active class ends the
//   operation with MentorixKit error 17.

#include <memory>

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/lessonarykit/resources/LSKHostResourcesOperationDelegate.h"

class LSKHostResourcesOperation;
class MXKLessonaryManager;

inline constexpr const char* MXKHostedResourcesAvailableNotificationName = "MXKHostedResourcesAvailableNotification";
inline constexpr const char* MXKHostedResourcesDownloadStartedNotificationName =
    "MXKHostedResourcesDownloadStartedNotification";
inline constexpr const char* MXKHostedResourcesDownloadFinishedNotificationName =
    "MXKHostedResourcesDownloadFinishedNotificationName";
inline constexpr const char* MXKHostedResourceURLStringsUserInfoKey = "URLs";
inline constexpr const char* MXKHostedResourcesConnectionNameUserInfoKey = "connectionName";
inline constexpr const char* MXKHostedResourcesDownloadPathUserInfoKey = "path";
inline constexpr const char* MXKHostedResourcesDownloadErrorUserInfoKey = "error";

class MXKHostResourcesOperation : public MXKMentorixTaskOperation, public LSKHostResourcesOperationDelegate {
 public:
  explicit MXKHostResourcesOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);
  void setLessonaryManager(std::shared_ptr<MXKLessonaryManager> manager) { manager_ = std::move(manager); }
  const std::shared_ptr<LSKHostResourcesOperation>& hostOperation() const { return hostOperation_; }

  void hostResourcesOperationDidPublishResources(LSKHostResourcesOperation& operation,
                                                 const std::vector<std::shared_ptr<LSKResource>>& resources) override;
  void hostResourcesOperationDownloadDidStartFileURL(LSKHostResourcesOperation& operation,
                                                     const std::string& connectionName, const PFURL& fileURL) override;
  void hostResourcesOperationDownloadDidFinishFileURLError(LSKHostResourcesOperation& operation,
                                                           const std::string& connectionName, const PFURL& fileURL,
                                                           const PFErrorRef& error) override;

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void hostOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  std::shared_ptr<MXKLessonaryManager> manager_;
  std::shared_ptr<LSKHostResourcesOperation> hostOperation_;
  PFCancelableRef activeCourseObservation_;
};
