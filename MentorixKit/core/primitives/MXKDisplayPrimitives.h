/*
 * Abstract source of displays, with one call that lists them and others that take a sink and
 * return a cancelable for that subscription. The connection, disconnection and unmirror sinks
 * receive the display concerned; the other two receive nothing, so they must query for what
 * changed.
 */
#pragma once
// Displays: the current ones and changes to them.

#include <functional>
#include <memory>
#include <vector>

class MXKCancelable;
class MXKDisplay;

class MXKDisplayPrimitives {
 public:
  using DisplaySink = std::function<void(const std::shared_ptr<MXKDisplay>&)>;
  virtual ~MXKDisplayPrimitives() = default;
  virtual std::shared_ptr<MXKCancelable> appWindowDisplayChangePublisher(std::function<void()> sink) = 0;
  virtual std::shared_ptr<MXKCancelable> displayConfigurationChangePublisherWithSinkBlock(
      std::function<void()> sink) = 0;
  virtual std::shared_ptr<MXKCancelable> displayConnectionPublisherWithSinkBlock(DisplaySink sink) = 0;
  virtual std::shared_ptr<MXKCancelable> displayDisconnectionPublisherWithSinkBlock(DisplaySink sink) = 0;
  virtual std::shared_ptr<MXKCancelable> displayUnmirrorPublisherWithSinkBlock(DisplaySink sink) = 0;
  virtual std::vector<std::shared_ptr<MXKDisplay>> systemDisplays() = 0;
};
