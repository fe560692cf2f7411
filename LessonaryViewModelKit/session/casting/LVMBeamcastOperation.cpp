/*
 * Carries out a cast as a chain of child operations: begin() picks the first step, and each finish
 * handler clears its child member, then starts the next step or ends the operation. The two
 * constructors feed the same chain, with performer(), hasTarget() and targetUID() hiding which of
 * them was used. When a receiver wants a code the chain pauses with no child running, until the
 * delegate's answer starts another attempt or cancels. The description methods take their texts
 * from the kind of request that is sent.
 */
#include "LessonaryViewModelKit/session/casting/LVMBeamcastOperation.h"

#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKRequestPerformingProtocol.h"
#include "MentorixKit/client/MXKRequestTexts.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKSetBeamcastRouteRequest.h"

LVMBeamcastOperation::LVMBeamcastOperation(MXKClassMemberRef classMember, std::shared_ptr<MXKBeamcastRoute> route,
                                           std::shared_ptr<MXKClassSessionController> classSessionController)
    : classMember_(std::move(classMember)),
      route_(std::move(route)),
      classSessionController_(std::move(classSessionController)) {
  PF_PARAMETER_ASSERT(classMember_ != nullptr);
  PF_PARAMETER_ASSERT(classSessionController_ != nullptr);
}

LVMBeamcastOperation::LVMBeamcastOperation(MXKClassMemberRef classMember, LVMBeamcastRouteViewModelRef routeViewModel,
                                           std::shared_ptr<MXKRequestPerformingProtocol> operationProvider)
    : classMember_(std::move(classMember)),
      routeViewModel_(std::move(routeViewModel)),
      operationProvider_(std::move(operationProvider)) {}

// A null error gives false, so the caller need not check for success first.
bool lvm_isBeamcastCodeError(const PFErrorRef& error) {
  return error && (error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorBeamcastPasswordRequired) ||
                   error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorIncorrectBeamcastPassword));
}

// The controller comes first when there is one. The view-model constructor does not check its
// provider, so a null one is caught by this assertion, when the first request is about to be made.
MXKRequestPerformingProtocol& LVMBeamcastOperation::performer() const {
  if (classSessionController_) return *classSessionController_;
  PF_ASSERT(operationProvider_ != nullptr, "LVMBeamcastOperation: no operation provider");
  return *operationProvider_;
}

// An empty string can mean no target or a route without a UID, so hasTarget(), not this result,
// decides whether there is something to cast to.
std::string LVMBeamcastOperation::targetUID() const {
  if (route_) return route_->UID().value_or("");
  return routeViewModel_ ? routeViewModel_->uid() : std::string();
}

// Builds a new object on each call because attemptBeamcastWithPassword() writes the code into it;
// a shared one would carry that code into later uses.
std::shared_ptr<LSKSetBeamcastRouteRequest> LVMBeamcastOperation::request() const {
  auto request = std::make_shared<LSKSetBeamcastRouteRequest>();
  request->setHandlesNotifications(true);
  request->setSuppressPasscodePrompt(true);
  if (hasTarget()) request->setRouteUID(targetUID());
  return request;
}

MXKClassMemberRef LVMBeamcastOperation::classMemberAlreadyBeamcastingToRoute(const MXKBeamcastRoute& route) const {
  if (!classSessionController_) return nullptr;
  for (const auto& member : classSessionController_->classMembers()) {
    const auto& active = member->activeBeamcastRoute();
    // The flag and the active route must both agree: a member that still has an active route but
    // is not casting does not count as holding the receiver. Routes are matched by UID, not by
    // object identity.
    if (member->isBeamcasting() && active && active->UID() == route.UID()) return member;
  }
  return nullptr;
}

void LVMBeamcastOperation::begin() {
  if (route_) {
    // The search does not leave out this operation's own member, so a student who already casts to
    // this route has the session ended and then started again.
    auto busy = classMemberAlreadyBeamcastingToRoute(*route_);
    if (busy) return endBeamcastSessionForClassMember(busy);
    return attemptBeamcastWithPassword(std::nullopt);
  }
  if (routeViewModel_) return attemptBeamcastWithPassword(std::nullopt);
  endBeamcastSessionForClassMember(classMember_);
}

void LVMBeamcastOperation::endBeamcastSessionForClassMember(const MXKClassMemberRef& member) {
  // The request carries no route UID, which is what makes it end the casting. It goes to the
  // member passed in, who may be a different student from classMember_.
  stopOperation_ = performer().operationToPerformRequestOnClassMember(std::make_shared<LSKSetBeamcastRouteRequest>(), *member);
  runChild(stopOperation_, &LVMBeamcastOperation::stopOperationDidFinish);
}

// Handles two cases, told apart by hasTarget(). With no target the stop was the whole job, so its
// outcome becomes the operation's outcome. With a target it only freed the receiver, and the cast
// follows whether or not it worked.
void LVMBeamcastOperation::stopOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  stopOperation_ = nullptr;
  if (auto error = operation->error()) {
    mxk_lessonaryOperation().info(
        "%{public}@: Failed to end the current Beamcast session to %{public}@ (error: %{public}@). Attempting to start "
        "a new session for a different class member anyway...",
        description(), targetUID(), PFVerboseDescription(error));
    if (!hasTarget()) return endOperationWithError(error);
  }
  if (!hasTarget()) return endOperationWithResultObject(nullptr);
  attemptBeamcastWithPassword(std::nullopt);
}

void LVMBeamcastOperation::attemptBeamcastWithPassword(const std::optional<std::string>& code) {
  auto request = this->request();
  request->setPassword(code);
  setRouteOperation_ = performer().operationToPerformRequestOnClassMember(request, *classMember_);
  // The device's task notifications (asking its student, say) reach the sheet.
  if (operationProvider_)
    setRouteOperation_->setNotificationDelegate(sharedAs<LVMBeamcastOperation>());
  runChild(setRouteOperation_, &LVMBeamcastOperation::setRouteOperationDidFinish);
}

// A typical run with a code: the first attempt goes out without one and fails with 128, the
// delegate is asked, a wrong code fails with 129, the delegate is asked again, and the right code
// ends the operation with a null result. Nothing here limits the number of rounds.
void LVMBeamcastOperation::setRouteOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  setRouteOperation_ = nullptr;
  auto error = operation->error();
  // Stored on success as well, which clears the error of an earlier attempt so that
  // failureDescriptionForPlatformOptions() does not report it.
  lastSetRouteError_ = error;
  if (!error) return endOperationWithResultObject(nullptr);
  auto delegate = this->delegate();
  // The delegate is held weakly, so it is locked once above and that reference is used for the
  // call. With nobody to ask, a code error ends the operation like any other error.
  if (!lvm_isBeamcastCodeError(error) || !delegate) return endOperationWithError(error);
  delegate->beamcastOperationNeedsPassword(sharedAs<LVMBeamcastOperation>(),
                                           lvm_beamcastPasswordHandler(*this, &LVMBeamcastOperation::passwordDidArrive));
}

void LVMBeamcastOperation::passwordDidArrive(const std::optional<std::string>& code, bool cancelled) {
  // The answer may come long after the question. If the operation has ended or been cancelled
  // meanwhile, it is dropped here, so no new request starts.
  if (!isExecuting()) return;
  if (cancelled) return cancel();
  attemptBeamcastWithPassword(code);
}

void LVMBeamcastOperation::dropChildren() {
  // The steps run one after the other, so either child may be the one in progress; both members
  // are covered.
  lvm_cancelAndDrop(stopOperation_);
  lvm_cancelAndDrop(setRouteOperation_);
}

// The controller tells which constructor to repeat. The new operation starts from begin(), so it
// searches for a busy receiver again and has no stored error.
std::shared_ptr<KXTOperation> LVMBeamcastOperation::retryOperation() const {
  if (classSessionController_) return std::make_shared<LVMBeamcastOperation>(classMember_, route_, classSessionController_);
  return std::make_shared<LVMBeamcastOperation>(classMember_, routeViewModel_, operationProvider_);
}

std::string LVMBeamcastOperation::progressDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const {
  return mxk_localizedProgressDescriptionForPlatformOptions(*request(), options);
}
std::string LVMBeamcastOperation::successDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const {
  return mxk_localizedSuccessDescriptionForPlatformOptions(*request(), options);
}
std::string LVMBeamcastOperation::failureDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const {
  // The error of the last attempt gives a more exact text than the general one, which is left for
  // failures without a stored set-route error, such as a failed stop.
  if (lastSetRouteError_) return errorDescriptionWithError(lastSetRouteError_);
  return mxk_localizedFailureDescriptionForPlatformOptions(*request(), options);
}
std::string LVMBeamcastOperation::warningDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options,
                                                                       std::uint64_t warningCount) const {
  return mxk_localizedWarningDescriptionForPlatformOptionsWarningCount(*request(), options, warningCount);
}
std::string LVMBeamcastOperation::errorDescriptionWithError(const PFErrorRef& error) const {
  return mxk_localizedErrorDescriptionWithError(*request(), error);
}

void LVMBeamcastOperation::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>& operation, const std::string& name, const PFValue::Dictionary& userInfo) {
  // Passes on the child operation it was given, not this one, so the receiver of the call sees the
  // remote task itself. Without a live delegate the notification is dropped.
  if (auto delegate = notificationDelegate()) delegate->taskOperationDidPostNotificationWithNameUserInfo(operation, name, userInfo);
}
