/*
 * Each subscription method drops the block it is handed and returns an inert cancelable of its
 * own, so callers can store and cancel a subscription in the usual way. As the block is not kept,
 * the subscription does not prolong the life of anything it captured.
 */
#pragma once
// No displays, and no display changes: the blocks are never called.

#include "MentorixKit/core/observation/MXKCancelable.h"
#include "MentorixKit/core/primitives/MXKDisplay.h"
#include "MentorixKit/core/primitives/MXKDisplayPrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpDisplayPrimitives : public PFObject, public MXKDisplayPrimitives {
 public:
  std::shared_ptr<MXKCancelable> appWindowDisplayChangePublisher(std::function<void()>) override { return inert(); }
  std::shared_ptr<MXKCancelable> displayConfigurationChangePublisherWithSinkBlock(std::function<void()>) override {
    return inert();
  }
  std::shared_ptr<MXKCancelable> displayConnectionPublisherWithSinkBlock(DisplaySink) override { return inert(); }
  std::shared_ptr<MXKCancelable> displayDisconnectionPublisherWithSinkBlock(DisplaySink) override { return inert(); }
  std::shared_ptr<MXKCancelable> displayUnmirrorPublisherWithSinkBlock(DisplaySink) override { return inert(); }
  // The list is empty, so code that wants a first or main display has to cope with none.
  std::vector<std::shared_ptr<MXKDisplay>> systemDisplays() override { return {}; }

 private:
  // A block cancelable without a cancel block.
  static std::shared_ptr<MXKCancelable> inert();
};
