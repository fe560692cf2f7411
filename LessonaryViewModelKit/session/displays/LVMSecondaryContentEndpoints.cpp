/*
 * Presents content on a display and follows the presentation to its end. Connecting either kind of
 * endpoint leads to a connected endpoint, whose start() opens a presentation session and observes
 * its "invalidated" key. However that session ends, presentationSessionDidInvalidate acts on it
 * once; a remote endpoint then runs an operation that sets no route before setDisconnected
 * announces the change. The remote endpoint gathers waiting completions by content around one
 * shared connect operation, and takes the whole list when that operation finishes.
 */
#include "LessonaryViewModelKit/session/displays/LVMSecondaryContentEndpoints.h"

#include <algorithm>
#include <iterator>

#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteViewModels.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKDisplay.h"
#include "MentorixKit/core/primitives/MXKInFlightDisplayPresentationSession.h"
#include "MentorixKit/core/values/MXKBeamcastRoute.h"
#include "platform/foundation/PFAssert.h"

// ---------------------------------------------------------------------------
// Content on a display

std::shared_ptr<LVMConcreteSecondaryContentConnectedEndpoint>
LVMConcreteSecondaryContentConnectedEndpoint::localConnectedEndpointWithDisplay(
    std::shared_ptr<MXKDisplay> display, const std::shared_ptr<MXKViewController>& content) {
  // The route stays null here, which makes isRemote() false and spares a local endpoint the route
  // tear-down.
  auto endpoint = std::make_shared<LVMConcreteSecondaryContentConnectedEndpoint>();
  endpoint->display_ = std::move(display);
  endpoint->start(content);
  return endpoint;
}

std::shared_ptr<LVMConcreteSecondaryContentConnectedEndpoint>
LVMConcreteSecondaryContentConnectedEndpoint::remoteConnectedEndpointWithDisplay(
    std::shared_ptr<MXKDisplay> display, const std::shared_ptr<MXKViewController>& content,
    std::shared_ptr<MXKBeamcastRoute> beamcastRoute, std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
    std::shared_ptr<MXKDisplayPrimitives> displayPrimitives) {
  auto endpoint = std::make_shared<LVMConcreteSecondaryContentConnectedEndpoint>();
  endpoint->display_ = std::move(display);
  // The route, the performer and the primitives must be in place before start(): its first
  // observation may report a session that has already ended, and the tear-down uses all three.
  endpoint->beamcastRoute_ = std::move(beamcastRoute);
  endpoint->requestPerformer_ = std::move(requestPerformer);
  endpoint->displayPrimitives_ = std::move(displayPrimitives);
  endpoint->start(content);
  return endpoint;
}

LVMConcreteSecondaryContentConnectedEndpoint::~LVMConcreteSecondaryContentConnectedEndpoint() {
  // Ends the observation only. Invalidating the session and clearing the route are started by
  // disconnect(), not by letting go of the endpoint.
  if (sessionObservation_) sessionObservation_->cancel();
}

void LVMConcreteSecondaryContentConnectedEndpoint::start(const std::shared_ptr<MXKViewController>& content) {
  PF_PARAMETER_ASSERT(display_ != nullptr);
  presentationSession_ = display_->sessionToPresentContent(content);
  if (!presentationSession_) {
    // Nothing is shown: the endpoint is disconnected from the start.
    connected_ = false;
    // No announcement is needed for connected_, since the endpoint has not been handed out yet.
    // With this flag set and no session stored, later calls of presentationSessionDidInvalidate
    // and disconnect() return at once.
    invalidationHandled_ = true;
    return;
  }
  auto weak = weakAs<LVMConcreteSecondaryContentConnectedEndpoint>();
  // The Initial option catches a session that was invalidated before the observer was added. The
  // endpoint owns both session and observation, so the block holds it weakly to avoid a cycle.
  sessionObservation_ = presentationSession_->addObserver("invalidated", PFKeyValueObservingOptionInitial,
                                                          [weak](const PFKeyValueChange&) {
                                                            auto self = weak.lock();
                                                            // The initial call comes for a live session too, so
                                                            // the state is checked rather than taken from the
                                                            // notification. The session pointer is not reset
                                                            // after start(), so it is valid here.
                                                            if (self && self->presentationSession_->isInvalidated())
                                                              self->presentationSessionDidInvalidate();
                                                          });
}

void LVMConcreteSecondaryContentConnectedEndpoint::disconnect() {
  if (!presentationSession_) return;
  // The observer may run presentationSessionDidInvalidate inside this call; the check that follows
  // then finds invalidationHandled_ set and changes nothing.
  presentationSession_->invalidate();
  // A session that ended without announcing it ends the endpoint all the same.
  if (presentationSession_->isInvalidated()) presentationSessionDidInvalidate();
}

void LVMConcreteSecondaryContentConnectedEndpoint::presentationSessionDidInvalidate() {
  if (invalidationHandled_) return;
  // Set before any other step, so that a nested or repeated report cannot start a second
  // tear-down.
  invalidationHandled_ = true;
  // A local endpoint is disconnected at once. A remote one goes on reporting isConnected() as true
  // until its tear-down finishes, although its content is no longer shown.
  if (!isRemote()) return setDisconnected();
  tearDownOperation_ = std::make_shared<LVMSetBeamcastRouteOperation>(nullptr, requestPerformer_, displayPrimitives_);
  lvm_whenOperationFinished(*tearDownOperation_, *this, &LVMConcreteSecondaryContentConnectedEndpoint::routeTearDownDidFinish);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(tearDownOperation_);
}

// A failed tear-down is logged and nothing more: the endpoint still becomes disconnected, so
// observers are not left waiting on a route that could not be cleared.
void LVMConcreteSecondaryContentConnectedEndpoint::routeTearDownDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  tearDownOperation_ = nullptr;
  if (auto error = operation->error())
    lvm_lessonaryGeneral().error("An error occurred tearing down the Beamcast connection: %{public}@",
                                 PFVerboseDescription(error));
  setDisconnected();
}

void LVMConcreteSecondaryContentConnectedEndpoint::setDisconnected() {
  // Observers see at most one change, from true to false. Nothing sets connected_ back to true;
  // connecting again makes a new connected endpoint.
  if (connected_) setValueAnnouncing("connected", connected_, false);
}

std::string LVMConcreteSecondaryContentConnectedEndpoint::identifier() const {
  // For a remote endpoint this is the route's UID, the same value the endpoint it came from gives,
  // and not the identifier of the display that appeared. A route without a UID gives an empty
  // string.
  return beamcastRoute_ ? beamcastRoute_->UID().value_or("") : display_->identifier();
}

std::string LVMConcreteSecondaryContentConnectedEndpoint::title() const {
  return beamcastRoute_ ? beamcastRoute_->name().value_or("") : display_->title();
}

const LVMObservableKeyTable& LVMConcreteSecondaryContentConnectedEndpoint::observableKeys() {
  using Endpoint = LVMConcreteSecondaryContentConnectedEndpoint;
  static const LVMObservableKeyTable table = LVMObservableKeyList<Endpoint>()
                                                 .key("connected", &Endpoint::isConnected)
                                                 .done("LVMConcreteSecondaryContentConnectedEndpoint");
  return table;
}

PFValue LVMConcreteSecondaryContentConnectedEndpoint::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteSecondaryContentConnectedEndpoint::keyPathsForValuesAffectingKey(
    std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

// ---------------------------------------------------------------------------
// A display of this computer

LVMConcreteLocalSecondaryContentEndpoint::LVMConcreteLocalSecondaryContentEndpoint(std::shared_ptr<MXKDisplay> display)
    : display_(std::move(display)) {
  // identifier(), title() and isEqual() use the display without a check and rely on this.
  PF_PARAMETER_ASSERT(display_ != nullptr);
}

std::shared_ptr<MXKCancelable>
LVMConcreteLocalSecondaryContentEndpoint::connectToEndpointWithContentViewControllerBeamcastPasswordDelegateCompletion(
    const std::shared_ptr<MXKViewController>& content, std::weak_ptr<LVMBeamcastPasswordDelegate>, Completion completion) {
  // The completion runs before the caller has the return value, and its error is null even when
  // the display gave no session. In that case the endpoint passed on already reports isConnected()
  // as false, so callers have to look at it.
  completion(LVMConcreteSecondaryContentConnectedEndpoint::localConnectedEndpointWithDisplay(display_, content), nullptr);
  return nullptr;
}

std::string LVMConcreteLocalSecondaryContentEndpoint::identifier() const { return display_->identifier(); }
std::string LVMConcreteLocalSecondaryContentEndpoint::title() const { return display_->title(); }

bool LVMConcreteLocalSecondaryContentEndpoint::isEqual(const PFObject& other) const {
  const auto* local = dynamic_cast<const LVMConcreteLocalSecondaryContentEndpoint*>(&other);
  // The cast alone would accept a subclass; comparing the exact types keeps equality the same from
  // both sides. Displays are compared by identifier, so endpoints from two listings of one display
  // are equal.
  return local && typeid(other) == typeid(*this) && local->display_->identifier() == display_->identifier();
}

// ---------------------------------------------------------------------------
// A receiver

LVMConcreteRemoteSecondaryContentEndpoint::LVMConcreteRemoteSecondaryContentEndpoint(
    std::shared_ptr<MXKBeamcastRoute> beamcastRoute, std::shared_ptr<MXKDisplayPrimitives> displayPrimitives,
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer)
    : beamcastRoute_(std::move(beamcastRoute)),
      displayPrimitives_(std::move(displayPrimitives)),
      requestPerformer_(std::move(requestPerformer)) {
  PF_PARAMETER_ASSERT(beamcastRoute_ != nullptr);
}

std::shared_ptr<MXKCancelable>
LVMConcreteRemoteSecondaryContentEndpoint::connectToEndpointWithContentViewControllerBeamcastPasswordDelegateCompletion(
    const std::shared_ptr<MXKViewController>& content, std::weak_ptr<LVMBeamcastPasswordDelegate> passwordDelegate,
    Completion completion) {
  // Contents are matched by pointer. If callers come with contents A, A and B, there are two
  // entries, and both callers with A later receive the same connected endpoint.
  auto waiting = std::find_if(connectionCompletionsByViewController_.begin(), connectionCompletionsByViewController_.end(),
                              [&](const auto& entry) { return entry.first == content; });
  if (waiting == connectionCompletionsByViewController_.end()) {
    connectionCompletionsByViewController_.emplace_back(content, std::vector<Completion>{});
    // Adding an entry may move the vector's storage, so the iterator is taken afresh.
    waiting = std::prev(connectionCompletionsByViewController_.end());
  }
  waiting->second.push_back(std::move(completion));
  // A connection under way takes the new caller along.
  if (!connectOperation_) {
    connectOperation_ = std::make_shared<LVMConnectToRemoteDisplayOperation>(
        std::make_shared<LVMConcreteBeamcastRouteViewModel>(beamcastRoute_), requestPerformer_, displayPrimitives_,
        kDisplayConnectionTimeout);
    // Only the caller that starts the connection supplies the password delegate; the delegate of a
    // caller that joins later is not used.
    connectOperation_->setDelegate(std::move(passwordDelegate));
    lvm_whenOperationFinished(*connectOperation_, *this,
                              &LVMConcreteRemoteSecondaryContentEndpoint::connectOperationDidFinish);
    // Queued last, so that the delegate and the finish callback are in place before the operation
    // can run.
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(connectOperation_);
  }
  return std::static_pointer_cast<MXKCancelable>(sharedAs<LVMConcreteRemoteSecondaryContentEndpoint>());
}

// Cancels the operation shared by all waiting callers, not just the one that asks. No completion
// is called here; the callers stay listed until connectOperationDidFinish.
void LVMConcreteRemoteSecondaryContentEndpoint::cancel() {
  if (connectOperation_) connectOperation_->cancel();
}

void LVMConcreteRemoteSecondaryContentEndpoint::connectOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  PF_ASSERT_MAIN_THREAD();
  // A report from an operation that is no longer the current one must not touch the callers of a
  // newer connection.
  if (operation != connectOperation_) return;
  // Cleared before the callers are told, so that a completion that connects again starts a new
  // operation instead of joining the finished one.
  connectOperation_ = nullptr;
  auto connected = std::dynamic_pointer_cast<LVMConnectedDisplay>(operation->resultObject());
  auto error = operation->error();
  // Without this, a result of another type would reach the callers as success with a null display.
  if (!error && !connected) error = MXKErrorWithCodeAndUserInfo(43, nullptr);
  callConnectionCompletionWithDisplay(connected ? connected->display() : nullptr, error);
}

void LVMConcreteRemoteSecondaryContentEndpoint::callConnectionCompletionWithDisplay(const std::shared_ptr<MXKDisplay>& display,
                                                                                    const PFErrorRef& error) {
  // Callers that come while these are told wait for the next connection.
  auto waiting = std::exchange(connectionCompletionsByViewController_, {});
  // One connected endpoint is made for each content and given to all its callers; on an error each
  // gets a null endpoint with that error. The next content is presented only after the callers of
  // the one before it have been told.
  for (const auto& [content, completions] : waiting) {
    LVMConnectedEndpointRef endpoint;
    if (!error)
      endpoint = LVMConcreteSecondaryContentConnectedEndpoint::remoteConnectedEndpointWithDisplay(
          display, content, beamcastRoute_, requestPerformer_, displayPrimitives_);
    for (const auto& completion : completions) completion(endpoint, error);
  }
}

std::string LVMConcreteRemoteSecondaryContentEndpoint::identifier() const { return beamcastRoute_->UID().value_or(""); }
std::string LVMConcreteRemoteSecondaryContentEndpoint::title() const { return beamcastRoute_->name().value_or(""); }

bool LVMConcreteRemoteSecondaryContentEndpoint::isEqual(const PFObject& other) const {
  const auto* remote = dynamic_cast<const LVMConcreteRemoteSecondaryContentEndpoint*>(&other);
  // Only the route counts: a connection under way or a different performer does not make two
  // endpoints differ.
  return remote && typeid(other) == typeid(*this) && remote->beamcastRoute_->isEqual(*beamcastRoute_);
}
