#pragma once
// Carries one invitation of one student account to the running class over
// the relay: asks the advertiser to send it, follows the handshake manager's
// reports about the connections the account's devices open, and ends when a
// device accepts (no result object, 2 of 2 units) or declines (45), when no
// device begins asking within 30 s or none answers within 5 s after an
// undecided answer (LessonaryKit 32 with its "TimeoutKind"), when the class
// session ends (17), when it is cancelled (Kestrix 404) or when the send
// fails (the advertiser's error). Ending withdraws a sent invitation.
// State lives on the main thread; main() and cancel() hop there.

#include <memory>
#include <set>
#include <string>

#include "MentorixKit/classsession/MXKRelayonClassSessionInvitationSending.h"
#include "MentorixKit/classsession/MXKRelayonHandshakeConnectionManagerEventObserver.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"

inline constexpr const char* MXKRelayonInviteTimeoutKindKey = "TimeoutKind";
inline constexpr const char* MXKRelayonInviteTimeoutKindNotReceived = "UserDidNotReceiveRemoteInvitation";
inline constexpr const char* MXKRelayonInviteTimeoutKindNoResponse = "UserDidNotRespondToRemoteInvitation";

class MXKRelayonClassSessionInviteOperation : public KXTOperation,
                                              public MXKRelayonHandshakeConnectionManagerEventObserver {
 public:
  static constexpr double kInitialConnectionTimeout = 30.0;
  static constexpr double kTrailingConnectionTimeout = 5.0;
  static constexpr long kTimeoutErrorCode = 32;  // LessonaryKit

  // initWithRelayonClassSessionAdvertiser:RelayonHandshakeConnectionManager:invitingVorelID:mentorixIdentifier:classSessionIdentifier:
  // The timers come from `timers` (the installed primitives' when empty).
  MXKRelayonClassSessionInviteOperation(std::weak_ptr<MXKRelayonClassSessionInvitationSending> advertiser,
                                        std::shared_ptr<MXKRelayonHandshakeEventSource> handshakeConnectionManager,
                                        std::string invitingVorelID, std::string mentorixIdentifier,
                                        FWFControlSessionIdentifierRef classSessionIdentifier,
                                        std::shared_ptr<LSKTimerPrimitives> timers = nullptr);
  ~MXKRelayonClassSessionInviteOperation() override;

  bool classSessionDidEnd() const { return classSessionDidEnd_; }
  const std::string& invitingVorelID() const { return invitingVorelID_; }
  const std::string& mentorixIdentifier() const { return mentorixIdentifier_; }
  const FWFControlSessionIdentifierRef& classSessionIdentifier() const { return classSessionIdentifier_; }
  const std::set<std::string>& invitingConnectionIdentifiers() const { return invitingConnectionIdentifiers_; }
  const std::optional<PFUUID>& invitationIdentifier() const { return invitationIdentifier_; }
  bool hasPendingTimeout() const { return timeoutTimer_ != nullptr; }

  // The advertiser resets because the class session ended. Main thread.
  void classSessionEnded();

  void handshakeConnectionManagerBeganInvitingConnection(MXKRelayonHandshakeConnectionManager* manager,
                                                         const KXTRelayonServiceConnectionMetadataRef& connection) override;
  void handshakeConnectionManagerReceivedResponseForConnection(
      MXKRelayonHandshakeConnectionManager* manager, std::int64_t response,
      const KXTRelayonServiceConnectionMetadataRef& connection) override;

  std::string description() const override;

 protected:
  void main() override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void run();
  void performInvitation();
  void scheduleInitialConnectionTimeoutTimer();
  void scheduleTrailingConnectionTimeoutTimer();
  void scheduleTimeoutTimerWithIntervalTimeoutError(double interval, PFErrorRef error);
  void timeoutTimerDidFireWithError(const PFErrorRef& error);
  void invalidateTimeoutTimer();
  bool isForInvitedAccount(const KXTRelayonServiceConnectionMetadataRef& connection) const;

  bool classSessionDidEnd_ = false;
  std::weak_ptr<MXKRelayonClassSessionInvitationSending> advertiser_;
  std::shared_ptr<MXKRelayonHandshakeEventSource> handshakeConnectionManager_;
  std::string invitingVorelID_;
  std::string mentorixIdentifier_;
  FWFControlSessionIdentifierRef classSessionIdentifier_;
  std::set<std::string> invitingConnectionIdentifiers_;
  LSKCancelableRef timeoutTimer_;
  std::optional<PFUUID> invitationIdentifier_;
  std::shared_ptr<LSKTimerPrimitives> timers_;
  bool observing_ = false;
};
