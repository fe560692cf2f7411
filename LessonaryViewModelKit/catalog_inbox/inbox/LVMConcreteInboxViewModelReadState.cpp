// The inbox's read state and deletion: marks collected within one run-loop
// turn go to the daemon as one update request and one undoable step;
// deleting with undo hides the item and trashes it (one request per item),
// undo brings it back (untrash), and deleting without undo, or at the end of
// the class, removes items for good. A failed update puts the read flags
// back as the daemon still has them; a failed trash shows the item again.
#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxViewModel.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkRequests.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Mark as Unread", "Mark as Unread"},
                                    {"Change Read Status", "Change Read Status"},
                                    {"Mark as Read", "Mark as Read"},
                                    {"Delete Shared Item", "Delete Shared Item"},
                                    {"Delete Shared Items", "Delete Shared Items"}});

// MARK: - Read state

void LVMConcreteInboxViewModel::itemViewModelWantsToMarkItemReadUndoManager(
    const Row&, const MXKSharedLinkRef& link, bool read, const std::shared_ptr<PFUndoManager>& undoManager) {
  PF_ASSERT_MAIN_THREAD();
  if (!link || !link->identifier()) return;
  const bool opensBatch = !linksToMarkRead_ && !linksToMarkUnread_;
  if (!linksToMarkRead_) linksToMarkRead_.emplace();
  if (!linksToMarkUnread_) linksToMarkUnread_.emplace();
  const PFUUID& identifier = *link->identifier();
  (read ? linksToMarkUnread_ : linksToMarkRead_)->erase(identifier);
  (read ? *linksToMarkRead_ : *linksToMarkUnread_)[identifier] = link;
  if (!opensBatch) return;
  std::weak_ptr<LVMConcreteInboxViewModel> weak = weakAs<LVMConcreteInboxViewModel>();
  kxt_performBlockOnMainRunLoop([weak, undoManager] {
    if (auto self = weak.lock()) self->updateLinksStatusWithUndoManager(undoManager);
  });
}

void LVMConcreteInboxViewModel::updateLinksStatusWithUndoManager(const std::shared_ptr<PFUndoManager>& undoManager) {
  LinkMap read = linksToMarkRead_ ? std::move(*linksToMarkRead_) : LinkMap();
  LinkMap unread = linksToMarkUnread_ ? std::move(*linksToMarkUnread_) : LinkMap();
  linksToMarkRead_.reset();
  linksToMarkUnread_.reset();
  if (!read.empty() || !unread.empty()) setLinksReadLinksUnreadUndoManager(read, unread, undoManager);
}

void LVMConcreteInboxViewModel::applyReadState(const MXKSharedLinkRef& link, bool read) {
  link->setRead(read);
  auto found = viewModelsBySharedLinkIdentifier_.find(*link->identifier());
  if (found == viewModelsBySharedLinkIdentifier_.end()) return;
  // Another member's object for the same item may be the one the row shows.
  found->second.row->sharedLink()->setRead(read);
  found->second.row->linkDidChange();
}

void LVMConcreteInboxViewModel::setLinksReadLinksUnreadUndoManager(const LinkMap& read, const LinkMap& unread,
                                                                   const std::shared_ptr<PFUndoManager>& undoManager) {
  if (read.empty() && unread.empty()) return;
  std::vector<MXKSharedLinkRef> copies;
  for (const auto& [identifier, link] : read) {
    applyReadState(link, true);
    copies.push_back(link->copy());
  }
  for (const auto& [identifier, link] : unread) {
    applyReadState(link, false);
    copies.push_back(link->copy());
  }
  auto request = std::make_shared<MXKUpdateSharedLinksRequest>();
  request->setLinks(std::move(copies));

  std::shared_ptr<MXKOperationUndoConfiguration> configuration;
  if (undoManager) {
    std::optional<std::string> actionName;
    if (!undoManager->isUndoing() && !undoManager->isRedoing()) {
      if (read.empty())
        actionName = LVMLocalizedString("Mark as Unread", "Mark as unread action title");
      else if (!unread.empty())
        actionName = LVMLocalizedString("Change Read Status", "Change read status action title");
      else
        actionName = LVMLocalizedString("Mark as Read", "Mark as read action title");
    }
    configuration = std::make_shared<MXKOperationUndoConfiguration>(
        undoManager, actionName, weakAs<LVMConcreteInboxViewModel>(),
        [read, unread](const std::shared_ptr<PFObject>& target, MXKOperationUndoConfiguration& configuration) {
          auto self = std::dynamic_pointer_cast<LVMConcreteInboxViewModel>(target);
          if (!self) return;
          self->setLinksReadLinksUnreadUndoManager(unread, read, configuration.undoManager());
          self->retireUndoConfiguration(configuration);
        });
  }
  std::weak_ptr<LVMConcreteInboxViewModel> weak = weakAs<LVMConcreteInboxViewModel>();
  enqueue(
      request,
      [weak, read, unread, weakConfiguration = std::weak_ptr<MXKOperationUndoConfiguration>(configuration)](
          const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weak.lock()) self->updateLinksOperationDidFail(operation, read, unread, weakConfiguration.lock());
      },
      KXTOperationEventFailed);
  if (configuration) {
    configuration->registerUndo();
    keepUndoConfiguration(configuration);
  }
}

void LVMConcreteInboxViewModel::updateLinksOperationDidFail(
    const std::shared_ptr<KXTOperation>& operation, const LinkMap& read, const LinkMap& unread,
    const std::shared_ptr<MXKOperationUndoConfiguration>& configuration) {
  lvm_lessonaryGeneral().error("Update links operation failed. Error: %{public}@", PFVerboseDescription(operation->error()));
  // The daemon kept the old flags: show them again, unless a later change
  // of the teacher's has set the flag since.
  for (const auto& [identifier, link] : read)
    if (link->isRead()) applyReadState(link, false);
  for (const auto& [identifier, link] : unread)
    if (!link->isRead()) applyReadState(link, true);
  if (configuration) {
    configuration->abort();
    dropUndoConfiguration(configuration);
  }
}

void LVMConcreteInboxViewModel::toggleReadStatusForItemsWithUndoManager(const std::vector<LVMInboxItemViewModelRef>& items,
                                                                       const std::shared_ptr<PFUndoManager>& undoManager) {
  PF_ASSERT_MAIN_THREAD();
  bool anyUnread = false;
  for (const auto& item : items) anyUnread = anyUnread || (item && item->isUnread());
  for (const auto& item : items) {
    if (!item) continue;
    if (!anyUnread) {
      PF_ASSERT(!item->isUnread(), "algortihm assumes we're marking unread only when all are read");
      item->markUnreadWithUndoManager(undoManager);
    } else if (item->isUnread()) {
      item->markReadWithUndoManager(undoManager);
    }
  }
}

// MARK: - Deletion with undo

void LVMConcreteInboxViewModel::deleteItemsWithUndoManager(const std::vector<LVMInboxItemViewModelRef>& items,
                                                          const std::shared_ptr<PFUndoManager>& undoManager) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(undoManager != nullptr);
  undoManager->beginUndoGrouping();
  undoManager->setActionName(items.size() == 1
                                 ? LVMLocalizedString("Delete Shared Item", "Delete shared item undo action title")
                                 : LVMLocalizedString("Delete Shared Items", "Delete shared item undo action title"));
  for (const auto& item : items)
    if (item) item->deleteItemWithUndoManager(undoManager);
  undoManager->endUndoGrouping();
}

void LVMConcreteInboxViewModel::itemViewModelWantsToDeleteItemUndoManager(const Row&, const MXKSharedLinkRef& link,
                                                                         const std::shared_ptr<PFUndoManager>& undoManager) {
  PF_ASSERT_MAIN_THREAD();
  if (!link || !link->identifier()) return;
  if (undoManager)
    tombstoneLinkUndoManager(*link->identifier(), undoManager);
  else
    enqueueDeleteRequestForLinkIdentifiers({*link->identifier()}, nullptr);
}

void LVMConcreteInboxViewModel::tombstoneLinkUndoManager(const PFUUID& identifier,
                                                        const std::shared_ptr<PFUndoManager>& undoManager) {
  PF_ASSERT(undoManager->isUndoing() || undoManager->isRedoing() || undoManager->groupingLevel() >= 1,
            "Hiding a shared item needs an open undo group (grouping level %ld)",
            static_cast<long>(undoManager->groupingLevel()));
  tombstonedLinkIdentifiers_.insert(identifier);
  setNeedsUpdateViewModels();
  auto configuration = registerUndoOfLink(
      identifier, undoManager, &LVMConcreteInboxViewModel::resurrectLinkUndoManager,
      [identifier](const std::shared_ptr<PFObject>& target, MXKOperationUndoConfiguration& configuration) {
        auto self = std::dynamic_pointer_cast<LVMConcreteInboxViewModel>(target);
        // Only a configuration still kept is withdrawn for a failure; one
        // whose undo step has run (and that goes now) leaves the item as the
        // later steps put it.
        if (!self || !self->keepsUndoConfiguration(configuration)) return;
        self->tombstonedLinkIdentifiers_.erase(identifier);
        self->setNeedsUpdateViewModels();
      });
  auto request = std::make_shared<MXKTrashSharedLinksRequest>();
  request->setLinkIdentifiers(std::set<PFUUID>{identifier});
  std::weak_ptr<LVMConcreteInboxViewModel> weak = weakAs<LVMConcreteInboxViewModel>();
  enqueue(
      request,
      [weak, weakConfiguration = std::weak_ptr<MXKOperationUndoConfiguration>(configuration)](
          const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weak.lock()) self->trashSharedItemsOperationDidFail(operation, weakConfiguration.lock());
      },
      KXTOperationEventFailed);
}

void LVMConcreteInboxViewModel::resurrectLinkUndoManager(const PFUUID& identifier,
                                                        const std::shared_ptr<PFUndoManager>& undoManager) {
  tombstonedLinkIdentifiers_.erase(identifier);
  setNeedsUpdateViewModels();
  registerUndoOfLink(identifier, undoManager, &LVMConcreteInboxViewModel::tombstoneLinkUndoManager, nullptr);
  auto request = std::make_shared<MXKUntrashSharedLinksRequest>();
  request->setLinkIdentifiers(std::set<PFUUID>{identifier});
  enqueue(request, nullptr, 0);
}

std::shared_ptr<MXKOperationUndoConfiguration> LVMConcreteInboxViewModel::registerUndoOfLink(
    const PFUUID& identifier, const std::shared_ptr<PFUndoManager>& undoManager, LinkStep step,
    MXKOperationUndoConfiguration::Handler abortHandler) {
  auto configuration = std::make_shared<MXKOperationUndoConfiguration>(
      undoManager, std::nullopt, weakAs<LVMConcreteInboxViewModel>(),
      [identifier, step](const std::shared_ptr<PFObject>& target, MXKOperationUndoConfiguration& configuration) {
        auto self = std::dynamic_pointer_cast<LVMConcreteInboxViewModel>(target);
        if (!self) return;
        ((*self).*step)(identifier, configuration.undoManager());
        self->retireUndoConfiguration(configuration);
      },
      std::move(abortHandler));
  configuration->registerUndo();
  keepUndoConfiguration(configuration);
  return configuration;
}

void LVMConcreteInboxViewModel::trashSharedItemsOperationDidFail(
    const std::shared_ptr<KXTOperation>& operation, const std::shared_ptr<MXKOperationUndoConfiguration>& configuration) {
  lvm_lessonaryGeneral().error("Trash links operation failed. Error: %{public}@", PFVerboseDescription(operation->error()));
  // Withdraws the undo step; the abort handler shows the item again. A
  // configuration already undone has nothing left to withdraw.
  if (!configuration) return;
  configuration->abort();
  dropUndoConfiguration(configuration);
}

void LVMConcreteInboxViewModel::keepUndoConfiguration(const std::shared_ptr<MXKOperationUndoConfiguration>& configuration) {
  undoConfigurations_.push_back(configuration);
}

bool LVMConcreteInboxViewModel::keepsUndoConfiguration(const MXKOperationUndoConfiguration& configuration) const {
  return std::any_of(undoConfigurations_.begin(), undoConfigurations_.end(),
                     [&](const auto& kept) { return kept.get() == &configuration; });
}

void LVMConcreteInboxViewModel::dropUndoConfiguration(const std::shared_ptr<MXKOperationUndoConfiguration>& configuration) {
  std::erase(undoConfigurations_, configuration);
}

void LVMConcreteInboxViewModel::retireUndoConfiguration(const MXKOperationUndoConfiguration& configuration) {
  auto found = std::find_if(undoConfigurations_.begin(), undoConfigurations_.end(),
                            [&](const auto& kept) { return kept.get() == &configuration; });
  if (found == undoConfigurations_.end()) return;
  // Its own undo step is running now: the configuration goes once it has.
  std::shared_ptr<MXKOperationUndoConfiguration> retired = *found;
  undoConfigurations_.erase(found);
  kxt_performBlockOnMainRunLoop([retired] {});
}

// MARK: - Deletion for good

void LVMConcreteInboxViewModel::enqueueDeleteRequestForLinkIdentifiers(const std::set<PFUUID>& identifiers,
                                                                       DeleteCompletion completion) {
  auto request = std::make_shared<MXKDeleteSharedLinksRequest>();
  request->setLinkIdentifiers(identifiers);
  std::set<PFUUID> hidden;
  for (const PFUUID& identifier : identifiers)
    if (tombstonedLinkIdentifiers_.count(identifier)) hidden.insert(identifier);
  std::weak_ptr<LVMConcreteInboxViewModel> weak = weakAs<LVMConcreteInboxViewModel>();
  auto operation = daemonProxy_->operationForRequest(request);
  // Without a target: the completion is owed even when the inbox has gone.
  operation->addTargetSelectorForOperationEvents(
      nullptr,
      [weak, hidden, completion = std::move(completion)](const std::shared_ptr<KXTOperation>& operation) {
        PFErrorRef error = operation->error();
        if (error)
          lvm_lessonaryGeneral().error("Delete shared items operation failed. Error: %{public}@", error->verboseDescription());
        if (auto self = weak.lock())
          for (const PFUUID& identifier : hidden) self->tombstonedLinkIdentifiers_.erase(identifier);
        if (completion) completion(error == nullptr);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void LVMConcreteInboxViewModel::deleteSharedItemsWithCompletion(DeleteCompletion completion) {
  PF_ASSERT_MAIN_THREAD();
  std::set<PFUUID> identifiers;
  std::size_t shown = 0;
  for (const auto& [identifier, record] : viewModelsBySharedLinkIdentifier_) {
    identifiers.insert(identifier);
    shown += tombstonedLinkIdentifiers_.count(identifier) ? 0 : 1;
  }
  if (!itemCountOfEndedClass_) itemCountOfEndedClass_ = shown;
  enqueueDeleteRequestForLinkIdentifiers(identifiers, std::move(completion));
}
