#pragma once
// Invitations to connect through the relay service, both ways, for one
// account (the source account).
//
// Inviting: inviteVorelIDToConnectUserInfo sends an invitation with the
// caller's user info to an account. Every device of that account may accept
// it; each acceptance opens one connection, which the delegate receives
// (metadata: that account, the connection's identifier, the invitation's user
// info). A decline reaches the delegate as a rejection; the invitation stays
// open for the account's other devices until it is cancelled or its lifetime
// ends (then the delegate hears of the time-out).
//
// Being invited: after resume, an invitation from an account the delegate
// trusts is put to the delegate, which answers through the response handler
// within the response time-out; an accepted invitation's connection reaches
// the delegate as above (metadata: the inviting account).
//
// Every time-out runs on the main run loop's clock. Main thread.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTNetworkPowerPrimitives.h"
#include "platform/kestrix/KXTRelayonPrimitives.h"
#include "platform/kestrix/KXTRelayonServiceConnectionTerminalDelegate.h"
#include "platform/kestrix/KXTRelayonTerminalMessage.h"

class KXTRelayonServiceConnectionTerminal : public PFObject {
 public:
  struct Timeouts {
    // How long a sent invitation waits for answers.
    double invitationLifetime = 60.0;
    // How long a received invitation waits for the delegate's answer.
    double responseTimeout = 30.0;
    // How long an accepted invitation waits for the service to splice.
    double connectionTimeout = 30.0;
  };
  // Bounds against a peer that floods: invitations received and waiting, and
  // connections opening for one sent invitation.
  static constexpr std::size_t kMaximumPendingReceivedInvitations = 32;
  static constexpr std::size_t kMaximumConnectionsPerInvitation = 8;
  static constexpr std::size_t kMaximumSentInvitations = 512;

  // initWithRelayonPrimitives:networkPowerPrimitives:sourceVorelID:
  KXTRelayonServiceConnectionTerminal(std::shared_ptr<KXTRelayonPrimitives> relayonPrimitives,
                                      std::shared_ptr<KXTNetworkPowerPrimitives> networkPowerPrimitives,
                                      std::string sourceVorelID);
  ~KXTRelayonServiceConnectionTerminal() override;

  std::shared_ptr<KXTRelayonServiceConnectionTerminalDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KXTRelayonServiceConnectionTerminalDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::string& sourceVorelID() const { return sourceVorelID_; }
  const Timeouts& timeouts() const { return timeouts_; }
  void setTimeouts(const Timeouts& timeouts) { timeouts_ = timeouts; }

  // Starts receiving; the delegate hears serviceConnectionTerminalDidResume
  // on a later turn. Again: nothing.
  void resume();
  bool isResumed() const { return observation_ != nullptr; }
  // Stops receiving and drops every invitation and opening connection.
  void invalidate();

  // The invitation's identifier. A failure to send reaches the delegate as a
  // rejection on a later turn.
  std::string inviteVorelIDToConnectUserInfo(const std::string& vorelID, const PFValue::Dictionary& userInfo);
  // Withdraws a sent invitation: its devices are told, connections still
  // opening for it are abandoned. An unknown identifier changes nothing.
  void cancelInvitationWithIdentifier(const std::string& invitationIdentifier);
  void cancelAllInvitations();

  std::size_t sentInvitationCount() const { return sent_.size(); }
  std::size_t receivedInvitationCount() const { return received_.size(); }

  std::string description() const override;

 private:
  struct SentInvitation {
    std::string destination;  // canonical account
    PFValue::Dictionary userInfo;
    PFCancelableRef lifetimeTimer;
    PFCancelableRef send;
    std::set<std::string> connectionIdentifiers;
  };
  struct ReceivedInvitation {
    KXTRelayonServiceConnectionMetadataRef metadata;
    bool answered = false;
    PFCancelableRef timer;
    PFCancelableRef open;
  };
  struct OpeningConnection {
    std::string invitationIdentifier;  // of a sent invitation
    KXTRelayonServiceConnectionMetadataRef metadata;
    PFCancelableRef open;
  };
  using ReceivedKey = std::pair<std::string, std::string>;  // sender, invitation

  std::shared_ptr<KXTRelayonServiceConnectionTerminal> sharedSelf();
  std::weak_ptr<KXTRelayonServiceConnectionTerminal> weakSelf();
  void didReceiveMessage(const PFValue::Dictionary& dictionary, const std::string& sender);
  void didReceiveInvitation(const KXTRelayonTerminalMessage& message, const std::string& sender);
  void didReceiveAcceptance(const KXTRelayonTerminalMessage& message, const std::string& sender);
  void didReceiveDecline(const KXTRelayonTerminalMessage& message, const std::string& sender);
  void didReceiveCancel(const KXTRelayonTerminalMessage& message, const std::string& sender);
  void respondToReceivedInvitation(const ReceivedKey& key, bool accept);
  void receivedInvitationDidTimeOut(const ReceivedKey& key);
  void receivedConnectionDidOpen(const ReceivedKey& key, KXTTransportRef transport, PFErrorRef error);
  void sentInvitationDidEnd(const std::string& invitationIdentifier);
  void sentConnectionDidOpen(const std::string& connectionIdentifier, KXTTransportRef transport, PFErrorRef error);
  void reply(const std::string& destination, const KXTRelayonTerminalMessage& message);
  void rejectSoon(KXTRelayonServiceConnectionMetadataRef metadata, PFErrorRef error);
  bool trusts(const std::string& vorelID);

  std::shared_ptr<KXTRelayonPrimitives> primitives_;
  std::shared_ptr<KXTNetworkPowerPrimitives> networkPower_;
  std::string sourceVorelID_;
  std::string canonicalSource_;
  std::weak_ptr<KXTRelayonServiceConnectionTerminalDelegate> delegate_;
  Timeouts timeouts_;
  PFCancelableRef observation_;
  PFCancelableRef powerAssertion_;
  std::map<std::string, SentInvitation> sent_;
  std::map<ReceivedKey, ReceivedInvitation> received_;
  std::map<std::string, OpeningConnection> opening_;  // by connection identifier
};
