#include "MentorixKit/classsession/MXKRelayonHandshakeConnectionManager.h"

#include <algorithm>

#include "MentorixKit/classsession/MXKTaskClientAdditions.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRelayonServiceTransport.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKRemoteConnectionRequest.h"
#include "platform/lessonarykit/requests/LSKRemoteConnectionResultObject.h"
#include "platform/lessonarykit/relay/LSKVSMClassSessionInvitation.h"

std::shared_ptr<MXKRelayonHandshakeConnectionManager> MXKRelayonHandshakeConnectionManager::managerWithRequirements(
    std::shared_ptr<MXKRelayonRequirements> requirements, std::shared_ptr<PFOperationQueue> operationQueue) {
  auto manager = std::make_shared<MXKRelayonHandshakeConnectionManager>(std::move(requirements), std::move(operationQueue));
  manager->startObserving();
  return manager;
}

MXKRelayonHandshakeConnectionManager::MXKRelayonHandshakeConnectionManager(
    std::shared_ptr<MXKRelayonRequirements> requirements, std::shared_ptr<PFOperationQueue> operationQueue)
    : requirements_(std::move(requirements)),
      operationQueue_(operationQueue ? std::move(operationQueue) : KXTOperationQueue::lsk_backgroundQueue()) {
  PF_ASSERT(requirements_, "Invalid parameter not satisfying: %@", "requirements");
}

MXKRelayonHandshakeConnectionManager::~MXKRelayonHandshakeConnectionManager() {
  observations_.clear();
  for (auto& [client, identifier] : invitationIDsByTaskClient_) {
    client->setDelegate({});
    client->invalidate();
  }
}

void MXKRelayonHandshakeConnectionManager::startObserving() {
  std::weak_ptr<MXKRelayonHandshakeConnectionManager> weak = sharedAs<MXKRelayonHandshakeConnectionManager>();
  for (const char* key : {MXKRelayonRequirements::kMentorixIdentifierKey, MXKRelayonRequirements::kMentorixVorelIDKey,
                          MXKRelayonRequirements::kClassSessionIdentifierKey}) {
    observations_.push_back(requirements_->addObserver(
        key, PFKeyValueObservingOptionNew | PFKeyValueObservingOptionOld, [weak](const PFKeyValueChange& change) {
          auto self = weak.lock();
          if (!self) return;
          PFValue old = change.oldValue.value_or(PFValue());
          PFValue now = change.newValue.value_or(PFValue());
          if (old == now) return;
          self->reset();
        }));
  }
}

void MXKRelayonHandshakeConnectionManager::openInvitationWithIdentifier(const PFUUID& invitationIdentifier,
                                                                        const std::string& terminalInvitationIdentifier,
                                                                        const std::string& vorelID) {
  PF_ASSERT_MAIN_THREAD();
  respondedInvitationIdentifiers_.erase(invitationIdentifier);
  openInvitations_[invitationIdentifier] = OpenInvitation{terminalInvitationIdentifier, vorelID};
}

bool MXKRelayonHandshakeConnectionManager::isInvitationOpen(const PFUUID& invitationIdentifier) const {
  return openInvitations_.count(invitationIdentifier) > 0 && !respondedInvitationIdentifiers_.count(invitationIdentifier);
}

void MXKRelayonHandshakeConnectionManager::receiveConnection(const KXTRelayonServiceConnectionRef& connection) {
  PF_ASSERT_MAIN_THREAD();
  if (!connection) return;
  const auto& metadata = connection->metadata();
  auto invitation = metadata ? LSKVSMClassSessionInvitation::instanceWithDictionary(metadata->userInfo()) : nullptr;
  auto session = requirements_->classSessionIdentifier();
  auto teacher = requirements_->mentorixIdentifier();
  auto token = requirements_->sessionToken();
  bool belongs = invitation && session && teacher && token && invitation->mentorixIdentifier() == *teacher &&
                 invitation->sessionIdentifier() && invitation->sessionIdentifier()->isEqual(*session) &&
                 isInvitationOpen(invitation->invitationIdentifier());
  if (belongs) {
    // Only the invitation this daemon sent, through its own terminal, to that account.
    const auto& open = openInvitations_.at(invitation->invitationIdentifier());
    belongs = open.terminalInvitationIdentifier == metadata->invitationIdentifier() &&
              open.vorelID == metadata->destinationVorelID();
  }
  if (!belongs) {
    mxk_lessonaryGeneral().error("Closing a relay connection that belongs to no open invitation of the active class: %{public}@",
                   metadata ? metadata->description() : std::string("(no metadata)"));
    connection->close();
    return;
  }
  auto transport = std::make_shared<KXTRelayonServiceTransport>(connection);
  auto client = std::make_shared<KXTTaskClient>();
  mxk_appendUserInfoWithPlatformAndAppVersion(*client);
  mxk_appendUserInfoWithCapabilitiesBasedOnTransport(*client, transport);
  mxk_appendUserInfoWithMentorixIdentifier(*client, teacher);
  mxk_appendUserInfoWithSessionToken(*client, token);
  mxk_appendUserInfoWithSessionIdentifier(*client, session);
  const PFUUID identifier = invitation->invitationIdentifier();
  invitationIDsByTaskClient_[client] = identifier;
  connectionMetadataByTaskClient_[client] = metadata;
  taskClientsByInvitationID_[identifier].insert(client);
  client->setDelegate(weakAs<MXKRelayonHandshakeConnectionManager>());
  client->connectWithTransport(transport);
}

void MXKRelayonHandshakeConnectionManager::clientDidConnect(const std::shared_ptr<KXTTaskClient>& client) {
  PF_ASSERT_MAIN_THREAD();
  auto it = invitationIDsByTaskClient_.find(client);
  if (it != invitationIDsByTaskClient_.end() && !respondedInvitationIdentifiers_.count(it->second))
    requestRemoteConnectForTaskClient(client);
  else
    client->invalidate();
}

void MXKRelayonHandshakeConnectionManager::requestRemoteConnectForTaskClient(const std::shared_ptr<KXTTaskClient>& client) {
  PF_ASSERT_MAIN_THREAD();
  auto it = invitationIDsByTaskClient_.find(client);
  if (it == invitationIDsByTaskClient_.end()) return client->invalidate();
  const PFUUID identifier = it->second;
  auto request = std::make_shared<LSKRemoteConnectionRequest>();
  request->setNotificationDuration(kNotificationDuration);
  auto operation = client->prepareTaskOperationForRequest(request);
  std::weak_ptr<MXKRelayonHandshakeConnectionManager> weak = weakAs<MXKRelayonHandshakeConnectionManager>();
  std::weak_ptr<KXTTaskClient> weakClient = client;
  operation->addTargetSelectorForOperationEvents(
      nullptr,
      [weak, weakClient](const KXTOperationRef&) {
        auto self = weak.lock();
        auto c = weakClient.lock();
        if (self && c) self->remoteConnectionOperationDidStart(c);
      },
      KXTOperationEventStarted);
  operation->addTargetSelectorForOperationEvents(
      nullptr,
      [weak, client, identifier](const KXTOperationRef& op) {
        if (auto self = weak.lock()) self->remoteConnectOperationDidFinish(op, client, identifier);
      },
      KXTOperationEventFinished);
  operationQueue_->addOperation(operation);
}

void MXKRelayonHandshakeConnectionManager::remoteConnectionOperationDidStart(const std::shared_ptr<KXTTaskClient>& client) {
  auto it = connectionMetadataByTaskClient_.find(client);
  if (it == connectionMetadataByTaskClient_.end()) return;
  auto metadata = it->second;
  for (auto& observer : observersSnapshot()) observer->handshakeConnectionManagerBeganInvitingConnection(this, metadata);
}

void MXKRelayonHandshakeConnectionManager::remoteConnectOperationDidFinish(const KXTOperationRef& operation,
                                                                         const std::shared_ptr<KXTTaskClient>& client,
                                                                         const PFUUID& invitationIdentifier) {
  PF_ASSERT_MAIN_THREAD();
  if (auto error = operation->error()) {
    mxk_lessonaryGeneral().error("Failed to request establishing a remote connection. Error: %{public}@", error->verboseDescription());
    return client->invalidate();
  }
  if (respondedInvitationIdentifiers_.count(invitationIdentifier) || !openInvitations_.count(invitationIdentifier))
    return client->invalidate();
  auto result = std::dynamic_pointer_cast<LSKRemoteConnectionResultObject>(operation->resultObject());
  if (!result) {
    // The device's answer is outside input: a wrong class ends that client.
    mxk_lessonaryGeneral().error("expected %@, got %@", "LSKRemoteConnectionResultObject",
                   operation->resultObject() ? operation->resultObject()->className() : std::string("nothing"));
    return client->invalidate();
  }
  auto found = connectionMetadataByTaskClient_.find(client);
  KXTRelayonServiceConnectionMetadataRef metadata = found == connectionMetadataByTaskClient_.end() ? nullptr : found->second;
  const auto response = result->response();
  if (response == LSKRemoteConnectionResultObject::NoDecision) {
    client->invalidate();
    return notifyObserversOfResponseWithMetadata(response, metadata);
  }
  auto set = taskClientsByInvitationID_.find(invitationIdentifier);
  if (set == taskClientsByInvitationID_.end()) return client->invalidate();
  auto others = set->second;
  taskClientsByInvitationID_.erase(set);
  for (auto& other : others)
    if (other != client) other->invalidate();
  closeInvitation(invitationIdentifier);
  if (response == LSKRemoteConnectionResultObject::Declined) {
    client->invalidate();
  } else if (response == LSKRemoteConnectionResultObject::Accepted) {
    client->setDelegate({});
    if (auto delegate = delegate_.lock()) delegate->handshakeConnectionManagerEstablishedTaskClient(*this, client);
  } else {
    mxk_lessonaryGeneral().error("Received an unexpected response while attempting to establish a remote connection: %ld",
                   static_cast<long>(response));
    client->invalidate();
  }
  notifyObserversOfResponseWithMetadata(response, metadata);
}

void MXKRelayonHandshakeConnectionManager::closeInvitation(const PFUUID& invitationIdentifier) {
  respondedInvitationIdentifiers_.insert(invitationIdentifier);
  openInvitations_.erase(invitationIdentifier);
}

void MXKRelayonHandshakeConnectionManager::notifyObserversOfResponseWithMetadata(
    std::int64_t response, const KXTRelayonServiceConnectionMetadataRef& metadata) {
  for (auto& observer : observersSnapshot())
    observer->handshakeConnectionManagerReceivedResponseForConnection(this, response, metadata);
}

void MXKRelayonHandshakeConnectionManager::clientDidDisconnect(const std::shared_ptr<KXTTaskClient>& client) {
  client->invalidate();
}

void MXKRelayonHandshakeConnectionManager::clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client,
                                                                       const PFErrorRef& error) {
  client->invalidateWithError(error);
}

void MXKRelayonHandshakeConnectionManager::clientDidInvalidate(const std::shared_ptr<KXTTaskClient>& client) {
  auto it = invitationIDsByTaskClient_.find(client);
  if (it != invitationIDsByTaskClient_.end()) {
    auto set = taskClientsByInvitationID_.find(it->second);
    if (set != taskClientsByInvitationID_.end()) {
      set->second.erase(client);
      if (set->second.empty()) taskClientsByInvitationID_.erase(set);
    }
    invitationIDsByTaskClient_.erase(it);
  }
  connectionMetadataByTaskClient_.erase(client);
}

void MXKRelayonHandshakeConnectionManager::cancelInvitationWithIdentifier(const PFUUID& invitationIdentifier) {
  closeInvitation(invitationIdentifier);
  auto set = taskClientsByInvitationID_.find(invitationIdentifier);
  if (set == taskClientsByInvitationID_.end()) return;
  auto clients = set->second;
  for (auto& client : clients) client->invalidate();
}

void MXKRelayonHandshakeConnectionManager::reset() {
  auto clients = std::move(invitationIDsByTaskClient_);
  invitationIDsByTaskClient_.clear();
  respondedInvitationIdentifiers_.clear();
  openInvitations_.clear();
  taskClientsByInvitationID_.clear();
  connectionMetadataByTaskClient_.clear();
  for (auto& [client, identifier] : clients) {
    client->setDelegate({});
    client->invalidate();
  }
}

void MXKRelayonHandshakeConnectionManager::addEventObserver(
    const std::shared_ptr<MXKRelayonHandshakeConnectionManagerEventObserver>& observer) {
  if (observer) eventObservers_.push_back(observer);
}

void MXKRelayonHandshakeConnectionManager::removeEventObserver(
    const MXKRelayonHandshakeConnectionManagerEventObserver* observer) {
  eventObservers_.erase(std::remove_if(eventObservers_.begin(), eventObservers_.end(),
                                       [observer](const auto& weak) {
                                         auto strong = weak.lock();
                                         return !strong || strong.get() == observer;
                                       }),
                        eventObservers_.end());
}

std::vector<std::shared_ptr<MXKRelayonHandshakeConnectionManagerEventObserver>>
MXKRelayonHandshakeConnectionManager::observersSnapshot() {
  std::vector<std::shared_ptr<MXKRelayonHandshakeConnectionManagerEventObserver>> snapshot;
  for (auto& weak : eventObservers_)
    if (auto strong = weak.lock()) snapshot.push_back(strong);
  return snapshot;
}
