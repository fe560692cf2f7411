#include "platform/kestrix/KXTTransport.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

std::uint64_t KXTTransport::open(FrameHandler onFrame, EndHandler onEnd) {
  PF_ASSERT_MAIN_THREAD();
  onFrame_ = std::move(onFrame);
  onEnd_ = std::move(onEnd);
  ++attachment_;
  const std::uint64_t attachment = attachment_;
  if (!opened_) {
    opened_ = true;
    if (!closed_) startReading();
    // Frames and an end that came before anyone listened.
    auto early = std::move(early_);
    early_.clear();
    for (auto& frame : early) {
      if (closed_ || attachment != attachment_) return attachment;
      if (onFrame_) onFrame_(std::move(frame));
    }
    if (endedEarly_ && !closed_) {
      endedEarly_ = false;
      deliverEnd(earlyEnd_);
    }
  }
  return attachment;
}

bool KXTTransport::sendFrame(PFData frame) {
  PF_ASSERT_MAIN_THREAD();
  if (closed_ || ended_ || frame.size() > KXTMaximumFrameSize) return false;
  writeFrame(std::move(frame));
  return true;
}

void KXTTransport::close() {
  if (closed_) return;
  closed_ = true;
  onFrame_ = nullptr;
  onEnd_ = nullptr;
  early_.clear();
  closeConnection();
}

void KXTTransport::closeAfterSending() {
  if (closed_) return;
  closed_ = true;
  onFrame_ = nullptr;
  onEnd_ = nullptr;
  early_.clear();
  closeConnectionAfterSending();
}

void KXTTransport::closeAttachment(std::uint64_t attachment, bool afterSending) {
  if (attachment != attachment_) return;
  if (afterSending)
    closeAfterSending();
  else
    close();
}

void KXTTransport::deliverFrame(PFData frame) {
  if (closed_ || ended_) return;
  if (!opened_) {
    early_.push_back(std::move(frame));
    return;
  }
  if (onFrame_) onFrame_(std::move(frame));
}

void KXTTransport::deliverEnd(PFErrorRef error) {
  if (closed_ || ended_) return;
  if (!opened_) {
    endedEarly_ = true;
    earlyEnd_ = std::move(error);
    return;
  }
  ended_ = true;
  auto handler = std::move(onEnd_);
  onFrame_ = nullptr;
  onEnd_ = nullptr;
  closeConnection();
  if (handler) handler(std::move(error));
}

std::string KXTTransport::description() const {
  return PFFormat("<%@: %p { name = %@ }>", className(), static_cast<const void*>(this), name());
}
