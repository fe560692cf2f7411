/*
 * Turns the endpoint lists of two providers into a menu and a list of receivers, and carries a
 * choice through to a shown endpoint. A choice reaches connectToEndpoint, at once or through a
 * timer; the completion clears the connector and then stores either the connected endpoint or
 * raises an alert. From then on the endpoint's own "connected" value drives the state, and its
 * loss drops it and rebuilds the menu. Callbacks hold the view model weakly, so one that arrives
 * after its end does nothing. Setters announce through the key table, from which the derived
 * states follow.
 */
#include "LessonaryViewModelKit/session/displays/LVMSecondaryContentViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteContextMenuElementViewModel.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUUID.h"

// These keys are passed word for word to LVMLocalizedString below, so a text changed in one place
// has to change in the other.
LVM_LOCALIZED_TABLE("Localizable", {{"Beamcast: Looking for TV…", "Beamcast: Looking for TV…"},
                                    {"Connected Displays:", "Connected Displays:"},
                                    {"Beamcast To:", "Beamcast To:"},
                                    {"Error Starting Beamcast", "Error Starting Beamcast"}});

namespace {

// Makes a row with no handler, used for headers and the searching text. It stands for no endpoint,
// so its identifier is a new UUID on each call.
std::shared_ptr<LVMContextMenuElementViewModel> titleRow(const std::string& text) {
  return std::make_shared<LVMConcreteContextMenuElementViewModel>(text, nullptr, PFUUID::UUID().UUIDString(), false, false,
                                                                  nullptr);
}

}  // namespace

// The title alone decides, in step with hash(); the selection handler cannot be compared.
// updateRemoteEndpoints relies on this to tell whether the list changed.
bool LVMConcreteSecondaryContentEndpointViewModel::isEqual(const PFObject& other) const {
  const auto* row = dynamic_cast<const LVMConcreteSecondaryContentEndpointViewModel*>(&other);
  return row && row->title_ == title_;
}

// Observing is set up here and not in the constructor because the callbacks need a weak reference,
// which exists only once a shared_ptr owns the object.
std::shared_ptr<LVMConcreteSecondaryContentViewModel>
LVMConcreteSecondaryContentViewModel::viewModelWithViewControllerLocalEndpointProviderRemoteEndpointProvider(
    std::shared_ptr<MXKViewController> viewController, std::shared_ptr<LVMSecondaryContentEndpointProviding> localEndpointProvider,
    std::shared_ptr<LVMSecondaryContentEndpointProviding> remoteEndpointProvider) {
  auto viewModel = std::make_shared<LVMConcreteSecondaryContentViewModel>(
      std::move(viewController), std::move(localEndpointProvider), std::move(remoteEndpointProvider));
  std::weak_ptr<LVMConcreteSecondaryContentViewModel> weak = viewModel;
  // The initial option runs the callback during registration, so the menu and list reflect
  // endpoints the providers already hold.
  for (const auto& provider : {viewModel->localEndpointProvider_, viewModel->remoteEndpointProvider_})
    viewModel->providerObservations_.push_back(
        provider->addObserver("endpoints", PFKeyValueObservingOptionInitial, [weak](const PFKeyValueChange&) {
          if (auto self = weak.lock()) self->updateExposedEndpoints();
        }));
  // On other platforms nothing is browsed until the owner calls beginBrowsing().
  if (MXK::P()->platform()->isDeskonKestrix()) viewModel->beginBrowsing();
  return viewModel;
}

LVMConcreteSecondaryContentViewModel::LVMConcreteSecondaryContentViewModel(
    std::shared_ptr<MXKViewController> viewController, std::shared_ptr<LVMSecondaryContentEndpointProviding> localEndpointProvider,
    std::shared_ptr<LVMSecondaryContentEndpointProviding> remoteEndpointProvider)
    : viewController_(std::move(viewController)),
      localEndpointProvider_(std::move(localEndpointProvider)),
      remoteEndpointProvider_(std::move(remoteEndpointProvider)),
      menu_(std::make_shared<LVMConcreteContextMenuViewModel>()) {
  // Later code, the destructor included, calls both providers without a null check.
  PF_PARAMETER_ASSERT(localEndpointProvider_ != nullptr);
  PF_PARAMETER_ASSERT(remoteEndpointProvider_ != nullptr);
}

LVMConcreteSecondaryContentViewModel::~LVMConcreteSecondaryContentViewModel() {
  // Observers and the timer go first, so that ending the browsing and the connection below sets
  // off no further updates.
  for (const auto& observation : providerObservations_) observation->cancel();
  if (connectedEndpointObservation_) connectedEndpointObservation_->cancel();
  if (endpointSelectionTimer_) endpointSelectionTimer_->cancel();
  localEndpointProvider_->endBrowsing();
  remoteEndpointProvider_->endBrowsing();
  if (endpointConnector_) endpointConnector_->cancel();
  if (connectedEndpoint_) connectedEndpoint_->disconnect();
}

void LVMConcreteSecondaryContentViewModel::beginBrowsing() {
  localEndpointProvider_->beginBrowsing();
  remoteEndpointProvider_->beginBrowsing();
}

void LVMConcreteSecondaryContentViewModel::endBrowsing() {
  localEndpointProvider_->endBrowsing();
  remoteEndpointProvider_->endBrowsing();
}

void LVMConcreteSecondaryContentViewModel::disconnect() {
  // The local copies keep each object alive through its own call: the callbacks it sets off may
  // clear the member, as finishedConnectingToEndpointWithConnectedEndpointError and
  // connectedEndpointDidChange do.
  if (auto connector = endpointConnector_) connector->cancel();
  if (auto shown = connectedEndpoint_) shown->disconnect();
}

// ---------------------------------------------------------------------------
// What is offered

void LVMConcreteSecondaryContentViewModel::updateExposedEndpoints() {
  updateContextMenu();
  updateRemoteEndpoints();
}

// The view model owns the rows that hold this handler, so a strong capture would form a cycle and
// keep it alive for good. Choosing such a row connects at once, without the delay of
// endpointWasSelected.
std::function<void()> LVMConcreteSecondaryContentViewModel::connectHandler(const LVMSecondaryContentEndpointRef& endpoint) {
  auto weak = weakAs<LVMConcreteSecondaryContentViewModel>();
  return [weak, endpoint] {
    if (auto self = weak.lock()) self->connectToEndpoint(endpoint);
  };
}

// Builds a whole new menu from both providers and announces it only if it differs from the current
// one, so a provider update that changes nothing visible causes no redraw.
void LVMConcreteSecondaryContentViewModel::updateContextMenu() {
  const auto& local = localEndpointProvider_->endpoints();
  const auto& remote = remoteEndpointProvider_->endpoints();
  LVMContextMenuViewModel::Sections sections;
  if (local.empty() && remote.empty()) {
    sections.push_back({titleRow(LVMLocalizedString("Beamcast: Looking for TV…", "Beamcast status menu looking status title"))});
  } else {
    // An empty group gives an empty section without a header, yet still takes its place. With two
    // displays and no receivers the sections are one of three rows (header and two displays) and
    // one of none.
    auto section = [&](const std::vector<LVMSecondaryContentEndpointRef>& endpoints, const std::string& header) {
      LVMContextMenuViewModel::Section rows;
      if (endpoints.empty()) return rows;
      rows.push_back(titleRow(header));
      for (const auto& endpoint : endpoints)
        rows.push_back(std::make_shared<LVMConcreteContextMenuElementViewModel>(
            endpoint->title(), nullptr, endpoint->identifier(), true, false, connectHandler(endpoint)));
      return rows;
    };
    sections.push_back(section(local, LVMLocalizedString("Connected Displays:", "Connected displays menu title")));
    sections.push_back(section(remote, LVMLocalizedString("Beamcast To:", "Beamcast destination menu title")));
  }
  auto menu = std::make_shared<LVMConcreteContextMenuViewModel>();
  menu->updateWithElementViewModels(sections);
  if (!menu->isEqualToViewModel(menu_.get())) setValueAnnouncing("menu", menu_, std::move(menu));
}

void LVMConcreteSecondaryContentViewModel::updateRemoteEndpoints() {
  std::vector<std::shared_ptr<LVMConcreteSecondaryContentEndpointViewModel>> rows;
  for (const auto& endpoint : remoteEndpointProvider_->endpoints())
    rows.push_back(std::make_shared<LVMConcreteSecondaryContentEndpointViewModel>(endpoint->title(), connectHandler(endpoint)));
  // The form of std::equal with both ends also compares lengths, so a receiver added to or removed
  // from the end counts as a change, as does a new order.
  const bool same = std::equal(rows.begin(), rows.end(), remoteEndpoints_.begin(), remoteEndpoints_.end(),
                               [](const auto& a, const auto& b) { return a->isEqual(*b); });
  if (!same) setValueAnnouncing("remoteEndpoints", remoteEndpoints_, std::move(rows));
}

// ---------------------------------------------------------------------------
// Connecting

void LVMConcreteSecondaryContentViewModel::connectToEndpoint(const LVMSecondaryContentEndpointRef& endpoint) {
  PF_PARAMETER_ASSERT(endpoint != nullptr);
  // Drops a selection still waiting for its delay, which would otherwise connect shortly
  // afterwards and replace this endpoint.
  if (auto timer = std::move(endpointSelectionTimer_)) timer->cancel();
  auto weak = weakAs<LVMConcreteSecondaryContentViewModel>();
  auto delegate = std::static_pointer_cast<LVMBeamcastPasswordDelegate>(sharedAs<LVMConcreteSecondaryContentViewModel>());
  // A local endpoint completes inside the call and gives nothing to cancel.
  auto connector = endpoint->connectToEndpointWithContentViewControllerBeamcastPasswordDelegateCompletion(
      viewController_, delegate, [weak](const LVMConnectedEndpointRef& connected, const PFErrorRef& error) {
        if (auto self = weak.lock()) self->finishedConnectingToEndpointWithConnectedEndpointError(connected, error);
      });
  // For a local endpoint the completion has already cleared the connector, and storing null again
  // changes nothing, so "connecting" stays false. An endpoint that completes inside the call must
  // return null: a value stored here would leave "connecting" true after the connection had ended.
  setEndpointConnector(std::move(connector));
}

void LVMConcreteSecondaryContentViewModel::finishedConnectingToEndpointWithConnectedEndpointError(
    const LVMConnectedEndpointRef& endpoint, const PFErrorRef& error) {
  // Cleared before the outcome is handled, so "connecting" is already false when "displaying"
  // turns true or an alert appears.
  setEndpointConnector(nullptr);
  if (endpoint) {
    setConnectedEndpoint(endpoint);
    updateExposedEndpoints();
    return;
  }
  // Neither endpoint nor error, or error 44 of this domain, ends the attempt without an alert.
  if (!error || error->isErrorWithDomainCode(MXKErrorDomain, 44)) return;
  auto delegate = presentationDelegate();
  if (!delegate) return;
  auto alert = std::make_shared<LVMConcreteErrorAlertViewModel>(
      LVMLocalizedString("Error Starting Beamcast", "Error Starting Beamcast title"), error->localizedDescription(), [] {});
  delegate->secondaryContentViewModelWantsPresentError(*this, alert);
}

void LVMConcreteSecondaryContentViewModel::setEndpointConnector(std::shared_ptr<MXKCancelable> connector) {
  // Without this check, null replacing null would be announced as a change.
  if (connector == endpointConnector_) return;
  setValueAnnouncing("endpointConnector", endpointConnector_, std::move(connector));
}

void LVMConcreteSecondaryContentViewModel::stopObservingConnectedEndpoint() {
  // The member is emptied before cancelling, so calling this again, or with nothing observed, does
  // nothing.
  if (auto observation = std::move(connectedEndpointObservation_)) observation->cancel();
}

void LVMConcreteSecondaryContentViewModel::setConnectedEndpoint(LVMConnectedEndpointRef endpoint) {
  // The new endpoint and its first "connected" are one change of "displaying".
  const auto batch = keys_.batch();
  // The old endpoint's observation ends before the switch, so its later changes cannot be taken
  // for those of the new one.
  stopObservingConnectedEndpoint();
  setValueAnnouncing("connectedEndpoint", connectedEndpoint_, std::move(endpoint));
  if (!connectedEndpoint_) return;
  auto weak = weakAs<LVMConcreteSecondaryContentViewModel>();
  connectedEndpointObservation_ =
      connectedEndpoint_->addObserver("connected", PFKeyValueObservingOptionInitial, [weak](const PFKeyValueChange&) {
        if (auto self = weak.lock()) self->connectedEndpointDidChange();
      });
}

void LVMConcreteSecondaryContentViewModel::connectedEndpointDidChange() {
  // "displaying" follows the shown endpoint's "connected"; an endpoint that
  // went away is dropped in the same change.
  const auto batch = keys_.batch();
  // "@connected" has no stored value here; the pair of calls around nothing only makes
  // "displaying" be worked out again from the endpoint.
  keys_.sourceWillChange("@connected");
  keys_.sourceDidChange("@connected");
  // Passing this line means the endpoint has disconnected. Its observation is then cancelled, the
  // member cleared and the menu and list refreshed.
  if (!connectedEndpoint_ || connectedEndpoint_->isConnected()) return;
  stopObservingConnectedEndpoint();
  setValueAnnouncing("connectedEndpoint", connectedEndpoint_, nullptr);
  updateExposedEndpoints();
}

// Each selection restarts the wait, so only the last of a quick series connects. With A chosen at
// 0 s and B at 0.3 s, A's timer is cancelled and B connects at about 0.8 s.
void LVMConcreteSecondaryContentViewModel::endpointWasSelected(const LVMSecondaryContentEndpointRef& endpoint) {
  if (auto timer = std::move(endpointSelectionTimer_)) timer->cancel();
  auto weak = weakAs<LVMConcreteSecondaryContentViewModel>();
  endpointSelectionTimer_ = PFRunLoop::main().scheduleTimer(kEndpointSelectionDelay, [weak, endpoint] {
    if (auto self = weak.lock()) self->connectToEndpoint(endpoint);
  });
}

void LVMConcreteSecondaryContentViewModel::beamcastToEndpointWithRouteUID(const std::optional<std::string>& routeUID) {
  if (!routeUID) {
    if (auto shown = connectedEndpoint_) shown->disconnect();
    return;
  }
  // When the provider gives no endpoint for the UID, nothing happens and the content shown stays
  // as it is.
  if (auto endpoint = remoteEndpointProvider_->endpointForBeamcastRouteUID(*routeUID)) connectToEndpoint(endpoint);
}

void LVMConcreteSecondaryContentViewModel::displayOnEndpointWithIdentifier(const std::optional<std::string>& identifier) {
  if (!identifier) {
    if (auto shown = connectedEndpoint_) shown->disconnect();
    return;
  }
  if (auto endpoint = localEndpointProvider_->endpointForScreenIdentifier(*identifier)) connectToEndpoint(endpoint);
}

void LVMConcreteSecondaryContentViewModel::setCompact(bool compact) {
  if (compact == compact_) return;
  // Announced before disconnecting, so observers see "enabled" turn false first. Leaving the
  // compact form does not reconnect.
  setValueAnnouncing("compact", compact_, compact);
  if (compact_) disconnect();
}

void LVMConcreteSecondaryContentViewModel::beamcastPasswordDelegatorNeedsPasswordForBeamcastRoute(
    PFObject&, LVMBeamcastPasswordHandler handler, const LVMBeamcastRouteViewModelRef& route) {
  // The prompt is made before looking for a delegate because it takes over the handler; with no
  // delegate, cancelling it is how the request gets ended.
  auto prompt = std::make_shared<LVMConcreteBeamcastPasswordAlertViewModel>(route, std::move(handler));
  if (auto delegate = presentationDelegate()) {
    delegate->secondaryContentViewModelWantsPresentTextPrompt(*this, prompt);
    return;
  }
  // Nobody shows the prompt: it counts as cancelled.
  prompt->cancel();
}

const LVMObservableKeyTable& LVMConcreteSecondaryContentViewModel::observableKeys() {
  using Content = LVMConcreteSecondaryContentViewModel;
  // Built once and shared by the instances. The names must match those given to
  // setValueAnnouncing, and the lists in braces name what a derived key depends on: announcing
  // "compact" also announces "enabled".
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Content>()
          .key("compact", &Content::isCompact)
          .key("menu", &Content::menu)
          .key("remoteEndpoints", &Content::remoteEndpoints)
          .key("endpointConnector", [](const Content& content) { return lvm_observableValue(content.endpointConnector_); })
          .key("connectedEndpoint", &Content::connectedEndpoint)
          .key("enabled", &Content::isEnabled, {"compact"})
          .key("connecting", &Content::isConnecting, {"endpointConnector"})
          .key("displaying", &Content::isDisplaying, {"connectedEndpoint", "@connected"})
          .done("LVMConcreteSecondaryContentViewModel");
  return table;
}

PFValue LVMConcreteSecondaryContentViewModel::valueForKey(std::string_view key) const {
  // Keys missing from the table fall through to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteSecondaryContentViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // Dependencies are declared in the table and followed by keys_, which learns here that a key
  // gains an observer; the base class is therefore given none.
  keys_.keyWillBeObserved(key);
  return {};
}
