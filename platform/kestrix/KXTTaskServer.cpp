/*
 * Keeps the list of live sessions and passes broadcasts and the final shutdown on to them. A
 * session enters the list when its transport connects and takes itself out through sessionDidEnd.
 * After invalidation a new transport is closed at once.
 */
#include "platform/kestrix/KXTTaskServer.h"

#include <algorithm>

#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTOperationQueue.h"

void KXTTaskServerDelegate::serverClientSessionEnqueueOperation(const std::shared_ptr<KXTTaskServer>&,
                                                                const std::shared_ptr<KXTTaskSession>&,
                                                                const std::shared_ptr<KXTTaskOperation>& operation) {
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

KXTTaskServer::~KXTTaskServer() {
  // With no error a session cancels its operations but calls neither server nor delegate, so the
  // list stays unchanged during the loop.
  for (auto& session : sessions_) session->endWithError(nullptr, KXTTaskSession::Closing::CloseTransport);
}

std::shared_ptr<KXTTaskSession> KXTTaskServer::connectWithClientTransport(const KXTTransportRef& transport) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(transport != nullptr);
  if (invalidated_) {
    transport->close();
    return nullptr;
  }
  auto session = std::make_shared<KXTTaskSession>(sharedAs<KXTTaskServer>(), transport);
  // Listed before it starts, so that a session ending during its start is found and removed.
  sessions_.push_back(session);
  session->start();
  return session;
}

void KXTTaskServer::postNotificationWithName(const std::string& name, const PFValue::Dictionary& userInfo) {
  PF_ASSERT_MAIN_THREAD();
  auto sessions = sessions_;
  for (auto& session : sessions) session->postNotificationWithName(name, userInfo);
}

void KXTTaskServer::invalidate() {
  PF_ASSERT_MAIN_THREAD();
  if (invalidated_) return;
  invalidated_ = true;
  // Walks a copy, because each invalidated session erases itself from sessions_.
  auto sessions = sessions_;
  for (auto& session : sessions) session->invalidate();
}

void KXTTaskServer::sessionDidEnd(const std::shared_ptr<KXTTaskSession>& session) {
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
}
