#pragma once
// Display services that a test scripts: the displays "online" now, and the
// events a desktop's display configuration would send, delivered when the
// test says (connect, disconnect, a move of the app's window) on the
// calling thread, in the order the subscriptions were made. A display taken
// out of mirroring reports the unmirror event on a later turn of the main
// loop, as the desktop does after reconfiguring, unless the test holds it
// back. A publisher of a kind the test marks as failing gives no
// subscription. Presentations are recorded per display. Main thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/core/observation/MXKCancelable.h"
#include "MentorixKit/core/primitives/MXKDisplay.h"
#include "MentorixKit/core/primitives/MXKDisplayPrimitives.h"
#include "MentorixKit/core/primitives/MXKInFlightDisplayPresentationSession.h"
#include "platform/foundation/PFObject.h"

class MXKScriptedDisplayPrimitives;

class MXKScriptedPresentationSession : public MXKInFlightDisplayPresentationSession {
 public:
  explicit MXKScriptedPresentationSession(std::shared_ptr<MXKViewController> content) : content_(std::move(content)) {}
  void invalidate() override;
  bool isInvalidated() override { return invalidated_; }
  PFValue valueForKey(std::string_view key) const override;
  const std::shared_ptr<MXKViewController>& content() const { return content_; }

 private:
  std::shared_ptr<MXKViewController> content_;
  bool invalidated_ = false;
};

class MXKScriptedDisplay : public MXKDisplay, public std::enable_shared_from_this<MXKScriptedDisplay> {
 public:
  MXKScriptedDisplay(std::string identifier, std::string title, bool mainDisplay = false)
      : identifier_(std::move(identifier)), title_(std::move(title)), mainDisplay_(mainDisplay) {}

  std::shared_ptr<MXKInFlightDisplayPresentationSession> sessionToPresentContent(
      const std::shared_ptr<MXKViewController>& content) override;
  void endMirroring() override;
  std::string identifier() override { return identifier_; }
  std::string title() override { return title_; }
  PFRect frame() override { return {}; }
  bool isConnected() override { return true; }
  bool isMirroring() override { return mirroring_; }
  bool isBeamcasting() override { return beamcasting_; }
  bool isMainDisplay() override { return mainDisplay_; }
  bool containsMainAppWindow() override { return mainDisplay_; }

  void setMirroring(bool mirroring) { mirroring_ = mirroring; }
  void setBeamcasting(bool beamcasting) { beamcasting_ = beamcasting; }
  // The presentations started on this display, oldest first.
  const std::vector<std::shared_ptr<MXKScriptedPresentationSession>>& presentations() const { return presentations_; }
  // The running one, or none.
  std::shared_ptr<MXKScriptedPresentationSession> currentPresentation() const;
  int endMirroringCount() const { return endMirroringCount_; }

 private:
  friend class MXKScriptedDisplayPrimitives;
  std::string identifier_;
  std::string title_;
  bool mainDisplay_;
  bool mirroring_ = false;
  bool beamcasting_ = false;
  int endMirroringCount_ = 0;
  std::weak_ptr<MXKScriptedDisplayPrimitives> primitives_;
  std::vector<std::shared_ptr<MXKScriptedPresentationSession>> presentations_;
};

class MXKScriptedDisplayPrimitives : public PFObject, public MXKDisplayPrimitives {
 public:
  enum class Kind { configuration, appWindow, connection, disconnection, unmirror };

  // The displays online at first (a main display alone by default).
  static std::shared_ptr<MXKScriptedDisplayPrimitives> make(
      std::vector<std::shared_ptr<MXKScriptedDisplay>> displays = {std::make_shared<MXKScriptedDisplay>("main", "Built-in", true)});

  std::shared_ptr<MXKCancelable> appWindowDisplayChangePublisher(std::function<void()> sink) override;
  std::shared_ptr<MXKCancelable> displayConfigurationChangePublisherWithSinkBlock(std::function<void()> sink) override;
  std::shared_ptr<MXKCancelable> displayConnectionPublisherWithSinkBlock(DisplaySink sink) override;
  std::shared_ptr<MXKCancelable> displayDisconnectionPublisherWithSinkBlock(DisplaySink sink) override;
  std::shared_ptr<MXKCancelable> displayUnmirrorPublisherWithSinkBlock(DisplaySink sink) override;
  std::vector<std::shared_ptr<MXKDisplay>> systemDisplays() override;

  // What the desktop would report.
  void connectDisplay(const std::shared_ptr<MXKScriptedDisplay>& display);
  void disconnectDisplay(const std::shared_ptr<MXKScriptedDisplay>& display);
  void moveAppWindow();
  void reportUnmirrored(const std::shared_ptr<MXKScriptedDisplay>& display);

  // A kind whose publisher gives no subscription from now on.
  void setFailing(Kind kind, bool failing) { failing_[kind] = failing; }
  // Whether endMirroring reports the unmirror event (on the next turn).
  void setUnmirrorsWhenAsked(bool value) { unmirrorsWhenAsked_ = value; }
  // Subscriptions of a kind that are not cancelled yet.
  std::size_t subscriberCount(Kind kind) const;
  const std::vector<std::shared_ptr<MXKScriptedDisplay>>& displays() const { return displays_; }

 private:
  friend class MXKScriptedDisplay;
  struct Subscription {
    Kind kind;
    std::function<void(const std::shared_ptr<MXKDisplay>&)> sink;
    std::shared_ptr<bool> live;
  };
  std::shared_ptr<MXKCancelable> subscribe(Kind kind, std::function<void(const std::shared_ptr<MXKDisplay>&)> sink);
  void deliver(Kind kind, const std::shared_ptr<MXKDisplay>& display);

  std::vector<std::shared_ptr<MXKScriptedDisplay>> displays_;
  std::vector<Subscription> subscriptions_;
  std::map<Kind, bool> failing_;
  bool unmirrorsWhenAsked_ = true;
};
