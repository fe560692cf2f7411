#pragma once
// One student device's connection to the class session, local network or
// relay: the task client of the connection and one state machine over its
// life. Main thread.
//
// States: "Not Connected" (initial), "Identifying" (every property is
// fetched), "Processing" (the record is made; the owner accepts or rejects),
// "Accepted" (a property subscription runs and keeps the record current),
// "Rejected", "Invalidating", "Invalidated" (final).
//
// - A local-network peer (KXTRemoteTransport) must present a leaf
//   certificate with a common name beginning with "member" or "leader"
//   (any case); otherwise the owner hears error 12 and nothing moves. Relay
//   and in-process transports have no certificate to check.
// - The record (MXKDevice) is replaced by an updated copy on every change, so
//   a record handed out never changes. Values from the device go through the
//   device's property table: an unknown key, a value of the wrong kind, and
//   the class session's own fields (transport type, authorizing) are refused
//   and logged, the rest of the change still applies. Once known, the
//   identifier is not changed by the device.
// - Device notifications other than property changes wait until the record
//   exists, then go out in order on the default notification centre, with
//   the record (whose identifier names the device) as object. At most
//   kMaximumQueuedNotifications wait; a disconnection drops them.
// - The manager is the request performer of every request to the device.
// Task operations run on the shared background queue, whose default limit
// counts a waiting remote task only while it starts, so one subscription per
// device holds no place there for the life of the connection. The teacher
// image pushes of all managers share one queue running four at once.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/classsession/MXKDeviceConnectionManagerDelegate.h"
#include "MentorixKit/protocol/MXKDeviceConnectionManagerState.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTStateMachine.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskClientDelegate.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKCourseCatalogInterface;
class MXKStudent;

// The state names.
inline constexpr const char* MXKDeviceConnectionStateNotConnected = "Not Connected";
inline constexpr const char* MXKDeviceConnectionStateIdentifying = "Identifying";
inline constexpr const char* MXKDeviceConnectionStateProcessing = "Processing";
inline constexpr const char* MXKDeviceConnectionStateAccepted = "Accepted";
inline constexpr const char* MXKDeviceConnectionStateRejected = "Rejected";
inline constexpr const char* MXKDeviceConnectionStateInvalidating = "Invalidating";
inline constexpr const char* MXKDeviceConnectionStateInvalidated = "Invalidated";

class MXKDeviceConnectionManager : public PFObject,
                                   public KXTTaskClientDelegate,
                                   public LSKRequestPerformingProtocol {
 public:
  using PushCompletion = std::function<void(const std::optional<std::string>& imageIdentifier)>;

  static constexpr std::size_t kMaximumQueuedNotifications = 256;

  // Makes the task client, fills its user info (session identifier, platform
  // and app version, teacher identifier, token) and starts the machine in
  // "Not Connected". `catalog` is where the course of the session is looked
  // up (mascot push, student identifiers).
  static std::shared_ptr<MXKDeviceConnectionManager> managerWithSessionIdentifier(
      FWFControlSessionIdentifierRef sessionIdentifier, std::optional<std::string> sessionToken,
      std::optional<std::string> mentorixIdentifier, std::weak_ptr<const MXKCourseCatalogInterface> catalog = {});
  ~MXKDeviceConnectionManager() override;

  // Connects over a local-network transport (its address becomes IPAddress)
  // or any other transport.
  void connectWithTransport(const KXTTransportRef& transport);
  // Takes over the connection of another task client (the relay handshake's).
  void connectWithTransportFromTaskClient(const std::shared_ptr<KXTTaskClient>& client);
  // Takes over the connection and the record of another manager of the same
  // device that has just connected, then invalidates that manager, which
  // still reports its invalidation; this manager's client goes on.
  void connectWithClientFromConnectionManager(const std::shared_ptr<MXKDeviceConnectionManager>& other);

  // LSKRequestPerformingProtocol: a remote task on this connection, not started.
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override;

  void accept();
  void reject();
  // The client disconnects and then reports it.
  void disconnect();
  void invalidate() { invalidateWithError(nullptr); }
  // The client is invalidated (telling the device `error` when given).
  void invalidateWithError(const PFErrorRef& error);

  std::shared_ptr<MXKDeviceConnectionManagerState> currentState() const;
  std::string stateName() const { return fsm_->currentStateName(); }
  // 0 none, 1 local network, 2 relay (MXKDeviceTransportType).
  std::int64_t transportType() const;
  std::string description() const override;

  // Sends the teacher's picture to the device; the completion gets the
  // device's identifier of it, on success only. Ignored (the completion never
  // runs) while another push is in flight.
  void pushUpdatedMentorix(const std::shared_ptr<MXKStudent>& mentorix, PushCompletion completion = nullptr);
  // Sends the course's mascot and colour to a device that shows them.
  // Either push, cut short by the end of its connection, is made again on a
  // connection the manager takes over while accepted.
  void pushCourseMascotAndColor();
  // The requests the class sends a device once it is accepted (the pushes
  // above, the teacher's and the course's information, the staged
  // certificate's fetch), each under its own name `what`. One that ended with
  // an error: if only because its connection ended under it, that is no
  // failure (logged at info), and `again` makes it anew on the connection
  // the manager takes over while accepted, which is not identified anew and
  // so not sent them by the class; any other error is logged as a failure.
  void acceptedRequestDidFail(const std::string& what, const PFErrorRef& error, std::function<void()> again);
  // A request sent anew under the name `what` replaces the one that waited
  // to be made again.
  void acceptedRequestIsSent(const std::string& what) { cutShort_.erase(what); }
  // Posts the held device notifications once the device is known.
  void postQueuedNotificationsIfPossible();
  std::size_t queuedNotificationCount() const { return notificationQueue_.size(); }
  // The first of the course's student identifiers that begins with `base`.
  std::optional<std::string> studentIdentifierWithBaseIdentifierAndCourseIdentifier(
      const std::string& base, const FWFControlGroupIdentifier& course) const;

  const MXKDeviceRef& device() const { return device_; }
  // Stores a copy.
  void setDevice(const MXKDeviceRef& device);
  std::shared_ptr<MXKDeviceConnectionManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MXKDeviceConnectionManagerDelegate> delegate) { delegate_ = std::move(delegate); }
  const FWFControlSessionIdentifierRef& sessionIdentifier() const { return sessionIdentifier_; }
  const std::optional<std::string>& sessionToken() const { return sessionToken_; }
  const std::optional<std::string>& mentorixIdentifier() const { return mentorixIdentifier_; }
  const std::string& IPAddress() const { return IPAddress_; }
  const std::shared_ptr<KXTTaskClient>& client() const { return client_; }
  const PFErrorRef& interruptError() const { return interruptError_; }
  const std::shared_ptr<KXTRemoteTaskOperation>& devicePropertySubscriptionOperation() const {
    return subscription_;
  }

  // The queue of every manager's teacher-image pushes (four at once).
  static const std::shared_ptr<KXTOperationQueue>& mentorixUpdateQueue();

  // KXTTaskClientDelegate
  void clientDidConnect(const std::shared_ptr<KXTTaskClient>& client) override;
  void clientDidDisconnect(const std::shared_ptr<KXTTaskClient>& client) override;
  void clientDidInvalidate(const std::shared_ptr<KXTTaskClient>& client) override;
  void clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client, const PFErrorRef& error) override;
  void clientDidReceiveNotificationWithNameUserInfo(const std::shared_ptr<KXTTaskClient>& client,
                                                    const std::string& name,
                                                    const PFValue::Dictionary& userInfo) override;

  // Whether a certificate common name may connect as a device.
  static bool commonNameHasValidPrefix(const std::optional<std::string>& commonName);

  MXKDeviceConnectionManager(FWFControlSessionIdentifierRef sessionIdentifier, std::optional<std::string> sessionToken,
                             std::optional<std::string> mentorixIdentifier,
                             std::weak_ptr<const MXKCourseCatalogInterface> catalog);

 private:
  std::shared_ptr<MXKDeviceConnectionManager> self() {
    return sharedAs<MXKDeviceConnectionManager>();
  }
  void buildStateMachine();
  void fire(const char* trigger, PFValue context = {});
  bool peerHasValidCommonName() const;

  // Actions.
  void fetchAllDeviceProperties();
  void processDevicePropertiesWithOperation(const PFValue& context);
  void subscribeForDevicePropertyNotifications();
  void invalidateClient(const PFValue& context);
  bool updateDeviceWithProperties(const PFValue::Dictionary& properties);

  void subscriptionDidEnd(const std::shared_ptr<KXTOperation>& operation);
  void pushUpdatedMentorixOperationDidFinish(const std::shared_ptr<KXTOperation>& operation,
                                             const std::shared_ptr<MXKStudent>& mentorix,
                                             const PushCompletion& completion);
  void pushUpdatedCourseMascotAndColorOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void makeAgainWhatTheConnectionsEndCutShort();

  template <class F>
  void notify(F&& call);

  std::shared_ptr<KXTStateMachine> fsm_;
  std::shared_ptr<KXTTaskClient> client_;
  std::shared_ptr<KXTRemoteTaskOperation> subscription_;
  PFErrorRef interruptError_;
  std::shared_ptr<KXTRemoteTaskOperation> pushMentorixOperation_;
  std::shared_ptr<KXTRemoteTaskOperation> pushMascotOperation_;
  // The accepted requests the end of a connection cut short, by name, each
  // with what makes it again on the connection the manager takes over while
  // accepted (an identification forgets them: the class decides anew).
  std::map<std::string, std::function<void()>, std::less<>> cutShort_;
  std::vector<std::pair<std::string, PFValue::Dictionary>> notificationQueue_;
  MXKDeviceRef device_;
  std::weak_ptr<MXKDeviceConnectionManagerDelegate> delegate_;
  FWFControlSessionIdentifierRef sessionIdentifier_;
  std::optional<std::string> sessionToken_;
  std::optional<std::string> mentorixIdentifier_;
  std::string IPAddress_;
  std::weak_ptr<const MXKCourseCatalogInterface> catalog_;
};

using MXKDeviceConnectionManagerRef = std::shared_ptr<MXKDeviceConnectionManager>;
