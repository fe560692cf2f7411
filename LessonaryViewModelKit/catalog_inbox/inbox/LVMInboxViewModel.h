#pragma once
// The teacher's inbox as the inbox window and the class-session toolbar's
// inbox button read it. Main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMInboxItemViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"

// "inboxItemViewModels" is observable with indexed changes, "title" with
// the unread count.
class LVMInboxViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMInboxViewModel() = default;
  virtual std::string title() const = 0;
  // The visible rows, newest first.
  virtual std::vector<LVMInboxItemViewModelRef> inboxItemViewModels() const = 0;
  // One undoable step for all of them; the undo manager is required.
  virtual void deleteItemsWithUndoManager(const std::vector<LVMInboxItemViewModelRef>& items,
                                          const std::shared_ptr<PFUndoManager>& undoManager) = 0;
  // Marks the unread ones read, or, when none is unread, all of them unread.
  virtual void toggleReadStatusForItemsWithUndoManager(const std::vector<LVMInboxItemViewModelRef>& items,
                                                       const std::shared_ptr<PFUndoManager>& undoManager) = 0;
};

// All four are observable.
class LVMInboxButtonViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMInboxButtonViewModel() = default;
  // The unread count, "…" from 100 on, empty text for none.
  virtual std::string itemCountText() const = 0;
  virtual bool shouldEnableInboxButton() const = 0;
  virtual std::int64_t unreadCount() const = 0;
  virtual bool wantsAttention() const = 0;
};

// What the inbox asks of the class-session screen that made it.
class LVMLoggingPrefixProviding {
 public:
  virtual ~LVMLoggingPrefixProviding() = default;
  virtual std::string loggingPrefix() const = 0;
};
