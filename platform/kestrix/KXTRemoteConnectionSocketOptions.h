#pragma once
// Options for a TCP connection: keep-alive probing and how long written data
// may stay unacknowledged before the connection counts as lost.

#include <memory>

#include "platform/foundation/PFObject.h"

class KXTRemoteConnectionSocketOptions : public PFObject {
 public:
  // Seconds; 0 leaves the system's default.
  long adaptiveWriteTimeout() const { return adaptiveWriteTimeout_; }
  void setAdaptiveWriteTimeout(long seconds) { adaptiveWriteTimeout_ = seconds; }
  bool keepAliveEnabled() const { return keepAliveEnabled_; }
  void setKeepAliveEnabled(bool enabled) { keepAliveEnabled_ = enabled; }
  // Seconds of quiet before the first probe; 0 leaves the system's default.
  long keepAliveDelay() const { return keepAliveDelay_; }
  void setKeepAliveDelay(long seconds) { keepAliveDelay_ = seconds; }
  // Seconds between probes; 0 leaves the system's default.
  long keepAliveInterval() const { return keepAliveInterval_; }
  void setKeepAliveInterval(long seconds) { keepAliveInterval_ = seconds; }
  // Unanswered probes before the connection is dropped; 0 leaves the default.
  long keepAliveCount() const { return keepAliveCount_; }
  void setKeepAliveCount(long count) { keepAliveCount_ = count; }

  // Applies the options to a connected TCP socket; answers false when the
  // system refused one of them (the others are still applied).
  bool applyToSocket(int fd) const;

  std::shared_ptr<KXTRemoteConnectionSocketOptions> copy() const {
    return std::make_shared<KXTRemoteConnectionSocketOptions>(*this);
  }
  KXTRemoteConnectionSocketOptions() = default;
  KXTRemoteConnectionSocketOptions(const KXTRemoteConnectionSocketOptions& other)
      : PFObject(),
        adaptiveWriteTimeout_(other.adaptiveWriteTimeout_),
        keepAliveEnabled_(other.keepAliveEnabled_),
        keepAliveDelay_(other.keepAliveDelay_),
        keepAliveInterval_(other.keepAliveInterval_),
        keepAliveCount_(other.keepAliveCount_) {}

  std::string description() const override;

 private:
  long adaptiveWriteTimeout_ = 0;
  bool keepAliveEnabled_ = false;
  long keepAliveDelay_ = 0;
  long keepAliveInterval_ = 0;
  long keepAliveCount_ = 0;
};
