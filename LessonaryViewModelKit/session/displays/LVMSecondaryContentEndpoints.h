#pragma once
// Where secondary content can go: a display of the teacher's computer
// (local endpoint) or a casting receiver this computer casts to (remote
// endpoint). Connecting a local endpoint presents the content at once;
// connecting a remote one runs one LVMConnectToRemoteDisplayOperation
// (30 s for the display to appear), which every caller that connects
// meanwhile joins, and each caller gets its own connected endpoint on the
// display that came. A connected endpoint shows the content full screen
// until the presentation ends (disconnect, or the display services ending
// it); a remote one then clears this computer's route before it reports
// itself disconnected under "connected". Main thread.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/session/displays/LVMSecondaryContentOperations.h"
#include "MentorixKit/core/observation/MXKCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class MXKBeamcastRoute;
class MXKInFlightDisplayPresentationSession;
class MXKViewController;

class LVMSecondaryContentConnectedEndpoint : public PFObservable {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual void disconnect() = 0;
  virtual std::string identifier() const = 0;
  virtual std::string title() const = 0;
  virtual bool isRemote() const = 0;
  virtual bool isConnected() const = 0;
  virtual const std::shared_ptr<MXKDisplay>& display() const = 0;
};

using LVMConnectedEndpointRef = std::shared_ptr<LVMSecondaryContentConnectedEndpoint>;

class LVMSecondaryContentEndpoint {
 public:
  using Completion = std::function<void(const LVMConnectedEndpointRef& endpoint, const PFErrorRef& error)>;
  virtual ~LVMSecondaryContentEndpoint() = default;
  // What cancels the connection, or nothing when it has already completed.
  virtual std::shared_ptr<MXKCancelable> connectToEndpointWithContentViewControllerBeamcastPasswordDelegateCompletion(
      const std::shared_ptr<MXKViewController>& content, std::weak_ptr<LVMBeamcastPasswordDelegate> passwordDelegate,
      Completion completion) = 0;
  virtual std::string identifier() const = 0;
  virtual std::string title() const = 0;
  virtual bool isRemote() const = 0;
};

using LVMSecondaryContentEndpointRef = std::shared_ptr<LVMSecondaryContentEndpoint>;

class LVMConcreteSecondaryContentConnectedEndpoint : public PFObject, public LVMSecondaryContentConnectedEndpoint {
 public:
  static std::shared_ptr<LVMConcreteSecondaryContentConnectedEndpoint> localConnectedEndpointWithDisplay(
      std::shared_ptr<MXKDisplay> display, const std::shared_ptr<MXKViewController>& content);
  static std::shared_ptr<LVMConcreteSecondaryContentConnectedEndpoint> remoteConnectedEndpointWithDisplay(
      std::shared_ptr<MXKDisplay> display, const std::shared_ptr<MXKViewController>& content,
      std::shared_ptr<MXKBeamcastRoute> beamcastRoute, std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
      std::shared_ptr<MXKDisplayPrimitives> displayPrimitives);
  ~LVMConcreteSecondaryContentConnectedEndpoint() override;

  void disconnect() override;
  std::string identifier() const override;
  std::string title() const override;
  bool isRemote() const override { return beamcastRoute_ != nullptr; }
  bool isConnected() const override { return connected_; }
  const std::shared_ptr<MXKDisplay>& display() const override { return display_; }
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

  void presentationSessionDidInvalidate();

 private:
  void start(const std::shared_ptr<MXKViewController>& content);
  void routeTearDownDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void setDisconnected();

  bool connected_ = true;
  bool invalidationHandled_ = false;
  std::shared_ptr<MXKDisplay> display_;
  std::shared_ptr<MXKBeamcastRoute> beamcastRoute_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<MXKDisplayPrimitives> displayPrimitives_;
  std::shared_ptr<MXKInFlightDisplayPresentationSession> presentationSession_;
  PFCancelableRef sessionObservation_;
  std::shared_ptr<KXTOperation> tearDownOperation_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

class LVMConcreteLocalSecondaryContentEndpoint : public PFObject, public LVMSecondaryContentEndpoint {
 public:
  explicit LVMConcreteLocalSecondaryContentEndpoint(std::shared_ptr<MXKDisplay> display);
  // Completes before it returns; nothing to cancel.
  std::shared_ptr<MXKCancelable> connectToEndpointWithContentViewControllerBeamcastPasswordDelegateCompletion(
      const std::shared_ptr<MXKViewController>& content, std::weak_ptr<LVMBeamcastPasswordDelegate> passwordDelegate,
      Completion completion) override;
  std::string identifier() const override;
  std::string title() const override;
  bool isRemote() const override { return false; }
  const std::shared_ptr<MXKDisplay>& display() const { return display_; }
  // Same class, same physical display.
  bool isEqual(const PFObject& other) const override;

 private:
  std::shared_ptr<MXKDisplay> display_;
};

class LVMConcreteRemoteSecondaryContentEndpoint : public PFObject,
                                                  public MXKCancelable,
                                                  public LVMSecondaryContentEndpoint {
 public:
  // How long a remote endpoint waits for the receiver's display.
  static constexpr double kDisplayConnectionTimeout = 30.0;

  LVMConcreteRemoteSecondaryContentEndpoint(std::shared_ptr<MXKBeamcastRoute> beamcastRoute,
                                            std::shared_ptr<MXKDisplayPrimitives> displayPrimitives,
                                            std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);
  // Returns the endpoint itself; cancel() cancels the connection.
  std::shared_ptr<MXKCancelable> connectToEndpointWithContentViewControllerBeamcastPasswordDelegateCompletion(
      const std::shared_ptr<MXKViewController>& content, std::weak_ptr<LVMBeamcastPasswordDelegate> passwordDelegate,
      Completion completion) override;
  void cancel() override;
  std::string identifier() const override;
  std::string title() const override;
  bool isRemote() const override { return true; }
  const std::shared_ptr<MXKBeamcastRoute>& beamcastRoute() const { return beamcastRoute_; }
  bool isConnecting() const { return connectOperation_ != nullptr; }
  // Same class, equal routes.
  bool isEqual(const PFObject& other) const override;

 private:
  void connectOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void callConnectionCompletionWithDisplay(const std::shared_ptr<MXKDisplay>& display, const PFErrorRef& error);

  std::shared_ptr<MXKBeamcastRoute> beamcastRoute_;
  std::shared_ptr<MXKDisplayPrimitives> displayPrimitives_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<LVMConnectToRemoteDisplayOperation> connectOperation_;
  // Callers waiting, by content, in the order they came.
  std::vector<std::pair<std::shared_ptr<MXKViewController>, std::vector<Completion>>> connectionCompletionsByViewController_;
};
