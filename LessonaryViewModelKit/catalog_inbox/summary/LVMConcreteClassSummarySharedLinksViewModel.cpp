/*
 * Keeps the items-shared section of the class summary in step with an inbox and supplies the fixed
 * texts of the alert about leaving. The factory makes the section and then calls start(), which
 * registers an observer on the inbox's rows; that observer leads to inboxItemsDidChange(), where
 * the count becomes the stored subtitle and content flag. Observers are told only when one of
 * those two differs from what is stored. Titles and descriptive texts are looked up at each call,
 * and the unread check reads the inbox directly. The alert class has no link to the inbox and
 * holds no state.
 */
#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummarySharedLinksViewModel.h"

#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxViewModel.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "platform/foundation/PFAssert.h"

// The keys match, character for character, the strings passed to LVMLocalizedString further down,
// so a change of wording has to be made in both places.
LVM_LOCALIZED_TABLE("Localizable",
                    {{"Items Shared", "Items Shared"},
                     {"Double-click on an item that a student shared during class to open it.",
                      "Double-click on an item that a student shared during class to open it."},
                     {"Leave Class Summary?", "Leave Class Summary?"},
                     {"There are shared items that have not been viewed. Leaving the class summary will delete them.",
                      "There are shared items that have not been viewed. Leaving the class summary will delete them."},
                     {"Leave", "Leave"},
                     {"Cancel", "Cancel"}});
// A count of 1 gives "1 item"; 0 and 2 take the "other" form, "0 items" and "2 items".
LVM_LOCALIZED_PLURALS("Localizable", {{"%lu items", {{"one", "%lu item"}, {"other", "%lu items"}}}});

std::shared_ptr<LVMConcreteClassSummarySharedLinksViewModel>
LVMConcreteClassSummarySharedLinksViewModel::initWithInboxViewModelDisplayOrder(
    std::shared_ptr<LVMConcreteInboxViewModel> inboxViewModel, std::uint64_t displayOrder) {
  auto section = std::make_shared<LVMConcreteClassSummarySharedLinksViewModel>(std::move(inboxViewModel), displayOrder);
  // Has to follow make_shared: start() takes a weak pointer to the section, which needs a shared
  // owner, so the constructor cannot do this itself.
  section->start();
  return section;
}

LVMConcreteClassSummarySharedLinksViewModel::LVMConcreteClassSummarySharedLinksViewModel(
    std::shared_ptr<LVMConcreteInboxViewModel> inboxViewModel, std::uint64_t displayOrder)
    : inboxViewModel_(std::move(inboxViewModel)), displayOrder_(displayOrder) {
  // Tests the member, as the parameter has already been moved from.
  PF_PARAMETER_ASSERT(inboxViewModel_ != nullptr);
  // Matches hasContent_ being false, so an inbox that is empty at the first call of
  // inboxItemsDidChange() causes no announcement.
  subtitle_ = LVMLocalizedStringsDictBridge("%lu items", {0ul});
}

void LVMConcreteClassSummarySharedLinksViewModel::start() {
  // The section keeps the observation, so a strong pointer in the handler could tie the two into a
  // cycle; with a weak one, a call after the section is gone does nothing.
  std::weak_ptr<LVMConcreteClassSummarySharedLinksViewModel> weak = weakAs<LVMConcreteClassSummarySharedLinksViewModel>();
  observation_ = inboxViewModel_->addObserver("inboxItemViewModels", PFKeyValueObservingOptionInitial,
                                              [weak](const PFKeyValueChange& change) {
                                                // A prior notice comes before the change, when the
                                                // inbox would still give the old count.
                                                if (change.isPrior) return;
                                                if (auto self = weak.lock()) self->inboxItemsDidChange();
                                              });
}

void LVMConcreteClassSummarySharedLinksViewModel::inboxItemsDidChange() {
  // Once the class has ended its items are deleted; the summary of that
  // class still says how many were shared in it.
  const std::size_t count = inboxViewModel_->itemCountOfEndedClass().value_or(inboxViewModel_->rows().size());
  // With 3 rows the flag turns true and the subtitle becomes "3 items". If the class then ends
  // with a kept count of 3, the emptied rows are ignored, both comparisons find no difference and
  // nothing is announced.
  if ((count > 0) != hasContent_) setValueAnnouncing("hasContent", hasContent_, count > 0);
  std::string text = LVMLocalizedStringsDictBridge("%lu items", {static_cast<unsigned long>(count)});
  if (text != subtitle_) setValueAnnouncing("subtitle", subtitle_, std::move(text));
}

std::string LVMConcreteClassSummarySharedLinksViewModel::title() const {
  return LVMLocalizedString("Items Shared", "Title of Items Shared class summary section");
}

std::string LVMConcreteClassSummarySharedLinksViewModel::descriptiveText() const {
  return LVMLocalizedString("Double-click on an item that a student shared during class to open it.",
                            "Descriptive text of the Items Shared class summary section. Here 'class' refers to a "
                            "learning session.");
}

// Goes by the rows present now, not by the kept count, so it is false once the rows are gone even
// while the subtitle still names a number.
bool LVMConcreteClassSummarySharedLinksViewModel::hasUnreadSharedLinks() const {
  for (const auto& row : inboxViewModel_->rows())
    if (row->isUnread()) return true;
  return false;
}

std::shared_ptr<PFObject> LVMConcreteClassSummarySharedLinksViewModel::copyObject() const {
  // Uses the factory so that the copy observes the same inbox on its own; the constructor alone
  // would leave it at "0 items".
  return initWithInboxViewModelDisplayOrder(inboxViewModel_, displayOrder_);
}

const LVMObservableKeyTable& LVMConcreteClassSummarySharedLinksViewModel::observableKeys() {
  using Section = LVMConcreteClassSummarySharedLinksViewModel;
  static const LVMObservableKeyTable table = LVMObservableKeyList<Section>()
                                                 .key("subtitle", &Section::subtitle)
                                                 .key("hasContent", &Section::hasContent)
                                                 .key("title", &Section::title)
                                                 .key("descriptiveText", &Section::descriptiveText)
                                                 .key("displayOrder", &Section::displayOrder)
                                                 .done("LVMConcreteClassSummarySharedLinksViewModel");
  return table;
}

PFValue LVMConcreteClassSummarySharedLinksViewModel::valueForKey(std::string_view key) const {
  // The key table answers first, and keys it doesn't know go on to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteClassSummarySharedLinksViewModel::keyPathsForValuesAffectingKey(
    std::string_view key) const {
  keys_.keyWillBeObserved(key);
  // No key is declared as depending on another: changes to the stored values are announced under
  // their own names.
  return {};
}

// MARK: - Deletion alert

std::string LVMConcreteClassSummarySharedLinksDeletionViewModel::title() const {
  return LVMLocalizedString("Leave Class Summary?",
                            "The title of the alert verifying the user wants to leave the class summary view. Here "
                            "'class' refers to a learning session.");
}

std::string LVMConcreteClassSummarySharedLinksDeletionViewModel::subtitle() const {
  return LVMLocalizedString(
      "There are shared items that have not been viewed. Leaving the class summary will delete them.",
      "The description text of an alert indicating that there are one or more items shared from students that have not "
      "been read yet and they will be deleted. Here 'class' refers to a learning session.");
}

std::string LVMConcreteClassSummarySharedLinksDeletionViewModel::firstButtonTitle() const {
  return LVMLocalizedString("Leave", "The text on the leave button that confirms a user wants to leave the class summary view");
}

// The type allows an alert with one button, but this one always gives a second, the choice to
// stay.
std::optional<std::string> LVMConcreteClassSummarySharedLinksDeletionViewModel::secondButtonTitle() const {
  return LVMLocalizedString("Cancel",
                            "The text on the cancel button that indicates a user wants to stay on the class summary view");
}
