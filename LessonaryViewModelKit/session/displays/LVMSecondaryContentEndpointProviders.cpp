/*
 * Builds the endpoint lists that observers follow, one for the displays of this computer and one
 * for cast receivers. Both providers rebuild a whole list from its source and pass it to
 * setEndpoints in the base, the single path by which the stored list changes and is announced. The
 * local provider holds two display subscriptions between beginBrowsing and endBrowsing; the remote
 * one observes its browser's routes from its creation, and browsing only starts and stops that
 * browser. The callbacks hold the provider weakly and do nothing once it is gone.
 */
#include "LessonaryViewModelKit/session/displays/LVMSecondaryContentEndpointProviders.h"

#include <algorithm>

#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteBrowsers.h"
#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteViewModels.h"
#include "MentorixKit/core/primitives/MXKDisplay.h"
#include "MentorixKit/core/primitives/MXKDisplayPrimitives.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"

const LVMObservableKeyTable& LVMSecondaryContentEndpointProviderBase::observableKeys() {
  using Provider = LVMSecondaryContentEndpointProviderBase;
  // Built on the first call and shared by all providers; keys_ takes it while the base is
  // constructed.
  static const LVMObservableKeyTable table = LVMObservableKeyList<Provider>()
                                                 .key("endpoints", &Provider::endpoints)
                                                 .done("LVMSecondaryContentEndpointProviderBase");
  return table;
}

PFValue LVMSecondaryContentEndpointProviderBase::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMSecondaryContentEndpointProviderBase::keyPathsForValuesAffectingKey(std::string_view key) const {
  // The empty set says that "endpoints" depends on no other key, so observers hear of a change
  // only through setEndpoints.
  keys_.keyWillBeObserved(key);
  return {};
}

// ---------------------------------------------------------------------------
// Displays

std::shared_ptr<LVMConcreteLocalSecondaryContentEndpointProvider>
LVMConcreteLocalSecondaryContentEndpointProvider::providerWithPrimitives(std::shared_ptr<MXKDisplayPrimitives> displayPrimitives) {
  return std::make_shared<LVMConcreteLocalSecondaryContentEndpointProvider>(std::move(displayPrimitives));
}

LVMConcreteLocalSecondaryContentEndpointProvider::LVMConcreteLocalSecondaryContentEndpointProvider(
    std::shared_ptr<MXKDisplayPrimitives> displayPrimitives)
    : displayPrimitives_(std::move(displayPrimitives)) {
  PF_PARAMETER_ASSERT(displayPrimitives_ != nullptr);
}

LVMConcreteLocalSecondaryContentEndpointProvider::~LVMConcreteLocalSecondaryContentEndpointProvider() {
  // Covers a provider dropped while it browses; before beginBrowsing and after endBrowsing both
  // members are null.
  if (displayChangePublisher_) displayChangePublisher_->cancel();
  if (mainAppWindowScreenChangePublisher_) mainAppWindowScreenChangePublisher_->cancel();
}

void LVMConcreteLocalSecondaryContentEndpointProvider::beginBrowsing() {
  // A second subscription would overwrite the stored publishers without cancelling them.
  if (browsing_) return;
  browsing_ = true;
  auto weak = weakAs<LVMConcreteLocalSecondaryContentEndpointProvider>();
  auto update = [weak] {
    if (auto self = weak.lock()) self->updateDestinations();
  };
  displayChangePublisher_ = displayPrimitives_->displayConfigurationChangePublisherWithSinkBlock(update);
  mainAppWindowScreenChangePublisher_ = displayPrimitives_->appWindowDisplayChangePublisher(update);
  // The subscriptions come before this first listing, so no change can fall between the two.
  updateDestinations();
}

void LVMConcreteLocalSecondaryContentEndpointProvider::endBrowsing() {
  if (!browsing_) return;
  browsing_ = false;
  // Moving the publisher out empties the member before cancel() runs, so neither a nested call nor
  // the destructor cancels it again.
  if (auto publisher = std::move(displayChangePublisher_)) publisher->cancel();
  if (auto publisher = std::move(mainAppWindowScreenChangePublisher_)) publisher->cancel();
}

void LVMConcreteLocalSecondaryContentEndpointProvider::updateDestinations() {
  const bool desktop = MXK::P()->platform()->isDeskonKestrix();
  std::vector<LVMSecondaryContentEndpointRef> endpoints;
  for (const auto& display : displayPrimitives_->systemDisplays()) {
    // With a main display and a projector, the desktop build lists one endpoint and other builds
    // list two.
    if (!display || (desktop && display->isMainDisplay())) continue;
    // Each pass makes new endpoint objects, so a pointer kept from an earlier list identifies
    // nothing in the new one; compare with isEqual or by identifier.
    endpoints.push_back(std::make_shared<LVMConcreteLocalSecondaryContentEndpoint>(display));
  }
  setEndpoints(std::move(endpoints));
}

LVMSecondaryContentEndpointRef LVMConcreteLocalSecondaryContentEndpointProvider::endpointForScreenIdentifier(
    const std::string& identifier) {
  // Searches the last list only: it finds nothing before the first browsing, and can still find a
  // display that has gone since browsing ended.
  for (const auto& endpoint : endpoints())
    if (endpoint->identifier() == identifier) return endpoint;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Receivers

std::shared_ptr<LVMConcreteRemoteSecondaryContentEndpointProvider>
LVMConcreteRemoteSecondaryContentEndpointProvider::providerWithDisplayPrimitivesRequestPerformer(
    std::shared_ptr<MXKDisplayPrimitives> displayPrimitives, std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer) {
  auto provider = std::make_shared<LVMConcreteRemoteSecondaryContentEndpointProvider>(std::move(displayPrimitives),
                                                                                       std::move(requestPerformer));
  std::weak_ptr<LVMConcreteRemoteSecondaryContentEndpointProvider> weak = provider;
  // The observation is added here because a constructor has no shared pointer to take a weak one
  // from; a provider made directly with the constructor does not follow the routes. The Initial
  // option runs updateRoutes once at this point.
  provider->routesObservation_ =
      provider->browser_->addObserver("routes", PFKeyValueObservingOptionInitial, [weak](const PFKeyValueChange&) {
        if (auto self = weak.lock()) self->updateRoutes();
      });
  return provider;
}

// Members are initialised in the order of their declaration: browser_ reads requestPerformer_, so
// it must stay declared after it.
LVMConcreteRemoteSecondaryContentEndpointProvider::LVMConcreteRemoteSecondaryContentEndpointProvider(
    std::shared_ptr<MXKDisplayPrimitives> displayPrimitives, std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer)
    : displayPrimitives_(std::move(displayPrimitives)),
      requestPerformer_(std::move(requestPerformer)),
      browser_(std::make_shared<LVMConcreteMentorixBeamcastRouteBrowser>(0.5, requestPerformer_)) {
  PF_PARAMETER_ASSERT(displayPrimitives_ != nullptr);
}

void LVMConcreteRemoteSecondaryContentEndpointProvider::beginBrowsing() { browser_->startBrowsingForBeamcastRoutes(); }
void LVMConcreteRemoteSecondaryContentEndpointProvider::endBrowsing() { browser_->stopBrowsingForBeamcastRoutes(); }

void LVMConcreteRemoteSecondaryContentEndpointProvider::updateRoutes() {
  std::vector<LVMSecondaryContentEndpointRef> next;
  if (const auto& routes = browser_->routes())
    for (const auto& route : lvm_mirroringRoutesSortedByName(*routes))
      next.push_back(std::make_shared<LVMConcreteRemoteSecondaryContentEndpoint>(route, displayPrimitives_, requestPerformer_));
  const auto& current = endpoints();
  // The comparison covers length and order as well as routes: [A, B] after [A, B] keeps the old
  // list, while [A] or [B, A] replaces it. Keeping the old objects matters because a connection
  // under way, with its waiting callers, lives in the endpoint itself.
  const bool same = std::equal(next.begin(), next.end(), current.begin(), current.end(), [](const auto& a, const auto& b) {
    // LVMSecondaryContentEndpoint is not a PFObject, so reaching isEqual's argument takes a
    // dynamic cast. The dereference relies on this list holding only remote endpoints, which
    // updateRoutes ensures.
    return std::static_pointer_cast<LVMConcreteRemoteSecondaryContentEndpoint>(a)->isEqual(
        *std::dynamic_pointer_cast<PFObject>(b));
  });
  if (!same) setEndpoints(std::move(next));
}

LVMSecondaryContentEndpointRef LVMConcreteRemoteSecondaryContentEndpointProvider::endpointForBeamcastRouteUID(
    const std::string& routeUID) {
  // The title of such an endpoint is this fixed name, not the receiver's own. Two calls with one
  // UID give two endpoints that do not share a connection, so a caller that wants to join or
  // cancel one must keep the endpoint it got.
  auto route = std::make_shared<MXKBeamcastRoute>(routeUID, "Beamcast Destination", true);
  return std::make_shared<LVMConcreteRemoteSecondaryContentEndpoint>(std::move(route), displayPrimitives_, requestPerformer_);
}
