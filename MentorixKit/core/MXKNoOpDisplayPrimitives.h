/*
 * Stands in for the display primitives where there are no displays to watch. Each subscription is
 * answered with a cancelable object rather than null, so callers can keep and cancel it as they
 * would a real one.
 */
#pragma once
// No displays, and no display changes: the blocks are never called.

#include "MentorixKit/core/MXKDisplayPrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpDisplayPrimitives : public PFObject, public MXKDisplayPrimitives {
 public:
  // The block is an unnamed by-value parameter that is not stored, so this subscription keeps none
  // of its captures alive.
  PFCancelableRef appWindowDisplayChangePublisher(std::function<void()>) override { return inert(); }
  PFCancelableRef displayConfigurationChangePublisherWithSinkBlock(std::function<void()>) override { return inert(); }
  PFCancelableRef displayConnectionPublisherWithSinkBlock(DisplayBlock) override { return inert(); }
  PFCancelableRef displayDisconnectionPublisherWithSinkBlock(DisplayBlock) override { return inert(); }
  PFCancelableRef displayUnmirrorPublisherWithSinkBlock(DisplayBlock) override { return inert(); }
  std::vector<std::shared_ptr<MXKDisplay>> systemDisplays() override { return {}; }

 private:
  // A cancelable with nothing to cancel.
  static PFCancelableRef inert() { return std::make_shared<PFBlockCancelable>(nullptr); }
};
