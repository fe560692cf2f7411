/*
 * Runs the client end of a task connection: it sends Hello, Request, Cancel and TaskNotification
 * messages over a transport and routes the answers back to the operations that wait for them. An
 * operation enters inFlight_ once its request frame is accepted, and leaves it when a result, an
 * error, a cancel or the loss of the connection settles it. Incoming bytes pass from handleFrame
 * through decodeMessage to handleMessage and then to one handler per kind. The connection ends
 * through dropTransport when this side lets go and through interrupt when the far side ends it or
 * a message is unusable; both fail what is still in flight. state_ decides what is accepted, and
 * Invalidated is final.
 */
#include "platform/kestrix/KXTTaskClient.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTTaskProgress.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/kestrix/detail/KXTMessage.h"

using kxt_detail::Message;
using kxt_detail::MessageType;

namespace {
// Built on first use, so logging doesn't depend on the order in which static objects are
// initialised.
const PFLogger& taskClientLogger() {
  static const PFLogger log("com.lessonary.kestrix", "TaskClient");
  return log;
}
}  // namespace

// Closes only this client's own attachment, after frames already queued have gone out. Unlike
// dropTransport, it sends no Cancel messages and ends no operations.
KXTTaskClient::~KXTTaskClient() {
  if (transport_) transport_->closeAttachment(attachment_, KXTTransport::Closing::AfterSending);
}

// Nothing is sent or put in flight here; that waits for startRemoteOperation. A null request still
// yields an operation, one that carries KXTErrorInvalidParameter, so callers need no null check.
std::shared_ptr<KXTRemoteTaskOperation> KXTTaskClient::prepareTaskOperationForRequest(
    const std::shared_ptr<KXTTaskRequest>& request) {
  if (!request)
    return KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(
        request, KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter, {{kKXTInvalidParameterErrorKey, "request"}}));
  return std::make_shared<KXTRemoteTaskOperation>(request,
                                                  sharedAs<KXTTaskClient>());
}

void KXTTaskClient::connectWithTransport(const KXTTransportRef& transport) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(transport != nullptr);
  if (state_ == State::Invalidated) {
    taskClientLogger().error("%{public}@: ignoring a connect after invalidation", description());
    transport->close();
    return;
  }
  // A different transport is let go first, which cancels and fails its tasks. Passing the
  // transport already held skips that: the in-flight entries stay, and attach opens it again and
  // sends a new Hello.
  if (transport_ && transport_ != transport) dropTransport(nullptr);
  attach(transport);
}

// Moves a live transport from one client to another without closing it. The Cancel frames must go
// out before failOperations, which empties the map they are read from. Clearing other's transport_
// makes its handlers ignore whatever still arrives for it. Its delegate isn't told of the change.
void KXTTaskClient::connectWithTransportFromTaskClient(const std::shared_ptr<KXTTaskClient>& other) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(other != nullptr);
  if (other.get() == this || !other->transport_) return;
  KXTTransportRef transport = other->transport_;
  // The other client's tasks stop here; the server is told to cancel them.
  for (const auto& [uuid, operation] : other->inFlight_)
    transport->sendFrame(kxt_detail::encodeMessage(MessageType::Cancel, uuid, {}, {}));
  other->failOperations(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
  other->transport_.reset();
  other->attachment_ = 0;
  if (other->state_ != State::Invalidated) other->state_ = State::NotConnected;
  connectWithTransport(transport);
}

void KXTTaskClient::attach(const KXTTransportRef& transport) {
  // Set before opening, because frames may arrive during the open call and handleFrame drops those
  // whose transport isn't the current one.
  transport_ = transport;
  std::weak_ptr<KXTTaskClient> weak = weakAs<KXTTaskClient>();
  // The raw pointer serves only as an identity to compare in handleFrame and handleEnd; it is
  // never dereferenced there.
  const KXTTransport* raw = transport.get();  // no strong reference: the transport owns these handlers
  const std::uint64_t attachment = transport->openWithFrameViews(
      [weak, raw](KXTTransport::FrameView frame) {
        if (auto self = weak.lock()) self->handleFrame(raw, frame);
      },
      [weak, raw](PFErrorRef error) {
        if (auto self = weak.lock()) self->handleEnd(raw, std::move(error));
      });
  // If an early frame led to another transport being attached, attachment_ already belongs to that
  // one and must not be overwritten.
  if (transport_ == transport) attachment_ = attachment;
  if (transport_ != transport || state_ == State::Invalidated) return;  // changed by an early frame
  if (transport->isClosed()) return;
  // Must come before the Hello: handleWelcome moves to Connected and tells the delegate only from
  // Connecting, so a quick answer would otherwise be missed.
  state_ = State::Connecting;
  sendHello();
}

// User info that can't be archived is logged and replaced by an empty payload, so the handshake
// still goes ahead. The default PFUUID stands in the task field because a Hello concerns no task.
void KXTTaskClient::sendHello() {
  PFErrorRef error;
  auto payload = kxt_detail::archiveUserInfo(userInfo_, &error);
  if (!payload) {
    taskClientLogger().error("%{public}@: the user info can't be sent: %{public}@", description(), PFVerboseDescription(error));
    payload = PFData();
  }
  transport_->sendFrame(kxt_detail::encodeMessage(MessageType::Hello, PFUUID(), {}, *payload));
}

// Also works after an interruption, since interrupt leaves transport_ set: the state then goes
// from Interrupted to NotConnected. Without a transport nothing happens and the delegate isn't
// called.
void KXTTaskClient::disconnect() {
  PF_ASSERT_MAIN_THREAD();
  if (!transport_ || state_ == State::Invalidated) return;
  dropTransport(nullptr);
  state_ = State::NotConnected;
  postDelegateCall([](const auto& delegate, const auto& self) { delegate->clientDidDisconnect(self); });
}

void KXTTaskClient::invalidate() { invalidateWithError(nullptr); }

// The error goes only to the server, as the goodbye; the operations fail with
// KXTErrorConnectionLost whatever it is. A second call does nothing, so clientDidInvalidate is
// posted once.
void KXTTaskClient::invalidateWithError(const PFErrorRef& error) {
  PF_ASSERT_MAIN_THREAD();
  if (state_ == State::Invalidated) return;
  if (transport_) dropTransport(error);
  // Covers a client without a transport; after dropTransport the map is normally empty and this
  // does nothing.
  failOperations(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
  state_ = State::Invalidated;
  postDelegateCall([](const auto& delegate, const auto& self) { delegate->clientDidInvalidate(self); });
}

// Cancels the tasks in flight on the server, says goodbye when there is a
// reason to give, and closes once that has been sent.
void KXTTaskClient::dropTransport(const PFErrorRef& goodbye) {
  if (!transport_) return;
  // Taken out of the member first, so that frames or an end reported while closing fail the check
  // in handleFrame and handleEnd and can't count as an interruption.
  auto transport = std::move(transport_);
  transport_.reset();
  // Sends only while this client's attachment is the current one; if the transport has been opened
  // again by someone else, these frames would land in the other's conversation.
  if (transport->currentAttachment() == attachment_ && !transport->isClosed()) {
    for (const auto& [uuid, operation] : inFlight_)
      transport->sendFrame(kxt_detail::encodeMessage(MessageType::Cancel, uuid, {}, {}));
    if (goodbye) {
      PFErrorRef archiveError;
      auto payload = PFKeyedArchiver::archivedDataWithRootObject(goodbye, &archiveError);
      // An error that can't be archived still produces a Goodbye, with an empty payload.
      transport->sendFrame(kxt_detail::encodeMessage(MessageType::Goodbye, PFUUID(), {}, payload ? *payload : PFData()));
    }
  }
  transport->closeAttachment(attachment_, KXTTransport::Closing::AfterSending);
  attachment_ = 0;
  failOperations(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
}

// The map is emptied before any operation ends, so code that runs on an operation's end may start
// or cancel tasks without changing the map being looped over. The clear() is needed because a
// moved-from map has unspecified contents.
void KXTTaskClient::failOperations(const PFErrorRef& error) {
  auto operations = std::move(inFlight_);
  inFlight_.clear();
  for (auto& [uuid, operation] : operations) operation->endOperationWithError(error);
}

// Delivers the call later on the main run loop, not within the caller's stack. The delegate is
// looked up when the block runs, so one replaced in between isn't called, and a client destroyed
// in between makes no call at all.
void KXTTaskClient::postDelegateCall(
    std::function<void(const std::shared_ptr<KXTTaskClientDelegate>&, const std::shared_ptr<KXTTaskClient>&)> call) {
  std::weak_ptr<KXTTaskClient> weak = weakAs<KXTTaskClient>();
  PFRunLoop::main().performBlock([weak, call = std::move(call)] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate()) call(delegate, self);
  });
}

// Requests are accepted while Connecting too, without waiting for the Welcome. Each failure ends
// the operation at once, and it is never entered in inFlight_, so no later connection loss can end
// it a second time.
void KXTTaskClient::startRemoteOperation(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  PF_ASSERT_MAIN_THREAD();
  if (!transport_ || state_ == State::Interrupted || state_ == State::Invalidated || state_ == State::NotConnected)
    return operation->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
  PFErrorRef error;
  auto payload = PFKeyedArchiver::archivedDataWithRootObject(operation->request(), &error);
  if (!payload) return operation->endOperationWithError(kxt_detail::messageError(MessageType::Request, error));
  if (!transport_->sendFrame(kxt_detail::encodeMessage(MessageType::Request, operation->UUID(), {}, *payload)))
    return operation->endOperationWithError(kxt_detail::messageError(
        MessageType::Request, KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter, {{kKXTInvalidParameterErrorKey, "request"}})));
  inFlight_[operation->UUID()] = operation;
}

// Returns true only when the caller should wait for the far side to end the task. For a known task
// with a transport, awaitingEnd true sends Cancel, keeps the entry and returns true; false sends
// Cancel, removes the entry and returns false. An unknown task returns false and sends nothing.
// The operation itself is not ended here, so after false that is up to the caller.
bool KXTTaskClient::cancelRemoteOperation(const PFUUID& task, bool awaitingEnd) {
  auto found = inFlight_.find(task);
  if (found == inFlight_.end()) return false;
  if (!transport_) {
    inFlight_.erase(found);
    return false;
  }
  // Awaiting the far side's end keeps the operation in flight, so that end
  // (or a lost connection) still reaches it.
  if (!awaitingEnd) inFlight_.erase(found);
  transport_->sendFrame(kxt_detail::encodeMessage(MessageType::Cancel, task, {}, {}));
  return awaitingEnd;
}

// Dropped silently when the task is no longer in flight; user info that can't be archived is
// logged. The caller learns of neither.
void KXTTaskClient::postTaskNotification(const PFUUID& task, const std::string& name, const PFValue::Dictionary& userInfo) {
  if (!transport_ || !inFlight_.contains(task)) return;
  PFErrorRef error;
  auto payload = kxt_detail::archiveUserInfo(userInfo, &error);
  if (!payload) {
    taskClientLogger().error("%{public}@: notification %{public}@ can't be sent: %{public}@", description(), name,
                   PFVerboseDescription(error));
    return;
  }
  transport_->sendFrame(kxt_detail::encodeMessage(MessageType::TaskNotification, task, name, *payload));
}

void KXTTaskClient::handleFrame(const KXTTransport* transport, KXTTransport::FrameView frame) {
  if (!transport_ || transport_.get() != transport) return;
  auto self = sharedAs<KXTTaskClient>();
  PFErrorRef error;
  auto message = kxt_detail::decodeMessage(frame, &error);
  // An undecodable frame costs the whole connection and every task on it, not just one message.
  if (!message) return interrupt(error, Closing::CloseTransport);
  handleMessage(*message);
}

// One handler per kind of message; which are valid depends on the state (see
// the header): a welcome only while connecting, task messages only for a
// task in flight (others are late answers to cancelled tasks and dropped).
void KXTTaskClient::handleMessage(Message& message) {
  switch (message.type) {
    case MessageType::Welcome: return handleWelcome(message);
    case MessageType::SessionNotification: return handleSessionNotification(message);
    case MessageType::Progress:
    case MessageType::Result:
    case MessageType::Error:
    case MessageType::TaskNotification: return handleTaskMessage(message);
    case MessageType::Goodbye: return handleGoodbye(message);
    case MessageType::Hello:
    case MessageType::Request:
    case MessageType::Cancel:
      return interrupt(kxt_detail::messageError(message.type, KXTErrorWithCodeAndUserInfo(
                                                                  KXTErrorInvalidParameter,
                                                                  {{PFLocalizedDescriptionKey, "A server-bound message reached the client."}})),
                       Closing::CloseTransport);
  }
}

// The server's info is stored before the state check, so a Welcome in another state refreshes it
// without a second clientDidConnect. On the first one, both info and state are in place when the
// delegate is called, directly rather than through postDelegateCall.
void KXTTaskClient::handleWelcome(Message& message) {
  PFErrorRef error;
  auto info = kxt_detail::unarchiveUserInfo(message.payload, &error);
  if (!info) return interrupt(kxt_detail::messageError(message.type, error), Closing::CloseTransport);
  serverUserInfo_ = std::move(*info);
  if (state_ != State::Connecting) return;
  state_ = State::Connected;
  if (auto delegate = this->delegate()) delegate->clientDidConnect(sharedSelf());
}

void KXTTaskClient::handleSessionNotification(Message& message) {
  PFErrorRef error;
  auto info = kxt_detail::unarchiveUserInfo(message.payload, &error);
  auto delegate = this->delegate();
  if (!delegate) return;
  // One unreadable notification is reported; the connection goes on.
  if (!info) return delegate->clientDidInterruptWithError(sharedSelf(), kxt_detail::messageError(message.type, error));
  delegate->clientDidReceiveNotificationWithNameUserInfo(sharedSelf(), std::string(message.name), *info);
}

void KXTTaskClient::handleTaskMessage(Message& message) {
  auto found = inFlight_.find(message.task);
  if (found == inFlight_.end()) return;  // a task that was cancelled or ended meanwhile
  // A reference of its own, because erasing the entry below invalidates found and may drop the
  // map's hold on the operation.
  auto operation = found->second;
  switch (message.type) {
    case MessageType::Progress: return handleProgress(operation, message);
    case MessageType::TaskNotification: return handleTaskNotification(operation, message);
    case MessageType::Error:
      // Removed before the operation ends, so a cancel or failOperations set off by that end no
      // longer finds it. Progress and notifications leave the entry in place.
      inFlight_.erase(found);
      return handleTaskError(operation, message);
    case MessageType::Result:
      inFlight_.erase(found);
      return handleTaskResult(operation, message);
    default: return;
  }
}

namespace {
// Progress archives read lately, by their bytes: a server's operations send
// the same few, and the same bytes always read as the same counts.
struct ReadProgress {
  PFData payload;
  std::int64_t total;
  std::int64_t completed;
};
// Bounds both the memory and the linear search in handleProgress.
constexpr std::size_t kReadProgressKept = 16;
}  // namespace

void KXTTaskClient::handleProgress(const std::shared_ptr<KXTRemoteTaskOperation>& operation, Message& message) {
  // The list below is shared by all clients in the process and has no lock, so it relies on the
  // main thread.
  PF_ASSERT_MAIN_THREAD();
  // Allocated once and never deleted, so no destructor runs at exit while a client might still use
  // it.
  static auto* read = new std::vector<ReadProgress>();
  auto found = std::find_if(read->begin(), read->end(), [&](const ReadProgress& kept) {
    return std::equal(kept.payload.begin(), kept.payload.end(), message.payload.begin(), message.payload.end());
  });
  if (found == read->end()) {
    PFErrorRef error;
    auto progress = PFKeyedUnarchiver::unarchiveObjectOfClass<KXTTaskProgress>(message.payload, &error);
    // Unreadable progress ends the connection, whereas an unreadable notification is only
    // reported.
    if (!progress) return interrupt(kxt_detail::messageError(message.type, error), Closing::CloseTransport);
    // Evicts the entry added first; a hit doesn't move an entry back. With 16 kept, a 17th
    // distinct archive removes the one at the front and the size stays 16.
    if (read->size() >= kReadProgressKept) read->erase(read->begin());
    // Copies the bytes, so the entry doesn't depend on the message after this call.
    read->push_back({PFData(message.payload.begin(), message.payload.end()), progress->totalUnitCount(),
                     progress->completedUnitCount()});
    // erase and push_back can invalidate iterators, so found is set again to the new last entry.
    found = std::prev(read->end());
  }
  // Copied out before the setters run: should they lead back here, the list may change and found
  // would dangle.
  const std::int64_t total = found->total, completed = found->completed;
  operation->setTotalUnitCount(total);
  operation->setCompletedUnitCount(completed);
}

// Unreadable info goes to the client's delegate, and the task and connection carry on. Readable
// info goes to the operation's own notification delegate, and only if the request handles
// notifications. Decoding comes first, so a bad payload is reported even for a request that
// doesn't.
void KXTTaskClient::handleTaskNotification(const std::shared_ptr<KXTRemoteTaskOperation>& operation, Message& message) {
  PFErrorRef error;
  auto info = kxt_detail::unarchiveUserInfo(message.payload, &error);
  if (!info) {
    if (auto delegate = this->delegate())
      delegate->clientDidInterruptWithError(sharedSelf(), kxt_detail::messageError(message.type, error));
    return;
  }
  if (!operation->request()->handlesNotifications()) return;
  if (auto delegate = operation->notificationDelegate())
    delegate->taskOperationDidPostNotificationWithNameUserInfo(operation, std::string(message.name), *info);
}

// The operation ends with an error either way: the server's own, or one describing why that
// couldn't be read.
void KXTTaskClient::handleTaskError(const std::shared_ptr<KXTRemoteTaskOperation>& operation, Message& message) {
  PFErrorRef error;
  auto remoteError = PFKeyedUnarchiver::unarchiveObjectOfClass<PFError>(message.payload, &error);
  operation->endOperationWithError(remoteError ? PFErrorRef(remoteError) : kxt_detail::messageError(message.type, error));
}

// A result is decoded with the one class the request allows, or refused.
void KXTTaskClient::handleTaskResult(const std::shared_ptr<KXTRemoteTaskOperation>& operation, Message& message) {
  // An empty payload means success without a result object. It is checked before the allowed
  // class, so a request that names no class can still succeed this way, while any payload for it
  // is refused undecoded below.
  if (message.payload.empty()) return operation->endOperationWithResultObject(nullptr);
  const std::string allowed = operation->request()->whitelistedClassForResultObject();
  if (allowed.empty()) {
    return operation->endOperationWithError(kxt_detail::messageError(
        message.type, KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter, {{kKXTInvalidParameterErrorKey, "resultObject"}})));
  }
  PFErrorRef error;
  auto result = PFKeyedUnarchiver::unarchiveObjectOfClasses({allowed}, message.payload, &error);
  if (!result) return operation->endOperationWithError(kxt_detail::messageError(message.type, error));
  // The archive is kept only for results derived from KXTTaskResultObject; for other classes the
  // option has no effect. The bytes are copied because the payload belongs to the message.
  if (operation->request()->keepsResultArchive())
    if (auto* kept = dynamic_cast<KXTTaskResultObject*>(result.get()))
      kept->keepArchive(std::make_shared<const PFData>(message.payload.begin(), message.payload.end()));
  operation->endOperationWithResultObject(std::move(result));
}

// A missing or unreadable reason becomes KXTErrorConnectionLost; the decoding error itself is not
// passed on.
void KXTTaskClient::handleGoodbye(Message& message) {
  PFErrorRef error;
  auto reason = message.payload.empty() ? nullptr : PFKeyedUnarchiver::unarchiveObjectOfClass<PFError>(message.payload, &error);
  interrupt(reason ? PFErrorRef(reason) : KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost), Closing::CloseTransport);
}

std::shared_ptr<KXTTaskClient> KXTTaskClient::sharedSelf() {
  return sharedAs<KXTTaskClient>();
}

void KXTTaskClient::handleEnd(const KXTTransport* transport, PFErrorRef error) {
  if (!transport_ || transport_.get() != transport) return;
  if (!error) {
    // An end without an error before the Welcome counts as a rejection, and later as a lost
    // connection.
    error = KXTErrorWithCodeAndUserInfo(state_ == State::Connecting ? KXTErrorConnectionRejected : KXTErrorConnectionLost);
  }
  interrupt(std::move(error), Closing::TransportEnded);
}

// The first cause wins: after a Goodbye, the end of the same transport finds Interrupted and
// returns, so the delegate hears of one interruption. transport_ stays set until a disconnect, an
// invalidation or a new connection replaces it.
void KXTTaskClient::interrupt(PFErrorRef error, Closing closing) {
  if (state_ == State::Invalidated || state_ == State::Interrupted) return;
  auto self = sharedAs<KXTTaskClient>();
  taskClientLogger().info("%{public}@: interrupted: %{public}@", description(), PFVerboseDescription(error));
  if (closing == Closing::CloseTransport && transport_) transport_->closeAttachment(attachment_);
  // Set before the operations fail, so that a task started in response to a failure is refused by
  // startRemoteOperation rather than sent on the dead connection.
  state_ = State::Interrupted;
  PFValue::Dictionary lost;
  // Operations receive KXTErrorConnectionLost with the actual cause as its underlying error, while
  // the delegate receives the cause itself.
  if (error) lost.emplace(PFUnderlyingErrorKey, PFErrorValue(error));
  failOperations(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost, std::move(lost)));
  if (auto delegate = this->delegate()) delegate->clientDidInterruptWithError(self, error);
}

std::string KXTTaskClient::description() const {
  // Indexed by the numeric value of state_, so the names must keep the order of State's
  // enumerators, and a new state needs a name here.
  static const char* names[] = {"not connected", "connecting", "connected", "interrupted", "invalidated"};
  return PFFormat("<%@: %p { state = %@, transport = %@ }>", className(), static_cast<const void*>(this),
                  names[static_cast<int>(state_)], transport_ ? transport_->name() : std::string("(none)"));
}
