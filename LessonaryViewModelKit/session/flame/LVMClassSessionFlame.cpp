/*
 * Counts the holders of a class session through a table of weakly held claims, and turns the step
 * from none to one, and back to none, into the start and the cancelling of a lifecycle operation.
 * A claim reaches its flame only through the cancelation handler made in makeClaim(), while
 * extinguish() works the other way, from the flame to its claims.
 */
#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"

#include "LessonaryViewModelKit/session/lifecycle/LVMClassSessionLifecycleOperation.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFUUID.h"

LVMClassSessionFlame::Claim::Claim(Handler cancelationHandler) : cancelationHandler_(std::move(cancelationHandler)) {}

LVMClassSessionFlame::Claim::~Claim() { cancel(); }

void LVMClassSessionFlame::Claim::cancel() {
  // The handler is taken out before it runs, so a second cancel(), or the destructor after an
  // explicit cancel(), finds nothing to run. The member is set to null because a moved-from
  // std::function has no specified content.
  Handler handler = std::move(cancelationHandler_);
  cancelationHandler_ = nullptr;
  if (handler) handler();
}

void LVMClassSessionFlame::Claim::invalidate() {
  if (didInvalidate_) return;
  didInvalidate_ = true;
  auto handlers = std::move(invalidationHandlers_);
  invalidationHandlers_.clear();
  for (auto& handler : handlers)
    if (handler) handler();
}

void LVMClassSessionFlame::Claim::addInvalidationHandler(Handler handler) {
  if (didInvalidate_) {
    if (handler) handler();
    return;
  }
  invalidationHandlers_.push_back(std::move(handler));
}

LVMClassSessionFlame::LVMClassSessionFlame(FWFControlGroupIdentifierRef courseIdentifier,
                                           std::shared_ptr<PFOperationQueue> classSessionLifecycleSerialQueue,
                                           std::shared_ptr<LVMClassSessionFlameAnalyticsReporter> analyticsReporter)
    : courseIdentifier_(std::move(courseIdentifier)),
      classSessionLifecycleSerialQueue_(std::move(classSessionLifecycleSerialQueue)),
      analyticsReporter_(std::move(analyticsReporter)) {
  PF_PARAMETER_ASSERT(courseIdentifier_ != nullptr);
  PF_PARAMETER_ASSERT(classSessionLifecycleSerialQueue_ != nullptr);
  PF_PARAMETER_ASSERT(analyticsReporter_ != nullptr);
}

std::shared_ptr<LVMClassSessionFlame::Claim> LVMClassSessionFlame::makeClaim() {
  const std::string identifier = PFUUID::UUID().UUIDString();
  // A weak reference lets a claim outlive its flame: cancelling it then does nothing.
  auto weakFlame = weakAs<LVMClassSessionFlame>();
  auto claim = std::make_shared<Claim>([weakFlame, identifier] {
    auto flame = weakFlame.lock();
    if (!flame) return;
    flame->claimsByIdentifier_.erase(identifier);
    if (flame->claimsByIdentifier_.empty()) flame->goOut();
  });
  claimsByIdentifier_[identifier] = claim;
  return claim;
}

std::shared_ptr<LVMClassSessionFlame::Claim> LVMClassSessionFlame::light() {
  PF_ASSERT_MAIN_THREAD();
  auto claim = makeClaim();
  // The new claim is already in the table, so a size of 1 means the flame was out. A second
  // light() sees 2 and only adds a hold on the running operation.
  if (claimsByIdentifier_.size() == 1) {
    auto operation = std::make_shared<LVMClassSessionLifecycleOperation>(courseIdentifier_);
    classSessionLifecycleSerialQueue_->addOperation(operation);
    lifecycleOperation_ = std::move(operation);
    analyticsReporter_->classSessionDidBegin(courseIdentifier_);
  }
  return claim;
}

void LVMClassSessionFlame::extinguish() {
  PF_ASSERT_MAIN_THREAD();
  // The table is emptied before any handler runs, so a handler that lights
  // the flame again starts a new lit period.
  auto taken = std::move(claimsByIdentifier_);
  claimsByIdentifier_.clear();
  for (auto& [identifier, weakClaim] : taken)
    if (auto claim = weakClaim.lock()) claim->invalidate();
  if (claimsByIdentifier_.empty()) goOut();
}

void LVMClassSessionFlame::goOut() {
  // Taking the operation out first means that a repeated call has nothing left to cancel, though
  // the subject and the reporter are told again.
  if (auto operation = std::move(lifecycleOperation_)) {
    lifecycleOperation_ = nullptr;
    operation->cancel();
  }
  didExtinguishSubject_.send(PFVoid{});
  analyticsReporter_->classSessionDidEnd(courseIdentifier_);
}
