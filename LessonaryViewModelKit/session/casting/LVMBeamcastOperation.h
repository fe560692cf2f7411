#pragma once
// Casts one student's screen to a receiver, or ends the student's casting.
// With a route and the class-session controller, a receiver that another
// student already casts to is freed first (a failure to free it is logged
// and the cast tried anyway). Each attempt sends a fresh set-route request
// that keeps the device from asking its own user; a receiver that wants a
// code (LSK errors 128 and 129) makes the operation ask its delegate, which
// answers once with a code or a cancellation (the operation then ends with
// the task framework's 404). Without a target it only ends the member's
// casting. Main thread for every step and for the code handler.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteViewModels.h"
#include "LessonaryViewModelKit/session/casting/LVMCastingOperation.h"
#include "LessonaryViewModelKit/session/progress/LVMActionProgressOperations.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"

class KXTRemoteTaskOperation;
class LSKSetBeamcastRouteRequest;
class LVMBeamcastOperation;
class MXKClassSessionController;
class MXKRequestPerformingProtocol;

// Answers a receiver's question for its code: the code, or cancelled.
using LVMBeamcastPasswordHandler = std::function<void(const std::optional<std::string>& code, bool cancelled)>;

// Whether a set-route request failed because the receiver wants its code
// (none given: LSK error 128; a wrong one: 129).
bool lvm_isBeamcastCodeError(const PFErrorRef& error);

// The handler an operation hands out when it asks for a code: it must be
// called on the main thread, and reaches `answer` while `owner` lives.
template <class Owner>
LVMBeamcastPasswordHandler lvm_beamcastPasswordHandler(Owner& owner,
                                                       void (Owner::*answer)(const std::optional<std::string>&, bool)) {
  auto weak = owner.template weakAs<Owner>();
  return [weak, answer](const std::optional<std::string>& code, bool cancelled) {
    PF_ASSERT_MAIN_THREAD();
    if (auto self = weak.lock()) ((*self).*answer)(code, cancelled);
  };
}

class LVMBeamcastOperationDelegate {
 public:
  virtual ~LVMBeamcastOperationDelegate() = default;
  virtual void beamcastOperationNeedsPassword(const std::shared_ptr<LVMBeamcastOperation>& operation,
                                              LVMBeamcastPasswordHandler handler) = 0;
};

class LVMBeamcastOperation : public LVMCastingOperation,
                             public KXTTaskOperationNotificationDelegate,
                             public LVMSelfDescribingOperation,
                             public LVMRetryableOperation {
 public:
  // Member and controller are required; no route ends the member's casting.
  LVMBeamcastOperation(MXKClassMemberRef classMember, std::shared_ptr<MXKBeamcastRoute> route,
                       std::shared_ptr<MXKClassSessionController> classSessionController);
  // Casts to the route of `routeViewModel` (none: ends the casting) through
  // `operationProvider`, without looking for a busy receiver.
  LVMBeamcastOperation(MXKClassMemberRef classMember, LVMBeamcastRouteViewModelRef routeViewModel,
                       std::shared_ptr<MXKRequestPerformingProtocol> operationProvider);
  std::string className() const override { return "LVMBeamcastOperation"; }

  const MXKClassMemberRef& classMember() const { return classMember_; }
  const std::shared_ptr<MXKBeamcastRoute>& route() const { return route_; }
  const LVMBeamcastRouteViewModelRef& routeViewModel() const { return routeViewModel_; }
  std::shared_ptr<LVMBeamcastOperationDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMBeamcastOperationDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<KXTTaskOperationNotificationDelegate> notificationDelegate() const { return notificationDelegate_.lock(); }
  void setNotificationDelegate(std::weak_ptr<KXTTaskOperationNotificationDelegate> delegate) {
    notificationDelegate_ = std::move(delegate);
  }

  // A fresh set-route request for this operation's target (no code).
  std::shared_ptr<LSKSetBeamcastRouteRequest> request() const;
  // The first member of the class, in order, that casts to `route` now.
  MXKClassMemberRef classMemberAlreadyBeamcastingToRoute(const MXKBeamcastRoute& route) const;

  // LVMRetryableOperation: the same member, target and performer, no delegates.
  std::shared_ptr<KXTOperation> retryOperation() const override;

  // LVMSelfDescribingOperation: the set-route request's texts.
  std::string progressDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const override;
  std::string successDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const override;
  std::string failureDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const override;
  std::string warningDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options,
                                                   std::uint64_t warningCount) const override;
  std::string errorDescriptionWithError(const PFErrorRef& error) const;

  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;

 protected:
  void begin() override;
  void dropChildren() override;

 private:
  MXKRequestPerformingProtocol& performer() const;
  void endBeamcastSessionForClassMember(const MXKClassMemberRef& member);
  void stopOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void attemptBeamcastWithPassword(const std::optional<std::string>& code);
  void setRouteOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void passwordDidArrive(const std::optional<std::string>& code, bool cancelled);
  bool hasTarget() const { return route_ || routeViewModel_; }
  std::string targetUID() const;

  MXKClassMemberRef classMember_;
  std::shared_ptr<MXKBeamcastRoute> route_;
  LVMBeamcastRouteViewModelRef routeViewModel_;
  std::shared_ptr<MXKClassSessionController> classSessionController_;
  std::shared_ptr<MXKRequestPerformingProtocol> operationProvider_;
  std::weak_ptr<LVMBeamcastOperationDelegate> delegate_;
  std::weak_ptr<KXTTaskOperationNotificationDelegate> notificationDelegate_;
  std::shared_ptr<KXTRemoteTaskOperation> setRouteOperation_;
  std::shared_ptr<KXTRemoteTaskOperation> stopOperation_;
  PFErrorRef lastSetRouteError_;
};
