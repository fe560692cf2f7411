/*
 * Takes one device's connection from its first contact to its end, as a state machine fed by the
 * task client's callbacks, by finished operations and by calls to accept, reject and
 * invalidateWithError. A connect starts a fetch of the device's properties, the result becomes the
 * device record and the delegate is told; accept then starts a subscription whose reports keep
 * that record current. A manager has to come from managerWithSessionIdentifier, because the
 * constructor alone leaves the client without a delegate and fire without a state machine. Pushes
 * that end with their connection are kept by name and sent again when an accepted manager takes
 * over another connection.
 */
#include "MentorixKit/classsession/MXKDeviceConnectionManager.h"

#include <algorithm>
#include <cctype>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseCatalogInterface.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKClientCapabilities.h"
#include "MentorixKit/classsession/MXKTaskClientAdditions.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRelayonServiceTransport.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/requests/LSKDevicePropertyNotificationSubscriptionRequest.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesResultObject.h"
#include "platform/lessonarykit/requests/LSKSetCourseMascotAndColorRequest.h"
#include "platform/lessonarykit/requests/LSKSetUserImageRequest.h"
#include "platform/lessonarykit/requests/LSKSetUserImageResultObject.h"
#include "platform/lessonarykit/transport/LSKTaskUserInfoKeys.h"

namespace {
// Event names: the operations that fire them.
constexpr const char* kClientDidConnect = "clientDidConnect:";
// Carries the finished fetch as its context, which the enter action of Processing reads. A failed
// fetch fires it too, so its error is handled there.
constexpr const char* kFetchDidFinish = "fetchDevicePropertiesOperationDidFinish:";
constexpr const char* kAccept = "accept";
constexpr const char* kReject = "reject";
constexpr const char* kSubscriptionDidEnd = "subscriptionDidEnd:";
constexpr const char* kClientDidDisconnect = "clientDidDisconnect:";
// Carries the error as its context, which invalidateClient unpacks.
constexpr const char* kInvalidateWithError = "invalidateWithError:";
constexpr const char* kClientDidInvalidate = "clientDidInvalidate:";

// With LSKErrorDomain, this code ends a mascot push quietly: it is neither logged as a failure nor
// kept for another try.
constexpr long kLSKErrorUnsupported = 112;

// The pushes' names among the accepted requests.
constexpr const char* kPushMentorix = "Push mentorix image";
// Both names also serve as keys of cutShort_, so they must differ: with one name for both, a
// mascot push cut short would replace the image push waiting there.
constexpr const char* kPushMascot = "Push course mascot and image";


// The size test comes first because std::equal reads as many characters of the text as the prefix
// has. The casts to unsigned char are needed because tolower is undefined for negative values,
// which a plain char can hold for bytes above 127. "Member-7" matches "member", while "mem" is too
// short.
bool hasPrefixIgnoringCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// Gives null both for a context that holds no object and for one whose object is of another type,
// so callers have a single case to test.
template <class T>
std::shared_ptr<T> objectOfContext(const PFValue& context) {
  const auto* object = context.objectValue();
  return object ? std::dynamic_pointer_cast<T>(*object) : nullptr;
}

// The fetch and the subscription both take their keys from here, so a property read on connecting
// is also one whose changes are reported.
std::vector<std::string> devicePropertyKeys() { return MXKDevice::allPropertyKeys(); }

// Every device's subscription asks for the same keys: one list for all.
const LSKDevicePropertyNotificationSubscriptionRequest::SharedPropertyKeys& subscribedPropertyKeys() {
  // Made on the first call and not freed, so the list outlives static objects destroyed at exit.
  // The subscription requests share it instead of building a list per device.
  static const auto* keys = new LSKDevicePropertyNotificationSubscriptionRequest::SharedPropertyKeys(
      std::make_shared<const LSKDevicePropertyNotificationSubscriptionRequest::PropertyKeys>(devicePropertyKeys()));
  return *keys;
}
}  // namespace

// Fills in the part of the client's user info that is known before there is a transport; the
// capabilities follow in the connect methods. The delegate and the state machine need a weak
// pointer to the manager, which cannot be had until a shared_ptr owns it, so they are left to
// managerWithSessionIdentifier.
MXKDeviceConnectionManager::MXKDeviceConnectionManager(FWFControlSessionIdentifierRef sessionIdentifier,
                                                       std::optional<std::string> sessionToken,
                                                       std::optional<std::string> mentorixIdentifier,
                                                       std::weak_ptr<const MXKCourseCatalogInterface> catalog)
    : client_(std::make_shared<KXTTaskClient>()),
      sessionIdentifier_(std::move(sessionIdentifier)),
      sessionToken_(std::move(sessionToken)),
      mentorixIdentifier_(std::move(mentorixIdentifier)),
      catalog_(std::move(catalog)) {
  mxk_appendUserInfoWithSessionIdentifier(*client_, sessionIdentifier_);
  mxk_appendUserInfoWithPlatformAndAppVersion(*client_);
  mxk_appendUserInfoWithMentorixIdentifier(*client_, mentorixIdentifier_);
  mxk_appendUserInfoWithSessionToken(*client_, sessionToken_);
}

std::shared_ptr<MXKDeviceConnectionManager> MXKDeviceConnectionManager::managerWithSessionIdentifier(
    FWFControlSessionIdentifierRef sessionIdentifier, std::optional<std::string> sessionToken,
    std::optional<std::string> mentorixIdentifier, std::weak_ptr<const MXKCourseCatalogInterface> catalog) {
  auto manager = std::make_shared<MXKDeviceConnectionManager>(std::move(sessionIdentifier), std::move(sessionToken),
                                                              std::move(mentorixIdentifier), std::move(catalog));
  // Both steps come before the manager is handed out: a client callback ends in fire, which
  // dereferences the state machine.
  manager->client_->setDelegate(manager->weakAs<MXKDeviceConnectionManager>());
  manager->buildStateMachine();
  return manager;
}

// Ends the subscription, which would otherwise outlive the manager that wanted it. Its finish
// handler holds a weak pointer, which no longer locks at this point, so no event is fired on a
// manager being destroyed.
MXKDeviceConnectionManager::~MXKDeviceConnectionManager() {
  if (subscription_) subscription_->cancel();
}

// One queue for the managers of every device, so the limit of four holds across the class: with 30
// devices to be sent a new image, 4 operations run and 26 wait.
const std::shared_ptr<KXTOperationQueue>& MXKDeviceConnectionManager::mentorixUpdateQueue() {
  static const std::shared_ptr<KXTOperationQueue> queue = [] {
    auto made = std::make_shared<KXTOperationQueue>();
    made->setName("MXKDeviceConnectionManager.mentorixUpdateQueue");
    made->setMaxConcurrentOperationCount(4);
    return made;
  }();
  return queue;
}

void MXKDeviceConnectionManager::buildStateMachine() {
  // One table for every manager: a class has a manager per device, and the
  // states, transitions and actions are the same for all of them.
  static const std::shared_ptr<const KXTStateMachineTable> table = [] {
    using Manager = MXKDeviceConnectionManager;
    using TargetAction = KXTStateMachineState::TargetAction;
    // The table is shared, so an action must not capture a manager; it gets the one concerned as
    // its target when it runs. The cast holds because each machine below is built with a manager
    // as its target.
    auto action = [](void (Manager::*method)()) -> TargetAction {
      return [method](PFObject& target, const PFValue&) { (static_cast<Manager&>(target).*method)(); };
    };
    auto actionWithContext = [](void (Manager::*method)(const PFValue&)) -> TargetAction {
      return [method](PFObject& target, const PFValue& context) { (static_cast<Manager&>(target).*method)(context); };
    };
    // The local self is a strong reference, so the manager stays alive through the callback even
    // if the delegate lets go of it there.
    auto notifyWith = [](void (MXKDeviceConnectionManagerDelegate::*callback)(const std::shared_ptr<Manager>&)) -> TargetAction {
      return [callback](PFObject& target, const PFValue&) {
        auto self = static_cast<Manager&>(target).self();
        self->notify([&](MXKDeviceConnectionManagerDelegate& delegate) { (delegate.*callback)(self); });
      };
    };
    const TargetAction subscribe = action(&Manager::subscribeForDevicePropertyNotifications);
    // A device rejected after having been accepted may still have a running subscription. This
    // keeps it, where the plain subscribe action would cancel it and start another.
    const TargetAction subscribeUnlessSubscribed = [](PFObject& target, const PFValue&) {
      auto& self = static_cast<Manager&>(target);
      if (!self.subscription_ || self.subscription_->isFinished()) self.subscribeForDevicePropertyNotifications();
    };
    // Tied to transitions and not to entering NotConnected: the delegate is told of a disconnect
    // from Identifying, Processing, Accepted and Invalidating, but not from Rejected or from
    // NotConnected itself.
    const TargetAction notifyDidDisconnect = notifyWith(&MXKDeviceConnectionManagerDelegate::connectionManagerDidDisconnect);

    auto made = std::make_shared<KXTStateMachineTable>();
    // These references are used after further states have been added, so the table must keep its
    // states at fixed addresses.
    auto& notConnected = made->addStateWithName(MXKDeviceConnectionStateNotConnected);
    auto& identifying = made->addStateWithName(MXKDeviceConnectionStateIdentifying);
    auto& processing = made->addStateWithName(MXKDeviceConnectionStateProcessing);
    auto& accepted = made->addStateWithName(MXKDeviceConnectionStateAccepted);
    auto& rejected = made->addStateWithName(MXKDeviceConnectionStateRejected);
    auto& invalidating = made->addStateWithName(MXKDeviceConnectionStateInvalidating);
    auto& invalidated = made->addStateWithName(MXKDeviceConnectionStateInvalidated);

    // Entering Identifying starts the fetch, and the fetch's end leads to Processing, which reads
    // the result and tells the delegate. The machine then rests in Processing until accept,
    // reject, a disconnect or an invalidation moves it on.
    identifying.setEnterAction(action(&Manager::fetchAllDeviceProperties));
    processing.setEnterAction(actionWithContext(&Manager::processDevicePropertiesWithOperation));
    accepted.setEnterAction(notifyWith(&MXKDeviceConnectionManagerDelegate::connectionManagerDidAccept));
    rejected.setEnterAction(notifyWith(&MXKDeviceConnectionManagerDelegate::connectionManagerDidReject));
    invalidating.setEnterAction(actionWithContext(&Manager::invalidateClient));
    invalidated.setEnterAction(notifyWith(&MXKDeviceConnectionManagerDelegate::connectionManagerDidInvalidate));

    // Mind the two similar names: ID is Identifying and ID2 is Invalidated.
    const std::string NC = MXKDeviceConnectionStateNotConnected, ID = MXKDeviceConnectionStateIdentifying,
                      PR = MXKDeviceConnectionStateProcessing, AC = MXKDeviceConnectionStateAccepted,
                      RE = MXKDeviceConnectionStateRejected, IG = MXKDeviceConnectionStateInvalidating,
                      ID2 = MXKDeviceConnectionStateInvalidated;

    notConnected.addTransitionToStateTriggeringEvent(ID, kClientDidConnect);
    // A fetch or a subscription begun on a connection that is now gone can still finish here.
    // These transitions take such late events without any action.
    notConnected.addTransitionToStateTriggeringEvent(NC, kFetchDidFinish);
    notConnected.addTransitionToStateTriggeringEvent(NC, kSubscriptionDidEnd);
    notConnected.addTransitionToStateTriggeringEvent(NC, kClientDidDisconnect);
    notConnected.addTransitionToStateTriggeringEvent(IG, kInvalidateWithError);
    notConnected.addTransitionToStateTriggeringEvent(ID2, kClientDidInvalidate);

    identifying.addTransitionToStateTriggeringEvent(PR, kFetchDidFinish);
    // A subscription left from before can end while the device is being identified again; it is
    // renewed here if the client is connected.
    identifying.addTransitionToStateTriggeringEvent(ID, kSubscriptionDidEnd, subscribe);
    identifying.addTransitionToStateTriggeringEvent(NC, kClientDidDisconnect, notifyDidDisconnect);
    identifying.addTransitionToStateTriggeringEvent(IG, kInvalidateWithError);

    // Accepting is what starts the subscription on this path. A rejected device goes without one.
    processing.addTransitionToStateTriggeringEvent(AC, kAccept, subscribe);
    processing.addTransitionToStateTriggeringEvent(RE, kReject);
    processing.addTransitionToStateTriggeringEvent(NC, kClientDidDisconnect, notifyDidDisconnect);
    processing.addTransitionToStateTriggeringEvent(IG, kInvalidateWithError);

    // A connection taken over from another manager while accepted (a relay
    // connection upgraded to the local network, or the device back before the
    // class saw it leave): the subscription moves to it, and so do the
    // accepted requests the old connection's end cut short.
    const TargetAction takeOver = [](PFObject& target, const PFValue&) {
      auto& self = static_cast<Manager&>(target);
      self.subscribeForDevicePropertyNotifications();
      self.makeAgainWhatTheConnectionsEndCutShort();
    };
    accepted.addTransitionToStateTriggeringEvent(AC, kClientDidConnect, takeOver);
    accepted.addTransitionToStateTriggeringEvent(AC, kFetchDidFinish);
    accepted.addTransitionToStateTriggeringEvent(AC, kAccept);
    accepted.addTransitionToStateTriggeringEvent(RE, kReject);
    // Renews a subscription that ended while the device stays connected. When the connection
    // itself ended, subscribeForDevicePropertyNotifications returns early, and the disconnect
    // event moves the machine on.
    accepted.addTransitionToStateTriggeringEvent(AC, kSubscriptionDidEnd, subscribe);
    accepted.addTransitionToStateTriggeringEvent(NC, kClientDidDisconnect, notifyDidDisconnect);
    accepted.addTransitionToStateTriggeringEvent(IG, kInvalidateWithError);

    rejected.addTransitionToStateTriggeringEvent(RE, kFetchDidFinish);
    // Rejected straight from Processing, the device has no subscription yet.
    rejected.addTransitionToStateTriggeringEvent(AC, kAccept, subscribeUnlessSubscribed);
    rejected.addTransitionToStateTriggeringEvent(RE, kReject);
    rejected.addTransitionToStateTriggeringEvent(RE, kSubscriptionDidEnd);
    rejected.addTransitionToStateTriggeringEvent(NC, kClientDidDisconnect);
    rejected.addTransitionToStateTriggeringEvent(IG, kInvalidateWithError);

    // Late events keep the machine here until the client reports that it is invalidated. A
    // disconnect arriving meanwhile must not lead to NotConnected, from where a connect would
    // start identifying again.
    invalidating.addTransitionToStateTriggeringEvent(IG, kFetchDidFinish);
    invalidating.addTransitionToStateTriggeringEvent(IG, kSubscriptionDidEnd);
    invalidating.addTransitionToStateTriggeringEvent(IG, kClientDidDisconnect, notifyDidDisconnect);
    invalidating.addTransitionToStateTriggeringEvent(IG, kInvalidateWithError);
    invalidating.addTransitionToStateTriggeringEvent(ID2, kClientDidInvalidate);

    // The end of the line: the transitions from here lead back here, so a manager that got this
    // far cannot connect again and a new one has to be made.
    invalidated.addTransitionToStateTriggeringEvent(ID2, kFetchDidFinish);
    invalidated.addTransitionToStateTriggeringEvent(ID2, kSubscriptionDidEnd);
    invalidated.addTransitionToStateTriggeringEvent(ID2, kInvalidateWithError);
    return std::shared_ptr<const KXTStateMachineTable>(std::move(made));
  }();

  // The table is shared, but the current state belongs to this manager's own machine. The machine
  // gets a weak pointer, since the manager owns it and a strong one would keep both alive for
  // good.
  fsm_ = std::make_shared<KXTStateMachine>(table, weakAs<MXKDeviceConnectionManager>());
  fsm_->setName("MXKDeviceConnectionManager");
  fsm_->setLogLevel(2);
  fsm_->start();
}

// Every change of state goes through here. The trigger has to match the event names of the table,
// and the context is passed on to the actions.
void MXKDeviceConnectionManager::fire(const char* trigger, PFValue context) {
  fsm_->transitionWithTriggeringEvent(KXTStateMachineEvent::eventWithTriggerContext(trigger, std::move(context)));
}

template <class F>
void MXKDeviceConnectionManager::notify(F&& call) {
  // The delegate is held weakly, so locking it keeps it alive for the length of the call. Without
  // a delegate the call is simply not made.
  if (auto delegate = delegate_.lock()) call(*delegate);
}

// --- Connecting ---

void MXKDeviceConnectionManager::connectWithTransport(const KXTTransportRef& transport) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(transport != nullptr);
  if (auto remote = std::dynamic_pointer_cast<KXTRemoteTransport>(transport)) IPAddress_ = remote->IPAddress();
  // The capabilities depend on the transport, so they cannot be filled in by the constructor like
  // the rest of the user info.
  mxk_appendUserInfoWithCapabilitiesBasedOnTransport(*client_, transport);
  client_->connectWithTransport(transport);
}

void MXKDeviceConnectionManager::connectWithTransportFromTaskClient(const std::shared_ptr<KXTTaskClient>& client) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(client != nullptr);
  // The transport is read from the other client before the next line takes it over.
  mxk_appendUserInfoWithCapabilitiesBasedOnTransport(*client_, client->transport());
  client_->connectWithTransportFromTaskClient(client);
}

void MXKDeviceConnectionManager::connectWithClientFromConnectionManager(
    const std::shared_ptr<MXKDeviceConnectionManager>& other) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(other != nullptr && other.get() != this);
  // What is needed from the other client's transport is read before the take-over, which leaves
  // that client without it.
  const auto& transport = other->client_->transport();
  mxk_appendUserInfoWithCapabilitiesBasedOnTransport(*client_, transport);
  if (auto remote = std::dynamic_pointer_cast<KXTRemoteTransport>(transport)) IPAddress_ = remote->IPAddress();
  // The other client is left without a connection, so invalidating it closes
  // nothing of ours; its own machine still reaches Invalidated and reports it.
  client_->connectWithTransportFromTaskClient(other->client_);
  // setDevice copies the record, so the two managers do not change one and the same device. A
  // device known already lets an accepted manager go on without fetching again.
  if (other->device_) setDevice(other->device_);
  other->invalidate();
}

// The operation is prepared but not started: the caller adds its finish handler first and then
// puts the operation on a queue.
std::shared_ptr<KXTRemoteTaskOperation> MXKDeviceConnectionManager::operationForRequest(
    const std::shared_ptr<KXTTaskRequest>& request) {
  PF_ASSERT_MAIN_THREAD();
  return client_->prepareTaskOperationForRequest(request);
}

// Has a transition in Processing, Accepted and Rejected, so a rejected device can still be let in
// later. The same three states take reject.
void MXKDeviceConnectionManager::accept() {
  PF_ASSERT_MAIN_THREAD();
  fire(kAccept);
}

void MXKDeviceConnectionManager::reject() {
  PF_ASSERT_MAIN_THREAD();
  fire(kReject);
}

// The state does not change here; it follows when the client reports back through
// clientDidDisconnect.
void MXKDeviceConnectionManager::disconnect() {
  PF_ASSERT_MAIN_THREAD();
  client_->disconnect();
}

void MXKDeviceConnectionManager::invalidateWithError(const PFErrorRef& error) {
  PF_ASSERT_MAIN_THREAD();
  fire(kInvalidateWithError, PFErrorValue(error));
}

// --- Task client ---

bool MXKDeviceConnectionManager::commonNameHasValidPrefix(const std::optional<std::string>& commonName) {
  // A missing name is not valid. Just the start of the name counts, in any case: "LEADER 2" passes
  // and "Team leader" does not.
  if (!commonName) return false;
  return hasPrefixIgnoringCase(*commonName, "member") || hasPrefixIgnoringCase(*commonName, "leader");
}

// False when the transport is not remote or has no peer trust, so clientDidConnect has to sort out
// the other transports before it asks. With several common names, one valid name is enough.
bool MXKDeviceConnectionManager::peerHasValidCommonName() const {
  // The names the handshake read from the peer's certificate; parsing the
  // certificate again for every connection would cost a tenth of a join.
  auto remote = std::dynamic_pointer_cast<KXTRemoteTransport>(client_->transport());
  const auto trust = remote ? remote->peerTrust() : nullptr;
  if (!trust) return false;
  const auto& names = trust->leafCommonNames();
  return std::any_of(names.begin(), names.end(), [](const std::string& name) { return commonNameHasValidPrefix(name); });
}

void MXKDeviceConnectionManager::clientDidConnect(const std::shared_ptr<KXTTaskClient>& client) {
  PF_ASSERT_MAIN_THREAD();
  if (client != client_) return;
  // The error belongs to the previous connection; left in place, it would still show in
  // currentState and description after a good reconnect.
  interruptError_ = nullptr;
  const auto& transport = client_->transport();
  // This case has to come first: such a transport has no peer trust to read, so the name check
  // below would turn it down.
  if (!std::dynamic_pointer_cast<KXTRemoteTransport>(transport)) {
    mxk_lessonaryGeneral().info("Not validating common name prefix of certificate because transport %{public}@ is not remote",
                  transport ? transport->description() : std::string("(null)"));
  } else if (!(MXK::isSetUp() && MXK::P()->platform()->isTabrixSimulator()) && !peerHasValidCommonName()) {
    mxk_lessonaryGeneral().error("Interrupting with an error because the peer's common name prefix is invalid");
    auto self = this->self();
    auto error = MXKError(MXKErrorCodePeerNotAuthorized);
    notify([&](MXKDeviceConnectionManagerDelegate& delegate) {
      delegate.connectionManagerDidInterruptWithError(self, error);
    });
    // Without the connect event the machine stays where it was and no properties are fetched; what
    // becomes of the connection is left to the delegate.
    return;
  }
  fire(kClientDidConnect);
}

void MXKDeviceConnectionManager::clientDidDisconnect(const std::shared_ptr<KXTTaskClient>& client) {
  PF_ASSERT_MAIN_THREAD();
  if (client != client_) return;
  // What is queued came over the connection that just ended, perhaps from a device not yet
  // identified, and must not be posted under the next one.
  notificationQueue_.clear();
  mxk_lessonaryGeneral().info("%{public}@: cleared notification queue", this);
  fire(kClientDidDisconnect);
}

void MXKDeviceConnectionManager::clientDidInvalidate(const std::shared_ptr<KXTTaskClient>& client) {
  PF_ASSERT_MAIN_THREAD();
  if (client != client_) return;
  fire(kClientDidInvalidate);
}

void MXKDeviceConnectionManager::clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client,
                                                             const PFErrorRef& error) {
  if (client != client_) return;
  // One notification that could not be read: the connection goes on.
  if (error && error->domain() == KXTErrorDomain && error->code() == KXTErrorMessageFailed) {
    const auto& info = error->userInfo();
    auto it = info.find(kKXTErrorMessageNameKey);
    // Returns before interruptError_ is set, so the unread notification leaves no trace in
    // currentState. A failed message of any other name counts as an interruption.
    if (it != info.end() && it->second.stringValue() && *it->second.stringValue() == "KXTNotificationMessage") return;
  }
  interruptError_ = error;
  auto self = this->self();
  notify([&](MXKDeviceConnectionManagerDelegate& delegate) { delegate.connectionManagerDidInterruptWithError(self, error); });
}

void MXKDeviceConnectionManager::clientDidReceiveNotificationWithNameUserInfo(
    const std::shared_ptr<KXTTaskClient>& client, const std::string& name, const PFValue::Dictionary& userInfo) {
  if (client != client_) return;
  if (name == LSKDevicePropertiesDidChangeNotificationName) {
    if (!device_) return;  // not identified yet: the fetch brings every value
    // The result needs no test: the update fails only when there is no record yet, which the line
    // above has ruled out.
    updateDeviceWithProperties(userInfo);
    auto self = this->self();
    notify([&](MXKDeviceConnectionManagerDelegate& delegate) { delegate.connectionManagerDidUpdateDevice(self); });
    return;
  }
  // The queue grows only while the device has no identifier, since otherwise it is emptied after
  // each arrival. At the limit the oldest entry makes room, so the latest ones are kept.
  if (notificationQueue_.size() >= kMaximumQueuedNotifications) {
    mxk_lessonaryGeneral().error("%{public}@: dropped queued notification %{public}@", this, notificationQueue_.front().first);
    notificationQueue_.erase(notificationQueue_.begin());
  }
  notificationQueue_.emplace_back(name, userInfo);
  mxk_lessonaryGeneral().debug("%{public}@: enqueued notification %{public}@", this, name);
  postQueuedNotificationsIfPossible();
}

// Observers get the device record with each notification, so posting waits until that record
// exists and has an identifier that is not empty.
void MXKDeviceConnectionManager::postQueuedNotificationsIfPossible() {
  if (!device_ || !device_->identifier() || device_->identifier()->empty() || notificationQueue_.empty()) return;
  mxk_lessonaryGeneral().debug("%{public}@: posting %{public}@ queued notifications", this,
                static_cast<std::uint64_t>(notificationQueue_.size()));
  // Taken out before anything is posted: an observer whose work brings in another notification
  // then adds to an empty queue and not to the list being walked. The clear is there because a
  // moved-from vector has no guaranteed content.
  auto queued = std::move(notificationQueue_);
  notificationQueue_.clear();
  // Keeps the record alive for the loop even if device_ is replaced. It also raises the use count
  // to 2, so an update during the posting makes a copy and the observers' record keeps its values.
  auto record = device_;
  for (auto& [name, userInfo] : queued) {
    PFNotificationCenter::defaultCenter().postNotificationName(name, record, std::move(userInfo));
  }
}

// --- Identifying ---

void MXKDeviceConnectionManager::fetchAllDeviceProperties() {
  // A device identified afresh starts without the requests kept from its earlier connection; they
  // are made again in a take-over while Accepted.
  cutShort_.clear();
  auto operation = client_->prepareTaskOperationForRequest(
      std::make_shared<LSKFetchDevicePropertiesRequest>(devicePropertyKeys()));
  std::weak_ptr<MXKDeviceConnectionManager> weak = weakAs<MXKDeviceConnectionManager>();
  // The handler is added before the operation is queued, so even a fetch that ends at once is
  // heard. It captures a weak pointer and does nothing once the manager is gone.
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) self->fire(kFetchDidFinish, PFValue(finished));
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

// Ends in one of four reports to the delegate: a refusing client, a failed fetch, a connected
// device or an invalid one. None of them changes the state; the answer comes back as accept,
// reject, disconnect or invalidate.
void MXKDeviceConnectionManager::processDevicePropertiesWithOperation(const PFValue& context) {
  auto operation = objectOfContext<KXTOperation>(context);
  if (!operation) return;
  auto self = this->self();
  const auto& error = operation->error();
  // A refusal is reported separately, with the base student identifier if the server's user info
  // holds one as a string. Without a delegate there is nobody to deal with it, so it falls through
  // to the general error below and is logged.
  if (error && error->domain() == KXTErrorDomain && error->code() == KXTErrorRequestRefused && delegate()) {
    std::optional<std::string> base;
    const auto& info = client_->serverUserInfo();
    if (auto it = info.find(LSKTaskServerBaseStudentIdentifierUserInfoKey);
        it != info.end() && it->second.stringValue()) {
      base = *it->second.stringValue();
    }
    notify([&](MXKDeviceConnectionManagerDelegate& delegate) {
      delegate.connectionManagerDidFindFailingClientWithIdentifier(self, client_, base);
    });
    return;
  }
  if (error) {
    mxk_lessonaryGeneral().error("%{public}@: Failed to fetch device properties: %{public}@", this, error->verboseDescription());
    notify([&](MXKDeviceConnectionManagerDelegate& delegate) { delegate.connectionManagerDidInterruptWithError(self, error); });
    return;
  }
  auto result = std::dynamic_pointer_cast<LSKFetchDevicePropertiesResultObject>(operation->resultObject());
  // A missing result or one of another type counts as no properties. A manager without a record
  // then fails for want of an identifier, while one that already has a record keeps it and reports
  // the device as connected.
  if (updateDeviceWithProperties(result ? result->valuesByPropertyKey() : PFValue::Dictionary{})) {
    notify([&](MXKDeviceConnectionManagerDelegate& delegate) { delegate.connectionManagerDidConnect(self); });
  } else {
    auto invalid = MXKError(MXKErrorCodeInvalidDevice);
    notify([&](MXKDeviceConnectionManagerDelegate& delegate) { delegate.connectionManagerDidInterruptWithError(self, invalid); });
  }
}

// Applies the given properties to the device record, making the record first if there is none.
// Returns false in one case: there is no record and the properties hold no usable identifier.
bool MXKDeviceConnectionManager::updateDeviceWithProperties(const PFValue::Dictionary& properties) {
  std::shared_ptr<MXKDevice> copy;
  if (device_) {
    // Every device reports each change (a class's lock is a report from
    // each): the record is changed in place while nothing else holds it,
    // and copied when something does, which keeps the values it saw.
    copy = device_.use_count() == 1 ? device_ : std::static_pointer_cast<MXKDevice>(device_->copy());
  } else {
    // The identifier is looked up ahead of the loop because the record is made from it, and the
    // order of the dictionary's keys does not promise that it comes first.
    auto it = properties.find(LSKDeviceIdentifierKey);
    const std::string* identifier = it == properties.end() ? nullptr : it->second.stringValue();
    if (!identifier || identifier->empty()) {
      mxk_lessonaryGeneral().error("%{public}@ Invalidating because the device doesn't have an identifier", this);
      return false;
    }
    copy = std::make_shared<MXKDevice>(*identifier);
    copy->setTransportType(transportType());
  }
  for (const auto& [key, value] : properties) {
    // The identifier names the connection in the hub's tables: a device
    // cannot change or clear it once known.
    if (key == LSKDeviceIdentifierKey && value != PFValue(copy->identifier().value_or(""))) {
      // Skips this one property and goes on. A report that repeats the known identifier passes the
      // test and is set like any other value.
      mxk_lessonaryGeneral().error("%{public}@ Failed to set property (%{public}@) for device %{public}@", this, key, copy);
      continue;
    }
    // The names a device gives are cleaned before the class keeps them.
    const bool cleans = LSKDevice::isNamePropertyKey(key) && value.isString();
    // Cleaning needs a string to read, so a name of another type goes on as it is for the record
    // to take or refuse. A refused property is logged and the loop continues, so one bad value
    // does not cost the others.
    PFErrorRef error;
    if (!copy->setValueForPropertyKey(
            cleans ? PFValue(PFStringByCleaningOutsideText(*value.stringValue(), PFMaximumOutsideNameCharacters)) : value,
            key, &error)) {
      mxk_lessonaryGeneral().error("%{public}@ Failed to set property (%{public}@) for device %{public}@", this, key, copy);
    }
  }
  // Set last, once the properties are in, so that a fresh copy replaces the old record in one
  // step. When the record was changed in place, this puts the same object back.
  device_ = std::move(copy);
  return true;
}

void MXKDeviceConnectionManager::setDevice(const MXKDeviceRef& device) {
  // Takes a copy, so later changes here do not reach the caller's record. Null clears the device,
  // and the next update then needs an identifier again.
  device_ = device ? std::static_pointer_cast<MXKDevice>(device->copy()) : nullptr;
}

// --- Subscription ---

void MXKDeviceConnectionManager::subscribeForDevicePropertyNotifications() {
  // A subscription that ended with the connection is not renewed until the
  // device connects again (which fetches and subscribes anew).
  if (!client_->isConnected()) return;
  auto request = std::make_shared<LSKDevicePropertyNotificationSubscriptionRequest>();
  request->setSharedPropertyKeys(subscribedPropertyKeys());
  // A manager has one subscription at a time. If the cancelled one reports its end after
  // subscription_ has been replaced, subscriptionDidEnd sees that it is an older one and drops the
  // event.
  if (subscription_) subscription_->cancel();
  subscription_ = client_->prepareTaskOperationForRequest(request);
  std::weak_ptr<MXKDeviceConnectionManager> weak = weakAs<MXKDeviceConnectionManager>();
  subscription_->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) self->subscriptionDidEnd(finished);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(subscription_);
}

// The comparison matters in Accepted, where a subscription's end starts a new one. Without it, the
// end of a replaced subscription would cancel its successor, whose end would do the same, and so
// on without stopping.
void MXKDeviceConnectionManager::subscriptionDidEnd(const std::shared_ptr<KXTOperation>& operation) {
  PF_ASSERT_MAIN_THREAD();
  if (operation != subscription_) return;  // an older one, already replaced
  fire(kSubscriptionDidEnd, PFValue(operation));
}

// --- Invalidating ---

void MXKDeviceConnectionManager::invalidateClient(const PFValue& context) {
  // No error in the context means a plain invalidation. Either way the machine waits in
  // Invalidating for the client's clientDidInvalidate.
  if (auto error = objectOfContext<PFError>(context)) {
    client_->invalidateWithError(error);
  } else {
    client_->invalidate();
  }
}

// --- Pushes ---

void MXKDeviceConnectionManager::pushUpdatedMentorix(const std::shared_ptr<MXKStudent>& mentorix,
                                                     PushCompletion completion) {
  PF_PARAMETER_ASSERT(mentorix != nullptr);
  // One image push per device at a time: a call made while another is running returns at once, and
  // its completion is not called.
  if (pushMentorixOperation_) return;
  acceptedRequestIsSent(kPushMentorix);
  auto request = std::make_shared<LSKSetUserImageRequest>();
  request->setCourseIdentifier(sessionIdentifier_ ? sessionIdentifier_->groupIdentifier() : nullptr);
  request->setUserIdentifier(mentorix->studentIdentifier());
  request->setUserImageData(mentorix->imageData());
  pushMentorixOperation_ = operationForRequest(request);
  std::weak_ptr<MXKDeviceConnectionManager> weak = weakAs<MXKDeviceConnectionManager>();
  pushMentorixOperation_->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak, mentorix, completion = std::move(completion)](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) self->pushUpdatedMentorixOperationDidFinish(finished, mentorix, completion);
      },
      KXTOperationEventFinished);
  // Images go through the shared queue with its limit of four, while the small mascot request uses
  // the general background queue.
  mentorixUpdateQueue()->addOperation(pushMentorixOperation_);
}

void MXKDeviceConnectionManager::acceptedRequestDidFail(const std::string& what, const PFErrorRef& error,
                                                        std::function<void()> again) {
  PF_ASSERT_MAIN_THREAD();
  // The device left, or the class let the connection go: the request has not
  // failed, the device is sent it again when it connects.
  if (KXTIsErrorWithCode(error, KXTErrorConnectionLost) || KXTIsErrorWithCode(error, KXTErrorCancelled)) {
    mxk_lessonaryGeneral().info("%{public}@ operation ended with its connection: %{public}@", what,
                                error->verboseDescription());
    // Not run here but in makeAgainWhatTheConnectionsEndCutShort. The name is the key, so a push
    // cut short twice has one entry, the latest. Errors other than a lost or cancelled connection
    // are logged and not tried again.
    cutShort_.insert_or_assign(what, std::move(again));
    return;
  }
  mxk_lessonaryGeneral().error("%{public}@ operation did fail with error %{public}@", what, PFVerboseDescription(error));
}

void MXKDeviceConnectionManager::pushUpdatedMentorixOperationDidFinish(const std::shared_ptr<KXTOperation>& operation,
                                                                       const std::shared_ptr<MXKStudent>& mentorix,
                                                                       const PushCompletion& completion) {
  // Cleared before anything else, since pushUpdatedMentorix returns at once while it is set;
  // otherwise neither a retry nor a push made from the completion would start.
  pushMentorixOperation_ = nullptr;
  if (operation->error()) {
    std::weak_ptr<MXKDeviceConnectionManager> weak = weakAs<MXKDeviceConnectionManager>();
    // The completion is not called on failure. It goes into the retry and is called when a later
    // push succeeds.
    acceptedRequestDidFail(kPushMentorix, operation->error(), [weak, mentorix, completion] {
      if (auto self = weak.lock()) self->pushUpdatedMentorix(mentorix, completion);
    });
    return;
  }
  auto result = std::dynamic_pointer_cast<LSKSetUserImageResultObject>(operation->resultObject());
  // Called after any push without an error; the image identifier is empty when the result is
  // missing or of another type.
  if (completion) completion(result ? result->imageIdentifier() : std::nullopt);
}

void MXKDeviceConnectionManager::pushCourseMascotAndColor() {
  if (pushMascotOperation_) return;
  acceptedRequestIsSent(kPushMascot);
  // Nothing is sent to a device that is unknown or does not report the capability. The record must
  // therefore be there before the push.
  if (!device_ || !(mxk_clientCapabilities(*device_) & MXKClientCapabilityMascotAndColor)) return;
  auto catalog = catalog_.lock();
  auto course = catalog && sessionIdentifier_ ? catalog->courseWithIdentifier(*sessionIdentifier_->groupIdentifier())
                                              : nullptr;
  // Covers three cases at once: the catalog is gone, there is no session identifier, or the
  // catalog does not know the class. Past this point sessionIdentifier_ is known to be set.
  if (!course) {
    mxk_lessonaryGeneral().error("%{public}@: no course to push the mascot and colour of", this);
    return;
  }
  auto request = std::make_shared<LSKSetCourseMascotAndColorRequest>();
  request->setCourseIdentifier(sessionIdentifier_->groupIdentifier());
  request->setMascotType(static_cast<std::int64_t>(
      MXKCourseMascot::courseMascotTypeForImageName(course->courseMascotImageName().value_or(""))));
  auto background = MXKCourseBackground::backgroundForName(course->courseBackgroundName().value_or(""));
  // A class without a background name, or with one that is not known, is sent as colour type 0.
  request->setColorType(background ? static_cast<std::int64_t>(background->colorType()) : 0);
  pushMascotOperation_ = operationForRequest(request);
  std::weak_ptr<MXKDeviceConnectionManager> weak = weakAs<MXKDeviceConnectionManager>();
  pushMascotOperation_->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) self->pushUpdatedCourseMascotAndColorOperationDidFinish(finished);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(pushMascotOperation_);
}

void MXKDeviceConnectionManager::pushUpdatedCourseMascotAndColorOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  pushMascotOperation_ = nullptr;
  const auto& error = operation->error();
  // A device that does not support the request is treated like one that carried it out, so there
  // is no error in the log and no retry.
  if (!error || (error->domain() == LSKErrorDomain && error->code() == kLSKErrorUnsupported)) return;
  std::weak_ptr<MXKDeviceConnectionManager> weak = weakAs<MXKDeviceConnectionManager>();
  acceptedRequestDidFail(kPushMascot, error, [weak] {
    if (auto self = weak.lock()) self->pushCourseMascotAndColor();
  });
}

void MXKDeviceConnectionManager::makeAgainWhatTheConnectionsEndCutShort() {
  // Each is made again at most once per connection: one cut short anew
  // waits for the next.
  auto cutShort = std::exchange(cutShort_, {});
  for (auto& [what, again] : cutShort) again();
}

// --- Queries ---

std::optional<std::string> MXKDeviceConnectionManager::studentIdentifierWithBaseIdentifierAndCourseIdentifier(
    const std::string& base, const FWFControlGroupIdentifier& course) const {
  auto catalog = catalog_.lock();
  auto found = catalog ? catalog->courseWithIdentifier(course) : nullptr;
  if (!found || !found->studentIdentifiers()) return std::nullopt;
  for (const auto& identifier : *found->studentIdentifiers()) {
    // The first match in the class's own order wins. Base "A1" finds "A1-7"; the identifier "A"
    // does not match, because compare then sees just "A" against "A1". An empty base matches the
    // first student.
    if (identifier.compare(0, base.size(), base) == 0) return identifier;
  }
  return std::nullopt;
}

std::int64_t MXKDeviceConnectionManager::transportType() const {
  // Worked out from the client's present transport at each call, so it follows a move from relay
  // to local network. A client without a transport gives None.
  const auto& transport = client_->transport();
  if (std::dynamic_pointer_cast<KXTRemoteTransport>(transport)) return MXKDeviceTransportTypeLocalNetwork;
  if (std::dynamic_pointer_cast<KXTRelayonServiceTransport>(transport)) return MXKDeviceTransportTypeRelay;
  return MXKDeviceTransportTypeNone;
}

namespace {
// The device record's lock codes: 1 unlocked, 2 its own lock screen, 3
// locked by the teacher; an app lock is a flag beside them.
std::optional<std::string> mxk_connectionLockStateName(const MXKDevice& device) {
  // The order decides when several apply: the teacher's lock comes before an app lock, and an app
  // lock before the device's own lock screen. Code 2 with the app flag set gives "Locked in app",
  // code 3 with it gives "Locked", and an unknown code without the flag gives no name.
  if (device.lockState() == 3) return "Locked";
  if (device.isAppLocked()) return "Locked in app";
  if (device.lockState() == 2) return "Lock screen";
  if (device.lockState() == 1) return "Unlocked";
  return std::nullopt;
}
}  // namespace

// Builds a new object at each call. The device and error fields are left unset when there is no
// record or no interruption, so a reader must allow for their absence.
std::shared_ptr<MXKDeviceConnectionManagerState> MXKDeviceConnectionManager::currentState() const {
  auto state = std::make_shared<MXKDeviceConnectionManagerState>();
  state->setName(fsm_->currentStateName());
  if (device_) {
    state->setDeviceIdentifier(device_->identifier());
    state->setLockState(mxk_connectionLockStateName(*device_));
  }
  if (interruptError_) {
    state->setErrorDomain(interruptError_->domain());
    state->setErrorCode(interruptError_->code());
  }
  return state;
}

std::string MXKDeviceConnectionManager::description() const {
  const void* address = this;
  const std::string device = device_ ? device_->description() : std::string("(null)");
  if (interruptError_) {
    // The %ld format reads a long, while transportType returns a 64-bit integer, which is wider
    // than long on some platforms; hence the cast.
    return PFFormat("<%@: %p> (state: %@, device: %@, transportType: %ld, error: %@ %ld)", className(), address,
                    fsm_->currentStateName(), device, static_cast<long>(transportType()), interruptError_->domain(),
                    interruptError_->code());
  }
  return PFFormat("<%@: %p> (state: %@, device: %@, transportType: %ld)", className(), address,
                  fsm_->currentStateName(), device, static_cast<long>(transportType()));
}
