#pragma once
// One view's watch of a member's screen. The view keeps the stream for as
// long as it watches; releasing it ends the watch. "status" is observable:
// 0 normal, 1 the student is being asked for consent, 2 observation denied.
// Main thread.

#include <cstdint>
#include <memory>

#include "MentorixKit/client/MXKScreenshotStreamDelegate.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class MXKScreenshotStreamManager;

enum MXKScreenshotStreamStatus : std::uint64_t {
  MXKScreenshotStreamStatusNormal = 0,
  MXKScreenshotStreamStatusPrompting = 1,
  MXKScreenshotStreamStatusDenied = 2,
};

class MXKScreenshotStream : public PFObject, public PFObservable {
 public:
  MXKScreenshotStream(std::uint64_t preferredWidth, std::uint64_t preferredHeight,
                      std::weak_ptr<MXKScreenshotStreamManager> manager,
                      std::weak_ptr<MXKScreenshotStreamDelegate> delegate, std::uint64_t status);
  ~MXKScreenshotStream() override;

  std::uint64_t preferredWidth() const { return preferredWidth_; }
  std::uint64_t preferredHeight() const { return preferredHeight_; }
  std::shared_ptr<MXKScreenshotStreamDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MXKScreenshotStreamDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<MXKScreenshotStreamManager> screenshotStreamManager() const { return manager_.lock(); }

  std::uint64_t status() const { return status_; }
  void setStatus(std::uint64_t status);
  // After a denial: ask the device again.
  void promptIfNeeded();

  PFValue valueForKey(std::string_view key) const override;

 private:
  std::uint64_t preferredWidth_;
  std::uint64_t preferredHeight_;
  std::weak_ptr<MXKScreenshotStreamManager> manager_;
  std::weak_ptr<MXKScreenshotStreamDelegate> delegate_;
  std::uint64_t status_;
};
