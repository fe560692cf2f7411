/*
 * Sets, reads and clears the casting route as chains of child operations: each begin() starts the
 * first child through runChild, and the child's finish handler either starts the next one or ends
 * the operation. Setting with a route view model sends a request and loops through the delegate
 * while a code is refused; without one the work goes to the tear-down operation. The tear-down
 * fetches the active route, then runs a display wait and a stop request side by side, with the
 * wait's delegate call triggering the stop. Results travel upward as the result object or error of
 * each child.
 */
#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteOperations.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/observation/MXKCancelable.h"
#include "MentorixKit/core/primitives/MXKDisplay.h"
#include "MentorixKit/core/primitives/MXKDisplayPrimitives.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/LSKOperationAdditions.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesResultObject.h"
#include "platform/lessonarykit/requests/LSKSetBeamcastRouteRequest.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"
#include "platform/lessonarykit/values/LSKDevice.h"

// ---------------------------------------------------------------------------
// Set or clear

LVMSetBeamcastRouteOperation::LVMSetBeamcastRouteOperation(LVMBeamcastRouteViewModelRef routeViewModel,
                                                           std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                                                           std::shared_ptr<MXKDisplayPrimitives> displayPrimitives)
    : routeViewModel_(std::move(routeViewModel)),
      requestPerformer_(std::move(requestPerformer)),
      displayPrimitives_(std::move(displayPrimitives)) {
  // The members are checked because the parameters have already been moved from. routeViewModel_
  // is left unchecked: null is a valid value that selects the tear-down in begin().
  PF_PARAMETER_ASSERT(requestPerformer_ != nullptr);
  PF_PARAMETER_ASSERT(displayPrimitives_ != nullptr);
}

void LVMSetBeamcastRouteOperation::begin() {
  // The first attempt carries no code; one is asked for only after the receiver has refused this
  // request.
  if (routeViewModel_) return setRouteWithPassword(std::nullopt);
  tearDownBeamcastOperation_ = std::make_shared<LVMTearDownBeamcastOperation>(displayPrimitives_, requestPerformer_);
  runChild(tearDownBeamcastOperation_, &LVMSetBeamcastRouteOperation::tearDownDidFinish);
}

// Used for the first attempt and for each retry, with a fresh request and child operation every
// time. It reads routeViewModel_ without a check, so it may only be reached on the branch of
// begin() that has a route.
void LVMSetBeamcastRouteOperation::setRouteWithPassword(const std::optional<std::string>& code) {
  auto request = std::make_shared<LSKSetBeamcastRouteRequest>();
  request->setRouteUID(routeViewModel_->uid());
  // The request itself is told not to prompt, since setRouteDidFinish turns a code error into a
  // question to the delegate.
  request->setSuppressPasscodePrompt(true);
  request->setPassword(code);
  setBeamcastRouteOperation_ = requestPerformer_->operationForRequest(request);
  runChild(setBeamcastRouteOperation_, &LVMSetBeamcastRouteOperation::setRouteDidFinish);
}

void LVMSetBeamcastRouteOperation::setRouteDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  setBeamcastRouteOperation_ = nullptr;
  auto error = operation->error();
  if (!error) return endOperationWithResultObject(nullptr);
  auto delegate = delegate_.lock();
  // Another kind of error, or a code error with no delegate left to supply a code, is final and is
  // passed on unchanged.
  if (!lvm_isBeamcastCodeError(error) || !delegate) return endOperationWithError(error);
  // The operation keeps executing while the delegate obtains a code. The answer comes back through
  // passwordDidArrive, which sends a new request; if that code is refused too, control returns
  // here and the delegate is asked again.
  delegate->setBeamcastRouteOperationNeedsPassword(
      sharedAs<LVMSetBeamcastRouteOperation>(),
      lvm_beamcastPasswordHandler(*this, &LVMSetBeamcastRouteOperation::passwordDidArrive));
}

void LVMSetBeamcastRouteOperation::passwordDidArrive(const std::optional<std::string>& code, bool cancelled) {
  // The operation may have been cancelled while the code was being asked for; a late answer must
  // not start a new request.
  if (!isExecuting()) return;
  if (cancelled) return endOperationWithError(MXKErrorWithCodeAndUserInfo(44, nullptr));
  setRouteWithPassword(code);
}

void LVMSetBeamcastRouteOperation::tearDownDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  tearDownBeamcastOperation_ = nullptr;
  if (auto error = operation->error()) return endOperationWithError(error);
  endOperationWithResultObject(nullptr);
}

// At most one of the two fields is filled, depending on the branch begin() took; the helper
// accepts an empty one.
void LVMSetBeamcastRouteOperation::dropChildren() {
  lvm_cancelAndDrop(setBeamcastRouteOperation_);
  lvm_cancelAndDrop(tearDownBeamcastOperation_);
}

// ---------------------------------------------------------------------------
// The active route

LVMFetchActiveBeamcastRouteOperation::LVMFetchActiveBeamcastRouteOperation(
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer)
    : requestPerformer_(std::move(requestPerformer)) {
  PF_PARAMETER_ASSERT(requestPerformer_ != nullptr);
}

void LVMFetchActiveBeamcastRouteOperation::begin() {
  fetchPropertiesOperation_ = lvm_fetchDevicePropertyOperation(*requestPerformer_, LSKDeviceActiveBeamcastRouteKey);
  runChild(fetchPropertiesOperation_, &LVMFetchActiveBeamcastRouteOperation::fetchDidFinish);
}

// Ends with a route built from the property's dictionary. An answer of another type, or a value
// that is not a dictionary, leaves the result null, which the tear-down reads as nothing being
// cast.
void LVMFetchActiveBeamcastRouteOperation::fetchDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  fetchPropertiesOperation_ = nullptr;
  if (auto error = operation->error()) return endOperationWithError(error);
  std::shared_ptr<MXKBeamcastRoute> route;
  if (auto result = std::dynamic_pointer_cast<LSKFetchDevicePropertiesResultObject>(operation->resultObject())) {
    // A value the answer lacks counts as no route.
    const PFValue value = result->valueForPropertyKey(LSKDeviceActiveBeamcastRouteKey);
    if (const auto* dictionary = value.dictionaryValue()) route = std::make_shared<MXKBeamcastRoute>(*dictionary);
  }
  endOperationWithResultObject(route);
}

// ---------------------------------------------------------------------------
// A display going away

LVMWaitForDisplayDisconnectionOperation::LVMWaitForDisplayDisconnectionOperation(
    std::shared_ptr<MXKDisplayPrimitives> displayPrimitives)
    : displayPrimitives_(std::move(displayPrimitives)) {
  PF_PARAMETER_ASSERT(displayPrimitives_ != nullptr);
}

void LVMWaitForDisplayDisconnectionOperation::begin() {
  auto delegate = delegate_.lock();
  if (!MXK::P()->platform()->isDeskonKestrix()) {
    // The delegate is told even though there is nothing to wait for, because the tear-down sends
    // its stop from this call and cannot finish without it. It comes before the end, while this
    // operation still executes.
    if (delegate) delegate->waitForDisplayDisconnectionOperationDidBeginWaiting(*this);
    return endOperationWithResultObject(nullptr);
  }
  // A weak reference keeps the subscription, which this operation owns, from keeping the operation
  // alive in turn.
  auto weak = weakAs<LVMWaitForDisplayDisconnectionOperation>();
  disconnectionPublisher_ = displayPrimitives_->displayDisconnectionPublisherWithSinkBlock([weak](const auto&) {
    auto self = weak.lock();
    if (self && self->isExecuting()) self->endOperationWithResultObject(nullptr);
  });
  // Without a subscription the operation fails before the delegate hears of it, so no stop goes
  // out for a disconnection that nobody would notice.
  if (!disconnectionPublisher_) return endOperationWithError(LSKInvalidParameterError("disconnectionPublisher"));
  // Told only once the subscription exists: the delegate's stop may make the display vanish at
  // once, and that event must not be missed.
  if (delegate) delegate->waitForDisplayDisconnectionOperationDidBeginWaiting(*this);
}

void LVMWaitForDisplayDisconnectionOperation::dropChildren() {
  // Moving the publisher out empties the field before cancel() runs, so a repeated call finds
  // nothing to cancel.
  if (auto publisher = std::move(disconnectionPublisher_)) publisher->cancel();
}

// ---------------------------------------------------------------------------
// Tear-down

LVMTearDownBeamcastOperation::LVMTearDownBeamcastOperation(std::shared_ptr<MXKDisplayPrimitives> displayPrimitives,
                                                           std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer)
    : displayPrimitives_(std::move(displayPrimitives)), requestPerformer_(std::move(requestPerformer)) {
  PF_PARAMETER_ASSERT(displayPrimitives_ != nullptr);
  PF_PARAMETER_ASSERT(requestPerformer_ != nullptr);
}

void LVMTearDownBeamcastOperation::begin() {
  fetchActiveBeamcastRouteOperation_ = std::make_shared<LVMFetchActiveBeamcastRouteOperation>(requestPerformer_);
  runChild(fetchActiveBeamcastRouteOperation_, &LVMTearDownBeamcastOperation::fetchDidFinish);
}

// A null route is a success with nothing to do. Otherwise only the wait is started here; the stop
// request follows from the wait's delegate call.
void LVMTearDownBeamcastOperation::fetchDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  fetchActiveBeamcastRouteOperation_ = nullptr;
  if (auto error = operation->error()) return endOperationWithError(error);
  // Casting nowhere: nothing to tear down.
  if (!operation->resultObject()) return endOperationWithResultObject(nullptr);
  auto wait = std::make_shared<LVMWaitForDisplayDisconnectionOperation>(displayPrimitives_);
  wait->setDelegate(std::static_pointer_cast<LVMWaitForDisplayDisconnectionOperationDelegate>(
      sharedAs<LVMTearDownBeamcastOperation>()));
  // The field holds the timing-out wrapper rather than the wait itself, so cancelling the field
  // and handling its finish both go through the wrapper.
  waitForDisplayDisconnectionOperation_ = lsk_timingOutOperationWithTimerPrimitivesOperationQueueTimerIdentifierTimeout(
      wait, MXK::P()->timer(), KXTOperationQueue::lsk_backgroundQueue(),
      PFFormat("%@-WaitForDisplayDisconnectionTimeout", className()), kDisplayDisconnectionTimeout);
  runChild(waitForDisplayDisconnectionOperation_, &LVMTearDownBeamcastOperation::waitDidFinish);
}

void LVMTearDownBeamcastOperation::waitForDisplayDisconnectionOperationDidBeginWaiting(
    LVMWaitForDisplayDisconnectionOperation&) {
  // The call can come after the tear-down has ended, and a stop already in flight must not be
  // doubled.
  if (!isExecuting() || stopBeamcastOperation_) return;
  // The request is sent without a route UID, which is how it asks for casting to stop rather than
  // for a new route.
  stopBeamcastOperation_ = requestPerformer_->operationForRequest(std::make_shared<LSKSetBeamcastRouteRequest>());
  runChild(stopBeamcastOperation_, &LVMTearDownBeamcastOperation::stopDidFinish);
}

void LVMTearDownBeamcastOperation::waitDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  waitForDisplayDisconnectionOperation_ = nullptr;
  // The flag records the finish separately, because an empty operation field could also mean that
  // the child was never started.
  waitForDisconnectionOperationIsFinished_ = true;
  // The wait's own error is only logged; fail() replaces it with the catalog's cancelled error.
  if (auto error = operation->error()) {
    lvm_lessonaryGeneral().error("An error occurred waiting for the system to configure connected displays %{public}@",
                                 PFVerboseDescription(error));
    return fail();
  }
  finishWhenBothAreDone();
}

void LVMTearDownBeamcastOperation::stopDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  stopBeamcastOperationIsFinished_ = true;
  stopBeamcastOperation_ = nullptr;
  if (auto error = operation->error()) {
    lvm_lessonaryGeneral().error("An error occurred stopping Beamcast %{public}@", PFVerboseDescription(error));
    return fail();
  }
  finishWhenBothAreDone();
}

// Called from both finish handlers, since either child may end first. If the wait ends while the
// stop is still running, the first call sees true and false and does nothing; the stop's handler
// then sees both true and ends the operation.
void LVMTearDownBeamcastOperation::finishWhenBothAreDone() {
  if (waitForDisconnectionOperationIsFinished_ && stopBeamcastOperationIsFinished_) endOperationWithResultObject(nullptr);
}

void LVMTearDownBeamcastOperation::fail() {
  // One failed child makes the other pointless, so whichever still runs is cancelled before the
  // operation ends. The finishing hook calls dropChildren() again and finds the fields empty.
  dropChildren();
  endOperationWithError(lvm_catalogCancelledError());
}

void LVMTearDownBeamcastOperation::dropChildren() {
  lvm_cancelAndDrop(fetchActiveBeamcastRouteOperation_);
  lvm_cancelAndDrop(waitForDisplayDisconnectionOperation_);
  lvm_cancelAndDrop(stopBeamcastOperation_);
}
