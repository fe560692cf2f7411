#pragma once
// Makes the class's inbox of shared items once, on the first read of
// either the inbox or its button (one object), and clears it when the class
// ends. Main thread.

#include <functional>
#include <memory>

#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxViewModel.h"
#include "platform/foundation/PFObject.h"

class LVMConcreteInboxViewModelProvider : public PFObject {
 public:
  using Completion = std::function<void(bool success)>;
  LVMConcreteInboxViewModelProvider(std::shared_ptr<MXKClassMemberProviding> classMemberProvider,
                                    std::weak_ptr<LVMLoggingPrefixProviding> loggingPrefixProvider,
                                    std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy);
  std::string className() const override { return "LVMConcreteInboxViewModelProvider"; }

  const std::shared_ptr<LVMConcreteInboxViewModel>& inboxViewModel();
  const std::shared_ptr<LVMConcreteInboxViewModel>& inboxButtonViewModel() { return inboxViewModel(); }
  bool hasMadeInboxViewModel() const { return inbox_ != nullptr; }
  // Deletes every shared item of the class. Without an inbox made there is
  // nothing shown to delete: the completion is told of success at once, so
  // ending a class never waits on it.
  void cleanupForEndingClassSessionWithCompletion(Completion completion);

 private:
  std::shared_ptr<MXKClassMemberProviding> classMemberProvider_;
  std::weak_ptr<LVMLoggingPrefixProviding> loggingPrefixProvider_;
  std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy_;
  std::shared_ptr<LVMConcreteInboxViewModel> inbox_;
};
