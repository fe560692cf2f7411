#pragma once
// The next page of a running directory search: finds the search operation of
// the session in the shared background queue and ends with its next page, or
// with error 37 when no such session runs. Cancelled, it ends with 404.

#include <memory>

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/foundation/PFUUID.h"

class MXKSearchDirectoryOperation;
class PFOperationQueue;

class MXKAdvanceDirectorySearchOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKAdvanceDirectorySearchOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);
  static std::shared_ptr<MXKSearchDirectoryOperation> searchOperationWithSessionIdentifierOnOperationQueue(
      const PFUUID& sessionIdentifier, const std::shared_ptr<PFOperationQueue>& queue);
  static std::shared_ptr<PFOperationQueue> searchSessionQueue();

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;
};
