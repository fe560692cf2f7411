#pragma once
// What the inbox's rows show and do, and what a row asks of the inbox. A row
// performs nothing itself: marking, opening, deleting and revealing go to its
// delegate with the row's current link. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFUndoManager.h"

class LVMInboxItemViewModel;
class MXKImage;

using LVMInboxOpenCompletion = std::function<void(PFErrorRef error)>;

// One application that can open a row's item.
class LVMOpeningApplicationViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMOpeningApplicationViewModel() = default;
  virtual bool isDefaultApplication() const = 0;
  virtual const PFURL& url() const = 0;
  virtual const std::string& name() const = 0;
  virtual const std::shared_ptr<LVMInboxItemViewModel>& itemViewModel() const = 0;
  // The completion may be empty.
  virtual void openItemWithCompletion(LVMInboxOpenCompletion completion) = 0;
};

// "unread", "isSharedFile", "iconRequiresBorder", "iconRequiresShadow",
// "avatar", "localizedElapsedTime", "localizedShareActionDescription",
// "sharedItemMetadata" and "icon" are observable on the concrete row.
class LVMInboxItemViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMInboxItemViewModel() = default;
  virtual void markReadWithUndoManager(const std::shared_ptr<PFUndoManager>& undoManager) = 0;
  virtual void markUnreadWithUndoManager(const std::shared_ptr<PFUndoManager>& undoManager) = 0;
  // The completion is required.
  virtual void openItemWithCompletion(LVMInboxOpenCompletion completion) = 0;
  virtual void deleteItemWithUndoManager(const std::shared_ptr<PFUndoManager>& undoManager) = 0;
  virtual void revealInFilescope() = 0;

  virtual bool isUnread() const = 0;
  virtual const std::shared_ptr<MXKImage>& avatar() const = 0;
  virtual const std::string& localizedElapsedTime() const = 0;
  virtual const std::string& senderDisplayName() const = 0;
  virtual const std::string& localizedShareActionDescription() const = 0;
  virtual const std::string& sharedItemMetadata() const = 0;
  virtual bool isSharedFile() const = 0;
  virtual const std::shared_ptr<MXKImage>& icon() const = 0;
  virtual bool iconRequiresBorder() const = 0;
  virtual bool iconRequiresShadow() const = 0;
  // Made anew on every read: the default application first.
  virtual std::vector<std::shared_ptr<LVMOpeningApplicationViewModel>> openingApplications() = 0;
};

using LVMInboxItemViewModelRef = std::shared_ptr<LVMInboxItemViewModel>;

// The inbox, as its rows reach it; always called with the row and its
// current link.
class LVMConcreteInboxItemViewModel;
class LVMConcreteInboxItemViewModelDelegate {
 public:
  virtual ~LVMConcreteInboxItemViewModelDelegate() = default;
  virtual void itemViewModelWantsToMarkItemReadUndoManager(const std::shared_ptr<LVMConcreteInboxItemViewModel>& row,
                                                           const MXKSharedLinkRef& link, bool read,
                                                           const std::shared_ptr<PFUndoManager>& undoManager) = 0;
  // No application URL: the default application. The completion may be empty.
  virtual void itemViewModelWantsToOpenItemWithApplicationCompletion(
      const std::shared_ptr<LVMConcreteInboxItemViewModel>& row, const MXKSharedLinkRef& link,
      const std::optional<PFURL>& applicationURL, LVMInboxOpenCompletion completion) = 0;
  virtual void itemViewModelWantsToDeleteItemUndoManager(const std::shared_ptr<LVMConcreteInboxItemViewModel>& row,
                                                         const MXKSharedLinkRef& link,
                                                         const std::shared_ptr<PFUndoManager>& undoManager) = 0;
  virtual void itemViewModelWantsToRevealItem(const std::shared_ptr<LVMConcreteInboxItemViewModel>& row,
                                              const MXKSharedLinkRef& link) = 0;
};
