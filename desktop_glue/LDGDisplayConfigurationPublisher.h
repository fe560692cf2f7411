#pragma once
// One subscription to display reconfigurations of one kind (the target
// event): 0 every change, 1 added displays, 2 removed, 3 unmirrored; any
// other value delivers nothing, nor does a change with the begin flag.
// Registered with the global manager from creation until cancelled or
// released.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "MentorixKit/core/observation/MXKCancelable.h"
#include "platform/deskframe/DFDisplayServices.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUUID.h"

class LDGDisplayConfigurationPublisher : public PFObject, public MXKCancelable {
 public:
  using Sink = std::function<void(DFDisplayID display)>;

  static std::shared_ptr<LDGDisplayConfigurationPublisher> publisherWithEventSinkBlock(long event, Sink sink);
  LDGDisplayConfigurationPublisher(long event, Sink sink) : targetEvent_(event), sinkBlock_(std::move(sink)) {}
  ~LDGDisplayConfigurationPublisher() override;

  void cancel() override;
  bool isCanceled() const { return canceled_; }
  long targetEvent() const { return targetEvent_; }
  const Sink& sinkBlock() const { return sinkBlock_; }
  const std::optional<PFUUID>& configurationCallbackIdentifier() const { return configurationCallbackIdentifier_; }

  void observedConfigurationForDisplayIDFlags(DFDisplayID display, std::uint32_t flags);

  static bool isBeginConfigurationFlagSetOnFlags(std::uint32_t flags) { return flags & kDFDisplayBeginConfigurationFlag; }
  static bool isAddedFlagSetOnFlags(std::uint32_t flags) { return flags & kDFDisplayAddFlag; }
  static bool isRemovedFlagSetOnFlags(std::uint32_t flags) { return flags & kDFDisplayRemoveFlag; }
  static bool isUnmirroredFlagSetOnFlags(std::uint32_t flags) { return flags & kDFDisplayUnMirrorFlag; }
  static bool flagsContainEvent(std::uint32_t flags, long event);

 private:
  bool canceled_ = false;
  long targetEvent_;
  Sink sinkBlock_;
  std::optional<PFUUID> configurationCallbackIdentifier_;
};
