#pragma once
// Shows one piece of content (a view controller of the app) full screen on
// a display of the teacher's computer or on a casting receiver: a status
// menu of both providers' endpoints ("menu"), the receivers as a list
// ("remoteEndpoints"), and the states "enabled" (not compact), "connecting"
// and "displaying". Choosing an endpoint connects to it; a failed connection
// becomes the "Error Starting Beamcast" alert, except a cancelled code
// prompt. The receiver's code prompt and the alerts go to the presentation
// delegate. Switching to the compact form disconnects. Main thread.

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteContextMenuViewModel.h"
#include "LessonaryViewModelKit/session/casting/LVMBeamcastActionViewModel.h"
#include "LessonaryViewModelKit/session/displays/LVMSecondaryContentEndpointProviders.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LVMConcreteSecondaryContentViewModel;

class LVMSecondaryContentViewModelPresentationDelegate {
 public:
  virtual ~LVMSecondaryContentViewModelPresentationDelegate() = default;
  virtual void secondaryContentViewModelWantsPresentError(LVMConcreteSecondaryContentViewModel& viewModel,
                                                          const std::shared_ptr<LVMConcreteErrorAlertViewModel>& alert) = 0;
  virtual void secondaryContentViewModelWantsPresentTextPrompt(
      LVMConcreteSecondaryContentViewModel& viewModel,
      const std::shared_ptr<LVMConcreteBeamcastPasswordAlertViewModel>& prompt) = 0;
};

// One receiver in the list: its title, and what choosing it does.
class LVMConcreteSecondaryContentEndpointViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  LVMConcreteSecondaryContentEndpointViewModel(std::string title, std::function<void()> selectionHandler)
      : title_(std::move(title)), selectionHandler_(std::move(selectionHandler)) {}
  const std::string& title() const { return title_; }
  void select() {
    if (selectionHandler_) selectionHandler_();
  }
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override { return std::hash<std::string>()(title_); }

 private:
  std::string title_;
  std::function<void()> selectionHandler_;
};

class LVMConcreteSecondaryContentViewModel : public PFObject, public PFObservable, public LVMBeamcastPasswordDelegate {
 public:
  // How long a selection waits for a later one before it connects.
  static constexpr double kEndpointSelectionDelay = 0.5;

  // Observes both providers; on the desktop build it browses at once.
  static std::shared_ptr<LVMConcreteSecondaryContentViewModel> viewModelWithViewControllerLocalEndpointProviderRemoteEndpointProvider(
      std::shared_ptr<MXKViewController> viewController, std::shared_ptr<LVMSecondaryContentEndpointProviding> localEndpointProvider,
      std::shared_ptr<LVMSecondaryContentEndpointProviding> remoteEndpointProvider);
  LVMConcreteSecondaryContentViewModel(std::shared_ptr<MXKViewController> viewController,
                                       std::shared_ptr<LVMSecondaryContentEndpointProviding> localEndpointProvider,
                                       std::shared_ptr<LVMSecondaryContentEndpointProviding> remoteEndpointProvider);
  ~LVMConcreteSecondaryContentViewModel() override;

  void beginBrowsing();
  void endBrowsing();
  // Cancels a connection under way and disconnects what is shown.
  void disconnect();
  // Connect at once to a receiver or a display; nothing given disconnects
  // what is shown.
  void beamcastToEndpointWithRouteUID(const std::optional<std::string>& routeUID);
  void displayOnEndpointWithIdentifier(const std::optional<std::string>& identifier);
  // Connects 0.5 s later, unless another endpoint is chosen meanwhile.
  void endpointWasSelected(const LVMSecondaryContentEndpointRef& endpoint);
  void connectToEndpoint(const LVMSecondaryContentEndpointRef& endpoint);

  void setCompact(bool compact);
  bool isCompact() const { return compact_; }
  bool isEnabled() const { return !compact_; }
  bool isConnecting() const { return endpointConnector_ != nullptr; }
  bool isDisplaying() const { return connectedEndpoint_ && connectedEndpoint_->isConnected(); }
  const std::shared_ptr<LVMConcreteContextMenuViewModel>& menu() const { return menu_; }
  const std::vector<std::shared_ptr<LVMConcreteSecondaryContentEndpointViewModel>>& remoteEndpoints() const {
    return remoteEndpoints_;
  }
  const LVMConnectedEndpointRef& connectedEndpoint() const { return connectedEndpoint_; }
  std::shared_ptr<LVMSecondaryContentViewModelPresentationDelegate> presentationDelegate() const {
    return presentationDelegate_.lock();
  }
  void setPresentationDelegate(std::weak_ptr<LVMSecondaryContentViewModelPresentationDelegate> delegate) {
    presentationDelegate_ = std::move(delegate);
  }

  void beamcastPasswordDelegatorNeedsPasswordForBeamcastRoute(PFObject& delegator, LVMBeamcastPasswordHandler handler,
                                                              const LVMBeamcastRouteViewModelRef& route) override;

  // Observable keys: observableKeys() in the .cpp; the three states are
  // derived, "displaying" from the shown endpoint's "connected" (an outside
  // source, "@connected", followed here) and the endpoint itself.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void updateExposedEndpoints();
  void updateContextMenu();
  void updateRemoteEndpoints();
  void finishedConnectingToEndpointWithConnectedEndpointError(const LVMConnectedEndpointRef& endpoint,
                                                              const PFErrorRef& error);
  void connectedEndpointDidChange();
  void setEndpointConnector(std::shared_ptr<MXKCancelable> connector);
  void setConnectedEndpoint(LVMConnectedEndpointRef endpoint);
  void stopObservingConnectedEndpoint();
  std::function<void()> connectHandler(const LVMSecondaryContentEndpointRef& endpoint);

  std::shared_ptr<MXKViewController> viewController_;
  std::shared_ptr<LVMSecondaryContentEndpointProviding> localEndpointProvider_;
  std::shared_ptr<LVMSecondaryContentEndpointProviding> remoteEndpointProvider_;
  std::weak_ptr<LVMSecondaryContentViewModelPresentationDelegate> presentationDelegate_;
  bool compact_ = false;
  std::shared_ptr<LVMConcreteContextMenuViewModel> menu_;
  std::vector<std::shared_ptr<LVMConcreteSecondaryContentEndpointViewModel>> remoteEndpoints_;
  PFCancelableRef endpointSelectionTimer_;
  std::shared_ptr<MXKCancelable> endpointConnector_;
  LVMConnectedEndpointRef connectedEndpoint_;
  PFCancelableRef connectedEndpointObservation_;
  std::vector<PFCancelableRef> providerObservations_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
