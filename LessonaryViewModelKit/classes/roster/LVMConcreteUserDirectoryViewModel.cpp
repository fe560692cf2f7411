/*
 * Backs a roster picker that pages through a user directory, keeps a sorted selection and commits
 * it either through a delegate (teachers) or as an add request for a course (students). A search
 * replaces the directory iterator and queues a background fetch; each finished page is added to
 * the searched items and published through a difference engine that turns items into row view
 * models. Row toggles come back as delegate calls that change the selection and republish the
 * rows. The stored operation pointers tell current work from stale. Instances come from make(),
 * because publishing needs the engine it builds.
 */
#include "LessonaryViewModelKit/classes/roster/LVMConcreteUserDirectoryViewModel.h"

#include <algorithm>
#include <cmath>

#include "LessonaryViewModelKit/classes/roster/LVMFetchMoreUserDirectoryUsersOperation.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteDestructiveAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKFilteringUserDirectory.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/LSKStringAdditions.h"

// Gives the readable text for the one lookup key used here that is not itself display text; the
// other lookups pass their English wording as the key.
LVM_LOCALIZED_TABLE("Localizable", {{"USER_DIRECTORY_ADDED_USERS_SEGMENT_TITLE", "Selected"}});

namespace {

// An absent name compares like an empty one, so it sorts before any non-empty name. The comparison
// is by character code, not by locale: "Zoe" comes before "adam" because capitals have lower
// codes.
PFComparisonResult lvmComparePlain(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  const int order = a.value_or("").compare(b.value_or(""));
  return order < 0 ? PFComparisonResult::Ascending
                   : (order > 0 ? PFComparisonResult::Descending : PFComparisonResult::Same);
}

// The alert of the too-many selection and of a failed add.
std::shared_ptr<LVMErrorAlertViewModel> lvmErrorAlert(std::string title, std::string subtitle,
                                                      std::function<void()> acknowledge) {
  return std::make_shared<LVMConcreteErrorAlertViewModel>(std::move(title), std::move(subtitle), std::move(acknowledge));
}

}  // namespace

// --- Making.

LVMConcreteUserDirectoryViewModel::LVMConcreteUserDirectoryViewModel(Configuration configuration)
    : configuration_(std::move(configuration)),
      itemComparator_(makeItemComparatorSortingGivenNameFirst(configuration_.emphasizeGivenName)),
      displayNameCache_(configuration_.emphasizeGivenName) {
  PF_PARAMETER_ASSERT(configuration_.userDirectory != nullptr);
  // Searches go through this wrapper instead of the configured directory, so the identifiers to
  // leave out are handled below the paging code.
  userDirectory_ = std::make_shared<MXKFilteringUserDirectory>(configuration_.userDirectory,
                                                               configuration_.filteredUserIdentifiers);
  for (const auto& user : configuration_.preselectedUsers) {
    auto item = LVMUserDirectoryItem::userItemWithUser(user);
    // A user given twice is kept once, the first record winning. The identifier set and the item
    // vector must always describe the same users, since selection checks read the set while limits
    // and commits read the vector.
    if (!selectedUserIdentifiers_.insert(item->identifier()).second) continue;
    selectedUserItems_.push_back(std::move(item));
  }
  // userViewModelDidChangeSelection inserts by binary search with this same comparator, so the
  // vector has to be in order from the start.
  std::stable_sort(selectedUserItems_.begin(), selectedUserItems_.end(), [this](const auto& a, const auto& b) {
    return itemComparator_(*a, *b) == PFComparisonResult::Ascending;
  });
  selectionDetailText_ = "";
  setSelectionDetailTextForCount(selectedUserIdentifiers_.size());
  userDirectoryIterator_ = iteratorFor(std::nullopt);
}

LVMConcreteUserDirectoryViewModel::~LVMConcreteUserDirectoryViewModel() {
  // A fetch still running has nobody left to take its page; its end handler holds only a weak
  // pointer and does nothing once the picker is gone.
  if (fetchMoreUsersOperation_) fetchMoreUsersOperation_->cancel();
}

std::shared_ptr<LVMConcreteUserDirectoryViewModel> LVMConcreteUserDirectoryViewModel::make(Configuration configuration) {
  auto picker = std::make_shared<LVMConcreteUserDirectoryViewModel>(std::move(configuration));
  // The engine's callbacks capture a weak pointer to the picker, which exists only once a
  // shared_ptr owns it, so this cannot be done in the constructor. Until it has run,
  // differenceEngine_ is null and publish() must not be called.
  picker->makeArrayDifferenceEngine();
  return picker;
}

std::shared_ptr<LVMConcreteUserDirectoryViewModel> LVMConcreteUserDirectoryViewModel::studentsViewModel(
    MXKUserDirectoryRef directory, std::set<std::string> filteredUserIdentifiers, std::shared_ptr<MXKCourse> course,
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, bool showGivenNameFirst, bool emphasizeGivenName,
    std::int64_t pageSize) {
  Configuration configuration;
  configuration.userDirectory = std::move(directory);
  configuration.filteredUserIdentifiers = std::move(filteredUserIdentifiers);
  configuration.showGivenNameFirst = showGivenNameFirst;
  configuration.emphasizeGivenName = emphasizeGivenName;
  configuration.pageSize = pageSize;
  configuration.maxSelectedUserCount = kMaxSelectedStudents;
  configuration.course = std::move(course);
  configuration.requestPerformer = std::move(requestPerformer);
  auto picker = make(std::move(configuration));
  // Searching for nothing loads the first page of the whole directory. The fetch is only queued
  // here, so the caller gets the picker before any rows arrive.
  picker->search(std::nullopt);
  return picker;
}

std::shared_ptr<LVMConcreteUserDirectoryViewModel> LVMConcreteUserDirectoryViewModel::mentorixViewModel(
    MXKUserDirectoryRef directory, const std::vector<std::shared_ptr<MXKStudent>>& preselectedUsers,
    std::shared_ptr<MXKStudent> currentUser, std::weak_ptr<LVMConcreteUserDirectoryViewModelDelegate> delegate,
    bool showGivenNameFirst, bool emphasizeGivenName, std::int64_t pageSize) {
  // Callers must be ready for a null picker: a preselection above the limit is refused outright
  // rather than cut down. Exactly the limit is accepted, though no further teacher can then be
  // selected.
  if (static_cast<std::int64_t>(preselectedUsers.size()) > kMaxSelectedMentorixs) return nullptr;
  Configuration configuration;
  configuration.userDirectory = std::move(directory);
  configuration.preselectedUsers = preselectedUsers;
  configuration.showGivenNameFirst = showGivenNameFirst;
  configuration.emphasizeGivenName = emphasizeGivenName;
  configuration.pageSize = pageSize;
  configuration.maxSelectedUserCount = kMaxSelectedMentorixs;
  configuration.currentUser = std::move(currentUser);
  configuration.delegate = std::move(delegate);
  configuration.isMentorixDirectory = true;
  auto picker = make(std::move(configuration));
  picker->search(std::nullopt);
  return picker;
}

std::shared_ptr<LVMConcreteUserDirectoryViewModel> LVMConcreteUserDirectoryViewModel::copy() const {
  // The copy starts from the configuration, so it has the original preselected users and not the
  // current selection, search text or loaded rows. No search is started either; the caller has to
  // do that.
  return make(configuration_);
}

MXKUserDirectoryIteratorRef LVMConcreteUserDirectoryViewModel::iteratorFor(const std::optional<std::string>& text) {
  // The cast to an unsigned size would turn a negative page size into a huge one, so it is raised
  // to 0 first.
  return userDirectory_->iteratorForSearchStringSortingGivenNameFirstPageSize(
      text, configuration_.emphasizeGivenName, static_cast<std::size_t>(std::max<std::int64_t>(configuration_.pageSize, 0)));
}

// --- Order and paging arithmetic.

LVMConcreteUserDirectoryViewModel::ItemComparator LVMConcreteUserDirectoryViewModel::makeItemComparatorSortingGivenNameFirst(
    bool givenNameFirst) {
  // The loading row sorts behind every user, whatever the names; this check must come first
  // because that row has no user to compare. Users go by the leading name, then the other name,
  // then vorelID. With the given name first, Ann Lee and Ann Moss tie on "Ann" and "Lee" puts the
  // first one ahead.
  return [givenNameFirst](const LVMUserDirectoryItem& a, const LVMUserDirectoryItem& b) {
    const bool aActivity = a.itemType() == LVMUserDirectoryItem::Type::activityIndicator;
    const bool bActivity = b.itemType() == LVMUserDirectoryItem::Type::activityIndicator;
    if (aActivity || bActivity) {
      if (aActivity && bActivity) return PFComparisonResult::Same;
      return aActivity ? PFComparisonResult::Descending : PFComparisonResult::Ascending;
    }
    const MXKStudent& x = *a.backingUser();
    const MXKStudent& y = *b.backingUser();
    const auto& xPrimary = givenNameFirst ? x.givenName() : x.familyName();
    const auto& yPrimary = givenNameFirst ? y.givenName() : y.familyName();
    const auto& xOther = givenNameFirst ? x.familyName() : x.givenName();
    const auto& yOther = givenNameFirst ? y.familyName() : y.givenName();
    PFComparisonResult order = lvmComparePlain(xPrimary, yPrimary);
    if (order == PFComparisonResult::Same) order = lvmComparePlain(xOther, yOther);
    if (order == PFComparisonResult::Same) order = lvmComparePlain(x.vorelID(), y.vorelID());
    return order;
  };
}

std::int64_t LVMConcreteUserDirectoryViewModel::requestMoreIndexForCurrentItemCount(std::int64_t count,
                                                                                    std::int64_t pageSize) {
  // Picks the row whose display asks for the next page, three quarters of the way into the last
  // page loaded. With pages of 50, the first page gives 50 - 50 + 37 = 37 and the second 100 - 50
  // + 37 = 87 (37.5 is truncated). A short list gives a negative index, such as 3 - 50 + 37 = -10,
  // which no row has.
  const double index = static_cast<double>(count) - static_cast<double>(pageSize) +
                       std::trunc(static_cast<double>(pageSize) * 0.75);
  return static_cast<std::int64_t>(std::trunc(index));
}

// --- Texts.

std::string LVMConcreteUserDirectoryViewModel::title() const {
  return isMentorixDirectory() ? LVMLocalizedString("Teachers", "Title of the teacher picker")
                               : LVMLocalizedString("Add Students", "Title of the add-students picker");
}

std::string LVMConcreteUserDirectoryViewModel::finishButtonTitle() const {
  return isMentorixDirectory() ? LVMLocalizedString("Update", "Button that keeps the chosen teachers")
                               : LVMLocalizedString("Add", "Button that adds the selected students to the class");
}

std::string LVMConcreteUserDirectoryViewModel::cancelButtonTitle() const {
  return LVMLocalizedString("Cancel", "Button that closes the roster picker without changes");
}

std::string LVMConcreteUserDirectoryViewModel::userSearchFieldPlaceholderText() const {
  return LVMLocalizedString("Search", "Placeholder of the roster picker's search field");
}

std::string LVMConcreteUserDirectoryViewModel::noUsersDetailText() const {
  return isMentorixDirectory() ? LVMLocalizedString("No Teachers", "The teacher picker lists nobody")
                               : LVMLocalizedString("No Students", "The student picker lists nobody");
}

std::vector<std::string> LVMConcreteUserDirectoryViewModel::selectedModeControlStateNames() const {
  // The order matters: selectModeAtIndex takes 0 for the full list and 1 for the selected one.
  std::string all = LVMLocalizedString("All", "Segment of the roster picker listing every match");
  std::string selected = isMentorixDirectory()
                             ? LVMLocalizedString("Added", "Segment of the teacher picker listing the chosen teachers")
                             : LVMLocalizedString("USER_DIRECTORY_ADDED_USERS_SEGMENT_TITLE",
                                                  "Segment of the student picker listing the selected students");
  return {std::move(all), std::move(selected)};
}

void LVMConcreteUserDirectoryViewModel::setSelectionDetailTextForCount(std::size_t count) {
  const std::string format = isMentorixDirectory()
                                 ? LVMLocalizedString("%ld teachers added", "How many teachers are chosen")
                                 : LVMLocalizedString("%ld students selected", "How many students are selected");
  // The format expects a long, hence the cast; passing the size_t directly would not match %ld on
  // every platform.
  set<std::string>("selectionDetailText", selectionDetailText_, PFFormat(format, static_cast<long>(count)));
}

// --- Derived values.

bool LVMConcreteUserDirectoryViewModel::isFinishButtonEnabled() const {
  // Teachers can be saved at any time, as the picker refuses to drop the last one. Students need
  // at least one selection and no add under way, which also keeps the button off while a request
  // runs.
  if (isMentorixDirectory()) return true;
  return !selectedUserItems_.empty() && updateUsersForCourseOperation_ == nullptr;
}

bool LVMConcreteUserDirectoryViewModel::isUserListVisible() const {
  // Looks at the whole selection, not at the part that matches the search text, so a selected-mode
  // search without matches leaves the list on screen.
  const auto& list = filteredToSelectedUsers_ ? selectedUserItems_ : searchedUserItems_;
  return !list.empty() || searching_;
}

bool LVMConcreteUserDirectoryViewModel::isNoUsersDetailTextVisible() const {
  return filteredToSelectedUsers_ ? filteredSelectedUserItems().empty() : searchedUserItems_.empty();
}

bool LVMConcreteUserDirectoryViewModel::isUserSelected(const MXKStudent& user) const {
  return selectedUserIdentifiers_.count(user.studentIdentifier()) > 0;
}

bool LVMConcreteUserDirectoryViewModel::isUserEnabled(const MXKStudent& user) const {
  // The only teacher left cannot be switched off. With two selected both rows are enabled; after
  // one is removed, the other becomes disabled at the next republish, which is why each selection
  // change reloads the rows.
  return !(isMentorixDirectory() && selectedUserIdentifiers_.size() == 1 && isUserSelected(user));
}

const LVMObservableKeyTable& LVMConcreteUserDirectoryViewModel::observableKeys() {
  using Picker = LVMConcreteUserDirectoryViewModel;
  // One table serves all pickers. A derived key is told to observers through the stored keys
  // listed beside it, so a getter that starts to read another stored value needs that key added to
  // its list, or observers keep an outdated result.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Picker>()
          // Stored: each setter announces its own change.
          .key("itemViewModels", [](const Picker& picker) { return picker.itemViewModels_.value(); })
          .key("searchedUserItems", &Picker::searchedUserItems)
          .key("selectedUserItems", &Picker::selectedUserItems)
          .key("selectedUserIdentifiers",
               [](const Picker& picker) {
                 PFValue::Set identifiers;
                 for (const auto& identifier : picker.selectedUserIdentifiers_) identifiers.members.emplace_back(identifier);
                 return PFValue(std::move(identifiers));
               })
          .key("allUsersSearchString", &Picker::allUsersSearchString)
          .key("selectedUsersSearchString", &Picker::selectedUsersSearchString)
          .key("userDirectoryIterator", &Picker::userDirectoryIterator)
          .key("fetchMoreUsersOperation", &Picker::fetchMoreUsersOperation)
          .key("updateUsersForCourseOperation", &Picker::updateUsersForCourseOperation)
          .key("selectionDetailText", &Picker::selectionDetailText)
          .key("searching", &Picker::isSearching)
          .key("finished", &Picker::isFinished)
          .key("activityIndicatorVisible", &Picker::isActivityIndicatorVisible)
          .key("interactionDisabled", &Picker::isInteractionDisabled)
          .key("requestMoreUsersIndex", &Picker::requestMoreUsersIndex)
          .key("filteredToSelectedUsers", &Picker::isFilteredToSelectedUsers)
          .key("atBottomOfUserList", &Picker::isAtBottomOfUserList)
          .key("errorAlertViewModel", &Picker::errorAlertViewModel)
          .key("destructiveAlertViewModel", &Picker::destructiveAlertViewModel)
          // Derived. The shown list's emptiness also counts a search under
          // way, so a search that finds nobody keeps the (empty) list shown.
          .key("finishButtonEnabled", &Picker::isFinishButtonEnabled,
               {"selectedUserItems", "updateUsersForCourseOperation"})
          .key("userListVisible", &Picker::isUserListVisible,
               {"selectedUserItems", "searchedUserItems", "filteredToSelectedUsers", "searching"})
          .key("noUsersDetailTextVisible", &Picker::isNoUsersDetailTextVisible,
               {"selectedUserItems", "searchedUserItems", "filteredToSelectedUsers", "selectedUsersSearchString"})
          .done("LVMConcreteUserDirectoryViewModel");
  return table;
}

PFValue LVMConcreteUserDirectoryViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteUserDirectoryViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // The dependencies of derived keys live in the key table, so no key paths are handed to the base
  // mechanism.
  keys_.keyWillBeObserved(key);
  return {};
}

void LVMConcreteUserDirectoryViewModel::setFetchMoreUsersOperation(
    std::shared_ptr<LVMFetchMoreUserDirectoryUsersOperation> operation) {
  set("fetchMoreUsersOperation", fetchMoreUsersOperation_, std::move(operation));
}

// --- Searching and paging.

void LVMConcreteUserDirectoryViewModel::search(const std::optional<std::string>& text) {
  PF_ASSERT_MAIN_THREAD();
  const auto batch = keys_.batch();
  if (filteredToSelectedUsers_) {
    set("selectedUsersSearchString", selectedUsersSearchString_, text);
    // The selection is held in memory, so this mode filters at once and leaves the directory
    // iterator and any running fetch alone.
    publish(filteredSelectedUserItems());
    return;
  }
  set("allUsersSearchString", allUsersSearchString_, text);
  // The fetch of the old search is let go at once: its end, whenever it
  // comes, is no longer this picker's (the new search's fetch is).
  if (auto old = fetchMoreUsersOperation_) {
    // The queued fetch starts only while no operation is set. Without this reset, a search made
    // during a fetch would get no page of its own.
    setFetchMoreUsersOperation(nullptr);
    old->cancel();
  }
  // Empty text means no search, like an absent one, yet allUsersSearchString keeps the text
  // exactly as given.
  std::optional<std::string> effective = (text && !text->empty()) ? text : std::nullopt;
  // Stays true after the results arrive and changes only with the next directory search, so it
  // says that a search text applies and not that a fetch is running.
  set<bool>("searching", searching_, effective.has_value());
  // The iterator has to be in place before the fetch runs, because the queued block reads it at
  // that moment. Two searches in one turn therefore lead to one fetch, made with the newer
  // iterator.
  setValueAnnouncing("userDirectoryIterator", userDirectoryIterator_, iteratorFor(effective));
  requestMoreUsersShouldReplace(true);
}

void LVMConcreteUserDirectoryViewModel::requestMoreUsers() {
  // The selected list is complete in memory and has no further pages.
  if (filteredToSelectedUsers_) return;
  requestMoreUsersShouldReplace(false);
}

void LVMConcreteUserDirectoryViewModel::didDisplayRow(std::int64_t row) {
  // Only the exact threshold row triggers, not the rows after it. Showing it again during a fetch
  // is harmless: the queued request sees the running operation and gives up. A threshold of -1, as
  // in selected mode, matches no row.
  if (row == requestMoreUsersIndex_ && !atBottomOfUserList_) requestMoreUsers();
}

void LVMConcreteUserDirectoryViewModel::requestMoreUsersShouldReplace(bool replace) {
  auto weak = weakAs<LVMConcreteUserDirectoryViewModel>();
  // Behind what is queued already, so at most one fetch runs and a fetch
  // asked for in the same turn as another is dropped.
  PFDispatchMain([weak, replace] {
    auto self = weak.lock();
    // These are checked when the block runs, not when it is queued, because the picker may have
    // been released, finished or given another fetch in between.
    if (!self || self->fetchMoreUsersOperation_ || self->finished_) return;
    auto operation = std::make_shared<LVMFetchMoreUserDirectoryUsersOperation>(self->userDirectoryIterator_);
    operation->addTargetSelectorForOperationEvents(
        self,
        [weak, replace](const std::shared_ptr<KXTOperation>& ended) {
          if (auto picker = weak.lock()) picker->fetchMoreUsersOperationDidFinish(ended, replace);
        },
        KXTOperationEventFinished);
    // Stored before it is queued, so that the end handler recognises the operation however soon it
    // finishes.
    self->setFetchMoreUsersOperation(operation);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  });
}

void LVMConcreteUserDirectoryViewModel::fetchMoreUsersOperationDidFinish(const std::shared_ptr<KXTOperation>& operation,
                                                                        bool replace) {
  PF_ASSERT_MAIN_THREAD();
  if (operation != fetchMoreUsersOperation_) return;  // a fetch of an earlier search
  // The page's values change together: one change of what follows them.
  const auto batch = keys_.batch();
  // Cleared before the result is looked at, so a failed or cancelled fetch also leaves room for
  // the next one.
  setFetchMoreUsersOperation(nullptr);
  if (PFErrorRef error = operation->error()) {
    // Cancelling is an expected end and is not logged. Any other failure is logged without an
    // alert. In both cases the rows, the threshold and the bottom flag stay as they were, so
    // showing the threshold row again can ask for another page.
    if (KXTIsErrorWithCode(error, KXTErrorCancelled)) return;
    lvm_lessonaryGeneral().error("Failed to fetch more VSM directory students. Error: %{public}@",
                                 error->verboseDescription());
    return;
  }
  auto page = std::dynamic_pointer_cast<LVMUserDirectoryPage>(operation->resultObject());
  PF_ASSERT(page != nullptr, "expected %@, got %@", "LVMUserDirectoryPage",
            operation->resultObject() ? operation->resultObject()->className() : std::string("nothing"));
  std::vector<LVMUserDirectoryItemRef> items;
  items.reserve(page->users().size());
  for (const auto& user : page->users())
    if (user) items.push_back(LVMUserDirectoryItem::userItemWithUser(user));
  // A page shorter than requested is the last one. Its raw size counts, including null entries
  // skipped above: 50 entries with one null give 49 rows but still a full page of 50. When the
  // directory ends exactly on a full page, one more fetch is needed, whose empty page (0 < 50)
  // sets the flag.
  set<bool>("atBottomOfUserList", atBottomOfUserList_,
            static_cast<std::int64_t>(page->users().size()) < configuration_.pageSize);
  // The first page of a search drops the previous results; later pages are put behind what is
  // loaded. Old rows thus stay until the new page has arrived, instead of the list going blank
  // during the fetch.
  std::vector<LVMUserDirectoryItemRef> searched = replace ? std::vector<LVMUserDirectoryItemRef>{} : searchedUserItems_;
  searched.insert(searched.end(), items.begin(), items.end());
  setValueAnnouncing("searchedUserItems", searchedUserItems_, std::move(searched));
  // Uses the size after the append, so this must follow the assignment of searchedUserItems_.
  set<std::int64_t>("requestMoreUsersIndex", requestMoreUsersIndex_,
                    requestMoreIndexForCurrentItemCount(static_cast<std::int64_t>(searchedUserItems_.size()),
                                                        configuration_.pageSize));
  reloadForUpdatedSearchedUsers();
}

// --- Publishing rows.

void LVMConcreteUserDirectoryViewModel::makeArrayDifferenceEngine() {
  auto weak = weakAs<LVMConcreteUserDirectoryViewModel>();
  auto configuration = Engine::Configuration::configurationWithIncomingItemsIdentifierFunctionPublishedItemsIdentifierFunction(
      [](const LVMUserDirectoryItemRef& item) { return item->identifier(); },
      [](const LVMUserDirectoryItemViewModelRef& row) { return row->identifier(); });
  // Makes the row for an item that has none yet. The weak capture keeps the engine, which the
  // picker owns, from owning the picker in turn.
  configuration.setLiftingFunction([weak](const LVMUserDirectoryItemRef& item) {
    auto self = weak.lock();
    PF_ASSERT(self != nullptr, "a roster picker's rows outlived it");
    return self->liftItem(item);
  });
  // An item whose identifier already has a row updates that row in place with the new record, name
  // and flags. This is how a selection change reaches rows that are already shown. Rows without a
  // user, such as the loading row, are left alone.
  configuration.setUpdateBlock([weak](const LVMUserDirectoryItemViewModelRef& row, const LVMUserDirectoryItemRef& item) {
    auto self = weak.lock();
    auto user = row->userViewModel();
    if (!self || !user || !item->backingUser()) return false;
    user->silentlyUpdateWithUser(item->backingUser(), self->displayNameCache_.displayNameForUser(*item->backingUser()),
                                 self->isUserSelected(*item->backingUser()), self->isUserEnabled(*item->backingUser()));
    return false;
  });
  // The comparator is copied into the lambda, so ordering rows does not depend on the picker being
  // alive.
  configuration.setPublishedItemsComparator(
      [comparator = itemComparator_](const LVMUserDirectoryItemViewModelRef& a, const LVMUserDirectoryItemViewModelRef& b) {
        return comparator(*a->backingItem(), *b->backingItem());
      });
  differenceEngine_ = std::make_unique<Engine>(itemViewModels_, std::move(configuration));
}

LVMUserDirectoryItemViewModelRef LVMConcreteUserDirectoryViewModel::liftItem(const LVMUserDirectoryItemRef& item) {
  if (item->itemType() == LVMUserDirectoryItem::Type::activityIndicator)
    return std::make_shared<LVMConcreteUserDirectoryItemViewModel>(
        item, std::make_shared<LVMConcreteUserDirectoryActivityIndicatorViewModel>());
  const auto& user = item->backingUser();
  auto row = std::make_shared<LVMConcreteUserDirectoryUserViewModel>(user, displayNameCache_.displayNameForUser(*user),
                                                                     isUserSelected(*user), isUserEnabled(*user));
  // The rows report their toggles to the picker through this weak link; a strong one would form a
  // cycle, as the picker holds the rows.
  row->setDelegate(std::weak_ptr<LVMConcreteUserDirectoryUserViewModelDelegate>(sharedAs<LVMConcreteUserDirectoryViewModel>()));
  return std::make_shared<LVMConcreteUserDirectoryItemViewModel>(item, std::move(row));
}

void LVMConcreteUserDirectoryViewModel::publish(const std::vector<LVMUserDirectoryItemRef>& items) {
  differenceEngine_->updateWithNewArray(items);
}

void LVMConcreteUserDirectoryViewModel::reloadForUpdatedSearchedUsers() {
  // A page can arrive while the selected list is shown. It is kept in searchedUserItems_ but must
  // not replace the rows on screen.
  if (filteredToSelectedUsers_) return;
  std::vector<LVMUserDirectoryItemRef> items = searchedUserItems_;
  // The loading row is added to a local copy only. In searchedUserItems_ it would be counted as a
  // user and shift the paging threshold.
  if (!atBottomOfUserList_) items.push_back(LVMUserDirectoryItem::activityIndicatorItem());
  publish(items);
}

void LVMConcreteUserDirectoryViewModel::reloadUsers() {
  publish(filteredToSelectedUsers_ ? filteredSelectedUserItems() : searchedUserItems_);
}

std::vector<LVMUserDirectoryItemRef> LVMConcreteUserDirectoryViewModel::filteredSelectedUserItems() const {
  // Without text the whole selection is shown. Otherwise a user stays if one field starts with the
  // text, ignoring case: "le" finds the family name Lee but not the given name Ashlee. An absent
  // field counts as empty and cannot match. The sorted order is kept.
  if (!selectedUsersSearchString_ || selectedUsersSearchString_->empty()) return selectedUserItems_;
  const std::string& text = *selectedUsersSearchString_;
  std::vector<LVMUserDirectoryItemRef> filtered;
  for (const auto& item : selectedUserItems_) {
    const MXKStudent& user = *item->backingUser();
    if (lsk_hasCaseInsensitivePrefix(user.givenName().value_or(""), text) ||
        lsk_hasCaseInsensitivePrefix(user.familyName().value_or(""), text) ||
        lsk_hasCaseInsensitivePrefix(user.vorelID().value_or(""), text))
      filtered.push_back(item);
  }
  return filtered;
}

// --- Modes.

void LVMConcreteUserDirectoryViewModel::selectModeAtIndex(std::int64_t index) {
  PF_ASSERT_MAIN_THREAD();
  // Out-of-range indexes and the mode already shown are ignored, so a repeated tap starts no new
  // search.
  if (index < 0 || index > 1 || (index == 1) == filteredToSelectedUsers_) return;
  const auto batch = keys_.batch();
  const bool leavingSelected = filteredToSelectedUsers_;
  // The text follows the user into the other mode. After searching "an" in the full list, the
  // selected list is filtered by "an" too. Returning with "an" unchanged republishes the loaded
  // pages without a fetch; returning with "bo" runs a new directory search. Both values must be
  // read before the mode flips and search() overwrites them.
  const std::optional<std::string> carried = leavingSelected ? selectedUsersSearchString_ : allUsersSearchString_;
  const bool sameText = leavingSelected && selectedUsersSearchString_ == allUsersSearchString_;
  // search() chooses its branch by this flag, so it has to be set first.
  set<bool>("filteredToSelectedUsers", filteredToSelectedUsers_, index == 1);
  set<std::int64_t>("requestMoreUsersIndex", requestMoreUsersIndex_,
                    filteredToSelectedUsers_ ? -1
                                             : requestMoreIndexForCurrentItemCount(
                                                   static_cast<std::int64_t>(searchedUserItems_.size()),
                                                   configuration_.pageSize));
  if (sameText) {
    publish(searchedUserItems_);
    return;
  }
  search(carried);
}

// --- Selection.

bool LVMConcreteUserDirectoryViewModel::userViewModelHasPermissionToChangeSelection(LVMConcreteUserDirectoryUserViewModel&,
                                                                                  bool updatedIsSelected) {
  // The request already carries its identifiers, so a change made while it runs would show a
  // selection that differs from what is being added.
  if (updateUsersForCourseOperation_) return false;
  // With a limit of 3, the third user is accepted (2 < 3) and the fourth is refused with an alert
  // (3 >= 3). Deselecting never runs into the limit.
  if (updatedIsSelected &&
      static_cast<std::int64_t>(selectedUserItems_.size()) >= configuration_.maxSelectedUserCount) {
    const std::string format =
        isMentorixDirectory() ? LVMLocalizedString("The maximum number of teachers is %ld", "Too many teachers chosen")
                              : LVMLocalizedString("The maximum number of students is %ld", "Too many students selected");
    auto weak = weakAs<LVMConcreteUserDirectoryViewModel>();
    auto alert = lvmErrorAlert(LVMLocalizedString("Exceeded Size Limit", "Title of the too-many selection alert"),
                               PFFormat(format, static_cast<long>(configuration_.maxSelectedUserCount)), [weak] {
                                 if (auto self = weak.lock())
                                   self->setValueAnnouncing("errorAlertViewModel", self->errorAlertViewModel_, nullptr);
                               });
    setValueAnnouncing("errorAlertViewModel", errorAlertViewModel_, std::move(alert));
    return false;
  }
  // Refused without an alert; this backs up the disabled row from isUserEnabled and keeps a saved
  // teacher list from being empty.
  if (!updatedIsSelected && isMentorixDirectory() && selectedUserItems_.size() == 1) return false;
  return true;
}

void LVMConcreteUserDirectoryViewModel::userViewModelDidChangeSelection(LVMConcreteUserDirectoryUserViewModel& row) {
  PF_ASSERT_MAIN_THREAD();
  // Optional so that the batch can be ended partway through the method instead of at its closing
  // brace.
  std::optional<LVMObservableKeys::Batch> batch;
  batch.emplace(keys_);
  auto item = LVMUserDirectoryItem::userItemWithUser(row.user());
  auto less = [this](const LVMUserDirectoryItemRef& a, const LVMUserDirectoryItemRef& b) {
    return itemComparator_(*a, *b) == PFComparisonResult::Ascending;
  };
  std::vector<LVMUserDirectoryItemRef> selected = selectedUserItems_;
  std::set<std::string> identifiers = selectedUserIdentifiers_;
  if (row.isSelected()) {
    // The set insert guards against a second entry for the same user. The binary search keeps the
    // vector in comparator order and puts a user that ties with others behind them.
    if (identifiers.insert(item->identifier()).second)
      selected.insert(std::upper_bound(selected.begin(), selected.end(), item, less), item);
  } else {
    // By identifier: the row's record may be newer than the selected one
    // (another name or ID), so it need not sort where that one does.
    auto found = std::find_if(selected.begin(), selected.end(),
                              [&](const auto& candidate) { return candidate->identifier() == item->identifier(); });
    if (found != selected.end()) selected.erase(found);
    identifiers.erase(item->identifier());
  }
  setValueAnnouncing("selectedUserItems", selectedUserItems_, std::move(selected));
  set("selectedUserIdentifiers", selectedUserIdentifiers_, std::move(identifiers));
  setSelectionDetailTextForCount(selectedUserIdentifiers_.size());
  // Must come after both assignments: refreshing the rows reads the identifier set, and in
  // selected mode the published list is the vector itself.
  reloadUsers();
  // The selection's keys are told before the remove-yourself alert shows.
  batch.reset();

  const auto& me = configuration_.currentUser;
  // The removal has already been applied when the alert appears. Continue only closes it, while
  // Cancel also switches the row back on. Student pickers made by studentsViewModel have no
  // current user and so do not get here.
  if (!row.isSelected() && me && me->studentIdentifier() == row.identifier()) {
    auto weak = weakAs<LVMConcreteUserDirectoryViewModel>();
    std::weak_ptr<LVMConcreteUserDirectoryUserViewModel> weakRow = row.weakAs<LVMConcreteUserDirectoryUserViewModel>();
    // Clearing the alert lets go of it and of these actions: each takes what
    // it needs into locals first and touches nothing of its own after.
    auto confirm = [weak] {
      if (auto self = weak.lock())
        self->setValueAnnouncing("destructiveAlertViewModel", self->destructiveAlertViewModel_, nullptr);
    };
    // The picker holds the alert and the alert holds these actions, so strong captures would keep
    // the picker alive in a cycle.
    auto cancel = [weak, weakRow] {
      auto self = weak.lock();
      auto row = weakRow.lock();
      if (self) self->setValueAnnouncing("destructiveAlertViewModel", self->destructiveAlertViewModel_, nullptr);
      if (row) row->updateToIsSelected(true);
    };
    auto alert = std::make_shared<LVMConcreteDestructiveAlertViewModel>(
        std::make_shared<LVMConcreteRemoveSelfAsMentorixAlertViewModel>(), confirm, cancel);
    setValueAnnouncing("destructiveAlertViewModel", destructiveAlertViewModel_,
                       std::shared_ptr<LVMDestructiveAlertViewModel>(std::move(alert)));
  }
}

// --- Committing.

void LVMConcreteUserDirectoryViewModel::updateUsers() {
  PF_ASSERT_MAIN_THREAD();
  // A second tap must not send the request twice or call the delegate again.
  if (finished_ || updateUsersForCourseOperation_) return;
  if (isMentorixDirectory()) {
    std::vector<std::shared_ptr<MXKStudent>> users;
    for (const auto& item : selectedUserItems_) users.push_back(item->backingUser());
    // The delegate gets the users before "finished" is announced, so an observer that closes the
    // picker on that key does so after the hand-over. If the delegate is gone, the picker still
    // finishes.
    if (auto delegate = configuration_.delegate.lock()) delegate->userDirectoryViewModelDidSelectUsers(*this, users);
    set<bool>("finished", finished_, true);
    return;
  }
  PF_ASSERT(configuration_.course != nullptr && configuration_.requestPerformer != nullptr,
            "A student picker needs its class and daemon proxy");
  auto request = std::make_shared<MXKAddStudentsToCourseRequest>();
  request->setCourseIdentifier(configuration_.course->courseIdentifier());
  std::vector<std::string> identifiers;
  for (const auto& item : selectedUserItems_) identifiers.push_back(item->identifier());
  request->setStudentIdentifiers(std::move(identifiers));
  std::shared_ptr<KXTOperation> operation = configuration_.requestPerformer->operationForRequest(request);
  auto weak = weakAs<LVMConcreteUserDirectoryViewModel>();
  operation->addTargetSelectorForOperationEvents(
      sharedAs<LVMConcreteUserDirectoryViewModel>(),
      [weak](const std::shared_ptr<KXTOperation>& ended) {
        if (auto self = weak.lock()) self->updateUsersForCourseOperationDidFinish(ended);
      },
      KXTOperationEventFinished);
  // Set before queueing, as the end handler compares against it. From here until the end, the
  // finish button is off and selection changes are refused.
  setValueAnnouncing("updateUsersForCourseOperation", updateUsersForCourseOperation_, operation);
  set<bool>("activityIndicatorVisible", activityIndicatorVisible_, true);
  set<bool>("interactionDisabled", interactionDisabled_, true);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void LVMConcreteUserDirectoryViewModel::updateUsersForCourseOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  if (operation != updateUsersForCourseOperation_) return;
  // Cleared even when the picker is already finished, so no ended operation stays behind.
  setValueAnnouncing("updateUsersForCourseOperation", updateUsersForCourseOperation_, nullptr);
  // After cancel() the picker is finished, and the end of the cancelled add must not bring up a
  // failure alert.
  if (finished_) return;
  if (PFErrorRef error = operation->error()) {
    // The spinner stops at once, but interaction stays disabled until the alert is acknowledged.
    // The selection is untouched and no operation is set, so the user can then try again.
    set<bool>("activityIndicatorVisible", activityIndicatorVisible_, false);
    auto weak = weakAs<LVMConcreteUserDirectoryViewModel>();
    auto alert = lvmErrorAlert(LVMLocalizedString("Failed to Add Students", "Title of the alert of a failed add"),
                               MXKPlatformLocalizedErrorDescription(error), [weak] {
                                 auto self = weak.lock();
                                 if (!self) return;
                                 self->setValueAnnouncing("errorAlertViewModel", self->errorAlertViewModel_, nullptr);
                                 self->set<bool>("interactionDisabled", self->interactionDisabled_, false);
                               });
    setValueAnnouncing("errorAlertViewModel", errorAlertViewModel_, std::move(alert));
    return;
  }
  set<bool>("finished", finished_, true);
}

void LVMConcreteUserDirectoryViewModel::cancel() {
  PF_ASSERT_MAIN_THREAD();
  if (auto fetch = fetchMoreUsersOperation_) {
    // Let go before cancelling, so the fetch's end handler no longer recognises it and ignores it.
    setFetchMoreUsersOperation(nullptr);
    fetch->cancel();
  }
  // Unlike the fetch, this operation stays set; its end handler clears it.
  if (updateUsersForCourseOperation_) updateUsersForCourseOperation_->cancel();
  // Also stops fetches that are queued but not yet started. The key only says that the picker is
  // done: saving sets it in the same way as cancelling.
  set<bool>("finished", finished_, true);
}

// --- The remove-yourself alert.

std::string LVMConcreteRemoveSelfAsMentorixAlertViewModel::title() const {
  return LVMLocalizedString("Remove yourself as a teacher?", "Title of the alert when the teacher removes themself");
}
std::string LVMConcreteRemoveSelfAsMentorixAlertViewModel::subtitle() const {
  // The wording fits the order of events: the row is already deselected, but the class changes
  // only once updateUsers hands the list to the delegate.
  return LVMLocalizedString(
      "You have removed yourself as a teacher. When you save changes to this class, the class will be removed from "
      "your class list.",
      "Text of the alert when the teacher removes themself");
}
std::string LVMConcreteRemoveSelfAsMentorixAlertViewModel::firstButtonTitle() const {
  return LVMLocalizedString("Continue", "Keeps the teacher removed");
}
std::optional<std::string> LVMConcreteRemoveSelfAsMentorixAlertViewModel::secondButtonTitle() const {
  return LVMLocalizedString("Cancel", "Selects the teacher again");
}
