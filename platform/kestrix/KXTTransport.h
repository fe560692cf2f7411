#pragma once
// A connection that carries whole frames (byte strings) in order, both ways.
// Everything happens on the main loop: frames and the end of the connection
// are reported there, and sending never blocks (frames are queued).
//
// One holder at a time: open() hands the transport to a holder (a task
// client or session) and answers an attachment number; a later open() by
// another holder takes the transport over, and closeAttachment() of a holder
// that was taken over does nothing. Frames that arrive before the first
// open() are kept and delivered after it.
//
// Each transport carries the connection limits in force when it was made;
// frames above their maximumFrameSize are neither sent nor accepted. A holder
// may pause reading (the frames already read wait until it resumes), which is
// how a session that is at its bound of tasks in flight stops taking more.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTConnectionLimits.h"

// The largest frame either end sends or accepts by default, in bytes.
inline constexpr std::size_t KXTMaximumFrameSize = 16u * 1024u * 1024u;

class KXTTransport : public PFObject {
 public:
  using FrameHandler = std::function<void(PFData frame)>;
  // A frame seen where it lies in the transport's buffer: valid only during
  // the call, and left in place however the holder reacts (closing the
  // transport or resuming reading included) until the call returns.
  using FrameView = std::span<const std::uint8_t>;
  using FrameViewHandler = std::function<void(FrameView frame)>;
  // Called once when the connection ends by itself or by a fault: with an
  // error for a fault (an oversize or cut frame, a socket error), without one
  // for an orderly end by the peer. Not called for close() from this side.
  using EndHandler = std::function<void(PFErrorRef error)>;

  // A readable name for logs: the peer address, socket path or pair name.
  virtual std::string name() const = 0;

  std::uint64_t open(FrameHandler onFrame, EndHandler onEnd);
  // The same, for a holder that reads each frame in place (no copy).
  std::uint64_t openWithFrameViews(FrameViewHandler onFrame, EndHandler onEnd);
  // Queues a frame. Answers false (and sends nothing) when the transport is
  // closed or the frame is larger than limits().maximumFrameSize.
  bool sendFrame(PFData frame);
  // Queues frames that belong together, in order, written at once where the
  // connection can (one write, one record): all, or none as sendFrame says.
  bool sendFrames(std::vector<PFData> frames);
  bool canSendFrameOfSize(std::size_t size) const { return size <= limits_.maximumFrameSize; }
  // Ends the connection for both sides. No handler is called afterwards.
  void close();
  // Like close(), but frames already queued are still sent first.
  void closeAfterSending();
  enum class Closing { Now, AfterSending };
  // close() or closeAfterSending() only while `attachment` is the current holder.
  void closeAttachment(std::uint64_t attachment, Closing closing = Closing::Now);
  bool isClosed() const { return closed_; }
  std::uint64_t currentAttachment() const { return attachment_; }

  const KXTConnectionLimits& limits() const { return limits_; }
  // Before open().
  void setLimits(const KXTConnectionLimits& limits) { limits_ = limits; }

  // While paused, no frame reaches the holder.
  void setReadingPaused(bool paused);
  bool isReadingPausedByHolder() const { return holderPaused_; }

  std::string description() const override;

 protected:
  // For subclasses: deliver what the connection produced (main thread). A
  // frame in place is copied only when it has to wait for the holder.
  void deliverFrame(PFData frame);
  void deliverFrameInPlace(FrameView frame);
  void deliverEnd(PFErrorRef error);
  virtual void startReading() = 0;
  virtual void writeFrame(PFData frame) = 0;
  // One after the other, unless the connection writes them at once.
  virtual void writeFrames(std::vector<PFData> frames) {
    for (auto& frame : frames) writeFrame(std::move(frame));
  }
  virtual void closeConnection() = 0;
  virtual void closeConnectionAfterSending() { closeConnection(); }
  // A holder opened the transport (each time, before the first frame).
  virtual void holderDidOpen() {}
  // The holder resumed reading; the frames kept meanwhile have been delivered.
  virtual void readingResumed() {}
  bool isOpenForFrames() const { return opened_ && !closed_ && !ended_; }

 private:
  FrameViewHandler onFrame_;
  EndHandler onEnd_;
  std::uint64_t attachment_ = 0;
  bool opened_ = false;
  bool closed_ = false;
  bool ended_ = false;
  bool holderPaused_ = false;
  bool delivering_ = false;
  KXTConnectionLimits limits_ = KXTConnectionLimits::processLimits();
  // Frames read before open() or while paused, in order.
  std::vector<PFData> undelivered_;
  void deliverUndelivered();
  void callFrameHandler(FrameView frame);
  void retireFrameHandler();
  int framesInHandler_ = 0;
  std::vector<FrameViewHandler> retiredFrameHandlers_;
  bool endedEarly_ = false;
  PFErrorRef earlyEnd_;
};

using KXTTransportRef = std::shared_ptr<KXTTransport>;
