#pragma once
// The display primitives of the desktop: the online displays and
// subscriptions to display changes. No state: a new one at every call of
// the facade.

#include "MentorixKit/core/primitives/MXKDisplayPrimitives.h"
#include "platform/foundation/PFObject.h"

class LDGConcreteDisplayPrimitives : public PFObject, public MXKDisplayPrimitives {
 public:
  // Moves of any app window between screens.
  std::shared_ptr<MXKCancelable> appWindowDisplayChangePublisher(std::function<void()> sink) override;
  std::shared_ptr<MXKCancelable> displayConfigurationChangePublisherWithSinkBlock(std::function<void()> sink) override;
  std::shared_ptr<MXKCancelable> displayConnectionPublisherWithSinkBlock(DisplaySink sink) override;
  std::shared_ptr<MXKCancelable> displayDisconnectionPublisherWithSinkBlock(DisplaySink sink) override;
  std::shared_ptr<MXKCancelable> displayUnmirrorPublisherWithSinkBlock(DisplaySink sink) override;
  // One display per online display, in the services' order, at most 32;
  // none when the list cannot be read.
  std::vector<std::shared_ptr<MXKDisplay>> systemDisplays() override;
};
