#pragma once
// The teacher's side of the relay class-session path: owns the relay
// connection terminal of the teacher's account (made anew whenever the
// account changes, none while it is unknown), sends and withdraws the
// class-session invitations, answers which accounts may connect (the
// delegate checks the active class's roster), hands the spliced connections
// to its handshake manager and passes accepted task clients to the delegate.
// It makes the invitation operations. Main thread; make it with
// advertiserWithRequirements (it must be held by a shared pointer).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/classsession/MXKRelayonClassSessionInvitationSending.h"
#include "MentorixKit/classsession/MXKRelayonClassSessionInviteOperation.h"
#include "MentorixKit/classsession/MXKRelayonHandshakeConnectionManager.h"
#include "MentorixKit/classsession/MXKRelayonRequirements.h"
#include "platform/kestrix/KXTRelayonServiceConnectionTerminal.h"
#include "platform/kestrix/KXTRelayonServiceConnectionTerminalDelegate.h"

class MXKRelayonClassSessionAdvertiser;

class MXKRelayonClassSessionAdvertiserDelegate {
 public:
  virtual ~MXKRelayonClassSessionAdvertiserDelegate() = default;
  virtual bool RelayonClassSessionAdvertiserDoesRosterContainStudentVorelIDForClassSessionIdentifier(
      MXKRelayonClassSessionAdvertiser& advertiser, const std::string& vorelID,
      const FWFControlSessionIdentifierRef& classSessionIdentifier) = 0;
  virtual void RelayonClassSessionAdvertiserDidConnectToTaskClient(MXKRelayonClassSessionAdvertiser& advertiser,
                                                                   const std::shared_ptr<KXTTaskClient>& client) = 0;
};

class MXKRelayonClassSessionAdvertiser : public PFObject,
                                         public MXKRelayonClassSessionInvitationSending,
                                         public KXTRelayonServiceConnectionTerminalDelegate,
                                         public MXKRelayonHandshakeConnectionManagerDelegate {
 public:
  // initWithRequirements:
  static std::shared_ptr<MXKRelayonClassSessionAdvertiser> advertiserWithRequirements(
      std::shared_ptr<MXKRelayonRequirements> requirements, std::shared_ptr<LSKTimerPrimitives> timers = nullptr);
  MXKRelayonClassSessionAdvertiser(std::shared_ptr<MXKRelayonRequirements> requirements,
                                   std::shared_ptr<LSKTimerPrimitives> timers);
  ~MXKRelayonClassSessionAdvertiser() override;

  std::shared_ptr<MXKRelayonClassSessionAdvertiserDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MXKRelayonClassSessionAdvertiserDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::shared_ptr<MXKRelayonRequirements>& requirements() const { return requirements_; }
  const std::shared_ptr<MXKRelayonHandshakeConnectionManager>& RelayonHandshakeManager() const { return handshake_; }
  const std::shared_ptr<KXTRelayonServiceConnectionTerminal>& connectionTerminal() const { return connectionTerminal_; }

  // An operation that invites the account when run (the caller enqueues
  // it), or one that fails at once: 46 without remote learning, 40 off the
  // network, 17 without a class session, LessonaryKit 2 without a teacher
  // identifier (checked in that order).
  KXTOperationRef operationToInviteVorelID(const std::string& vorelID);

  [[nodiscard]] std::optional<PFUUID> inviteVorelIDMentorixIdentifierClassSessionIdentifier(
      const std::string& vorelID, const std::string& mentorixIdentifier,
      const FWFControlSessionIdentifierRef& classSessionIdentifier, PFErrorRef* error) override;
  void cancelInvitationWithIdentifier(const PFUUID& invitationIdentifier) override;
  void resume();
  // Ends every invitation (their operations hear that the class session ended).
  void reset();

  void serviceConnectionTerminalDidResume(const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&) override;
  void serviceConnectionTerminalEstablishedConnection(const std::shared_ptr<KXTRelayonServiceConnectionTerminal>& terminal,
                                                      const KXTRelayonServiceConnectionRef& connection) override;
  void serviceConnectionTerminalShouldEstablishConnectionResponseHandler(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>& terminal,
      const KXTRelayonServiceConnectionMetadataRef& metadata, ResponseHandler responseHandler) override;
  bool serviceConnectionTerminalShouldTrustVorelID(const std::shared_ptr<KXTRelayonServiceConnectionTerminal>& terminal,
                                                   const std::string& vorelID) override;
  void serviceConnectionTerminalReceivedRejectionWithMetadataError(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const KXTRelayonServiceConnectionMetadataRef& metadata,
      const PFErrorRef& error) override;
  void serviceConnectionTerminalTimedOutOnInvitationWithMetadata(
      const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&,
      const KXTRelayonServiceConnectionMetadataRef& metadata) override;

  void handshakeConnectionManagerEstablishedTaskClient(MXKRelayonHandshakeConnectionManager& manager,
                                                       const std::shared_ptr<KXTTaskClient>& client) override;

  std::size_t inviteOperationCount() const;

 private:
  void start();
  void mentorixVorelIDDidChange();

  std::weak_ptr<MXKRelayonClassSessionAdvertiserDelegate> delegate_;
  std::shared_ptr<MXKRelayonRequirements> requirements_;
  std::shared_ptr<MXKRelayonHandshakeConnectionManager> handshake_;
  std::shared_ptr<KXTRelayonServiceConnectionTerminal> connectionTerminal_;
  std::vector<std::weak_ptr<MXKRelayonClassSessionInviteOperation>> inviteOperations_;
  std::map<PFUUID, std::string> terminalInvitationIdentifiersByClassSessionInvitationIdentifier_;
  std::shared_ptr<LSKTimerPrimitives> timers_;
  PFCancelableRef observation_;
  std::optional<std::string> terminalVorelID_;
};
