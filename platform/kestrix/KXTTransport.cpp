/*
 * Hands the frames and the end of a connection to whichever holder opened it last, while
 * subclasses do the actual reading and writing. Frames that cannot be delivered yet wait in
 * undelivered_, which opening and resuming both drain through the same loop. An end that arrives
 * before the waiting frames are gone is remembered and reported after them. Handlers may close,
 * reopen or pause the transport while they run, so state is checked again after each delivery.
 */
#include "platform/kestrix/KXTTransport.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

std::uint64_t KXTTransport::open(FrameHandler onFrame, EndHandler onEnd) {
  FrameViewHandler copying;
  // An empty handler stays empty, so the onFrame_ checks further down skip it instead of calling a
  // wrapper around nothing.
  if (onFrame) copying = [onFrame = std::move(onFrame)](FrameView frame) { onFrame(PFData(frame.begin(), frame.end())); };
  return openWithFrameViews(std::move(copying), std::move(onEnd));
}

std::uint64_t KXTTransport::openWithFrameViews(FrameViewHandler onFrame, EndHandler onEnd) {
  PF_ASSERT_MAIN_THREAD();
  retireFrameHandler();
  onFrame_ = std::move(onFrame);
  onEnd_ = std::move(onEnd);
  ++attachment_;
  // Kept locally because a frame handler run below may open the transport again and raise
  // attachment_; this caller must still get its own number.
  const std::uint64_t attachment = attachment_;
  holderDidOpen();
  if (!opened_) {
    opened_ = true;
    if (!closed_) startReading();
    // Frames and an end that came before anyone listened.
    deliverUndelivered();
    if (closed_ || attachment != attachment_) return attachment;
    if (endedEarly_ && !closed_ && undelivered_.empty()) {
      endedEarly_ = false;
      deliverEnd(earlyEnd_);
    }
  }
  return attachment;
}

bool KXTTransport::sendFrame(PFData frame) {
  PF_ASSERT_MAIN_THREAD();
  if (closed_ || ended_ || !canSendFrameOfSize(frame.size())) return false;
  writeFrame(std::move(frame));
  return true;
}

bool KXTTransport::sendFrames(std::vector<PFData> frames) {
  PF_ASSERT_MAIN_THREAD();
  if (closed_ || ended_) return false;
  // Sizes are checked before anything is written: if the third frame is too large, the first two
  // are not sent either.
  for (const auto& frame : frames)
    if (!canSendFrameOfSize(frame.size())) return false;
  writeFrames(std::move(frames));
  return true;
}

void KXTTransport::close() {
  if (closed_) return;
  // Set before closeConnection(), so an end or a second close() arriving from inside that call
  // returns at once.
  closed_ = true;
  retireFrameHandler();
  onEnd_ = nullptr;
  undelivered_.clear();
  closeConnection();
}

void KXTTransport::closeAfterSending() {
  if (closed_) return;
  closed_ = true;
  retireFrameHandler();
  onEnd_ = nullptr;
  undelivered_.clear();
  closeConnectionAfterSending();
}

void KXTTransport::closeAttachment(std::uint64_t attachment, Closing closing) {
  // After a takeover raises attachment_ from 1 to 2, the first holder's call with 1 stops here.
  if (attachment != attachment_) return;
  if (closing == Closing::AfterSending)
    closeAfterSending();
  else
    close();
}

void KXTTransport::setReadingPaused(bool paused) {
  PF_ASSERT_MAIN_THREAD();
  if (holderPaused_ == paused) return;
  holderPaused_ = paused;
  if (paused || !opened_ || closed_) return;
  // A frame handler may drop the last outside reference; this one keeps the members readable until
  // the method returns.
  auto self = shared_from_this();
  deliverUndelivered();
  if (closed_ || holderPaused_) return;
  if (endedEarly_ && undelivered_.empty()) {
    endedEarly_ = false;
    return deliverEnd(earlyEnd_);
  }
  readingResumed();
}

void KXTTransport::deliverUndelivered() {
  if (delivering_) return;  // the outer call goes on with the rest
  delivering_ = true;
  std::size_t next = 0;
  while (next < undelivered_.size() && !closed_ && !ended_ && !holderPaused_) {
    // Reached by index because a handler may cause more frames to be appended, which can
    // reallocate the vector. Delivered slots stay until the erase below, so new arrivals still
    // find the queue non-empty and line up behind.
    PFData frame = std::move(undelivered_[next++]);
    if (onFrame_) callFrameHandler(frame);
  }
  if (closed_ || ended_)
    undelivered_.clear();
  else
    undelivered_.erase(undelivered_.begin(), undelivered_.begin() + static_cast<std::ptrdiff_t>(next));
  delivering_ = false;
}

void KXTTransport::deliverFrame(PFData frame) {
  if (closed_ || ended_) return;
  // A non-empty queue alone is reason to wait: delivering directly would let this frame overtake
  // older ones.
  if (!opened_ || holderPaused_ || !undelivered_.empty()) {
    undelivered_.push_back(std::move(frame));
    return;
  }
  if (onFrame_) callFrameHandler(frame);
}

void KXTTransport::deliverFrameInPlace(FrameView frame) {
  if (closed_ || ended_) return;
  if (!opened_ || holderPaused_ || !undelivered_.empty()) {
    undelivered_.emplace_back(frame.begin(), frame.end());
    return;
  }
  if (onFrame_) callFrameHandler(frame);
}

void KXTTransport::deliverEnd(PFErrorRef error) {
  if (closed_ || ended_) return;
  // Frames kept for a paused holder are dropped: nothing they ask for could
  // be answered over an ended connection.
  if (holderPaused_) undelivered_.clear();
  if (!opened_ || !undelivered_.empty()) {
    // The end comes after the frames still waiting for the holder.
    endedEarly_ = true;
    earlyEnd_ = std::move(error);
    return;
  }
  ended_ = true;
  // Moved out first, so the handler can replace onEnd_ by reopening without destroying the
  // function being run.
  auto handler = std::move(onEnd_);
  retireFrameHandler();
  onEnd_ = nullptr;
  closeConnection();
  if (handler) handler(std::move(error));
}

// A holder may close or reopen the transport from inside its frame handler:
// the handler it replaces is destroyed only once no call to it is running.
void KXTTransport::callFrameHandler(FrameView frame) {
  ++framesInHandler_;
  onFrame_(frame);
  // Calls nest when a handler resumes reading and kept frames are delivered inside it; at depth 2
  // the inner return leaves 1, and retired handlers survive until the outer call ends.
  if (--framesInHandler_ == 0) retiredFrameHandlers_.clear();
}

void KXTTransport::retireFrameHandler() {
  if (framesInHandler_ > 0 && onFrame_) retiredFrameHandlers_.push_back(std::move(onFrame_));
  onFrame_ = nullptr;
}

std::string KXTTransport::description() const {
  return PFFormat("<%@: %p { name = %@ }>", className(), static_cast<const void*>(this), name());
}
