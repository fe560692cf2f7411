/*
 * Connects this computer to a receiver through a sequence of operations: clear the current route,
 * subscribe to new displays, set the wanted route, and finish with the display that appears. The
 * wait also takes every mirroring display out of mirroring before it hands over the new one. The
 * subscription has to precede the route, so the wait tells its delegate, the connecting operation,
 * when it is listening. Publishers, timer and child operations sit in members that dropChildren
 * empties, and callbacks check isExecuting() so that a late event does not end an operation twice.
 */
#include "LessonaryViewModelKit/session/displays/LVMSecondaryContentOperations.h"

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/observation/MXKCancelable.h"
#include "MentorixKit/core/primitives/MXKDisplay.h"
#include "MentorixKit/core/primitives/MXKDisplayPrimitives.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/LSKError.h"

#include <utility>

namespace {

// The last link of the mirroring chain: it only ends, after the links
// before it, whatever became of them.
class LVMChainEndOperation : public KXTOperation {
 public:
  std::string className() const override { return "LVMChainEndOperation"; }

 protected:
  void main() override { endOperationWithResultObject(nullptr); }
};

// One display may arrive as different objects, so identifiers decide when the pointers differ. A
// null on either side matches nothing, not even another null.
bool isSameDisplay(const std::shared_ptr<MXKDisplay>& a, const std::shared_ptr<MXKDisplay>& b) {
  return a && b && (a == b || a->identifier() == b->identifier());
}

}  // namespace

// ---------------------------------------------------------------------------
// One display out of mirroring

LVMDisableMirroringOperation::LVMDisableMirroringOperation(std::shared_ptr<MXKDisplay> display,
                                                           std::shared_ptr<MXKDisplayPrimitives> displayPrimitives)
    : display_(std::move(display)), displayPrimitives_(std::move(displayPrimitives)) {
  PF_PARAMETER_ASSERT(display_ != nullptr);
  PF_PARAMETER_ASSERT(displayPrimitives_ != nullptr);
}

void LVMDisableMirroringOperation::begin() {
  auto weak = weakAs<LVMDisableMirroringOperation>();
  unmirrorPublisher_ = displayPrimitives_->displayUnmirrorPublisherWithSinkBlock([weak](const auto& display) {
    auto self = weak.lock();
    if (self && self->isExecuting() && isSameDisplay(display, self->display_)) self->endOperationWithResultObject(nullptr);
  });
  // Without the event it would never end.
  if (!unmirrorPublisher_) return endOperationWithError(LSKInvalidParameterError("unmirrorPublisher"));
  // Comes after the subscription because the unmirror event may arrive during this call. The
  // operation stays open until that event names its own display; events for other displays are
  // passed over.
  display_->endMirroring();
}

void LVMDisableMirroringOperation::dropChildren() {
  if (auto publisher = std::move(unmirrorPublisher_)) publisher->cancel();
}

// ---------------------------------------------------------------------------
// The next display

LVMWaitForDisplayConnectionOperation::LVMWaitForDisplayConnectionOperation(
    std::shared_ptr<MXKDisplayPrimitives> displayPrimitives)
    : displayPrimitives_(std::move(displayPrimitives)) {
  PF_PARAMETER_ASSERT(displayPrimitives_ != nullptr);
}

void LVMWaitForDisplayConnectionOperation::chainOperations(const std::vector<std::shared_ptr<KXTOperation>>& operations) {
  // For [disable A, disable B, end], B waits for A and end waits for B. A list of one gets no
  // dependency, so with nothing mirroring the end link can run straight away.
  for (std::size_t index = 1; index < operations.size(); ++index) operations[index]->addDependency(operations[index - 1]);
}

void LVMWaitForDisplayConnectionOperation::begin() {
  auto weak = weakAs<LVMWaitForDisplayConnectionOperation>();
  connectionPublisher_ = displayPrimitives_->displayConnectionPublisherWithSinkBlock([weak](const auto& display) {
    if (auto self = weak.lock()) self->displayDidConnect(display);
  });
  if (!connectionPublisher_) return endOperationWithError(LSKInvalidParameterError("connectionPublisher"));
  // Told only once the subscription exists: the delegate answers by setting the route, and the
  // display this brings up must not appear unheard.
  if (auto delegate = delegate_.lock()) delegate->waitForDisplayConnectionOperationDidBeginWaiting(*this);
}

void LVMWaitForDisplayConnectionOperation::displayDidConnect(const std::shared_ptr<MXKDisplay>& display) {
  // The publisher is given up at the first display, so a null one means that a display has been
  // taken and further ones are ignored.
  if (!isExecuting() || !connectionPublisher_) return;
  if (auto publisher = std::move(connectionPublisher_)) publisher->cancel();
  connectedDisplay_ = display;
  std::vector<std::shared_ptr<KXTOperation>> chain;
  for (const auto& each : displayPrimitives_->systemDisplays())
    if (each && each->isMirroring()) chain.push_back(std::make_shared<LVMDisableMirroringOperation>(each, displayPrimitives_));
  auto end = std::make_shared<LVMChainEndOperation>();
  // Only the end link reports back, so a display that fails to leave mirroring does not fail the
  // wait.
  lvm_whenOperationFinished(*end, *this, &LVMWaitForDisplayConnectionOperation::mirroringIsOffStep);
  chain.push_back(end);
  chainOperations(chain);
  mirroringChain_ = chain;
  // Walks the local copy, since mirroringIsOffStep clears the member. The member is filled before
  // queueing so that dropChildren can cancel links not yet finished.
  for (const auto& link : chain) KXTOperationQueue::lsk_backgroundQueue()->addOperation(link);
}

void LVMWaitForDisplayConnectionOperation::mirroringIsOffStep(const std::shared_ptr<KXTOperation>&) {
  if (!isExecuting()) return;
  mirroringChain_.clear();
  // displayDidConnect stores the display unchecked; a null one turns into an error here.
  if (connectedDisplay_) return endOperationWithResultObject(std::make_shared<LVMConnectedDisplay>(connectedDisplay_));
  endOperationWithError(MXKErrorWithCodeAndUserInfo(43, nullptr));
}

void LVMWaitForDisplayConnectionOperation::dropChildren() {
  if (auto publisher = std::move(connectionPublisher_)) publisher->cancel();
  for (const auto& link : std::exchange(mirroringChain_, {})) link->cancel();
}

// ---------------------------------------------------------------------------
// Casting this computer to a receiver

LVMConnectToRemoteDisplayOperation::LVMConnectToRemoteDisplayOperation(
    LVMBeamcastRouteViewModelRef beamcastRoute, std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
    std::shared_ptr<MXKDisplayPrimitives> displayPrimitives, double displayConnectionTimeout)
    : beamcastRoute_(std::move(beamcastRoute)),
      requestPerformer_(std::move(requestPerformer)),
      displayPrimitives_(std::move(displayPrimitives)),
      displayConnectionTimeout_(displayConnectionTimeout) {
  PF_PARAMETER_ASSERT(beamcastRoute_ != nullptr);
}

// The wait does not subscribe until this clearing has finished, and an error in it ends the whole
// connection before the new route is tried.
void LVMConnectToRemoteDisplayOperation::begin() {
  clearBeamcastRouteOperation_ = std::make_shared<LVMSetBeamcastRouteOperation>(nullptr, requestPerformer_, displayPrimitives_);
  runChild(clearBeamcastRouteOperation_, &LVMConnectToRemoteDisplayOperation::clearDidFinish);
}

void LVMConnectToRemoteDisplayOperation::clearDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  clearBeamcastRouteOperation_ = nullptr;
  if (auto error = operation->error()) return endOperationWithError(error);
  auto wait = std::make_shared<LVMWaitForDisplayConnectionOperation>(displayPrimitives_);
  // The delegate is set before the child runs because the wait calls it from its begin().
  wait->setDelegate(std::static_pointer_cast<LVMWaitForDisplayConnectionOperationDelegate>(
      sharedAs<LVMConnectToRemoteDisplayOperation>()));
  waitForAdditionalDisplayConnectionOperation_ = wait;
  runChild(waitForAdditionalDisplayConnectionOperation_, &LVMConnectToRemoteDisplayOperation::waitDidFinish);
}

void LVMConnectToRemoteDisplayOperation::waitForDisplayConnectionOperationDidBeginWaiting(
    LVMWaitForDisplayConnectionOperation&) {
  // A repeated announcement must not start a second route operation. From here on the wait and the
  // route operation are under way together.
  if (!isExecuting() || setBeamcastRouteOperation_) return;
  auto set = std::make_shared<LVMSetBeamcastRouteOperation>(beamcastRoute_, requestPerformer_, displayPrimitives_);
  set->setDelegate(std::static_pointer_cast<LVMSetBeamcastRouteOperationDelegate>(
      sharedAs<LVMConnectToRemoteDisplayOperation>()));
  setBeamcastRouteOperation_ = set;
  runChild(setBeamcastRouteOperation_, &LVMConnectToRemoteDisplayOperation::setDidFinish);
}

void LVMConnectToRemoteDisplayOperation::setBeamcastRouteOperationNeedsPassword(
    const std::shared_ptr<LVMSetBeamcastRouteOperation>&, LVMBeamcastPasswordHandler handler) {
  auto delegate = delegate_.lock();
  // Nobody to ask: the prompt counts as cancelled rather than waiting forever.
  if (!delegate) return handler(std::nullopt, true);
  // The handler goes through unchanged, so the delegate's answer reaches the route operation
  // directly.
  delegate->beamcastPasswordDelegatorNeedsPasswordForBeamcastRoute(*this, std::move(handler), beamcastRoute_);
}

void LVMConnectToRemoteDisplayOperation::setDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  setBeamcastRouteOperation_ = nullptr;
  if (auto error = operation->error()) return endOperationWithError(error);
  auto weak = weakAs<LVMConnectToRemoteDisplayOperation>();
  // The limit counts from the moment the route is set, so time spent on a password does not use it
  // up: after 20 seconds at the prompt, a timeout of 30 still leaves the display its full 30
  // seconds.
  displayConnectionTimer_ = PFRunLoop::main().scheduleTimer(displayConnectionTimeout_, [weak] {
    auto self = weak.lock();
    if (self && self->isExecuting()) self->endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorTimedOut));
  });
}

void LVMConnectToRemoteDisplayOperation::waitDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  waitForAdditionalDisplayConnectionOperation_ = nullptr;
  if (auto error = operation->error()) return endOperationWithError(error);
  if (auto timer = std::move(displayConnectionTimer_)) timer->cancel();
  auto display = std::dynamic_pointer_cast<LVMConnectedDisplay>(operation->resultObject());
  // The wait's own success path delivers nothing but an LVMConnectedDisplay, so another result is
  // a programming error.
  PF_ASSERT(display != nullptr, "expected %@, got %@", std::string("LVMConnectedDisplay"),
            operation->resultObject() ? operation->resultObject()->className() : std::string("nil"));
  endOperationWithResultObject(display);
}

// The finish methods have already reset the children that ended, so this reaches what is still
// under way: the clearing alone, or the wait along with the route operation or the timer.
void LVMConnectToRemoteDisplayOperation::dropChildren() {
  lvm_cancelAndDrop(clearBeamcastRouteOperation_);
  lvm_cancelAndDrop(setBeamcastRouteOperation_);
  lvm_cancelAndDrop(waitForAdditionalDisplayConnectionOperation_);
  if (auto timer = std::move(displayConnectionTimer_)) timer->cancel();
}
