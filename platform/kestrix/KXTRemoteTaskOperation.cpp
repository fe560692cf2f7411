/*
 * Carries one request to a task client and settles how the operation ends when it cannot be sent
 * or is cancelled. Starting, cancelling and notifying all reach the main thread before they touch
 * sent_, so that flag needs no lock. Blocks posted there hold a strong reference and check the
 * state again when they run, as the operation may have ended meanwhile.
 */
#include "platform/kestrix/KXTRemoteTaskOperation.h"

#include <atomic>

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTTaskClient.h"

namespace {
// Task identifiers only need to be unique within the process: a random base
// drawn once, with a counter in its last eight bytes (a fresh random UUID per
// task costs a system call).
PFUUID nextTaskUUID() {
  static const PFUUID base = PFUUID::UUID();
  static std::atomic<std::uint64_t> counter{0};
  PFUUID::Bytes bytes = base.bytes();
  std::uint64_t n = ++counter;
  // The counter goes in big-endian, lowest byte last: 1 changes only byte 15, 256 only byte 14.
  // XOR with a fixed base keeps different counts different.
  for (int i = 15; i >= 8; --i, n >>= 8) bytes[i] ^= static_cast<std::uint8_t>(n);
  return PFUUID(bytes);
}
}  // namespace

KXTRemoteTaskOperation::KXTRemoteTaskOperation(std::shared_ptr<KXTTaskRequest> request, std::weak_ptr<KXTTaskClient> client)
    : request_(std::move(request)), client_(std::move(client)), UUID_(nextTaskUUID()) {}

KXTRemoteTaskOperation::KXTRemoteTaskOperation(std::shared_ptr<KXTTaskRequest> request, PFErrorRef clientError)
    : request_(std::move(request)), clientError_(std::move(clientError)), UUID_(nextTaskUUID()) {}

std::shared_ptr<KXTRemoteTaskOperation> KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(
    std::shared_ptr<KXTTaskRequest> request, PFErrorRef error) {
  // Without an error, run() would pass its clientError_ check and, for a request that is present,
  // report a lost connection instead.
  if (!error) error = KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter, {{kKXTInvalidParameterErrorKey, "request"}});
  return std::make_shared<KXTRemoteTaskOperation>(std::move(request), std::move(error));
}

void KXTRemoteTaskOperation::main() {
  auto self = sharedAs<KXTRemoteTaskOperation>();
  if (PFIsMainThread())
    run();
  else
    PFRunLoop::main().performBlock([self] { self->run(); });
}

void KXTRemoteTaskOperation::run() {
  if (!isExecuting()) return;
  // Cancellation is tested first, so it wins over a stored client error or a missing request.
  if (isCanceled()) return endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  if (clientError_) return endOperationWithError(clientError_);
  if (!request_)
    return endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter, {{kKXTInvalidParameterErrorKey, "request"}}));
  auto client = client_.lock();
  if (!client) return endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
  // Set before the call, so that a notification posted on this thread from inside it is not
  // dropped.
  sent_ = true;
  client->startRemoteOperation(sharedAs<KXTRemoteTaskOperation>());
}

void KXTRemoteTaskOperation::didCancel() {
  auto self = sharedAs<KXTRemoteTaskOperation>();
  PFRunLoop::main().performBlock([self] {
    if (!self->isExecuting()) return;
    if (self->sent_) {
      if (auto client = self->client_.lock()) {
        const bool awaitingEnd = self->request_ && self->request_->waitsForRemoteEndOnCancel();
        // True leaves the ending to the client. On false, or when the client is gone or nothing
        // was sent, the operation ends itself below.
        if (client->cancelRemoteOperation(self->UUID_, awaitingEnd)) return;
      }
    }
    self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}

void KXTRemoteTaskOperation::postNotificationWithName(const std::string& name, const PFValue::Dictionary& userInfo) {
  auto self = sharedAs<KXTRemoteTaskOperation>();
  // Captures copies of the name and userInfo, as the block may run after the caller's own are
  // gone.
  auto send = [self, name, userInfo] {
    if (!self->isExecuting() || !self->sent_) return;
    if (auto client = self->client_.lock()) client->postTaskNotification(self->UUID_, name, userInfo);
  };
  if (PFIsMainThread())
    send();
  else
    PFRunLoop::main().performBlock(std::move(send));
}

std::string KXTRemoteTaskOperation::description() const {
  return PFFormat("<%@: %p { UUID = %@, request = %@ }>", className(), static_cast<const void*>(this), UUID_.UUIDString(),
                  request_ ? request_->className() : std::string("(none)"));
}
