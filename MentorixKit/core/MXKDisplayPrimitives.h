/*
 * Abstract source of the attached displays and of their changes. systemDisplays() gives the list
 * at the time of the call, while the publisher methods call a block on later changes.
 */
#pragma once
// Displays and their changes.

#include <functional>
#include <memory>
#include <vector>
#include "MentorixKit/core/MXKDisplay.h"
#include "platform/foundation/PFCancelable.h"

class MXKDisplayPrimitives {
 public:
  using DisplayBlock = std::function<void(const std::shared_ptr<MXKDisplay>&)>;
  virtual ~MXKDisplayPrimitives() = default;
  // The block gets no display, so it has to look up the current state itself; the returned object
  // is the handle for cancelling.
  virtual PFCancelableRef appWindowDisplayChangePublisher(std::function<void()> block) = 0;
  virtual PFCancelableRef displayConfigurationChangePublisherWithSinkBlock(std::function<void()> block) = 0;
  virtual PFCancelableRef displayConnectionPublisherWithSinkBlock(DisplayBlock block) = 0;
  virtual PFCancelableRef displayDisconnectionPublisherWithSinkBlock(DisplayBlock block) = 0;
  virtual PFCancelableRef displayUnmirrorPublisherWithSinkBlock(DisplayBlock block) = 0;
  virtual std::vector<std::shared_ptr<MXKDisplay>> systemDisplays() = 0;
};
