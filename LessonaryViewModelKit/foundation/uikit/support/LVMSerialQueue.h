#pragma once
// A queue that runs one operation at a time, in order, for work that must
// leave the main thread (file searches, copies) and is asked for by the user.
// Callers keep the one they make for the process's life.

#include <memory>
#include <string>

#include "platform/foundation/PFOperationQueue.h"

inline std::shared_ptr<PFOperationQueue> lvm_makeSerialQueue(std::string name) {
  auto queue = std::make_shared<PFOperationQueue>();
  queue->setName(std::move(name));
  queue->setMaxConcurrentOperationCount(1);
  queue->setQualityOfService(PFOperation::QualityOfService::UserInitiated);
  return queue;
}
