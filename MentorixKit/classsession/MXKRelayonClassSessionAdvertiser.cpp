/*
 * Keeps one relay terminal in step with the observed account and makes invite operations that call
 * back here to send and withdraw. start() sets up the handshake manager and then the observation,
 * whose reports build, replace or drop the terminal. A sent invitation has two identifiers, its
 * own and the terminal's, and a map ties them together so that a withdrawal reaches both the
 * terminal and the handshake manager. Established connections go to the handshake manager, and the
 * task clients it yields go on to the delegate.
 */
#include "MentorixKit/classsession/MXKRelayonClassSessionAdvertiser.h"

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/relay/LSKVSMClassSessionInvitation.h"

namespace {

// An operation that ends with its error as soon as it runs.
class MXKFailedOperation : public KXTOperation {
 public:
  explicit MXKFailedOperation(PFErrorRef error) : error_(std::move(error)) {}

 protected:
  void main() override { endOperationWithError(error_); }

 private:
  PFErrorRef error_;
};
}  // namespace

std::shared_ptr<MXKRelayonClassSessionAdvertiser> MXKRelayonClassSessionAdvertiser::advertiserWithRequirements(
    std::shared_ptr<MXKRelayonRequirements> requirements, std::shared_ptr<LSKTimerPrimitives> timers) {
  // start() hands out weak pointers to the advertiser, which need a shared owner, so it runs after
  // construction and not from the constructor.
  auto advertiser = std::make_shared<MXKRelayonClassSessionAdvertiser>(std::move(requirements), std::move(timers));
  advertiser->start();
  return advertiser;
}

MXKRelayonClassSessionAdvertiser::MXKRelayonClassSessionAdvertiser(std::shared_ptr<MXKRelayonRequirements> requirements,
                                                                   std::shared_ptr<LSKTimerPrimitives> timers)
    : requirements_(std::move(requirements)), timers_(std::move(timers)) {
  PF_ASSERT(requirements_, "Invalid parameter not satisfying: %@", "requirements");
}

MXKRelayonClassSessionAdvertiser::~MXKRelayonClassSessionAdvertiser() {
  observation_.reset();
  if (connectionTerminal_) connectionTerminal_->invalidate();
}

void MXKRelayonClassSessionAdvertiser::start() {
  // The handshake manager must exist before the observation: the Initial option asks for a report
  // of the current account straight away, and the terminal made from it passes its connections to
  // the manager.
  handshake_ = MXKRelayonHandshakeConnectionManager::managerWithRequirements(requirements_);
  handshake_->setDelegate(weakAs<MXKRelayonClassSessionAdvertiser>());
  std::weak_ptr<MXKRelayonClassSessionAdvertiser> weak = weakAs<MXKRelayonClassSessionAdvertiser>();
  observation_ = requirements_->addObserver(
      MXKRelayonRequirements::kMentorixVorelIDKey,
      PFKeyValueObservingOptionNew | PFKeyValueObservingOptionOld | PFKeyValueObservingOptionInitial,
      [weak](const PFKeyValueChange&) {
        if (auto self = weak.lock()) self->mentorixVorelIDDidChange();
      });
}

void MXKRelayonClassSessionAdvertiser::mentorixVorelIDDidChange() {
  auto vorelID = requirements_->mentorixVorelID();
  // An empty account counts as unknown, so it compares equal to a missing one and leaves the
  // advertiser without a terminal.
  if (vorelID && vorelID->empty()) vorelID.reset();
  // A report of the same account keeps the terminal and its invitations.
  if (connectionTerminal_ && vorelID == terminalVorelID_) return;
  // reset() must come before the terminal is dropped, since it cancels the invitations through it.
  // On a change from account A to B, the running invite operations end, A's terminal is
  // invalidated and B gets a new one; on a change from A to unknown, no new terminal follows.
  reset();
  if (connectionTerminal_) connectionTerminal_->invalidate();
  connectionTerminal_.reset();
  terminalVorelID_ = vorelID;
  if (!vorelID) return;
  connectionTerminal_ = std::make_shared<KXTRelayonServiceConnectionTerminal>(
      requirements_->kxtRelayonPrimitives(), requirements_->kxtNetworkPowerPrimitives(), *vorelID);
  connectionTerminal_->setDelegate(weakAs<MXKRelayonClassSessionAdvertiser>());
  connectionTerminal_->resume();
}

KXTOperationRef MXKRelayonClassSessionAdvertiser::operationToInviteVorelID(const std::string& vorelID) {
  PF_ASSERT_MAIN_THREAD();
  PFErrorRef failure;
  // The first failing check decides: with neither a network nor a class session the error is 40,
  // not 17.
  if (!requirements_->supportsRemoteLearning())
    failure = MXKError(46);
  else if (!requirements_->isNetworkReachable())
    failure = MXKError(40);
  else if (!requirements_->classSessionIdentifier())
    failure = MXKError(17);
  else if (!requirements_->mentorixIdentifier())
    failure = LSKErrorWithCodeAndUserInfo(2, {{"kLSKInvalidParameterErrorKey", PFValue("mentorixIdentifier")}});
  // The failure travels inside an operation, so the caller can enqueue the result and read its
  // error just as for a real invitation.
  if (failure) return std::make_shared<MXKFailedOperation>(failure);
  auto operation = std::make_shared<MXKRelayonClassSessionInviteOperation>(
      weakAs<MXKRelayonClassSessionAdvertiser>(), handshake_, vorelID, *requirements_->mentorixIdentifier(),
      requirements_->classSessionIdentifier(), timers_);
  // The list holds weak pointers and keeps no operation alive; entries whose operations are gone
  // are swept out whenever a new one is added.
  inviteOperations_.erase(std::remove_if(inviteOperations_.begin(), inviteOperations_.end(),
                                         [](const auto& weak) { return weak.expired(); }),
                          inviteOperations_.end());
  inviteOperations_.push_back(operation);
  return operation;
}

std::size_t MXKRelayonClassSessionAdvertiser::inviteOperationCount() const {
  std::size_t count = 0;
  for (auto& weak : inviteOperations_)
    if (!weak.expired()) ++count;
  return count;
}

std::optional<PFUUID> MXKRelayonClassSessionAdvertiser::inviteVorelIDMentorixIdentifierClassSessionIdentifier(
    const std::string& vorelID, const std::string& mentorixIdentifier,
    const FWFControlSessionIdentifierRef& classSessionIdentifier, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  // An operation carries the class session it was made with, which may have changed by the time it
  // runs: one made for session S1 and run under S2 is refused with error 2. When both are missing
  // `same` is true, so the second test below is what refuses that case.
  auto current = requirements_->classSessionIdentifier();
  bool same = (!current && !classSessionIdentifier) ||
              (current && classSessionIdentifier && current->isEqual(*classSessionIdentifier));
  if (!same || !classSessionIdentifier) {
    if (error) *error = MXKError(2);
    return std::nullopt;
  }
  if (!connectionTerminal_) {
    // Without the teacher's account there is no way to the relay.
    if (error) *error = LSKErrorWithCodeAndUserInfo(2, {{"kLSKInvalidParameterErrorKey", PFValue("mentorixVorelID")}});
    return std::nullopt;
  }
  LSKVSMClassSessionInvitation invitation(classSessionIdentifier, mentorixIdentifier);
  auto terminalIdentifier = connectionTerminal_->inviteVorelIDToConnectUserInfo(vorelID, invitation.dictionaryValue());
  // Withdrawal is asked for by the invitation's own identifier, but the terminal knows it by the
  // one it returned, so the pair is kept until withdrawal or reset().
  terminalInvitationIdentifiersByClassSessionInvitationIdentifier_[invitation.invitationIdentifier()] = terminalIdentifier;
  handshake_->openInvitationWithIdentifier(invitation.invitationIdentifier(), terminalIdentifier, vorelID);
  return invitation.invitationIdentifier();
}

void MXKRelayonClassSessionAdvertiser::cancelInvitationWithIdentifier(const PFUUID& invitationIdentifier) {
  auto it = terminalInvitationIdentifiersByClassSessionInvitationIdentifier_.find(invitationIdentifier);
  // A repeated withdrawal, or one after reset(), finds no entry and does nothing.
  if (it == terminalInvitationIdentifiersByClassSessionInvitationIdentifier_.end()) return;
  auto terminalIdentifier = it->second;
  terminalInvitationIdentifiersByClassSessionInvitationIdentifier_.erase(it);
  if (connectionTerminal_) connectionTerminal_->cancelInvitationWithIdentifier(terminalIdentifier);
  handshake_->cancelInvitationWithIdentifier(invitationIdentifier);
}

void MXKRelayonClassSessionAdvertiser::resume() {
  if (connectionTerminal_) connectionTerminal_->resume();
}

void MXKRelayonClassSessionAdvertiser::reset() {
  // The list is taken out first, so that operations made while these are ending go into a fresh
  // list and do not disturb the loop.
  auto operations = std::move(inviteOperations_);
  inviteOperations_.clear();
  for (auto& weak : operations)
    if (auto operation = weak.lock()) operation->classSessionEnded();
  if (connectionTerminal_) connectionTerminal_->cancelAllInvitations();
  // Cleared last: an operation told of the end withdraws its own invitation as it finishes, and
  // needs its entry here to reach the handshake manager.
  terminalInvitationIdentifiersByClassSessionInvitationIdentifier_.clear();
}

void MXKRelayonClassSessionAdvertiser::serviceConnectionTerminalDidResume(
    const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&) {
  mxk_lessonaryGeneral().info("Relayon connection terminal did resume");
}

void MXKRelayonClassSessionAdvertiser::serviceConnectionTerminalEstablishedConnection(
    const std::shared_ptr<KXTRelayonServiceConnectionTerminal>& terminal, const KXTRelayonServiceConnectionRef& connection) {
  // A connection from a terminal this advertiser no longer owns has no invitation left.
  if (terminal != connectionTerminal_) return connection->close();
  handshake_->receiveConnection(connection);
}

void MXKRelayonClassSessionAdvertiser::serviceConnectionTerminalShouldEstablishConnectionResponseHandler(
    const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const KXTRelayonServiceConnectionMetadataRef&,
    ResponseHandler responseHandler) {
  mxk_lessonaryGeneral().error(
      "Relayon connection terminal asking to establish a connection. This shouldn't be happening because mentorixes dont "
      "receive invitations.");
  if (responseHandler) responseHandler(false);
}

// The answer is no unless there is a class session, the delegate is still alive and it finds the
// account on that session's roster.
bool MXKRelayonClassSessionAdvertiser::serviceConnectionTerminalShouldTrustVorelID(
    const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const std::string& vorelID) {
  auto session = requirements_->classSessionIdentifier();
  if (!session) return false;
  auto delegate = delegate_.lock();
  return delegate &&
         delegate->RelayonClassSessionAdvertiserDoesRosterContainStudentVorelIDForClassSessionIdentifier(*this, vorelID, session);
}

void MXKRelayonClassSessionAdvertiser::serviceConnectionTerminalReceivedRejectionWithMetadataError(
    const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const KXTRelayonServiceConnectionMetadataRef& metadata,
    const PFErrorRef& error) {
  // The rejection is only logged. An operation waiting on the invitation is not told here and ends
  // through a handshake response, a time-out, cancellation or the end of the class session.
  mxk_lessonaryGeneral().info("Relayon connection terminal reported a rejection. Metadata: %{public}@, error: %{public}@",
                metadata ? metadata->description() : std::string("(null)"),
                PFVerboseDescription(error, "(null)"));
}

void MXKRelayonClassSessionAdvertiser::serviceConnectionTerminalTimedOutOnInvitationWithMetadata(
    const std::shared_ptr<KXTRelayonServiceConnectionTerminal>&, const KXTRelayonServiceConnectionMetadataRef&) {
  mxk_lessonaryGeneral().error(
      "Timed out waiting on Relayon invitation. This shouldn't be happening because mentorixes don't receive invitations.");
}

void MXKRelayonClassSessionAdvertiser::handshakeConnectionManagerEstablishedTaskClient(
    MXKRelayonHandshakeConnectionManager&, const std::shared_ptr<KXTTaskClient>& client) {
  // The delegate is held weakly; once it is gone, the client is not passed on.
  if (auto delegate = delegate_.lock()) delegate->RelayonClassSessionAdvertiserDidConnectToTaskClient(*this, client);
}
