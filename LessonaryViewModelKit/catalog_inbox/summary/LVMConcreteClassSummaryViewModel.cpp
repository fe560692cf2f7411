/*
 * Builds the end-of-class summary from a fetched class-session activity. The provider queues the
 * daemon request in the background; when it finishes, the activity, a member lookup table and the
 * inbox become a summary, which reaches the caller only if one of its sections has content. The
 * summary creates its three sections in its constructor and keeps them for its lifetime. Leaving
 * it goes through a weakly held delegate, either directly or after the unread-items alert is
 * confirmed.
 */
#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryViewModel.h"

#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxViewModel.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/classsession/MXKFetchClassSessionActivityResultObject.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"

std::string LVMClassSummaryStrings::clickOnAppSummary() {
  return LVMLocalizedString("Click on an app to see which students opened it during class.",
                            "Descriptive text of App Usage class summary section. Here 'class' refers to a learning "
                            "session.");
}

std::string LVMClassSummaryStrings::clickOnStudentSummary() {
  return LVMLocalizedString("Click on a student to see which apps they opened during class.",
                            "Descriptive text of Students class summary section. Here 'class' refers to a learning "
                            "session.");
}

LVMConcreteClassSummaryViewModel::LVMConcreteClassSummaryViewModel(
    std::shared_ptr<MXKClassSessionActivity> classSessionActivity,
    std::shared_ptr<MXKClassMemberLookupTable> classMemberLookupTable, std::shared_ptr<LVMConcreteInboxViewModel> inboxViewModel)
    : classSessionActivity_(std::move(classSessionActivity)), classMemberLookupTable_(std::move(classMemberLookupTable)) {
  // The check reads the member because the parameter of nearly the same name has been moved from
  // and is null by now. The inbox parameter was not moved, so it is checked directly.
  PF_PARAMETER_ASSERT(classSessionActivity_ != nullptr);
  PF_PARAMETER_ASSERT(inboxViewModel != nullptr);
  // The trailing 0, 1 and 2 number the sections in order: apps, shared links, students. Apps and
  // students read the same activity and lookup table, while shared links come from the inbox.
  appsViewModel_ = std::make_shared<LVMConcreteClassSummaryAppsViewModel>(classSessionActivity_, classMemberLookupTable_, 0);
  sharedLinksViewModel_ = LVMConcreteClassSummarySharedLinksViewModel::initWithInboxViewModelDisplayOrder(inboxViewModel, 1);
  studentsViewModel_ = std::make_shared<LVMConcreteClassSummaryStudentsViewModel>(classSessionActivity_, classMemberLookupTable_, 2);
  // Needs all three sections to exist. One with content is enough, and the provider drops the
  // summary when this is false.
  hasContent_ = appsViewModel_->hasContent() || sharedLinksViewModel_->hasContent() || studentsViewModel_->hasContent();
}

std::shared_ptr<LVMConcreteClassSummarySharedLinksDeletionViewModel>
LVMConcreteClassSummaryViewModel::sharedLinksDeletionViewModel() const {
  return std::make_shared<LVMConcreteClassSummarySharedLinksDeletionViewModel>();
}

std::shared_ptr<LVMConcreteDestructiveAlertViewModel>
LVMConcreteClassSummaryViewModel::summaryWillEndAlertViewModelWithConfirmationCompletion(std::function<void(bool)> completion) {
  PF_ASSERT_MAIN_THREAD();
  if (!sharedLinksViewModel_->hasUnreadSharedLinks()) return nullptr;
  // The alert may outlive the summary, so it holds it weakly and does not keep it alive.
  std::weak_ptr<LVMConcreteClassSummaryViewModel> weak = weakAs<LVMConcreteClassSummaryViewModel>();
  return std::make_shared<LVMConcreteDestructiveAlertViewModel>(sharedLinksDeletionViewModel(),
                                                                [weak, completion = std::move(completion)] {
                                                                  // The dismissal comes before the caller's
                                                                  // completion. If the summary is gone by then, the
                                                                  // dismissal is skipped but the completion still gets
                                                                  // true.
                                                                  if (auto self = weak.lock()) self->exitClassSummary();
                                                                  if (completion) completion(true);
                                                                });
}

void LVMConcreteClassSummaryViewModel::exitClassSummary() {
  // With the delegate gone this does nothing. The summary must be owned by a shared pointer, as it
  // passes itself on.
  if (auto delegate = delegate_.lock()) delegate->classSummaryWantsToDismiss(sharedAs<LVMConcreteClassSummaryViewModel>());
}

std::shared_ptr<PFObject> LVMConcreteClassSummaryViewModel::copyObject() const {
  PFFatal("LVMConcreteClassSummaryViewModel should not be copied");
}

void LVMConcreteClassSummaryViewModelProvider::classSummaryViewModelForClassSessionViewModelClassMemberProviderDelegateCompletion(
    const LVMClassSummarySessionSource& session, std::shared_ptr<MXKClassMemberProviding> classMemberProvider,
    std::weak_ptr<LVMClassSummaryViewModelDelegate> delegate, Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(completion != nullptr);
  PF_PARAMETER_ASSERT(daemonProxy() != nullptr);
  // Read now, because the session is only a reference and may not exist when the fetch ends. The
  // captured pointer keeps the inbox alive until then.
  auto inbox = session.inboxViewModel();
  auto request = std::make_shared<MXKFetchClassSessionActivityRequest>();
  request->setCourseIdentifier(session.courseIdentifier());
  auto fetch = daemonProxy()->operationForRequest(request);
  // Without a target: the provider keeps nothing between requests, and the
  // completion is owed however the fetch ends.
  fetch->addTargetSelectorForOperationEvents(
      nullptr,
      [inbox, classMemberProvider = std::move(classMemberProvider), delegate = std::move(delegate),
       completion = std::move(completion)](const std::shared_ptr<KXTOperation>& operation) {
        if (auto error = operation->error()) {
          lvm_lessonaryGeneral().error("Fetch class session activity operation failed: %{public}@", error->verboseDescription());
          return completion(nullptr);
        }
        // The cast gives null for a missing result or one of another type, and both end as an
        // absent activity.
        auto result = std::dynamic_pointer_cast<MXKFetchClassSessionActivityResultObject>(operation->resultObject());
        auto activity = result ? result->classSessionActivity() : nullptr;
        // The summary's constructor asserts on a null activity or inbox, so both are turned into
        // an empty answer first.
        if (!activity || !inbox) return completion(nullptr);
        auto lookupTable = std::make_shared<MXKClassMemberLookupTable>(classMemberProvider);
        auto summary = std::make_shared<LVMConcreteClassSummaryViewModel>(activity, lookupTable, inbox);
        // Set before the completion runs, so the caller receives a summary that can already be
        // dismissed.
        summary->setDelegate(delegate);
        completion(summary->hasContent() ? summary : nullptr);
      },
      KXTOperationEventFinished);
  // Queued last, once the finish handler is attached, so that even a fetch that ends at once is
  // reported.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetch);
}
