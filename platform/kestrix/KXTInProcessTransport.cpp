/*
 * Carries frames between two transports in one process by posting each delivery to the main run
 * loop. The ends know each other only weakly, so neither keeps the other alive.
 */
#include "platform/kestrix/KXTInProcessTransport.h"

#include <atomic>

#include "platform/foundation/PFRunLoop.h"

void KXTInProcessTransport::makePair(std::shared_ptr<KXTInProcessTransport>* first,
                                     std::shared_ptr<KXTInProcessTransport>* second) {
  static std::atomic<unsigned> counter{0};
  const unsigned n = ++counter;
  auto a = std::make_shared<KXTInProcessTransport>("in-process pair " + std::to_string(n) + " (A)");
  auto b = std::make_shared<KXTInProcessTransport>("in-process pair " + std::to_string(n) + " (B)");
  a->peer_ = b;
  b->peer_ = a;
  if (first) *first = a;
  if (second) *second = b;
}

void KXTInProcessTransport::writeFrame(PFData frame) {
  auto peer = peer_.lock();
  if (!peer) return;
  // The block owns the peer, so a frame under way still has its receiver.
  PFRunLoop::main().performBlock([peer, frame = std::move(frame)]() mutable { peer->deliverFrame(std::move(frame)); });
}

void KXTInProcessTransport::closeConnection() {
  auto peer = peer_.lock();
  // Forgetting the peer first means that a second close, or the destructor, posts no second end.
  peer_.reset();
  if (!peer) return;
  PFRunLoop::main().performBlock([peer] { peer->deliverEnd(nullptr); });
}

KXTInProcessTransport::~KXTInProcessTransport() {
  if (auto peer = peer_.lock()) PFRunLoop::main().performBlock([peer] { peer->deliverEnd(nullptr); });
}
