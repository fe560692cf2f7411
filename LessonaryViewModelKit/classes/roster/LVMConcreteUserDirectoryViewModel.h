#pragma once
// The school-directory roster picker, in two uses:
// - "Add Students": searches the directory for students, hides those
//   already in the class, lets the teacher select up to 100 and sends one
//   add-students request for the class itself;
// - "Teachers": searches the class's teachers, starts with the present ones
//   selected, allows up to 15, keeps at least one, asks before the teacher
//   removes themself, and hands the choice to its delegate (no request).
// One list in two modes: All (the directory's matches, fetched page by page
// with an activity row at the end while more exist) and Selected (the
// selection, filtered here by the search text). Rows come through the array
// difference engine, so observers of "itemViewModels" see indexed changes.
// The picker ends with isFinished() (committed or cancelled); it never
// reopens. Made by the makers below, which request the first page at once.
//
// Observable keys: observableKeys() in the .cpp. The stored ones announce
// from their setters ("itemViewModels" with indexed changes); the derived
// "finishButtonEnabled", "userListVisible" and "noUsersDetailTextVisible"
// announce once per search, page, mode switch or selection change, however
// many of their sources it changed. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/classes/roster/LVMUserDirectoryDisplayNameCache.h"
#include "LessonaryViewModelKit/classes/roster/LVMUserDirectoryRows.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "MentorixKit/catalog/MXKUserDirectory.h"
#include "platform/foundation/PFComparisonResult.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/lessonarykit/LSKArrayDifferenceEngine.h"
#include "platform/lessonarykit/LSKIndexedArrayProperty.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class KXTOperation;
class LVMConcreteUserDirectoryViewModel;
class LVMErrorAlertViewModel;
class LVMFetchMoreUserDirectoryUsersOperation;
class MXKCourse;
class MXKStudent;

// Receives the teacher picker's choice.
class LVMConcreteUserDirectoryViewModelDelegate {
 public:
  virtual ~LVMConcreteUserDirectoryViewModelDelegate() = default;
  // In the picker's order.
  virtual void userDirectoryViewModelDidSelectUsers(LVMConcreteUserDirectoryViewModel& picker,
                                                    const std::vector<std::shared_ptr<MXKStudent>>& users) = 0;
};

// The texts of the alert shown when the teacher deselects themself.
class LVMConcreteRemoveSelfAsMentorixAlertViewModel : public PFObject, public LVMAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  std::string title() const override;
  std::string subtitle() const override;
  std::string firstButtonTitle() const override;
  std::optional<std::string> secondButtonTitle() const override;
  std::shared_ptr<PFObject> copyObject() const override { return std::const_pointer_cast<PFObject>(shared_from_this()); }
};

class LVMConcreteUserDirectoryViewModel : public PFObject,
                                          public PFObservable,
                                          public LVMConcreteUserDirectoryUserViewModelDelegate {
 public:
  using ItemComparator = std::function<PFComparisonResult(const LVMUserDirectoryItem&, const LVMUserDirectoryItem&)>;

  struct Configuration {
    MXKUserDirectoryRef userDirectory;
    std::set<std::string> filteredUserIdentifiers;
    std::vector<std::shared_ptr<MXKStudent>> preselectedUsers;
    bool showGivenNameFirst = true;
    bool emphasizeGivenName = false;
    std::int64_t pageSize = 100;
    std::int64_t maxSelectedUserCount = 100;
    // The student picker's class and daemon proxy.
    std::shared_ptr<MXKCourse> course;
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer;
    // The teacher picker's signed-in teacher and delegate.
    std::shared_ptr<MXKStudent> currentUser;
    std::weak_ptr<LVMConcreteUserDirectoryViewModelDelegate> delegate;
    bool isMentorixDirectory = false;
  };

  static constexpr std::int64_t kDefaultPageSize = 100;
  static constexpr std::int64_t kMaxSelectedStudents = 100;
  static constexpr std::int64_t kMaxSelectedMentorixs = 15;

  static std::shared_ptr<LVMConcreteUserDirectoryViewModel> studentsViewModel(
      MXKUserDirectoryRef directory, std::set<std::string> filteredUserIdentifiers, std::shared_ptr<MXKCourse> course,
      std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, bool showGivenNameFirst = true,
      bool emphasizeGivenName = false, std::int64_t pageSize = kDefaultPageSize);
  // None for 16 or more present teachers.
  static std::shared_ptr<LVMConcreteUserDirectoryViewModel> mentorixViewModel(
      MXKUserDirectoryRef directory, const std::vector<std::shared_ptr<MXKStudent>>& preselectedUsers,
      std::shared_ptr<MXKStudent> currentUser, std::weak_ptr<LVMConcreteUserDirectoryViewModelDelegate> delegate,
      bool showGivenNameFirst = true, bool emphasizeGivenName = false, std::int64_t pageSize = kDefaultPageSize);
  // A picker that has searched nothing yet (the makers search at once).
  static std::shared_ptr<LVMConcreteUserDirectoryViewModel> make(Configuration configuration);
  // A new picker from the same configuration; it starts no search.
  std::shared_ptr<LVMConcreteUserDirectoryViewModel> copy() const;

  explicit LVMConcreteUserDirectoryViewModel(Configuration configuration);  // use make()
  ~LVMConcreteUserDirectoryViewModel() override;

  // --- What the sheet calls.
  // The present mode's search text; "" is no search.
  void search(const std::optional<std::string>& text);
  // 0 All, 1 Selected; anything else and the present mode do nothing.
  void selectModeAtIndex(std::int64_t index);
  void requestMoreUsers();
  // Each row the list displays.
  void didDisplayRow(std::int64_t row);
  // Commits: the teachers to the delegate, or the add-students request.
  void updateUsers();
  void cancel();

  // --- What the sheet reads.
  std::string title() const;
  std::string finishButtonTitle() const;
  std::string cancelButtonTitle() const;
  std::string userSearchFieldPlaceholderText() const;
  std::string noUsersDetailText() const;
  std::vector<std::string> selectedModeControlStateNames() const;
  const std::string& selectionDetailText() const { return selectionDetailText_; }
  const std::vector<LVMUserDirectoryItemViewModelRef>& itemViewModels() const { return itemViewModels_.array(); }
  bool isFinishButtonEnabled() const;
  bool isCancelButtonEnabled() const { return true; }
  bool canRetry() const { return false; }
  bool isUserListVisible() const;
  bool isNoUsersDetailTextVisible() const;
  bool isAllowedToBeDismissed() const { return updateUsersForCourseOperation_ == nullptr; }
  bool isFinished() const { return finished_; }
  bool isActivityIndicatorVisible() const { return activityIndicatorVisible_; }
  bool isInteractionDisabled() const { return interactionDisabled_; }
  bool isSearching() const { return searching_; }
  bool isFilteredToSelectedUsers() const { return filteredToSelectedUsers_; }
  bool isAtBottomOfUserList() const { return atBottomOfUserList_; }
  std::int64_t requestMoreUsersIndex() const { return requestMoreUsersIndex_; }
  const std::shared_ptr<LVMErrorAlertViewModel>& errorAlertViewModel() const { return errorAlertViewModel_; }
  const std::shared_ptr<LVMDestructiveAlertViewModel>& destructiveAlertViewModel() const {
    return destructiveAlertViewModel_;
  }
  bool isUserSelected(const MXKStudent& user) const;
  bool isUserEnabled(const MXKStudent& user) const;

  const std::vector<LVMUserDirectoryItemRef>& searchedUserItems() const { return searchedUserItems_; }
  const std::vector<LVMUserDirectoryItemRef>& selectedUserItems() const { return selectedUserItems_; }
  const std::set<std::string>& selectedUserIdentifiers() const { return selectedUserIdentifiers_; }
  bool isMentorixDirectory() const { return configuration_.isMentorixDirectory; }
  std::int64_t pageSize() const { return configuration_.pageSize; }
  std::int64_t maxSelectedUserCount() const { return configuration_.maxSelectedUserCount; }
  bool shouldEmphasizeGivenName() const { return configuration_.emphasizeGivenName; }
  bool shouldShowGivenNameFirst() const { return configuration_.showGivenNameFirst; }
  const std::shared_ptr<MXKCourse>& destinationCourse() const { return configuration_.course; }
  const std::shared_ptr<MXKStudent>& currentUser() const { return configuration_.currentUser; }
  const std::shared_ptr<KXTOperation>& updateUsersForCourseOperation() const { return updateUsersForCourseOperation_; }
  const std::shared_ptr<LVMFetchMoreUserDirectoryUsersOperation>& fetchMoreUsersOperation() const {
    return fetchMoreUsersOperation_;
  }
  const MXKUserDirectoryIteratorRef& userDirectoryIterator() const { return userDirectoryIterator_; }
  const std::optional<std::string>& allUsersSearchString() const { return allUsersSearchString_; }
  const std::optional<std::string>& selectedUsersSearchString() const { return selectedUsersSearchString_; }

  // The order of rows: users by the primary name (given when `givenNameFirst`,
  // else family), the other name, then the Vorel ID (plain comparisons), the
  // activity row after every user.
  static ItemComparator makeItemComparatorSortingGivenNameFirst(bool givenNameFirst);
  // c - p + trunc(p * 0.75): the row whose display asks for the next page.
  static std::int64_t requestMoreIndexForCurrentItemCount(std::int64_t count, std::int64_t pageSize);

  // LVMConcreteUserDirectoryUserViewModelDelegate
  bool userViewModelHasPermissionToChangeSelection(LVMConcreteUserDirectoryUserViewModel& row,
                                                  bool updatedIsSelected) override;
  void userViewModelDidChangeSelection(LVMConcreteUserDirectoryUserViewModel& row) override;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  using Engine = LSKArrayDifferenceEngine<LVMUserDirectoryItemViewModelRef, LVMUserDirectoryItemRef, std::string>;

  void makeArrayDifferenceEngine();
  LVMUserDirectoryItemViewModelRef liftItem(const LVMUserDirectoryItemRef& item);
  void requestMoreUsersShouldReplace(bool replace);
  void fetchMoreUsersOperationDidFinish(const std::shared_ptr<KXTOperation>& operation, bool replace);
  void reloadForUpdatedSearchedUsers();
  void reloadUsers();
  void publish(const std::vector<LVMUserDirectoryItemRef>& items);
  std::vector<LVMUserDirectoryItemRef> filteredSelectedUserItems() const;
  void updateUsersForCourseOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void setSelectionDetailTextForCount(std::size_t count);
  void setFetchMoreUsersOperation(std::shared_ptr<LVMFetchMoreUserDirectoryUsersOperation> operation);
  MXKUserDirectoryIteratorRef iteratorFor(const std::optional<std::string>& text);
  template <class T>
  void set(std::string_view key, T& member, T value) {
    if (member != value) setValueAnnouncing(key, member, std::move(value));
  }

  Configuration configuration_;
  ItemComparator itemComparator_;
  LVMUserDirectoryDisplayNameCache displayNameCache_;
  MXKUserDirectoryRef userDirectory_;
  MXKUserDirectoryIteratorRef userDirectoryIterator_;
  std::shared_ptr<KXTOperation> updateUsersForCourseOperation_;
  std::shared_ptr<LVMFetchMoreUserDirectoryUsersOperation> fetchMoreUsersOperation_;
  std::vector<LVMUserDirectoryItemRef> searchedUserItems_;
  std::vector<LVMUserDirectoryItemRef> selectedUserItems_;
  std::set<std::string> selectedUserIdentifiers_;
  bool atBottomOfUserList_ = false;
  std::optional<std::string> allUsersSearchString_;
  std::optional<std::string> selectedUsersSearchString_;
  LSKIndexedArrayProperty<LVMUserDirectoryItemViewModelRef> itemViewModels_{*this, "itemViewModels"};
  std::unique_ptr<Engine> differenceEngine_;
  std::string selectionDetailText_;
  std::int64_t requestMoreUsersIndex_ = 0;
  bool filteredToSelectedUsers_ = false;
  bool finished_ = false;
  bool activityIndicatorVisible_ = false;
  bool searching_ = false;
  bool interactionDisabled_ = false;
  std::shared_ptr<LVMErrorAlertViewModel> errorAlertViewModel_;
  std::shared_ptr<LVMDestructiveAlertViewModel> destructiveAlertViewModel_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
