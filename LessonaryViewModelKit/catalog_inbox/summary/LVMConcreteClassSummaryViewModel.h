#pragma once
// The end-of-class summary: its three sections (app usage, items shared,
// students), whether it has anything to show, the confirmation before it is
// left while a shared item is unread, and its dismissal through the app's
// delegate; and the provider that fetches the class-session activity from
// the daemon and builds it. Main thread.

#include <functional>
#include <memory>
#include <string>

#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryAppsViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummarySharedLinksViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryStudentsViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteDestructiveAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMViewModelProvider.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"

class LVMConcreteClassSummaryViewModel;
class LVMConcreteInboxViewModel;

class LVMClassSummaryViewModelDelegate {
 public:
  virtual ~LVMClassSummaryViewModelDelegate() = default;
  virtual void classSummaryWantsToDismiss(const std::shared_ptr<LVMConcreteClassSummaryViewModel>& summary) = 0;
};

// What the summary reads of the class-session screen that asks for it.
class LVMClassSummarySessionSource {
 public:
  virtual ~LVMClassSummarySessionSource() = default;
  virtual FWFControlGroupIdentifierRef courseIdentifier() const = 0;
  virtual std::shared_ptr<LVMConcreteInboxViewModel> inboxViewModel() const = 0;
};

// The sections' descriptive texts, for use outside them.
class LVMClassSummaryStrings {
 public:
  static std::string clickOnAppSummary();
  static std::string clickOnStudentSummary();
};

class LVMConcreteClassSummaryViewModel : public PFObject, public LVMViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; choosing it tells its delegate");

 public:
  LVMConcreteClassSummaryViewModel(std::shared_ptr<MXKClassSessionActivity> classSessionActivity,
                                   std::shared_ptr<MXKClassMemberLookupTable> classMemberLookupTable,
                                   std::shared_ptr<LVMConcreteInboxViewModel> inboxViewModel);
  std::string className() const override { return "LVMConcreteClassSummaryViewModel"; }

  const std::shared_ptr<MXKClassSessionActivity>& classSessionActivity() const { return classSessionActivity_; }
  const std::shared_ptr<MXKClassMemberLookupTable>& classMemberLookupTable() const { return classMemberLookupTable_; }
  const std::shared_ptr<LVMConcreteClassSummaryAppsViewModel>& appsViewModel() const { return appsViewModel_; }
  const std::shared_ptr<LVMConcreteClassSummarySharedLinksViewModel>& sharedLinksViewModel() const {
    return sharedLinksViewModel_;
  }
  const std::shared_ptr<LVMConcreteClassSummaryStudentsViewModel>& studentsViewModel() const { return studentsViewModel_; }
  // A new alert model on every read.
  std::shared_ptr<LVMConcreteClassSummarySharedLinksDeletionViewModel> sharedLinksDeletionViewModel() const;
  // Fixed at creation.
  bool hasContent() const { return hasContent_; }
  std::shared_ptr<LVMClassSummaryViewModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMClassSummaryViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

  // Nothing while every shared item has been viewed; else the alert whose
  // confirmation leaves the summary and then calls the completion (may be
  // empty) with true. Cancelling calls neither.
  std::shared_ptr<LVMConcreteDestructiveAlertViewModel> summaryWillEndAlertViewModelWithConfirmationCompletion(
      std::function<void(bool)> completion);
  void exitClassSummary();

  // Copying a summary is a programming error.
  std::shared_ptr<PFObject> copyObject() const override;

 private:
  std::shared_ptr<MXKClassSessionActivity> classSessionActivity_;
  std::shared_ptr<MXKClassMemberLookupTable> classMemberLookupTable_;
  std::shared_ptr<LVMConcreteClassSummaryAppsViewModel> appsViewModel_;
  std::shared_ptr<LVMConcreteClassSummarySharedLinksViewModel> sharedLinksViewModel_;
  std::shared_ptr<LVMConcreteClassSummaryStudentsViewModel> studentsViewModel_;
  bool hasContent_ = false;
  std::weak_ptr<LVMClassSummaryViewModelDelegate> delegate_;
};

class LVMConcreteClassSummaryViewModelProvider : public LVMViewModelProvider {
 public:
  using Completion = std::function<void(const std::shared_ptr<LVMConcreteClassSummaryViewModel>& summary)>;
  using LVMViewModelProvider::LVMViewModelProvider;
  std::string className() const override { return "LVMConcreteClassSummaryViewModelProvider"; }

  // Returns at once; the completion runs once, later, on the main thread,
  // with the summary, or with nothing when the fetch failed or there is
  // nothing to show.
  void classSummaryViewModelForClassSessionViewModelClassMemberProviderDelegateCompletion(
      const LVMClassSummarySessionSource& session, std::shared_ptr<MXKClassMemberProviding> classMemberProvider,
      std::weak_ptr<LVMClassSummaryViewModelDelegate> delegate, Completion completion);
};
