#pragma once
// The daemon's handler of a download-resources request: downloads files a
// student device hosts, over mutual TLS with the teacher identity of the
// active class and trusting that class's student certificates, into a
// fresh folder of the daemon's caches, and ends with their file URLs.

#include <memory>

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

class LSKDownloadResourcesOperation;
class MXKLessonaryManager;

class MXKDownloadResourcesOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKDownloadResourcesOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);
  void setLessonaryManager(std::shared_ptr<MXKLessonaryManager> manager) { manager_ = std::move(manager); }
  // Where downloads go: a new folder inside this one per request.
  static std::string downloadsDirectory();

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;

 private:
  void downloadOperationDidProgress(const std::shared_ptr<KXTOperation>& operation);
  void downloadOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  std::shared_ptr<MXKLessonaryManager> manager_;
  std::shared_ptr<LSKDownloadResourcesOperation> downloadOperation_;
};
