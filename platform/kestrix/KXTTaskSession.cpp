/*
 * Runs the server end of one connection: decodes frames, has the server's delegate turn requests
 * into operations, and sends progress, notifications and results back under the task's identifier.
 * The client's hello must come before other messages. operations_ holds the tasks in flight; once
 * a task leaves it, its late progress and notifications are dropped. One progress frame may be
 * held back, and other frames go through sendFrame so that it keeps its place ahead of them.
 * ended_ stops the traffic, while invalidated_ marks that the server and its delegate are being
 * told; both are set once.
 */
#include "platform/kestrix/KXTTaskSession.h"

#include <map>
#include <utility>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTTaskProgress.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/detail/KXTMessage.h"

using kxt_detail::Message;
using kxt_detail::MessageType;

namespace {
const PFLogger& taskSessionLogger() {
  static const PFLogger log("com.lessonary.kestrix", "TaskSession");
  return log;
}

PFErrorRef unexpected(MessageType type, const char* why) {
  return kxt_detail::messageError(type, KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter, {{PFLocalizedDescriptionKey, why}}));
}
}  // namespace

KXTTaskSession::KXTTaskSession(std::weak_ptr<KXTTaskServer> server, KXTTransportRef transport)
    : server_(std::move(server)), transport_(std::move(transport)), sessionUUID_(PFUUID::UUID()) {}

KXTTaskSession::~KXTTaskSession() {
  if (transport_) transport_->closeAttachment(attachment_);
  // Finds operations only when the session was never ended, since both ways of ending empty the
  // table.
  for (auto& [uuid, operation] : operations_) operation->cancel();
}

void KXTTaskSession::start() {
  // The timer and the transport get weak references, so neither keeps a dropped session alive. The
  // timer is set before the transport opens, so that a hello arriving during the open has a timer
  // to cancel.
  std::weak_ptr<KXTTaskSession> weak = weakAs<KXTTaskSession>();
  helloTimer_ = PFRunLoop::main().scheduleTimer(transport_->limits().helloTimeout, [weak] {
    if (auto self = weak.lock()) self->helloTimedOut();
  });
  attachment_ = transport_->openWithFrameViews(
      [weak](KXTTransport::FrameView frame) {
        if (auto self = weak.lock()) self->handleFrame(frame);
      },
      [weak](PFErrorRef error) {
        if (auto self = weak.lock()) self->handleEnd(std::move(error));
      });
}

void KXTTaskSession::helloTimedOut() {
  // A timer that fires after the hello or after the end changes nothing.
  if (greeted_ || ended_) return;
  endWithError(kxt_detail::messageError(
                   MessageType::Hello,
                   KXTErrorWithCodeAndUserInfo(
                       KXTErrorMessageFailed,
                       {{PFLocalizedDescriptionKey, PFFormat("The client sent no hello within %g seconds.",
                                                             transport_->limits().helloTimeout)}})),
               Closing::CloseTransport);
}

void KXTTaskSession::handleFrame(KXTTransport::FrameView frame) {
  if (ended_) return;
  // Keeps the session alive to the end of the call: a message that ends it makes the server drop
  // its own reference.
  auto self = shared_from_this();
  PFErrorRef error;
  auto message = kxt_detail::decodeMessage(frame, &error);
  // A frame that can't be decoded names no task to fail, so the whole connection ends.
  if (!message) return endWithError(error, Closing::CloseTransport);
  handleMessage(*message);
}

void KXTTaskSession::handleMessage(Message& message) {
  PFErrorRef error;
  if (!greeted_ && message.type != MessageType::Hello)
    return endWithError(unexpected(message.type, "The client sent a message before its hello."), Closing::CloseTransport);
  switch (message.type) {
    case MessageType::Hello: {
      auto info = kxt_detail::unarchiveUserInfo(message.payload, &error);
      if (!info) return endWithError(kxt_detail::messageError(message.type, error), Closing::CloseTransport);
      userInfo_ = std::move(*info);
      greeted_ = true;
      helloTimer_.reset();
      PFValue::Dictionary serverInfo;
      if (auto server = server_.lock()) serverInfo = server->userInfo();
      auto payload = kxt_detail::archiveUserInfo(serverInfo, &error);
      // When the server's user info can't be archived, the client is still welcomed, with an empty
      // payload.
      sendFrame(kxt_detail::encodeMessage(MessageType::Welcome, PFUUID(), {}, payload ? *payload : PFData()));
      return;
    }
    case MessageType::Request:
      return handleRequest(message);
    case MessageType::Cancel: {
      // An unknown task is ignored, as a cancel may cross the task's end on its way. The entry
      // stays in the table, so that operationDidEnd still finds it and sends the client the end of
      // the cancelled task.
      auto found = operations_.find(message.task);
      if (found != operations_.end()) found->second->cancel();
      return;
    }
    case MessageType::TaskNotification: {
      auto found = operations_.find(message.task);
      if (found == operations_.end()) return;
      auto info = kxt_detail::unarchiveUserInfo(message.payload, &error);
      if (!info) {
        taskSessionLogger().error("%{public}@: unreadable notification %{public}@: %{public}@", description(), std::string(message.name),
                       PFVerboseDescription(error));
        return;
      }
      // Holds the operation through the call: if it ends while processing the notification, its
      // table entry is erased.
      auto operation = found->second;
      operation->processNotificationWithName(std::string(message.name), *info);
      return;
    }
    case MessageType::Goodbye: {
      // A goodbye without a reason, or with one that can't be read, counts as a lost connection.
      auto reason = message.payload.empty() ? nullptr : PFKeyedUnarchiver::unarchiveObjectOfClass<PFError>(message.payload, &error);
      return endWithError(reason ? PFErrorRef(reason) : KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost), Closing::CloseTransport);
    }
    default:
      return endWithError(unexpected(message.type, "A client-bound message reached the server."), Closing::CloseTransport);
  }
}

void KXTTaskSession::handleRequest(Message& message) {
  // Cancels, notifications and ends are matched by this identifier alone, so a null one or one
  // still in flight would mix up two tasks. Once its task has ended, an identifier is accepted
  // again.
  if (message.task.isNull() || operations_.contains(message.task))
    return endWithError(unexpected(message.type, "A request reused a task identifier."), Closing::CloseTransport);
  PFErrorRef error;
  auto request = PFKeyedUnarchiver::unarchiveObjectOfClass<KXTTaskRequest>(message.payload, &error);
  // An unreadable request fails alone; the connection goes on.
  if (!request) return sendTaskError(message.task, kxt_detail::messageError(message.type, error));
  auto server = server_.lock();
  auto delegate = server ? server->delegate() : nullptr;
  auto self = sharedAs<KXTTaskSession>();
  std::shared_ptr<KXTTaskOperation> operation;
  PFErrorRef refusal;
  if (delegate) operation = delegate->serverClientSessionOperationForRequest(server, self, request, &refusal);
  // The delegate may have ended the session during the call. The table has then been emptied
  // already, and an operation added now would miss the cancelling.
  if (ended_) return;
  if (!operation) return sendTaskError(message.task, refusal ? refusal : KXTErrorWithCodeAndUserInfo(KXTErrorNoHandler));
  // Set before the operation is enqueued: its notifications find their way by these two fields,
  // and the event handlers below look it up by the identifier.
  operation->session_ = self;
  operation->taskUUID_ = message.task;
  operations_[message.task] = operation;
  // Backpressure: a client that pipelines more requests waits for answers.
  if (operations_.size() >= transport_->limits().maximumTasksInFlightPerSession) transport_->setReadingPaused(true);
  // Both handlers are in place before the enqueue, so an operation that ends right inside it is
  // still heard. They hold the session weakly because the session owns the operation; a strong
  // reference would make a cycle.
  operation->addTargetSelectorForOperationEvents(
      self, [weak = std::weak_ptr<KXTTaskSession>(self)](const std::shared_ptr<KXTOperation>& op) {
        if (auto session = weak.lock()) session->operationDidProgress(std::static_pointer_cast<KXTTaskOperation>(op));
      },
      KXTOperationEventProgressed);
  operation->addTargetSelectorForOperationEvents(
      self, [weak = std::weak_ptr<KXTTaskSession>(self)](const std::shared_ptr<KXTOperation>& op) {
        if (auto session = weak.lock()) session->operationDidEnd(std::static_pointer_cast<KXTTaskOperation>(op));
      },
      KXTOperationEventFinished);
  delegate->serverClientSessionEnqueueOperation(server, self, operation);
}

// The client must learn that its task ended, so this steps down: the given error, then one built
// from the archiver's failure, then a minimal one when the frame is too large, and at last the end
// of the connection.
void KXTTaskSession::sendTaskError(const PFUUID& task, const PFErrorRef& error) {
  if (ended_) return;
  PFErrorRef archiveError;
  auto payload = PFKeyedArchiver::archivedDataWithRootObject(error, &archiveError);
  if (!payload) payload = PFKeyedArchiver::archivedDataWithRootObject(kxt_detail::messageError(MessageType::Error, archiveError), nullptr);
  PFData frame = kxt_detail::encodeMessage(MessageType::Error, task, {}, payload ? *payload : PFData());
  if (!transport_->canSendFrameOfSize(frame.size())) {
    // An error too large to travel: the client still learns that its task
    // failed, from the smallest error that says which message it was.
    taskSessionLogger().error("%{public}@: the error of task %{public}@ is larger than a frame (%zu bytes): %{public}@",
                   description(), task.UUIDString(), frame.size(), PFVerboseDescription(error));
    payload = PFKeyedArchiver::archivedDataWithRootObject(
        KXTErrorWithCodeAndUserInfo(KXTErrorMessageFailed, {{kKXTErrorMessageNameKey, kxt_detail::messageName(MessageType::Error)}}),
        nullptr);
    frame = kxt_detail::encodeMessage(MessageType::Error, task, {}, payload ? *payload : PFData());
  }
  // Nothing at all can tell the client how its task ended: the connection
  // ends, which ends every task of the client with 503, rather than leave
  // it waiting.
  if (!sendFrame(std::move(frame)))
    endWithError(kxt_detail::messageError(MessageType::Error, KXTErrorWithCodeAndUserInfo(
                                                                  KXTErrorMessageFailed,
                                                                  {{PFLocalizedDescriptionKey, "The end of a task could not be sent."}})),
                 Closing::CloseTransport);
}

// A client applies a progress frame as its total, then its count, each
// heard by its observers only when it changes. So a held frame that changed
// only the total, followed by one with that same total, is the same to the
// client as the second alone (the total's change, then the count's): an
// operation that sets its total and then its count costs one frame. Any
// other change sends the held frame first; nothing the client would hear is
// lost or reordered, and every frame of this session keeps its order.
void KXTTaskSession::operationDidProgress(const std::shared_ptr<KXTTaskOperation>& operation) {
  if (ended_ || !operations_.contains(operation->taskUUID())) return;
  const PFUUID& task = operation->taskUUID();
  const std::int64_t total = operation->totalUnitCount();
  const std::int64_t completed = operation->completedUnitCount();
  // Example, with nothing told yet (0, 0): setting the total to 10 holds (10, 0). Setting the
  // count to 3 finds the same total and a held count equal to the told 0, so the held frame
  // becomes (10, 3). A count of 4 before the flush finds 3 held against 0 told, so (10, 3) is sent
  // and (10, 4) is held.
  if (heldProgress_ && heldProgress_->task == task && heldProgress_->total == total &&
      heldProgress_->completed == progressToldFor(task).second) {
    heldProgress_->completed = completed;
    return;
  }
  if (heldProgress_) sendHeldProgress();
  // Compared after the held frame has gone, since sending it updates what the client was told. A
  // repeated report is dropped here.
  if (progressToldFor(task) == std::make_pair(total, completed)) return;
  heldProgress_ = HeldProgress{task, total, completed};
  // One posted flush is enough: it sends whatever is held when it runs, or nothing if another
  // frame has already taken the held progress along.
  if (heldProgressFlushPosted_) return;
  heldProgressFlushPosted_ = true;
  PFRunLoop::main().performBlock([weak = weakAs<KXTTaskSession>()] {
    auto self = weak.lock();
    if (!self) return;
    self->heldProgressFlushPosted_ = false;
    self->sendHeldProgress();
  });
}

std::pair<std::int64_t, std::int64_t> KXTTaskSession::progressToldFor(const PFUUID& task) const {
  auto found = progressTold_.find(task);
  // A task not yet told of counts as (0, 0), so a first report of 0 of 0 sends nothing.
  return found == progressTold_.end() ? std::make_pair(std::int64_t(0), std::int64_t(0)) : found->second;
}

namespace {
// The archive of a progress, kept for the counts last sent: a class's
// operations all report the same few (one of one).
const PFData* progressPayload(std::int64_t total, std::int64_t completed) {
  // Shared by all sessions, never freed and without a lock, so calls must stay on one thread.
  static auto* kept = new std::map<std::pair<std::int64_t, std::int64_t>, PFData>();
  const auto key = std::make_pair(total, completed);
  if (auto found = kept->find(key); found != kept->end()) return &found->second;
  auto payload = PFKeyedArchiver::archivedDataWithRootObject(std::make_shared<KXTTaskProgress>(total, completed), nullptr);
  if (!payload) return nullptr;
  // The map is emptied when a 65th pair comes, which ends the life of payloads returned earlier.
  // Callers therefore encode the payload before they ask for another.
  if (kept->size() >= 64) kept->clear();
  return &kept->emplace(key, std::move(*payload)).first->second;
}
}  // namespace

void KXTTaskSession::sendHeldProgress() {
  if (!heldProgress_) return;
  // Taken out before anything else, so a held progress goes out at most once and is discarded if
  // the session has ended.
  const HeldProgress held = *std::exchange(heldProgress_, std::nullopt);
  if (ended_) return;
  if (const PFData* payload = progressPayload(held.total, held.completed)) {
    progressTold_[held.task] = {held.total, held.completed};
    transport_->sendFrame(kxt_detail::encodeMessage(MessageType::Progress, held.task, {}, *payload));
  }
}

// Sends a held progress and `frame` as one batch, progress first, so the client hears them in the
// order they arose. A progress that can't be archived is dropped and the frame goes alone.
bool KXTTaskSession::sendFrame(PFData frame) {
  if (!heldProgress_) return transport_->sendFrame(std::move(frame));
  const HeldProgress held = *std::exchange(heldProgress_, std::nullopt);
  const PFData* payload = progressPayload(held.total, held.completed);
  if (!payload) return transport_->sendFrame(std::move(frame));
  progressTold_[held.task] = {held.total, held.completed};
  std::vector<PFData> frames;
  frames.push_back(kxt_detail::encodeMessage(MessageType::Progress, held.task, {}, *payload));
  frames.push_back(std::move(frame));
  return transport_->sendFrames(std::move(frames));
}

void KXTTaskSession::operationDidEnd(const std::shared_ptr<KXTTaskOperation>& operation) {
  // Erasing comes first and decides whether the end is reported: a second end finds no entry, and
  // neither do operations cancelled because the session ended, as the table was emptied before.
  if (operations_.erase(operation->taskUUID()) == 0 || ended_) return;
  if (auto error = operation->error())
    sendTaskError(operation->taskUUID(), error);
  else
    sendTaskResult(operation);
  // Must follow the sending: sendFrame may just have recorded this task's held progress, and an
  // earlier erase would leave that entry behind.
  progressTold_.erase(operation->taskUUID());
  resumeReadingWhenBelowBound();
}

// Ends the task for the client in every case. Without a result object an empty result goes out; a
// result that can't be archived, is too large or can't be sent becomes a task error instead.
void KXTTaskSession::sendTaskResult(const std::shared_ptr<KXTTaskOperation>& operation) {
  std::shared_ptr<const PFData> payload;
  if (auto result = operation->resultObject()) {
    auto keeping = std::dynamic_pointer_cast<KXTTaskResultObject>(result);
    if (keeping && keeping->keepsArchive()) payload = keeping->keptArchive();
    if (!payload) {
      PFErrorRef archiveError;
      auto archived = PFKeyedArchiver::archivedDataWithRootObject(result, &archiveError);
      if (!archived)
        return sendTaskError(operation->taskUUID(), kxt_detail::messageError(MessageType::Result, archiveError));
      payload = std::make_shared<const PFData>(std::move(*archived));
      if (keeping && keeping->keepsArchive()) keeping->keepArchive(payload);
    }
  }
  static const PFData kEmpty;
  PFData frame = kxt_detail::encodeMessage(MessageType::Result, operation->taskUUID(), {}, payload ? *payload : kEmpty);
  // Measured on the whole encoded message, not on the archive alone.
  if (!transport_->canSendFrameOfSize(frame.size())) {
    return sendTaskError(operation->taskUUID(),
                         kxt_detail::messageError(
                             MessageType::Result,
                             KXTErrorWithCodeAndUserInfo(
                                 KXTErrorMessageFailed,
                                 {{PFLocalizedDescriptionKey,
                                   PFFormat("A result of %zu bytes is larger than the maximum of %zu bytes.", frame.size(),
                                            transport_->limits().maximumFrameSize)}})));
  }
  if (!sendFrame(std::move(frame)))
    sendTaskError(operation->taskUUID(), kxt_detail::messageError(MessageType::Result, nullptr));
}

// On a later turn, so that an operation ending inside its own start does not
// take this session's next requests in the same call, and other sessions get
// their turn first.
void KXTTaskSession::resumeReadingWhenBelowBound() {
  // With a bound of 4, the fourth task in flight pauses reading; when one ends, 3 remain and a
  // single resume is posted, however many more end before it runs.
  if (!transport_->isReadingPausedByHolder() || resumePosted_) return;
  resumePosted_ = true;
  std::weak_ptr<KXTTaskSession> weak = weakAs<KXTTaskSession>();
  PFRunLoop::main().performBlock([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->resumePosted_ = false;
    if (self->ended_) return;
    // Counted again, because requests handled in the meantime may have filled the table. Reading
    // then stays paused until another task's end posts the next try.
    if (self->operations_.size() < self->transport_->limits().maximumTasksInFlightPerSession)
      self->transport_->setReadingPaused(false);
  });
}

void KXTTaskSession::sendTaskNotification(const PFUUID& task, const std::string& name, const PFValue::Dictionary& userInfo) {
  // A notification posted after the task's end is dropped, as the client has already been told
  // that the task is over.
  if (ended_ || !operations_.contains(task)) return;
  PFErrorRef error;
  auto payload = kxt_detail::archiveUserInfo(userInfo, &error);
  if (!payload) {
    taskSessionLogger().error("%{public}@: notification %{public}@ can't be sent: %{public}@", description(), name,
                   PFVerboseDescription(error));
    return;
  }
  sendFrame(kxt_detail::encodeMessage(MessageType::TaskNotification, task, name, *payload));
}

void KXTTaskSession::postNotificationWithName(const std::string& name, const PFValue::Dictionary& userInfo) {
  PF_ASSERT_MAIN_THREAD();
  // Before the hello a notification is dropped, not queued, so the welcome stays the first message
  // the client receives.
  if (ended_ || !greeted_) return;
  PFErrorRef error;
  auto payload = kxt_detail::archiveUserInfo(userInfo, &error);
  if (!payload) {
    taskSessionLogger().error("%{public}@: notification %{public}@ can't be sent: %{public}@", description(), name,
                   PFVerboseDescription(error));
    return;
  }
  sendFrame(kxt_detail::encodeMessage(MessageType::SessionNotification, PFUUID(), name, *payload));
}

void KXTTaskSession::handleEnd(PFErrorRef error) {
  if (ended_) return;
  // An end without an error still needs one here: endWithError takes null to mean that the server
  // is going away, and would skip the delegate and the invalidation.
  endWithError(error ? error : KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost), Closing::TransportEnded);
}

void KXTTaskSession::endWithError(PFErrorRef error, Closing closing) {
  if (ended_) return;
  // Set before anything is closed or cancelled, so that calls coming back from those steps find
  // the session ended and send nothing.
  ended_ = true;
  helloTimer_.reset();
  auto self = sharedAs<KXTTaskSession>();
  if (closing == Closing::CloseTransport) transport_->closeAttachment(attachment_);
  heldProgress_.reset();
  progressTold_.clear();
  // Moved out before the loop, because a cancelled operation may report its end at once, and
  // operationDidEnd would erase from the table being walked.
  auto operations = std::move(operations_);
  operations_.clear();
  for (auto& [uuid, operation] : operations) operation->cancel();
  if (!error) return;  // the server itself is going away
  auto server = server_.lock();
  if (auto delegate = server ? server->delegate() : nullptr) delegate->serverClientSessionDidInterruptWithError(server, self, error);
  // Finds ended_ set and so just tells the server and the delegate. If the delegate has
  // invalidated the session already, it returns at once.
  invalidate();
}

void KXTTaskSession::invalidate() {
  PF_ASSERT_MAIN_THREAD();
  if (invalidated_) return;
  invalidated_ = true;
  auto self = sharedAs<KXTTaskSession>();
  if (!ended_) {
    // What the client was to hear still goes, before the orderly close.
    sendHeldProgress();
    ended_ = true;
    helloTimer_.reset();
    progressTold_.clear();
    // Unlike the close in endWithError, this lets frames already handed to the transport go out
    // first.
    transport_->closeAttachment(attachment_, KXTTransport::Closing::AfterSending);
    auto operations = std::move(operations_);
    operations_.clear();
    for (auto& [uuid, operation] : operations) operation->cancel();
  }
  auto server = server_.lock();
  if (!server) return;
  // Removed from the server's list before the delegate hears of it, so clientSessions() no longer
  // shows the session then. `self` keeps it alive once the list has let go.
  server->sessionDidEnd(self);
  if (auto delegate = server->delegate()) delegate->serverClientSessionDidInvalidate(server, self);
}

std::vector<std::shared_ptr<KXTTaskOperation>> KXTTaskSession::operations() const {
  // A copy, so a caller may cancel operations while walking it.
  std::vector<std::shared_ptr<KXTTaskOperation>> out;
  for (const auto& [uuid, operation] : operations_) out.push_back(operation);
  return out;
}

std::string KXTTaskSession::description() const {
  return PFFormat("<%@: %p { UUID = %@, transport = %@ }>", className(), static_cast<const void*>(this),
                  sessionUUID_.UUIDString(), transport_ ? transport_->name() : std::string("(none)"));
}
