#include "platform/kestrix/KXTRelayonServiceTransport.h"

#include "platform/foundation/PFAssert.h"

KXTRelayonServiceTransport::KXTRelayonServiceTransport(const KXTRelayonServiceConnectionRef& connection) {
  PF_PARAMETER_ASSERT(connection != nullptr);
  metadata_ = connection->metadata();
  inner_ = connection->takeTransport();
  name_ = "relayon:" + metadata_->connectionIdentifier();
  // The spliced connection's own bounds are the ones that hold.
  if (inner_) setLimits(inner_->limits());
}

KXTRelayonServiceTransport::~KXTRelayonServiceTransport() {
  if (inner_) inner_->close();
}

void KXTRelayonServiceTransport::startReading() {
  if (!inner_) return deliverEnd(nullptr);  // the connection was spent before
  if (innerOpened_) return;
  innerOpened_ = true;
  std::weak_ptr<KXTRelayonServiceTransport> weak = weakAs<KXTRelayonServiceTransport>();
  inner_->openWithFrameViews(
      [weak](FrameView frame) {
        auto self = weak.lock();
        if (!self) return;
        self->deliverFrameInPlace(frame);
        // A paused holder keeps what came; the connection below stops reading
        // so that no more than one read's frames wait here.
        if (self->isReadingPausedByHolder() && self->inner_) self->inner_->setReadingPaused(true);
      },
      [weak](PFErrorRef error) {
        if (auto self = weak.lock()) self->deliverEnd(std::move(error));
      });
  // What came before this holder was kept (paused) below; it flows now.
  if (!isReadingPausedByHolder()) inner_->setReadingPaused(false);
}

void KXTRelayonServiceTransport::writeFrame(PFData frame) {
  if (inner_) inner_->sendFrame(std::move(frame));
}

void KXTRelayonServiceTransport::closeConnection() {
  if (inner_) inner_->close();
}

void KXTRelayonServiceTransport::closeConnectionAfterSending() {
  if (inner_) inner_->closeAfterSending();
}

void KXTRelayonServiceTransport::readingResumed() {
  if (inner_) inner_->setReadingPaused(false);
}
