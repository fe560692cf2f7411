/*
 * Makes the shared queue in a function-local static, so concurrent first calls still build just
 * one.
 */
#include "platform/kestrix/KXTOperationQueue.h"

const std::shared_ptr<KXTOperationQueue>& KXTOperationQueue::lsk_backgroundQueue() {
  static const std::shared_ptr<KXTOperationQueue> queue = [] {
    auto q = std::make_shared<KXTOperationQueue>();
    q->setName("KXTOperationQueue.lsk_backgroundQueue");
    return q;
  }();
  return queue;
}
