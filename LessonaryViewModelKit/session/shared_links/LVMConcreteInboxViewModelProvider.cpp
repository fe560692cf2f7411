/*
 * Puts off building the inbox: the constructor only stores what the inbox needs, and
 * inboxViewModel() passes it on when first called.
 */
#include "LessonaryViewModelKit/session/shared_links/LVMConcreteInboxViewModelProvider.h"

#include "platform/foundation/PFAssert.h"

LVMConcreteInboxViewModelProvider::LVMConcreteInboxViewModelProvider(
    std::shared_ptr<MXKClassMemberProviding> classMemberProvider,
    std::weak_ptr<LVMLoggingPrefixProviding> loggingPrefixProvider,
    std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy)
    : classMemberProvider_(std::move(classMemberProvider)),
      loggingPrefixProvider_(std::move(loggingPrefixProvider)),
      daemonProxy_(std::move(daemonProxy)) {}

const std::shared_ptr<LVMConcreteInboxViewModel>& LVMConcreteInboxViewModelProvider::inboxViewModel() {
  PF_ASSERT_MAIN_THREAD();
  if (!inbox_) {
    inbox_ = LVMConcreteInboxViewModel::initWithClassMemberProviderLoggingPrefixProviderDaemonProxy(
        classMemberProvider_, loggingPrefixProvider_, daemonProxy_);
  }
  return inbox_;
}

void LVMConcreteInboxViewModelProvider::cleanupForEndingClassSessionWithCompletion(Completion completion) {
  // Reads inbox_ directly, since inboxViewModel() would build an inbox just to empty it. The
  // object is kept afterwards, so later reads return the same one.
  if (inbox_) return inbox_->deleteSharedItemsWithCompletion(std::move(completion));
  // Calling an empty std::function would throw, so a caller may pass none.
  if (completion) completion(true);
}
