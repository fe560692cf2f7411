#pragma once
// The progress sheet of a teacher command: it enqueues the command's
// operation (a batch of one remote task per student, or one operation),
// follows it and shows one status line for the whole action, one row per
// student who needs the teacher's attention (waiting for the device to be
// unlocked, asking its student for permission, or failed with that
// student's reason), the outcome, and Done, Cancel and Retry. Retry sends
// again only what failed. Rows change one at a time under the observable key
// "sortedProgressDetails" so the app can animate them; the state and status
// line under "state" and "statusText". Main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMTakeMeTooDestinationViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressDetailViewModel.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKRequestPerformingProtocol.h"
#include "MentorixKit/client/MXKRequestTexts.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"

enum class LVMActionProgressState : std::int64_t {
  Started = 0,     // running, no student row to show yet
  InProgress = 1,  // running with student rows
  Succeeded = 2,
  SucceededWithWarnings = 3,
  PartlyFailed = 4,
  Failed = 5,      // every student failed, or the single operation failed
};

// The application-modal notification's name and its operation key.
inline constexpr const char* MXKApplicationModalOperationNotification = "MXKApplicationModalOperationNotification";
inline constexpr const char* MXKApplicationModalOperationUserInfoOperationKey = "MXKApplicationModalOperationUserInfoOperationKey";

class LVMConcreteActionProgressViewModel : public PFObject,
                                           public PFObservable,
                                           public KXTTaskOperationNotificationDelegate {
 public:
  // Enqueues `operation` through the performer and starts following it.
  static std::shared_ptr<LVMConcreteActionProgressViewModel> make(
      std::string title, std::shared_ptr<KXTOperation> operation, bool canRetry,
      std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer, std::vector<MXKClassMemberRef> classMembers,
      std::shared_ptr<MXKCourse> course);
  ~LVMConcreteActionProgressViewModel() override;

  void cancel();
  virtual void retry();

  const std::string& title() const { return title_; }
  const std::string& statusText() const { return statusText_; }
  const std::string& substatusText() const { return substatusText_; }
  void setSubstatusText(std::string text);
  std::string finishButtonTitle() const;
  std::string cancelButtonTitle() const;
  virtual std::string retryButtonTitle() const;
  virtual std::string finishButtonKeyEquivalent() const { return {}; }
  virtual std::string retryButtonKeyEquivalent() const { return {}; }
  bool canRetry() const { return canRetry_; }
  bool isFinishButtonEnabled() const { return finishButtonEnabled_; }
  bool isCancelButtonEnabled() const { return cancelButtonEnabled_; }
  virtual bool isRetryButtonEnabled() const { return retryButtonEnabled_; }
  LVMActionProgressState state() const { return state_; }
  std::vector<LVMConcreteActionProgressDetailViewModelRef> sortedProgressDetails() const { return rows_; }
  std::uint64_t warningCount() const { return warningCount_; }

  virtual bool isSingleTargetAction() const { return singleTargetAction_; }
  void setSingleTargetAction(bool value) { singleTargetAction_ = value; }
  const std::shared_ptr<KXTOperation>& operation() const { return operation_; }
  const std::vector<MXKClassMemberRef>& classMembers() const { return classMembers_; }
  void setClassMembers(std::vector<MXKClassMemberRef> members);
  const std::shared_ptr<MXKCourse>& course() const { return course_; }
  const std::shared_ptr<MXKRequestPerformingProtocol>& requestPerformer() const { return requestPerformer_; }
  // The place the teacher may open on their own computer too, as the
  // command that made the sheet names it; nothing when there is none.
  const std::shared_ptr<LVMTakeMeTooDestinationViewModel>& takeMeThereTooDestination() const {
    return takeMeThereTooDestination_;
  }
  void setTakeMeThereTooDestination(std::shared_ptr<LVMTakeMeTooDestinationViewModel> destination) {
    takeMeThereTooDestination_ = std::move(destination);
  }

  // The status line of `state` for `operation`.
  static std::string progressTextForOperation(const KXTOperation& operation, LVMActionProgressState state,
                                              std::uint64_t warningCount, MXKActionTargetPlatformOptions options);

  // Observable keys: observableKeys() in the .cpp; all are stored and
  // announced where they are set, the rows one insertion or removal at a
  // time.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;

  // KXTTaskOperationNotificationDelegate
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;

  LVMConcreteActionProgressViewModel(std::string title, std::shared_ptr<KXTOperation> operation, bool canRetry,
                                     std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer,
                                     std::vector<MXKClassMemberRef> classMembers, std::shared_ptr<MXKCourse> course);

 protected:
  // Enqueues the first operation and follows it (called once by make).
  void start();
  // The operation Retry sends for a retryable one.
  virtual std::shared_ptr<KXTOperation> retryableOperationForFailedOperation(const std::shared_ptr<KXTOperation>& failed);
  // Makes `operation` the current one and follows it.
  void trackOperation(std::shared_ptr<KXTOperation> operation);
  void setState(LVMActionProgressState state);
  // The current operation has ended and the sheet shows its outcome.
  virtual void currentOperationDidEnd(const std::shared_ptr<KXTOperation>&) {}

 private:
  using PairKey = std::string;
  static PairKey keyOf(const MXKStudentDevicePairIdentifier& pair);
  static MXKStudentDevicePairIdentifierRef pairIdentifierOfOperation(const KXTRemoteTaskOperation& operation);

  MXKClassMemberRef memberIndexedUnder(const MXKStudentDevicePairIdentifier& pair) const;
  const MXKClassMemberRef* memberRefIndexedUnderKey(const PairKey& key) const;
  // The member a request of the current batch was made for: the one whose
  // own pair the request carries, else the one indexed under its pair.
  const MXKClassMemberRef* memberRefTrackedWith(const MXKStudentDevicePairIdentifierRef& pair) const;
  MXKClassMemberRef memberOf(const MXKStudentDevicePairIdentifier& pair) const;
  std::optional<std::string> progressDetailForMember(const MXKClassMember& member) const;
  std::string errorStringForOperation(const KXTRemoteTaskOperation& operation, const PFErrorRef& error,
                                      const MXKClassMember& member) const;
  MXKActionTargetPlatformOptions platformOptions() const;
  bool isCurrentSubOperation(const KXTRemoteTaskOperation& operation) const;

  std::size_t failedRowPosition(const MXKClassMember& member) const;
  std::size_t inProgressRowPosition(const MXKClassMember& member) const;
  void insertRow(LVMConcreteActionProgressDetailViewModelRef row, std::size_t position);
  void removeRowAt(std::size_t position);
  void replaceRows(std::vector<LVMConcreteActionProgressDetailViewModelRef> rows);
  std::optional<std::size_t> rowIndexWithIdentifier(const MXKStudentDevicePairIdentifier& pair) const;

  void subOperationDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation);
  void operationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void setPrompting(const MXKStudentDevicePairIdentifierRef& pair, bool prompting);
  void setButtons(bool finish, bool cancel, bool retry);

  std::string title_;
  std::shared_ptr<KXTOperation> operation_;
  bool canRetry_;
  std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer_;
  std::vector<MXKClassMemberRef> classMembers_;
  std::shared_ptr<MXKCourse> course_;
  std::shared_ptr<LVMTakeMeTooDestinationViewModel> takeMeThereTooDestination_;
  // Each member under its own pair object, sorted by the object's address:
  // a batch made for the members carries those very objects, so its
  // requests find their members without a key being made for each. The
  // entries hold the objects, so no other pair can take one's address.
  std::vector<std::pair<MXKStudentDevicePairIdentifierRef, MXKClassMemberRef>> membersByPairObject_;
  // Each member under its pair's key (and an online one under its student's
  // alone), for pairs that came some other way; made on first need.
  mutable std::unordered_map<PairKey, MXKClassMemberRef> membersByIdentifier_;
  mutable bool membersIndexedByIdentifier_ = false;
  std::map<PairKey, int> promptStatuses_;
  // A member of the current batch, for telling its events from a replaced
  // one's.
  struct CurrentSubOperation {
    const KXTRemoteTaskOperation* operation = nullptr;
    // The pair its request names and that pair's member; none when it
    // names none.
    MXKStudentDevicePairIdentifierRef pair;
    const MXKClassMember* member = nullptr;
    // Its effective error once it has finished, as its row took it: the
    // batch's end counts them without working each out again.
    std::optional<PFErrorRef> effectiveError;
  };
  // Sorted by operation: made once per batch, in one piece.
  std::vector<CurrentSubOperation> currentSubOperations_;
  CurrentSubOperation* currentSubOperation(const KXTRemoteTaskOperation& operation);
  const CurrentSubOperation* currentSubOperation(const KXTRemoteTaskOperation& operation) const;
  // Finds the member of the sub-operation's pair (again, after the members
  // change).
  void resolveTrackedMember(CurrentSubOperation& current) const;
  // Whether the current batch's request is one whose members show "Waiting
  // for unlock…" while their devices are locked with a passcode.
  bool showsWaitingForUnlock_ = false;
  std::vector<LVMConcreteActionProgressDetailViewModelRef> rows_;
  std::string statusText_;
  std::string substatusText_;
  LVMActionProgressState state_ = LVMActionProgressState::Started;
  std::uint64_t warningCount_ = 0;
  bool singleTargetAction_ = false;
  bool finishButtonEnabled_ = false;
  bool cancelButtonEnabled_ = false;
  bool retryButtonEnabled_ = false;
  std::vector<PFCancelableRef> timers_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
