#pragma once
// The items-shared section of the class summary, which follows the class's
// inbox for as long as it lives (and keeps the ended class's figure) ("subtitle" and "hasContent" are
// observable), and the texts of the alert shown before leaving the summary
// deletes items not yet viewed. Main thread.

#include <memory>
#include <set>
#include <string>

#include "LessonaryViewModelKit/catalog_inbox/summary/LVMClassSummaryViewModels.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LVMConcreteInboxViewModel;

class LVMConcreteClassSummarySharedLinksViewModel : public PFObject,
                                                    public PFObservable,
                                                    public LVMClassSummarySectionViewModel {
 public:
  static std::shared_ptr<LVMConcreteClassSummarySharedLinksViewModel> initWithInboxViewModelDisplayOrder(
      std::shared_ptr<LVMConcreteInboxViewModel> inboxViewModel, std::uint64_t displayOrder);
  LVMConcreteClassSummarySharedLinksViewModel(std::shared_ptr<LVMConcreteInboxViewModel> inboxViewModel,
                                              std::uint64_t displayOrder);
  std::string className() const override { return "LVMConcreteClassSummarySharedLinksViewModel"; }

  const std::shared_ptr<LVMConcreteInboxViewModel>& inboxViewModel() const { return inboxViewModel_; }
  std::string title() const override;
  // "%lu items" with the number of items in the inbox, or, once the class
  // ended and its items were deleted, the number it had then.
  std::string subtitle() const override { return subtitle_; }
  std::string descriptiveText() const override;
  bool hasContent() const override { return hasContent_; }
  std::uint64_t displayOrder() const override { return displayOrder_; }
  // Asked of the inbox at each read.
  bool hasUnreadSharedLinks() const;

  std::shared_ptr<PFObject> copyObject() const override;
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void start();
  void inboxItemsDidChange();

  std::shared_ptr<LVMConcreteInboxViewModel> inboxViewModel_;
  std::uint64_t displayOrder_;
  std::string subtitle_;
  bool hasContent_ = false;
  PFCancelableRef observation_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

class LVMConcreteClassSummarySharedLinksDeletionViewModel : public PFObject, public LVMAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  std::string className() const override { return "LVMConcreteClassSummarySharedLinksDeletionViewModel"; }
  std::string title() const override;
  std::string subtitle() const override;
  std::string firstButtonTitle() const override;
  std::optional<std::string> secondButtonTitle() const override;
  std::shared_ptr<PFObject> copyObject() const override {
    return std::make_shared<LVMConcreteClassSummarySharedLinksDeletionViewModel>();
  }
};
