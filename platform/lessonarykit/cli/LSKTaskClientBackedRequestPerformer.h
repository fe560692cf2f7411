#pragma once
// A request performer over a connected task client: each request becomes a
// remote task operation of that client, not yet started.

#include <memory>

#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class LSKTaskClientBackedRequestPerformer : public PFObject, public LSKRequestPerformingProtocol {
 public:
  // initWithTaskClient:
  explicit LSKTaskClientBackedRequestPerformer(std::shared_ptr<KXTTaskClient> taskClient);

  const std::shared_ptr<KXTTaskClient>& taskClient() const { return taskClient_; }

  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override;

 private:
  std::shared_ptr<KXTTaskClient> taskClient_;
};
