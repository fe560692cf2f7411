#pragma once
// Receives the relay connections that invited student devices open, checks
// each against the active class, asks the device (over the connection)
// whether its user accepts, and reports the answers to its event observers.
// An accepted connection's task client goes to the delegate (the advertiser,
// and through it the hub), which makes it a device connection.
//
// A connection is served only for an invitation this daemon issued
// (openInvitationWithIdentifier), to the account that opened it, that has
// not been answered or cancelled since, for the active class session, the
// teacher identifier and a session token; any other is closed unanswered.
// Main thread.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/classsession/MXKRelayonHandshakeConnectionManagerEventObserver.h"
#include "MentorixKit/classsession/MXKRelayonRequirements.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTRelayonServiceConnection.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskClientDelegate.h"

class MXKRelayonHandshakeConnectionManagerDelegate {
 public:
  virtual ~MXKRelayonHandshakeConnectionManagerDelegate() = default;
  virtual void handshakeConnectionManagerEstablishedTaskClient(MXKRelayonHandshakeConnectionManager& manager,
                                                               const std::shared_ptr<KXTTaskClient>& client) = 0;
};

class MXKRelayonHandshakeConnectionManager : public PFObject,
                                             public KXTTaskClientDelegate,
                                             public MXKRelayonHandshakeEventSource {
 public:
  static constexpr double kNotificationDuration = 40.0;
  static constexpr const char* kTaskClientKey = "TaskClient";
  static constexpr const char* kInvitationIdentifierKey = "InvitationIdentifier";

  // initWithRequirements: (observing starts here, so make it held by a shared pointer)
  static std::shared_ptr<MXKRelayonHandshakeConnectionManager> managerWithRequirements(
      std::shared_ptr<MXKRelayonRequirements> requirements, std::shared_ptr<PFOperationQueue> operationQueue = nullptr);
  explicit MXKRelayonHandshakeConnectionManager(std::shared_ptr<MXKRelayonRequirements> requirements,
                                                std::shared_ptr<PFOperationQueue> operationQueue);
  ~MXKRelayonHandshakeConnectionManager() override;

  std::shared_ptr<MXKRelayonHandshakeConnectionManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MXKRelayonHandshakeConnectionManagerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::shared_ptr<MXKRelayonRequirements>& requirements() const { return requirements_; }

  // The advertiser sent an invitation: its class-session identifier, the
  // terminal's identifier and the invited account.
  void openInvitationWithIdentifier(const PFUUID& invitationIdentifier, const std::string& terminalInvitationIdentifier,
                                    const std::string& vorelID);
  void receiveConnection(const KXTRelayonServiceConnectionRef& connection);
  void cancelInvitationWithIdentifier(const PFUUID& invitationIdentifier);
  void reset();

  void addEventObserver(const std::shared_ptr<MXKRelayonHandshakeConnectionManagerEventObserver>& observer) override;
  void removeEventObserver(const MXKRelayonHandshakeConnectionManagerEventObserver* observer) override;

  void clientDidConnect(const std::shared_ptr<KXTTaskClient>& client) override;
  void clientDidDisconnect(const std::shared_ptr<KXTTaskClient>& client) override;
  void clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client, const PFErrorRef& error) override;
  void clientDidInvalidate(const std::shared_ptr<KXTTaskClient>& client) override;

  bool isInvitationOpen(const PFUUID& invitationIdentifier) const;
  std::size_t clientCount() const { return invitationIDsByTaskClient_.size(); }

 private:
  struct OpenInvitation {
    std::string terminalInvitationIdentifier;
    std::string vorelID;
  };
  void startObserving();
  void requestRemoteConnectForTaskClient(const std::shared_ptr<KXTTaskClient>& client);
  void remoteConnectionOperationDidStart(const std::shared_ptr<KXTTaskClient>& client);
  void remoteConnectOperationDidFinish(const KXTOperationRef& operation, const std::shared_ptr<KXTTaskClient>& client,
                                       const PFUUID& invitationIdentifier);
  void notifyObserversOfResponseWithMetadata(std::int64_t response, const KXTRelayonServiceConnectionMetadataRef& metadata);
  void closeInvitation(const PFUUID& invitationIdentifier);
  std::vector<std::shared_ptr<MXKRelayonHandshakeConnectionManagerEventObserver>> observersSnapshot();

  std::weak_ptr<MXKRelayonHandshakeConnectionManagerDelegate> delegate_;
  std::shared_ptr<MXKRelayonRequirements> requirements_;
  std::shared_ptr<PFOperationQueue> operationQueue_;
  std::set<PFUUID> respondedInvitationIdentifiers_;
  std::map<PFUUID, OpenInvitation> openInvitations_;
  std::map<std::shared_ptr<KXTTaskClient>, PFUUID> invitationIDsByTaskClient_;
  std::map<std::shared_ptr<KXTTaskClient>, KXTRelayonServiceConnectionMetadataRef> connectionMetadataByTaskClient_;
  std::map<PFUUID, std::set<std::shared_ptr<KXTTaskClient>>> taskClientsByInvitationID_;
  std::vector<std::weak_ptr<MXKRelayonHandshakeConnectionManagerEventObserver>> eventObservers_;
  std::vector<PFCancelableRef> observations_;
};
