/*
 * Declares the daemon control requests and their one specific answer. Quit, suppress and
 * fetch-state carry no data of their own, so their coder constructors just forward to the base
 * class. The configuration request and the state answer hold one optional or shared value each,
 * coded through field lists. The activity assertion request is different: it also implements the
 * assertion interface, creates its identifier lazily and codes itself by hand.
 */
#pragma once
// The requests that control the teacher daemon itself: quit, hold an
// activity assertion, read the daemon's state, suppress its notifications to
// one session, and install the school's configuration.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "MentorixKit/protocol/MXKApplicationActivityAssertion.h"
#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/KXTTaskResultObject.h"

// A forward declaration is enough here because the state is held only through a shared pointer;
// the source file includes the full type for coding.
class MXKDaemonState;

class MXKQuitMentorixdRequest : public KXTTaskRequest {
 public:
  MXKQuitMentorixdRequest() = default;
  explicit MXKQuitMentorixdRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
};

// Stays in progress for as long as notifications are to be held back.
// MXKDaemonNotificationSuspender takes the first completed unit as the daemon's confirmation and
// cancels the operation to end the suppression.
class MXKSuppressDaemonNotificationsRequest : public KXTTaskRequest {
 public:
  MXKSuppressDaemonNotificationsRequest() = default;
  explicit MXKSuppressDaemonNotificationsRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
};

class MXKFetchMentorixDaemonStateRequest : public KXTTaskRequest {
 public:
  MXKFetchMentorixDaemonStateRequest() = default;
  explicit MXKFetchMentorixDaemonStateRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  std::string whitelistedClassForResultObject() const override { return "MXKFetchMentorixDaemonStateResultObject"; }
};

// The state pointer is null until it is set or decoded, so a reader has to check it before use.
class MXKFetchMentorixDaemonStateResultObject : public KXTTaskResultObject {
 public:
  MXKFetchMentorixDaemonStateResultObject() = default;
  PF_CODED_FIELDS(MXKFetchMentorixDaemonStateResultObject)

  const std::shared_ptr<MXKDaemonState>& daemonState() const { return daemonState_; }
  void setDaemonState(std::shared_ptr<MXKDaemonState> state) { daemonState_ = std::move(state); }

 private:
  std::shared_ptr<MXKDaemonState> daemonState_;
};

class MXKSetMentorixConfigurationRequest : public KXTTaskRequest {
 public:
  MXKSetMentorixConfigurationRequest() = default;
  // Explicit, so a bare dictionary does not silently turn into a request. The value is moved into
  // the field.
  explicit MXKSetMentorixConfigurationRequest(std::optional<PFValue::Dictionary> configurationsByType)
      : configurationsByType_(std::move(configurationsByType)) {}
  PF_CODED_FIELDS(MXKSetMentorixConfigurationRequest)

  // Configuration-type number (as its decimal string) to configuration dictionary.
  const std::optional<PFValue::Dictionary>& configurationsByType() const { return configurationsByType_; }
  void setConfigurationsByType(std::optional<PFValue::Dictionary> value) { configurationsByType_ = std::move(value); }

 private:
  // Type 3, for example, is stored under the key "3". An unset optional is distinct from an empty
  // dictionary.
  std::optional<PFValue::Dictionary> configurationsByType_;
};

// The request is its own assertion.
class MXKApplicationActivityAssertionRequest : public KXTTaskRequest, public MXKApplicationActivityAssertion {
 public:
  MXKApplicationActivityAssertionRequest() = default;
  MXKApplicationActivityAssertionRequest(double keepAliveTimeOut, std::int32_t applicationPID)
      : keepAliveTimeOut_(keepAliveTimeOut), applicationPID_(applicationPID) {}
  explicit MXKApplicationActivityAssertionRequest(PFCoder& coder);

  double keepAliveTimeOut() const override { return keepAliveTimeOut_; }
  void setKeepAliveTimeOut(double seconds) { keepAliveTimeOut_ = seconds; }
  std::int32_t applicationPID() const override { return applicationPID_; }
  void setApplicationPID(std::int32_t pid) { applicationPID_ = pid; }
  // Made on the first read and kept, so it travels with the request.
  PFUUID assertionIdentifier() const override;

  // Returns this same object seen as an assertion, not a copy, so the reference is valid only
  // while the request lives.
  const MXKApplicationActivityAssertion& assertion() const { return *this; }

  void encodeWithCoder(PFCoder& coder) const override;

 private:
  double keepAliveTimeOut_ = 0;
  std::int32_t applicationPID_ = 0;
  // Mutable because the const getter locks it and may fill in the identifier below. Holding a
  // mutex also makes the request non-copyable, so it is shared by pointer.
  mutable std::mutex identifierMutex_;
  mutable std::optional<PFUUID> assertionIdentifier_;
};
