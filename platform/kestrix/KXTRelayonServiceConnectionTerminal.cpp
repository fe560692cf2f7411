/*
 * Negotiates relay connections between accounts by messages: Invite, then Accept or Decline, and
 * Cancel to withdraw. Sent invitations live in sent_, and the connections their acceptances open
 * in opening_; received ones stay in received_ until declined, withdrawn, timed out or connected.
 * Messages arrive once resume() has run, and didReceiveMessage() sorts them by kind. Timers and
 * completions come back with a key and look the entry up again, so a missing entry means the
 * matter is already settled.
 */
#include "platform/kestrix/KXTRelayonServiceConnectionTerminal.h"

#include <utility>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTError.h"

namespace {
const PFLogger& relayonServiceConnectionTerminalLogger() {
  static const PFLogger log("Kestrix", "Relayon");
  return log;
}

// A decline by time-out gets its own error code; the other reasons share one code and are told
// apart by the failure reason. A Busy answer, for example, gives KXTErrorRelayonInvitationDeclined
// with nameOfReason(Busy).
PFErrorRef declineError(KXTRelayonTerminalMessage::Reason reason) {
  if (reason == KXTRelayonTerminalMessage::Reason::TimedOut)
    return KXTErrorWithCodeAndUserInfo(KXTErrorRelayonTimedOut);
  return KXTErrorWithCodeAndUserInfo(KXTErrorRelayonInvitationDeclined,
                                     {{PFLocalizedFailureReasonErrorKey, KXTRelayonTerminalMessage::nameOfReason(reason)}});
}
}  // namespace

KXTRelayonServiceConnectionTerminal::KXTRelayonServiceConnectionTerminal(
    std::shared_ptr<KXTRelayonPrimitives> relayonPrimitives,
    std::shared_ptr<KXTNetworkPowerPrimitives> networkPowerPrimitives, std::string sourceVorelID)
    : primitives_(std::move(relayonPrimitives)),
      networkPower_(std::move(networkPowerPrimitives)),
      sourceVorelID_(std::move(sourceVorelID)) {
  PF_PARAMETER_ASSERT(primitives_ != nullptr);
  // An account the service doesn't recognise is kept as an empty canonicalSource_. Construction
  // still succeeds, but resume() then logs and returns, and inviting ends in a rejection.
  canonicalSource_ = primitives_->canonicalVorelID(sourceVorelID_).value_or(std::string());
}

KXTRelayonServiceConnectionTerminal::~KXTRelayonServiceConnectionTerminal() {
  // Timers and handles end with their tokens; nothing calls back into a
  // terminal that is gone (every callback holds it weakly).
}

std::shared_ptr<KXTRelayonServiceConnectionTerminal> KXTRelayonServiceConnectionTerminal::sharedSelf() {
  return sharedAs<KXTRelayonServiceConnectionTerminal>();
}

// Callbacks take this weak form because the terminal owns the timers and handles that hold them; a
// strong capture could keep the terminal alive through its own members.
std::weak_ptr<KXTRelayonServiceConnectionTerminal> KXTRelayonServiceConnectionTerminal::weakSelf() {
  return sharedSelf();
}

// A second call while observing does nothing. Once invalidate() has cleared observation_, the
// terminal can be resumed again.
void KXTRelayonServiceConnectionTerminal::resume() {
  PF_ASSERT_MAIN_THREAD();
  if (observation_) return;
  if (canonicalSource_.empty()) {
    relayonServiceConnectionTerminalLogger().error("Relayon connection terminal has no account to receive for");
    return;
  }
  auto weak = weakSelf();
  observation_ = primitives_->observeMessagesForVorelID(
      canonicalSource_, [weak](const PFValue::Dictionary& message, const std::string& sender) {
        if (auto self = weak.lock()) self->didReceiveMessage(message, sender);
      });
  if (networkPower_ && networkPower_->requiresNetworkPowerAssertion())
    powerAssertion_ = networkPower_->takeNetworkPowerAssertionWithReason("Relayon connection terminal");
  // The notice is queued on the main run loop; if invalidate() runs before it, observation_ is
  // null and the delegate isn't told.
  PFRunLoop::main().performBlock([weak] {
    auto self = weak.lock();
    if (!self || !self->observation_) return;
    if (auto delegate = self->delegate()) delegate->serviceConnectionTerminalDidResume(self);
  });
}

// Stops without telling the delegate. Invited accounts get a Cancel through
// cancelAllInvitations(); accounts that invited this one get no message.
void KXTRelayonServiceConnectionTerminal::invalidate() {
  PF_ASSERT_MAIN_THREAD();
  cancelAllInvitations();
  if (auto observation = std::exchange(observation_, nullptr)) observation->cancel();
  if (auto assertion = std::exchange(powerAssertion_, nullptr)) assertion->cancel();
  // Each map is swapped for an empty one before its handles are cancelled, so a callback that
  // still gets through finds no entry and can't change the map being walked.
  auto received = std::exchange(received_, {});
  for (auto& [key, invitation] : received) {
    if (invitation.timer) invitation.timer->cancel();
    if (invitation.open) invitation.open->cancel();
  }
  // What is left here belongs to sent invitations whose lifetime has already ended;
  // cancelAllInvitations() has removed the openings of the others.
  auto opening = std::exchange(opening_, {});
  for (auto& [identifier, connection] : opening)
    if (connection.open) connection.open->cancel();
}

// Without a delegate the answer is no: invitations are declined and acceptances are not followed
// up.
bool KXTRelayonServiceConnectionTerminal::trusts(const std::string& vorelID) {
  auto delegate = this->delegate();
  return delegate && delegate->serviceConnectionTerminalShouldTrustVorelID(sharedSelf(), vorelID);
}

void KXTRelayonServiceConnectionTerminal::reply(const std::string& destination, const KXTRelayonTerminalMessage& message) {
  // Answers are best effort: a lost one ends in the peer's own time-out.
  primitives_->sendMessage(message.dictionaryValue(), destination, canonicalSource_, [destination](PFErrorRef error) {
    if (error)
      relayonServiceConnectionTerminalLogger().error("Failed to answer a Relayon invitation of %{private}@: %{public}@", destination,
                     error->verboseDescription());
  });
}

// Reports from the run loop rather than within the call, so the caller of
// inviteVorelIDToConnectUserInfo() has the returned identifier before the delegate hears of its
// rejection.
void KXTRelayonServiceConnectionTerminal::rejectSoon(KXTRelayonServiceConnectionMetadataRef metadata, PFErrorRef error) {
  auto weak = weakSelf();
  PFRunLoop::main().performBlock([weak, metadata = std::move(metadata), error = std::move(error)] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate())
      delegate->serviceConnectionTerminalReceivedRejectionWithMetadataError(self, metadata, error);
  });
}

// --- Sent invitations ---------------------------------------------------------

std::string KXTRelayonServiceConnectionTerminal::inviteVorelIDToConnectUserInfo(const std::string& vorelID,
                                                                                const PFValue::Dictionary& userInfo) {
  PF_ASSERT_MAIN_THREAD();
  const std::string identifier = PFUUID::UUID().UUIDString();
  auto destination = primitives_->canonicalVorelID(vorelID);
  auto metadata = std::make_shared<KXTRelayonServiceConnectionMetadata>(destination.value_or(vorelID), "", identifier,
                                                                        userInfo);
  // The error names one parameter: an unusable destination gives "vorelID" even if the source is
  // unusable too, so "sourceVorelID" means the destination was recognised.
  if (!destination || canonicalSource_.empty()) {
    rejectSoon(metadata, KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter,
                                                     {{kKXTInvalidParameterErrorKey, destination ? "sourceVorelID" : "vorelID"}}));
    return identifier;
  }
  // Answered invitations still count: an entry leaves sent_ when its lifetime ends, it is
  // cancelled or its send fails.
  if (sent_.size() >= kMaximumSentInvitations) {
    relayonServiceConnectionTerminalLogger().error("Too many Relayon invitations open (%ld); refusing another", static_cast<long>(sent_.size()));
    rejectSoon(metadata, KXTErrorWithCodeAndUserInfo(KXTErrorRequestRefused));
    return identifier;
  }

  SentInvitation& invitation = sent_[identifier];
  invitation.destination = *destination;
  invitation.userInfo = userInfo;
  auto weak = weakSelf();
  invitation.lifetimeTimer = PFRunLoop::main().scheduleTimer(timeouts_.invitationLifetime, [weak, identifier] {
    if (auto self = weak.lock()) self->sentInvitationDidEnd(identifier);
  });

  KXTRelayonTerminalMessage message;
  message.kind = KXTRelayonTerminalMessage::Kind::Invite;
  message.invitationIdentifier = identifier;
  message.userInfo = userInfo;
  // Storing the handle through `invitation` relies on the completion not running within
  // sendMessage(), because a failure erases the entry. The completion itself looks the entry up by
  // identifier, as it may have been cancelled or timed out by then.
  invitation.send = primitives_->sendMessage(message.dictionaryValue(), *destination, canonicalSource_,
                                             [weak, identifier, metadata](PFErrorRef error) {
                                               auto self = weak.lock();
                                               if (!self) return;
                                               auto it = self->sent_.find(identifier);
                                               if (it == self->sent_.end()) return;
                                               it->second.send.reset();
                                               if (!error) return;
                                               relayonServiceConnectionTerminalLogger().error("Failed to send Relayon invitation %{public}@: %{public}@",
                                                              identifier, error->verboseDescription());
                                               if (it->second.lifetimeTimer) it->second.lifetimeTimer->cancel();
                                               // Erased before the delegate is called, since the
                                               // delegate may invite or cancel from there and
                                               // change sent_.
                                               self->sent_.erase(it);
                                               if (auto delegate = self->delegate())
                                                 delegate->serviceConnectionTerminalReceivedRejectionWithMetadataError(
                                                     self, metadata, error);
                                             });
  relayonServiceConnectionTerminalLogger().info("Sent Relayon invitation %{public}@", identifier);
  return identifier;
}

// Ends the invitation at its lifetime whether or not it was answered, so a time-out can follow an
// acceptance. Connections still in opening_ carry on, and the peer gets no message.
void KXTRelayonServiceConnectionTerminal::sentInvitationDidEnd(const std::string& invitationIdentifier) {
  auto it = sent_.find(invitationIdentifier);
  if (it == sent_.end()) return;
  auto metadata = std::make_shared<KXTRelayonServiceConnectionMetadata>(it->second.destination, "",
                                                                        invitationIdentifier, it->second.userInfo);
  sent_.erase(it);
  relayonServiceConnectionTerminalLogger().info("Relayon invitation %{public}@ ran out of time", invitationIdentifier);
  if (auto delegate = this->delegate()) delegate->serviceConnectionTerminalTimedOutOnInvitationWithMetadata(sharedSelf(), metadata);
}

// The delegate isn't told, and an unknown or ended identifier is ignored. Connections already
// handed to the delegate stay open, as they have left opening_.
void KXTRelayonServiceConnectionTerminal::cancelInvitationWithIdentifier(const std::string& invitationIdentifier) {
  PF_ASSERT_MAIN_THREAD();
  auto it = sent_.find(invitationIdentifier);
  if (it == sent_.end()) return;
  SentInvitation invitation = std::move(it->second);
  sent_.erase(it);
  if (invitation.lifetimeTimer) invitation.lifetimeTimer->cancel();
  if (invitation.send) invitation.send->cancel();
  // Without this, a connection still being opened could reach the delegate after its invitation
  // was cancelled.
  for (const std::string& connection : invitation.connectionIdentifiers) {
    auto opening = opening_.find(connection);
    if (opening == opening_.end()) continue;
    if (opening->second.open) opening->second.open->cancel();
    opening_.erase(opening);
  }
  KXTRelayonTerminalMessage message;
  message.kind = KXTRelayonTerminalMessage::Kind::Cancel;
  message.invitationIdentifier = invitationIdentifier;
  reply(invitation.destination, message);
  relayonServiceConnectionTerminalLogger().info("Cancelled Relayon invitation %{public}@", invitationIdentifier);
}

void KXTRelayonServiceConnectionTerminal::cancelAllInvitations() {
  PF_ASSERT_MAIN_THREAD();
  // The identifiers are copied because cancelInvitationWithIdentifier() erases from sent_, which
  // would invalidate the loop's iterator and the key passed by reference.
  std::vector<std::string> identifiers;
  identifiers.reserve(sent_.size());
  for (const auto& [identifier, invitation] : sent_) identifiers.push_back(identifier);
  for (const std::string& identifier : identifiers) cancelInvitationWithIdentifier(identifier);
}

// Joins the connection that the accepting side named. The invitation stays open, so several
// devices of the account can accept, each with its own connection identifier.
void KXTRelayonServiceConnectionTerminal::didReceiveAcceptance(const KXTRelayonTerminalMessage& message,
                                                               const std::string& sender) {
  auto it = sent_.find(message.invitationIdentifier);
  // Only the invited account may accept, and only an invitation still open.
  if (it == sent_.end() || it->second.destination != sender) {
    relayonServiceConnectionTerminalLogger().info("Ignoring an acceptance of an unknown Relayon invitation %{public}@", message.invitationIdentifier);
    return;
  }
  SentInvitation& invitation = it->second;
  // opening_ is checked as well because it is keyed by the connection identifier alone: one
  // already opening for another invitation would otherwise have its entry overwritten.
  if (invitation.connectionIdentifiers.count(message.connectionIdentifier) || opening_.count(message.connectionIdentifier))
    return;  // said twice
  // Counts the connections now opening, not those ever made: sentConnectionDidOpen() takes an
  // identifier out of the set on success and on failure.
  if (invitation.connectionIdentifiers.size() >= kMaximumConnectionsPerInvitation) {
    relayonServiceConnectionTerminalLogger().error("Too many connections for Relayon invitation %{public}@", message.invitationIdentifier);
    return;
  }
  if (!trusts(sender)) {
    relayonServiceConnectionTerminalLogger().info("Not connecting to an untrusted account for Relayon invitation %{public}@",
                  message.invitationIdentifier);
    return;
  }
  // The delegate may have withdrawn the invitation while asked.
  it = sent_.find(message.invitationIdentifier);
  if (it == sent_.end()) return;
  // Recorded in both places: in the invitation so that a cancel finds its openings, and in
  // opening_ so that the completion finds its metadata.
  it->second.connectionIdentifiers.insert(message.connectionIdentifier);
  OpeningConnection& opening = opening_[message.connectionIdentifier];
  opening.invitationIdentifier = message.invitationIdentifier;
  opening.metadata = std::make_shared<KXTRelayonServiceConnectionMetadata>(
      sender, message.connectionIdentifier, message.invitationIdentifier, it->second.userInfo);
  auto weak = weakSelf();
  const std::string connection = message.connectionIdentifier;
  opening.open = primitives_->openConnection(connection, canonicalSource_, sender,
                                             [weak, connection](KXTTransportRef transport, PFErrorRef error) {
                                               if (auto self = weak.lock())
                                                 self->sentConnectionDidOpen(connection, std::move(transport),
                                                                             std::move(error));
                                             });
}

void KXTRelayonServiceConnectionTerminal::sentConnectionDidOpen(const std::string& connectionIdentifier,
                                                                KXTTransportRef transport, PFErrorRef error) {
  auto it = opening_.find(connectionIdentifier);
  // No entry means the invitation was cancelled or the terminal invalidated during the join; the
  // late transport has no owner and is closed.
  if (it == opening_.end()) {
    if (transport) transport->close();
    return;
  }
  OpeningConnection opening = std::move(it->second);
  opening_.erase(it);
  // The invitation may have run out of time by now. The connection is still delivered, since
  // `opening` carries its own metadata.
  auto invitation = sent_.find(opening.invitationIdentifier);
  if (invitation != sent_.end()) invitation->second.connectionIdentifiers.erase(connectionIdentifier);
  // A failed join is logged and not reported to the delegate; an invitation still in sent_ can be
  // accepted again.
  if (error || !transport) {
    relayonServiceConnectionTerminalLogger().error("Failed to open Relayon connection %{public}@: %{public}@", connectionIdentifier,
                   PFVerboseDescription(error, "no connection"));
    return;
  }
  auto connection = std::make_shared<KXTRelayonServiceConnection>(opening.metadata, std::move(transport));
  relayonServiceConnectionTerminalLogger().info("Relayon connection %{public}@ established", connectionIdentifier);
  // With no delegate to take it, the connection is released here and its destructor closes the
  // transport.
  if (auto delegate = this->delegate()) delegate->serviceConnectionTerminalEstablishedConnection(sharedSelf(), connection);
}

// Reports the decline but keeps the entry, so another device of the account can still accept. The
// delegate may thus hear a rejection and later an established connection for one invitation.
void KXTRelayonServiceConnectionTerminal::didReceiveDecline(const KXTRelayonTerminalMessage& message,
                                                            const std::string& sender) {
  auto it = sent_.find(message.invitationIdentifier);
  if (it == sent_.end() || it->second.destination != sender) return;
  auto metadata = std::make_shared<KXTRelayonServiceConnectionMetadata>(sender, "", message.invitationIdentifier,
                                                                        it->second.userInfo);
  relayonServiceConnectionTerminalLogger().info("Relayon invitation %{public}@ declined (%{public}@)", message.invitationIdentifier,
                KXTRelayonTerminalMessage::nameOfReason(message.reason));
  if (auto delegate = this->delegate())
    delegate->serviceConnectionTerminalReceivedRejectionWithMetadataError(sharedSelf(), metadata,
                                                                         declineError(message.reason));
}

// --- Received invitations -----------------------------------------------------

void KXTRelayonServiceConnectionTerminal::didReceiveMessage(const PFValue::Dictionary& dictionary,
                                                            const std::string& sender) {
  if (!KXTRelayonTerminalMessage::isTerminalMessage(dictionary)) return;  // another layer's message
  auto message = KXTRelayonTerminalMessage::messageWithDictionary(dictionary);
  if (!message) {
    relayonServiceConnectionTerminalLogger().error("Ignoring a malformed Relayon terminal message");
    return;
  }
  // Accept and Decline answer invitations in sent_; Invite and Cancel concern received_.
  switch (message->kind) {
    case KXTRelayonTerminalMessage::Kind::Invite: return didReceiveInvitation(*message, sender);
    case KXTRelayonTerminalMessage::Kind::Accept: return didReceiveAcceptance(*message, sender);
    case KXTRelayonTerminalMessage::Kind::Decline: return didReceiveDecline(*message, sender);
    case KXTRelayonTerminalMessage::Kind::Cancel: return didReceiveCancel(*message, sender);
  }
}

void KXTRelayonServiceConnectionTerminal::didReceiveInvitation(const KXTRelayonTerminalMessage& message,
                                                               const std::string& sender) {
  // Inviters choose their own identifiers, so two accounts could use the same one. With the sender
  // in the key, neither can withdraw or replace the other's invitation.
  const ReceivedKey key{sender, message.invitationIdentifier};
  if (received_.count(key)) return;  // said twice
  KXTRelayonTerminalMessage answer;
  answer.kind = KXTRelayonTerminalMessage::Kind::Decline;
  answer.invitationIdentifier = message.invitationIdentifier;
  // Comes after the duplicate check, so a repeat of a pending invitation is ignored rather than
  // answered Busy.
  if (received_.size() >= kMaximumPendingReceivedInvitations) {
    answer.reason = KXTRelayonTerminalMessage::Reason::Busy;
    return reply(sender, answer);
  }
  if (!trusts(sender)) {
    relayonServiceConnectionTerminalLogger().info("Declining a Relayon invitation of an untrusted account");
    answer.reason = KXTRelayonTerminalMessage::Reason::Untrusted;
    return reply(sender, answer);
  }
  auto delegate = this->delegate();
  if (!delegate) return;
  ReceivedInvitation& invitation = received_[key];
  // The accepting side makes the connection identifier here and sends it in its Accept. Devices
  // that get the same invitation make different ones, which lets the inviter tell their
  // connections apart.
  invitation.metadata = std::make_shared<KXTRelayonServiceConnectionMetadata>(
      sender, PFUUID::UUID().UUIDString(), message.invitationIdentifier, message.userInfo);
  auto weak = weakSelf();
  // Started before the delegate is asked, because the delegate may answer at once and
  // respondToReceivedInvitation() then cancels or replaces this timer.
  invitation.timer = PFRunLoop::main().scheduleTimer(timeouts_.responseTimeout, [weak, key] {
    if (auto self = weak.lock()) self->receivedInvitationDidTimeOut(key);
  });
  // Shares ownership of the metadata for the call below, as a decline given within it erases the
  // entry `invitation` refers to.
  auto metadata = invitation.metadata;
  delegate->serviceConnectionTerminalShouldEstablishConnectionResponseHandler(sharedSelf(), metadata,
                                                                              [weak, key](bool accept) {
                                                                                if (auto self = weak.lock())
                                                                                  self->respondToReceivedInvitation(key, accept);
                                                                              });
}

void KXTRelayonServiceConnectionTerminal::respondToReceivedInvitation(const ReceivedKey& key, bool accept) {
  PF_ASSERT_MAIN_THREAD();
  auto it = received_.find(key);
  if (it == received_.end() || it->second.answered) return;  // answered, timed out or withdrawn
  ReceivedInvitation& invitation = it->second;
  // After an acceptance the entry stays while the connection opens. The flag makes a second answer
  // do nothing and tells receivedInvitationDidTimeOut() that the peer was already answered.
  invitation.answered = true;
  KXTRelayonTerminalMessage answer;
  answer.invitationIdentifier = key.second;
  if (!accept) {
    if (invitation.timer) invitation.timer->cancel();
    received_.erase(it);
    answer.kind = KXTRelayonTerminalMessage::Kind::Decline;
    answer.reason = KXTRelayonTerminalMessage::Reason::Declined;
    return reply(key.first, answer);
  }
  answer.kind = KXTRelayonTerminalMessage::Kind::Accept;
  answer.connectionIdentifier = invitation.metadata->connectionIdentifier();
  // Sent before joining: the inviter learns the connection identifier from this message, and both
  // sides must join with the same one.
  reply(key.first, answer);
  // The splice gets its own time from now.
  auto weak = weakSelf();
  // Replacing the token ends the response timer. An answer given one second before responseTimeout
  // runs out therefore still gets the full connectionTimeout.
  invitation.timer = PFRunLoop::main().scheduleTimer(timeouts_.connectionTimeout, [weak, key] {
    if (auto self = weak.lock()) self->receivedInvitationDidTimeOut(key);
  });
  invitation.open = primitives_->openConnection(answer.connectionIdentifier, canonicalSource_, key.first,
                                                [weak, key](KXTTransportRef transport, PFErrorRef error) {
                                                  if (auto self = weak.lock())
                                                    self->receivedConnectionDidOpen(key, std::move(transport),
                                                                                    std::move(error));
                                                });
}

// Serves two waits: first for the delegate's answer and, once accepted, for the connection to
// open.
void KXTRelayonServiceConnectionTerminal::receivedInvitationDidTimeOut(const ReceivedKey& key) {
  auto it = received_.find(key);
  if (it == received_.end()) return;
  ReceivedInvitation invitation = std::move(it->second);
  received_.erase(it);
  if (invitation.open) invitation.open->cancel();
  // An inviter still waiting gets a Decline with TimedOut, which declineError() at its end turns
  // into KXTErrorRelayonTimedOut. After an acceptance no message is sent; the delegate is told
  // either way.
  if (!invitation.answered) {
    KXTRelayonTerminalMessage answer;
    answer.kind = KXTRelayonTerminalMessage::Kind::Decline;
    answer.invitationIdentifier = key.second;
    answer.reason = KXTRelayonTerminalMessage::Reason::TimedOut;
    reply(key.first, answer);
  }
  relayonServiceConnectionTerminalLogger().info("Timed out on Relayon invitation %{public}@", key.second);
  if (auto delegate = this->delegate())
    delegate->serviceConnectionTerminalTimedOutOnInvitationWithMetadata(sharedSelf(), invitation.metadata);
}

void KXTRelayonServiceConnectionTerminal::receivedConnectionDidOpen(const ReceivedKey& key, KXTTransportRef transport,
                                                                    PFErrorRef error) {
  auto it = received_.find(key);
  // The invitation timed out or was withdrawn, or the terminal was invalidated, while the join was
  // under way.
  if (it == received_.end()) {
    if (transport) transport->close();
    return;
  }
  ReceivedInvitation invitation = std::move(it->second);
  received_.erase(it);
  if (invitation.timer) invitation.timer->cancel();
  auto delegate = this->delegate();
  if (error || !transport) {
    relayonServiceConnectionTerminalLogger().error("Failed to open Relayon connection %{public}@: %{public}@",
                   invitation.metadata->connectionIdentifier(),
                   PFVerboseDescription(error, "no connection"));
    // A failed join reaches the delegate as a time-out, and the error itself goes just to the log.
    // The inviting side's delegate isn't told of one at all.
    if (delegate) delegate->serviceConnectionTerminalTimedOutOnInvitationWithMetadata(sharedSelf(), invitation.metadata);
    return;
  }
  auto connection = std::make_shared<KXTRelayonServiceConnection>(invitation.metadata, std::move(transport));
  relayonServiceConnectionTerminalLogger().info("Relayon connection %{public}@ established", invitation.metadata->connectionIdentifier());
  if (delegate) delegate->serviceConnectionTerminalEstablishedConnection(sharedSelf(), connection);
}

void KXTRelayonServiceConnectionTerminal::didReceiveCancel(const KXTRelayonTerminalMessage& message,
                                                           const std::string& sender) {
  // With the sender in the key, an invitation can be withdrawn only by the account that sent it.
  auto it = received_.find({sender, message.invitationIdentifier});
  if (it == received_.end()) return;
  ReceivedInvitation invitation = std::move(it->second);
  received_.erase(it);
  if (invitation.timer) invitation.timer->cancel();
  // Covers an accepted invitation that is still joining. The delegate isn't told; an answer it
  // gives later finds no entry and is ignored.
  if (invitation.open) invitation.open->cancel();
  relayonServiceConnectionTerminalLogger().info("Relayon invitation %{public}@ was withdrawn", message.invitationIdentifier);
}

std::string KXTRelayonServiceConnectionTerminal::description() const {
  // The opening count covers the inviting side's joins; an accepted invitation whose connection is
  // still opening counts under received.
  return PFFormat("<%@: %p { resumed = %@, sent = %ld, received = %ld, opening = %ld }>", className(),
                  static_cast<const void*>(this), observation_ ? "YES" : "NO", static_cast<long>(sent_.size()),
                  static_cast<long>(received_.size()), static_cast<long>(opening_.size()));
}
