/*
 * Runs one operation for the class and turns its events into the observable state, texts, buttons
 * and rows of a progress sheet. make() builds the sheet and start() enqueues the operation;
 * trackOperation then resets the sheet, hooks into each sub-operation and shows the students whose
 * devices must be unlocked. Prompt notifications and finished sub-operations add, replace or
 * remove rows, and the end of the whole operation settles the final state and buttons. retry()
 * feeds a new operation through the same trackOperation, while cancel() lets go of the current
 * one, so that its later events match nothing.
 */
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressViewModel.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/session/progress/LVMActionProgressOperations.h"
#include "MentorixKit/apps_sharing/MXKBatchShareTaskOperation.h"
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKBatchRemoteTaskOperationAdditions.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKAssignUserRequest.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Waiting for unlock…", "Waiting for unlock…"},
                                    {"Requesting permission…", "Requesting permission…"},
                                    {"Done", "Done"},
                                    {"Cancel", "Cancel"},
                                    {"Retry", "Retry"}});

namespace {
const PFLogger& progressLog() {
  static const PFLogger logger("com.vorel.LessonaryViewModelKit", "General");
  return logger;
}
constexpr const char* kRowsKey = "sortedProgressDetails";

std::string nameOf(const std::optional<std::string>& name) { return name.value_or(""); }

// Full name, then device name, by the locale's standard comparison.
bool sortsBefore(const MXKClassMember& a, const MXKClassMember& b) {
  // A missing name compares as an empty one. Two members called "Ann Lee" are told apart by device
  // name alone; when that is equal too, neither sorts before the other.
  auto byName = PFLocalizedStandardCompare(nameOf(a.fullName()), nameOf(b.fullName()));
  if (byName != PFComparisonResult::Same) return byName == PFComparisonResult::Ascending;
  return PFLocalizedStandardCompare(nameOf(a.deviceName()), nameOf(b.deviceName())) == PFComparisonResult::Ascending;
}

// The request that reaches the device and judges the member's outcome.
std::shared_ptr<KXTTaskRequest> sentRequest(const KXTRemoteTaskOperation& operation) {
  auto request = mxk_remoteRequest(operation);
  return request ? request : operation.request();
}
}  // namespace

std::shared_ptr<LVMConcreteActionProgressViewModel> LVMConcreteActionProgressViewModel::make(
    std::string title, std::shared_ptr<KXTOperation> operation, bool canRetry,
    std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer, std::vector<MXKClassMemberRef> classMembers,
    std::shared_ptr<MXKCourse> course) {
  auto sheet = std::make_shared<LVMConcreteActionProgressViewModel>(std::move(title), std::move(operation), canRetry,
                                                                    std::move(requestPerformer),
                                                                    std::move(classMembers), std::move(course));
  // Starting is a separate step because trackOperation asks for weak and shared references to the
  // sheet, which exist only once a shared pointer owns it; the constructor is too early for that.
  sheet->start();
  return sheet;
}

LVMConcreteActionProgressViewModel::LVMConcreteActionProgressViewModel(
    std::string title, std::shared_ptr<KXTOperation> operation, bool canRetry,
    std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer, std::vector<MXKClassMemberRef> classMembers,
    std::shared_ptr<MXKCourse> course)
    : title_(std::move(title)),
      operation_(std::move(operation)),
      canRetry_(canRetry),
      requestPerformer_(std::move(requestPerformer)),
      course_(std::move(course)) {
  PF_PARAMETER_ASSERT(operation_ != nullptr);
  PF_PARAMETER_ASSERT(requestPerformer_ != nullptr);
  setClassMembers(std::move(classMembers));
}

LVMConcreteActionProgressViewModel::~LVMConcreteActionProgressViewModel() = default;

void LVMConcreteActionProgressViewModel::start() {
  PF_ASSERT_MAIN_THREAD();
  // Events come on the main thread, after this turn: none is missed by
  // registering once the operation is on its queue.
  requestPerformer_->enqueueOperation(operation_);
  // The pointer is passed by value, so trackOperation assigns operation_ from a copy and not from
  // itself.
  trackOperation(operation_);
}

void LVMConcreteActionProgressViewModel::setClassMembers(std::vector<MXKClassMemberRef> members) {
  // Compares the pointers in order, so the same members in another order count as a new list and
  // rebuild the indexes.
  if (members == classMembers_) return;
  classMembers_ = std::move(members);
  // Both indexes hold members of the old list and go together. The one by identifier is only
  // marked as unbuilt and is filled at the next lookup; the one by pair object is rebuilt at once,
  // because the loop at the end of this method already searches it.
  membersByIdentifier_.clear();
  membersIndexedByIdentifier_ = false;
  membersByPairObject_.clear();
  membersByPairObject_.reserve(classMembers_.size());
  for (const auto& member : classMembers_)
    if (const auto& pair = member->studentDevicePairIdentifier()) membersByPairObject_.emplace_back(pair, member);
  // Sorted by the address of the pair object, using std::less because it gives a total order even
  // for unrelated pointers. memberRefTrackedWith does its binary search with the same comparison;
  // the two must change together.
  std::sort(membersByPairObject_.begin(), membersByPairObject_.end(),
            [](const auto& a, const auto& b) { return std::less<>()(a.first.get(), b.first.get()); });
  // The tracked entries hold bare member pointers that may belong to the list just released, so
  // each one is looked up again before anything can read it.
  for (auto& current : currentSubOperations_) resolveTrackedMember(current);
}

// The sheet's own key of a pair: the device (when one is named), then the
// student. Every member and every answer is looked up by it, so it is made
// from the two names alone, not from the pair's written form.
LVMConcreteActionProgressViewModel::PairKey LVMConcreteActionProgressViewModel::keyOf(
    const MXKStudentDevicePairIdentifier& pair) {
  // Device "ab12" with student "s7" gives "D4:ab12s7"; the student alone gives "Ss7". The length
  // in front of the device keeps the border between the names clear: device "a" with student "bc"
  // gives "D1:abc", device "ab" with student "c" gives "D2:abc". The 24 spare characters hold the
  // letter, the colon and a length of up to 20 digits.
  const auto& device = pair.deviceIdentifier();
  const auto& student = pair.studentIdentifier();
  PairKey key;
  key.reserve(student.size() + (device ? device->size() + 24 : 1));
  if (device) {
    key += 'D';
    key += std::to_string(device->size());
    key += ':';
    key += *device;
  } else {
    key += 'S';
  }
  key += student;
  return key;
}

MXKClassMemberRef LVMConcreteActionProgressViewModel::memberIndexedUnder(const MXKStudentDevicePairIdentifier& pair) const {
  const auto* member = memberRefIndexedUnderKey(keyOf(pair));
  return member ? *member : nullptr;
}

const MXKClassMemberRef* LVMConcreteActionProgressViewModel::memberRefIndexedUnderKey(const PairKey& key) const {
  // The index is built at the first lookup after the member list changed, and whether a member is
  // online is read at that moment. emplace keeps the entry that is already there, so of two online
  // members with the same student the earlier one in the class list answers for the student alone.
  if (!membersIndexedByIdentifier_) {
    membersIndexedByIdentifier_ = true;
    membersByIdentifier_.reserve(classMembers_.size());
    for (const auto& member : classMembers_) {
      const auto& pair = member->studentDevicePairIdentifier();
      if (!pair) continue;
      membersByIdentifier_.emplace(keyOf(*pair), member);
      // An assign-user answer names the student only: it finds the student's
      // online member under the student's identifier alone.
      if (member->isOnline())
        membersByIdentifier_.emplace(keyOf(MXKStudentDevicePairIdentifier(pair->studentIdentifier())), member);
    }
  }
  auto found = membersByIdentifier_.find(key);
  // The result points into the index and stays valid until setClassMembers clears it; callers that
  // need the member for longer copy the shared pointer.
  return found == membersByIdentifier_.end() ? nullptr : &found->second;
}

const MXKClassMemberRef* LVMConcreteActionProgressViewModel::memberRefTrackedWith(
    const MXKStudentDevicePairIdentifierRef& pair) const {
  if (!pair) return nullptr;
  // A request often carries the very pair object of its member, and then the address finds it
  // without building a key. An equal pair held in another object misses here and is found by its
  // key below, as is the student-only pair that pairIdentifierOfOperation makes for an assign-user
  // request.
  const auto own = std::lower_bound(
      membersByPairObject_.begin(), membersByPairObject_.end(), pair.get(),
      [](const auto& entry, const MXKStudentDevicePairIdentifier* wanted) { return std::less<>()(entry.first.get(), wanted); });
  if (own != membersByPairObject_.end() && own->first == pair) return &own->second;
  return memberRefIndexedUnderKey(keyOf(*pair));
}

void LVMConcreteActionProgressViewModel::resolveTrackedMember(CurrentSubOperation& current) const {
  const auto* member = memberRefTrackedWith(current.pair);
  // The bare pointer is kept alive by classMembers_, which is why setClassMembers resolves every
  // entry again.
  current.member = member ? member->get() : nullptr;
}

MXKClassMemberRef LVMConcreteActionProgressViewModel::memberOf(const MXKStudentDevicePairIdentifier& pair) const {
  // The exact pair comes first. If the class has no member for it, the student alone is tried,
  // which finds that student's online member: a pair naming device A and student S can thus return
  // S's member on device B.
  if (auto member = memberIndexedUnder(pair)) return member;
  return memberIndexedUnder(MXKStudentDevicePairIdentifier(pair.studentIdentifier()));
}

MXKStudentDevicePairIdentifierRef LVMConcreteActionProgressViewModel::pairIdentifierOfOperation(
    const KXTRemoteTaskOperation& operation) {
  // Only three kinds of request name a student: one that carries a pair, a device request that
  // wraps an assign-user request with a user identifier, and a track share. Anything else yields
  // null, and such a sub-operation gets no row, though operationDidFinish still counts its
  // outcome.
  const auto& request = operation.request();
  if (auto pair = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(request)) return pair->studentDevicePairIdentifier();
  if (auto device = std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(request)) {
    auto assign = std::dynamic_pointer_cast<LSKAssignUserRequest>(device->remoteRequest());
    if (assign && assign->userIdentifier())
      return std::make_shared<MXKStudentDevicePairIdentifier>(*assign->userIdentifier());
    return nullptr;
  }
  if (auto track = std::dynamic_pointer_cast<MXKTrackShareRequest>(request)) return track->studentDevicePairIdentifier();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Following an operation

void LVMConcreteActionProgressViewModel::trackOperation(std::shared_ptr<KXTOperation> operation) {
  // Everything below belongs to one operation, so a retry starts from a clean sheet: no rows, no
  // prompts, no sub-operations, no warnings, and only Cancel enabled. operation_ is replaced first
  // because setState and progressDetailForMember read it.
  operation_ = std::move(operation);
  if (!rows_.empty()) replaceRows({});
  promptStatuses_.clear();
  currentSubOperations_.clear();
  showsWaitingForUnlock_ = false;
  warningCount_ = 0;
  setButtons(false, true, false);

  // The handlers capture the weak reference and lock it when they run. The sheet owns the
  // operation and the operation stores the handlers, so a strong capture would be a cycle that
  // keeps both alive.
  auto weak = weakAs<LVMConcreteActionProgressViewModel>();
  auto self = sharedAs<LVMConcreteActionProgressViewModel>();
  auto delegate = std::static_pointer_cast<KXTTaskOperationNotificationDelegate>(self);
  if (auto batch = std::dynamic_pointer_cast<KXTBatchRemoteTaskOperation>(operation_)) {
    const auto request = mxk_remoteRequest(*batch);
    showsWaitingForUnlock_ = request && mxk_allowedToDisplayWaitingForUnlockStatus(*request);
    currentSubOperations_.reserve(batch->remoteTaskOperations().size());
    for (const auto& sub : batch->remoteTaskOperations()) {
      auto& current = currentSubOperations_.emplace_back();
      // A bare pointer is enough: operation_ owns the batch, the batch holds its sub-operations,
      // and cancel() empties this table when it lets the batch go.
      current.operation = sub.get();
      sub->setNotificationDelegate(delegate);
      sub->addTargetSelectorForOperationEvents(
          self,
          [weak](const std::shared_ptr<KXTOperation>& finished) {
            if (auto sheet = weak.lock())
              sheet->subOperationDidFinish(std::static_pointer_cast<KXTRemoteTaskOperation>(finished));
          },
          KXTOperationEventFinished);
      current.pair = pairIdentifierOfOperation(*sub);
      resolveTrackedMember(current);
    }
    // currentSubOperation searches this table by address, so it must be sorted before the first
    // event arrives. Sorting moves the entries; the reference taken in the loop above must not be
    // used past this point.
    std::sort(currentSubOperations_.begin(), currentSubOperations_.end(),
              [](const auto& a, const auto& b) { return std::less<>()(a.operation, b.operation); });
  } else if (auto remote = std::dynamic_pointer_cast<KXTRemoteTaskOperation>(operation_)) {
    remote->setNotificationDelegate(delegate);
  }
  operation_->addTargetSelectorForOperationEvents(
      self,
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto sheet = weak.lock()) sheet->operationDidFinish(finished);
      },
      KXTOperationEventFinished);
  // Comes after the table is filled, because the status text depends on the platforms of the
  // members found there.
  setState(LVMActionProgressState::Started);
  PFNotificationCenter::defaultCenter().postNotificationName(
      MXKApplicationModalOperationNotification, nullptr,
      {{MXKApplicationModalOperationUserInfoOperationKey, PFValue(operation_)}});

  // Students whose devices must be unlocked first show from the start (no
  // other row can: no student is being asked yet), once for each pair.
  std::vector<LVMConcreteActionProgressDetailViewModelRef> first;
  // Keying by pair leaves one entry for a pair that several sub-operations name, and walking the
  // map in key order gives the rows a fixed order before they are sorted by name.
  std::map<PairKey, MXKStudentDevicePairIdentifierRef> pairsByKey;
  if (showsWaitingForUnlock_)
    for (const auto& current : currentSubOperations_)
      if (current.pair) pairsByKey.emplace(keyOf(*current.pair), current.pair);
  for (const auto& [key, pair] : pairsByKey) {
    const auto* found = memberRefTrackedWith(pair);
    // A member who is absent from the class or offline gets no waiting row, even if the batch has
    // a sub-operation for that pair.
    if (!found || !(*found)->isOnline()) continue;
    const auto& member = *found;
    auto text = progressDetailForMember(*member);
    if (!text || text->empty()) continue;
    auto row = std::make_shared<LVMConcreteActionProgressDetailViewModel>(member);
    row->setStatusText(*text);
    first.push_back(std::move(row));
  }
  // Stable, so members whose names compare equal keep the key order of the map instead of changing
  // places from run to run.
  std::stable_sort(first.begin(), first.end(),
                   [](const auto& a, const auto& b) { return sortsBefore(*a->classMember(), *b->classMember()); });
  replaceRows(std::move(first));
  if (!rows_.empty()) {
    auto tracked = operation_;
    // With waiting rows the sheet stays in Started for one second and then moves to InProgress. If
    // the operation ends after 0.4 seconds the state is no longer Started and the timer does
    // nothing; after a retry or cancel the comparison with operation_ fails. The captured shared
    // pointer keeps the old operation alive, so a new one cannot turn up at the same address and
    // pass for it.
    timers_.push_back(PFRunLoop::main().scheduleTimer(1.0, [weak, tracked] {
      auto sheet = weak.lock();
      if (sheet && sheet->operation_ == tracked && sheet->state_ == LVMActionProgressState::Started)
        sheet->setState(LVMActionProgressState::InProgress);
    }));
  }
}

namespace {
// The entry of `operation` in entries sorted by operation; none when absent.
template <typename Entries>
auto findSubOperation(Entries& entries, const KXTRemoteTaskOperation& operation) -> decltype(entries.data()) {
  // Relies on the order by address that trackOperation established. lower_bound gives the first
  // entry not below the wanted address, so the entry must still be compared; in an empty table, as
  // after cancel(), the result is null.
  const auto found = std::lower_bound(entries.begin(), entries.end(), &operation, [](const auto& entry, const auto* wanted) {
    return std::less<>()(entry.operation, wanted);
  });
  return found != entries.end() && found->operation == &operation ? &*found : nullptr;
}
}  // namespace

LVMConcreteActionProgressViewModel::CurrentSubOperation* LVMConcreteActionProgressViewModel::currentSubOperation(
    const KXTRemoteTaskOperation& operation) {
  return findSubOperation(currentSubOperations_, operation);
}

const LVMConcreteActionProgressViewModel::CurrentSubOperation* LVMConcreteActionProgressViewModel::currentSubOperation(
    const KXTRemoteTaskOperation& operation) const {
  return findSubOperation(currentSubOperations_, operation);
}

bool LVMConcreteActionProgressViewModel::isCurrentSubOperation(const KXTRemoteTaskOperation& operation) const {
  return currentSubOperation(operation) != nullptr;
}

std::optional<std::string> LVMConcreteActionProgressViewModel::progressDetailForMember(const MXKClassMember& member) const {
  auto batch = std::dynamic_pointer_cast<KXTBatchRemoteTaskOperation>(operation_);
  if (!batch) return std::nullopt;
  // Waiting for unlock wins over a prompt: a member with a passcode whose lockState is not 1 gets
  // this text even while promptStatuses_ also holds the pair.
  if (showsWaitingForUnlock_ && member.isPasscodeEnabled() && member.lockState() != 1)
    return LVMLocalizedString("Waiting for unlock…", "Waiting for device to unlock progress text");
  const auto& pair = member.studentDevicePairIdentifier();
  if (pair && !promptStatuses_.empty() && promptStatuses_.contains(keyOf(*pair)))
    return LVMLocalizedString("Requesting permission…", "Prompting student for request permission progress text");
  return std::nullopt;
}

std::string LVMConcreteActionProgressViewModel::errorStringForOperation(const KXTRemoteTaskOperation& operation,
                                                                        const PFErrorRef& error,
                                                                        const MXKClassMember& member) const {
  // The error is worded for the platform of this one member, unlike the status line, which uses
  // the combined options of all the targets.
  auto request = sentRequest(operation);
  return mxk_localizedErrorDescriptionWithErrorPlatformOptions(
      *request, error, MXKActionTargetPlatformOptionsFromLSKDevicePlatform(static_cast<std::int64_t>(member.platform())));
}

MXKActionTargetPlatformOptions LVMConcreteActionProgressViewModel::platformOptions() const {
  MXKActionTargetPlatformOptions options = 0;
  bool namesPairs = false;
  // Combines the platforms of the members that the sub-operations target. If no sub-operation
  // names a pair, as with a single operation, the whole class counts instead. When pairs are named
  // but none matches a member, the result stays 0 and does not widen to the class.
  for (const auto& current : currentSubOperations_) {
    namesPairs = namesPairs || current.pair;
    if (const auto* member = current.member)
      options |= MXKActionTargetPlatformOptionsFromLSKDevicePlatform(static_cast<std::int64_t>(member->platform()));
  }
  if (namesPairs) return options;
  for (const auto& member : classMembers_)
    options |= MXKActionTargetPlatformOptionsFromLSKDevicePlatform(static_cast<std::int64_t>(member->platform()));
  return options;
}

// ---------------------------------------------------------------------------
// Rows

std::optional<std::size_t> LVMConcreteActionProgressViewModel::rowIndexWithIdentifier(
    const MXKStudentDevicePairIdentifier& pair) const {
  for (std::size_t index = 0; index < rows_.size(); ++index)
    if (rows_[index]->identifier() && rows_[index]->identifier()->isEqual(pair)) return index;
  return std::nullopt;
}

std::size_t LVMConcreteActionProgressViewModel::failedRowPosition(const MXKClassMember& member) const {
  // Failed rows stand ahead of waiting ones, each group sorted by name. With failed Ann and Cy and
  // waiting Bo, a failed Bea goes to 1, before Cy, and a failed Zed goes to 2, where the first
  // waiting row ends the failed group.
  for (std::size_t index = 0; index < rows_.size(); ++index) {
    if (rows_[index]->state() == LVMActionProgressDetailState::InProgress) return index;
    if (sortsBefore(member, *rows_[index]->classMember())) return index;
  }
  return rows_.size();
}

std::size_t LVMConcreteActionProgressViewModel::inProgressRowPosition(const MXKClassMember& member) const {
  // Steps over the failed group and then sorts among the waiting rows. With failed Ann and Cy and
  // waiting Bo, a waiting Al goes to 2, although the name sorts before Ann, and a waiting Dora
  // goes to 3, the end.
  for (std::size_t index = 0; index < rows_.size(); ++index) {
    if (rows_[index]->state() == LVMActionProgressDetailState::Failed) continue;
    if (sortsBefore(member, *rows_[index]->classMember())) return index;
  }
  return rows_.size();
}

void LVMConcreteActionProgressViewModel::insertRow(LVMConcreteActionProgressDetailViewModelRef row, std::size_t position) {
  // A row with the same identifier, state and text is already on the sheet, so a repeated prompt
  // does not list the student twice.
  for (const auto& existing : rows_)
    if (existing->isEqual(*row)) return;
  position = std::min(position, rows_.size());
  // The two announcements must enclose the change and name the same index, because observers
  // update just that one row from them. The position is cut to the row count first, so the
  // announced index is the one really used.
  willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Insertion, PFIndexSet(position), kRowsKey);
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(position), std::move(row));
  didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Insertion, PFIndexSet(position), kRowsKey);
}

void LVMConcreteActionProgressViewModel::removeRowAt(std::size_t position) {
  willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Removal, PFIndexSet(position), kRowsKey);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(position));
  didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Removal, PFIndexSet(position), kRowsKey);
}

void LVMConcreteActionProgressViewModel::replaceRows(std::vector<LVMConcreteActionProgressDetailViewModelRef> rows) {
  // Rows of equal content keep the old objects, along with the faces already fetched for them, and
  // observers hear nothing.
  const bool same = rows.size() == rows_.size() &&
                    std::equal(rows.begin(), rows.end(), rows_.begin(), [](const auto& a, const auto& b) { return a->isEqual(*b); });
  if (same) return;
  setValueAnnouncing(kRowsKey, rows_, std::move(rows));
}

// ---------------------------------------------------------------------------
// Events

void LVMConcreteActionProgressViewModel::subOperationDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // An operation that has been cancelled or replaced by a retry is no longer in the table, so its
  // late events end here.
  auto* current = currentSubOperation(*operation);
  if (!current) return;
  auto pair = pairIdentifierOfOperation(*operation);
  // The batch was tracked with this member's pair and its key: the request
  // names the same pair now.
  if (!pair || !current->pair) return;
  auto request = sentRequest(*operation);
  auto effective = mxk_effectiveErrorForErrorForClassMember(*request, operation->error(), current->member);
  // Kept even when it is null: the entry then says "judged, no error", which differs from "not
  // judged yet". operationDidFinish reads it back, so the rows and the final count rest on the
  // same judgement.
  current->effectiveError = effective;
  auto rowIndex = rowIndexWithIdentifier(*pair);
  if (!rowIndex) {
    // A success without a row leaves no trace on the sheet; only failures are worth a new row.
    if (!effective) return;
    auto member = memberOf(*pair);
    if (!member) return;
    progressLog().info("Showing failure for %{public}@, no previous status was shown.", pair->description());
    auto row = std::make_shared<LVMConcreteActionProgressDetailViewModel>(member);
    row->setState(LVMActionProgressDetailState::Failed);
    row->setStatusText(errorStringForOperation(*operation, effective, *member));
    insertRow(row, failedRowPosition(*member));
    // A failed row takes the sheet to InProgress at once, without waiting for the one-second
    // timer.
    if (state_ != LVMActionProgressState::InProgress) setState(LVMActionProgressState::InProgress);
    return;
  }
  auto row = rows_[*rowIndex];
  if (effective) {
    // Looked up before the old row is removed, so that an unknown member leaves the list as it is.
    auto member = memberOf(*pair);
    if (!member) return;
    // The waiting row is replaced, not altered, because a failure belongs in the other group of
    // the list. It has to go first: failedRowPosition must count the rows as they are without it.
    removeRowAt(*rowIndex);
    progressLog().info("Showing failure for %{public}@, previous status: %{public}@", pair->description(), row->statusText());
    auto failed = std::make_shared<LVMConcreteActionProgressDetailViewModel>(member);
    failed->setState(LVMActionProgressDetailState::Failed);
    failed->setStatusText(errorStringForOperation(*operation, effective, *member));
    insertRow(failed, failedRowPosition(*member));
    return;
  }
  progressLog().info("Removing status message for %{public}@, previous status: %{public}@", pair->description(),
                     row->statusText());
  removeRowAt(*rowIndex);
  // The last row has gone without a failure, so there is nothing left to list and the sheet
  // returns to Started.
  if (rows_.empty() && state_ != LVMActionProgressState::Started) setState(LVMActionProgressState::Started);
}

void LVMConcreteActionProgressViewModel::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>& operation, const std::string& name, const PFValue::Dictionary&) {
  if (!isCurrentSubOperation(*operation)) return;
  const auto& request = operation->request();
  // Prompts are followed only for requests that carry a pair themselves; an assign-user request is
  // passed over, although pairIdentifierOfOperation could name its student.
  if (!std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(request) &&
      !std::dynamic_pointer_cast<MXKTrackShareRequest>(request))
    return;
  auto pair = pairIdentifierOfOperation(*operation);
  if (!pair) return;
  if (name == LSKOperationDidBeginPromptingForRequestPermissionNotificationName) {
    setPrompting(pair, true);
  } else if (name == LSKOperationDidEndPromptingForRequestPermissionNotificationName) {
    auto weak = weakAs<LVMConcreteActionProgressViewModel>();
    // The row outlives the prompt by half a second, so a quick answer does not make it flash. If
    // the sub-operation fails in that time, the row found by the timer is a failed one, and
    // setPrompting leaves it alone.
    timers_.push_back(PFRunLoop::main().scheduleTimer(0.5, [weak, pair] {
      if (auto sheet = weak.lock()) sheet->setPrompting(pair, false);
    }));
  }
}

void LVMConcreteActionProgressViewModel::setPrompting(const MXKStudentDevicePairIdentifierRef& pair, bool prompting) {
  if (prompting) {
    // Recorded before the text is asked for, because progressDetailForMember reads promptStatuses_
    // to decide whether the student is being asked.
    promptStatuses_[keyOf(*pair)] = 1;
  } else {
    promptStatuses_.erase(keyOf(*pair));
  }
  auto member = memberOf(*pair);
  if (!member) return;
  if (prompting) {
    auto position = inProgressRowPosition(*member);
    auto text = progressDetailForMember(*member);
    if (!text || text->empty()) return;
    auto row = std::make_shared<LVMConcreteActionProgressDetailViewModel>(member);
    row->setStatusText(*text);
    insertRow(row, position);
    if (state_ != LVMActionProgressState::InProgress) setState(LVMActionProgressState::InProgress);
    return;
  }
  auto index = rowIndexWithIdentifier(*pair);
  // Only a waiting row ends with its prompt; a failed row for the same pair stays to tell the
  // teacher why.
  if (!index || rows_[*index]->state() != LVMActionProgressDetailState::InProgress) return;
  progressLog().info("Removing status message for %{public}@, previous status: %{public}@", pair->description(),
                     rows_[*index]->statusText());
  removeRowAt(*index);
}

void LVMConcreteActionProgressViewModel::operationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // After cancel() operation_ is null, and after a retry it is the newer operation; in both cases
  // the old one must not settle the sheet.
  if (operation != operation_) return;
  bool succeeded = false;
  bool allFailed = false;
  auto batch = std::dynamic_pointer_cast<KXTBatchRemoteTaskOperation>(operation);
  auto remote = std::dynamic_pointer_cast<KXTRemoteTaskOperation>(operation);
  if (operation->error()) {
    if (remote) {
      // An error of the operation itself decides the outcome without looking at sub-operations. A
      // remote one asks its request first, and an error that the request forgives makes it a
      // success.
      succeeded = mxk_effectiveErrorForErrorForClassMember(*sentRequest(*remote), operation->error(), nullptr) == nullptr;
      allFailed = !succeeded;
    } else {
      allFailed = true;
    }
  } else if (!batch) {
    succeeded = true;
  } else {
    std::uint64_t warnings = 0, errors = 0;
    for (const auto& sub : batch->remoteTaskOperations()) {
      PFErrorRef effective;
      // Uses the judgement stored when the sub-operation finished. Those without one, such as
      // requests that name no pair, are judged here, and a member is passed along only for a
      // request that carries a pair.
      if (const auto* known = currentSubOperation(*sub); known && known->effectiveError) {
        effective = *known->effectiveError;
      } else {
        MXKClassMemberRef member;
        if (std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(sub->request()))
          if (const auto* found = memberRefTrackedWith(pairIdentifierOfOperation(*sub))) member = *found;
        effective = mxk_effectiveErrorForErrorForClassMember(*sentRequest(*sub), sub->error(), member.get());
      }
      if (!effective) continue;
      // Warnings do not spoil success. Of four sub-operations, three warnings and no error give
      // SucceededWithWarnings, one error gives PartlyFailed and four errors give Failed; one
      // warning with three errors is still PartlyFailed. An empty batch has no errors and
      // succeeds.
      if (effective->domain() == MXKWarningDomain) {
        ++warnings;
      } else {
        ++errors;
      }
    }
    // Stored before setState is called, which puts the count into the status text.
    warningCount_ = warnings;
    succeeded = errors == 0;
    allFailed = errors == batch->remoteTaskOperations().size() && errors > 0;
  }
  if (isSingleTargetAction() && !rows_.empty()) replaceRows({});
  if (succeeded) {
    setState(warningCount_ > 0 ? LVMActionProgressState::SucceededWithWarnings : LVMActionProgressState::Succeeded);
  } else {
    setState(allFailed ? LVMActionProgressState::Failed : LVMActionProgressState::PartlyFailed);
  }
  // Done takes the place of Cancel, and Retry is offered unless the operation succeeded; success
  // with warnings counts as success here.
  setButtons(true, false, !succeeded);
  // Called last, so that it finds the rows, state and buttons in their final form.
  currentOperationDidEnd(operation);
}

// ---------------------------------------------------------------------------
// State and texts

void LVMConcreteActionProgressViewModel::setState(LVMActionProgressState state) {
  // The state is stored first because the text is chosen from it. operation_ must be set: the
  // callers make sure of that by comparing the operation or finding it in the table, both of which
  // fail after cancel(). The state is announced even if unchanged, the text only when it differs.
  setValueAnnouncing("state", state_, state);
  auto text = progressTextForOperation(*operation_, state_, warningCount_, platformOptions());
  if (text != statusText_) setValueAnnouncing("statusText", statusText_, std::move(text));
}

void LVMConcreteActionProgressViewModel::setSubstatusText(std::string text) {
  if (text != substatusText_) setValueAnnouncing("substatusText", substatusText_, std::move(text));
}

std::string LVMConcreteActionProgressViewModel::progressTextForOperation(const KXTOperation& operation,
                                                                         LVMActionProgressState state,
                                                                         std::uint64_t warningCount,
                                                                         MXKActionTargetPlatformOptions options) {
  // Started and InProgress set none of these flags and share the progress text at the end of each
  // branch.
  const bool failed = state == LVMActionProgressState::PartlyFailed || state == LVMActionProgressState::Failed;
  const bool warned = state == LVMActionProgressState::SucceededWithWarnings;
  const bool done = state == LVMActionProgressState::Succeeded;
  // The order matters: an operation with texts of its own wins over the general wording, even if
  // it is also a batch.
  if (const auto* own = dynamic_cast<const LVMSelfDescribingOperation*>(&operation)) {
    if (failed) return own->failureDescriptionForPlatformOptions(options);
    if (warned) return own->warningDescriptionForPlatformOptions(options, warningCount);
    if (done) return own->successDescriptionForPlatformOptions(options);
    return own->progressDescriptionForPlatformOptions(options);
  }
  // A share is described by the request of its share operation, not by those of its
  // sub-operations. The warning case is left to the branches below, as is a share that has no
  // share operation yet.
  if (const auto* share = dynamic_cast<const MXKBatchShareTaskOperation*>(&operation);
      share && share->shareOperation() && !warned) {
    const auto& request = *share->shareOperation()->request();
    if (failed) return mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(request, *share, options);
    if (done) return mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(request, *share, options);
    return mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(request, *share, options);
  }
  if (const auto* batch = dynamic_cast<const KXTBatchRemoteTaskOperation*>(&operation)) {
    auto request = mxk_remoteRequest(*batch);
    // The wording functions take a reference, so a plain request stands in when the batch has none
    // to offer.
    if (!request) request = std::make_shared<KXTTaskRequest>();
    if (failed) return mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(*request, *batch, options);
    if (warned)
      return mxk_localizedWarningDescriptionForBatchOperationPlatformOptionsWarningCount(*request, *batch, options,
                                                                                          warningCount);
    if (done) return mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*request, *batch, options);
    return mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*request, *batch, options);
  }
  std::shared_ptr<KXTTaskRequest> request;
  if (const auto* remote = dynamic_cast<const KXTRemoteTaskOperation*>(&operation)) request = remote->request();
  if (!request) request = std::make_shared<KXTTaskRequest>();
  if (failed) return mxk_localizedFailureDescriptionForPlatformOptions(*request, options);
  if (warned) return mxk_localizedWarningDescriptionForPlatformOptionsWarningCount(*request, options, warningCount);
  if (done) return mxk_localizedSuccessDescriptionForPlatformOptions(*request, options);
  return mxk_localizedProgressDescriptionForPlatformOptions(*request, options);
}

std::string LVMConcreteActionProgressViewModel::finishButtonTitle() const {
  return LVMLocalizedString("Done", "Progress sheet done button title");
}
std::string LVMConcreteActionProgressViewModel::cancelButtonTitle() const {
  return LVMLocalizedString("Cancel", "Progress sheet cancel button title");
}
std::string LVMConcreteActionProgressViewModel::retryButtonTitle() const {
  return LVMLocalizedString("Retry", "Progress sheet retry button title");
}

void LVMConcreteActionProgressViewModel::setButtons(bool finish, bool cancel, bool retry) {
  // Each flag is announced on its own and only when it changes, so an observer of the first may
  // still read the old value of the others.
  if (finish != finishButtonEnabled_) setValueAnnouncing("finishButtonEnabled", finishButtonEnabled_, finish);
  if (cancel != cancelButtonEnabled_) setValueAnnouncing("cancelButtonEnabled", cancelButtonEnabled_, cancel);
  if (retry != retryButtonEnabled_) setValueAnnouncing("retryButtonEnabled", retryButtonEnabled_, retry);
}

const LVMObservableKeyTable& LVMConcreteActionProgressViewModel::observableKeys() {
  using Sheet = LVMConcreteActionProgressViewModel;
  // Built once, at the first call. The names must match those given to setValueAnnouncing and to
  // the row announcements, or observers would be told of a key that cannot be read.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Sheet>()
          .key("state", &Sheet::state)
          .key("statusText", &Sheet::statusText)
          .key("substatusText", &Sheet::substatusText)
          .key("finishButtonEnabled", &Sheet::isFinishButtonEnabled)
          .key("cancelButtonEnabled", &Sheet::isCancelButtonEnabled)
          // The stored flag: a sheet that computes its own answers it itself.
          .key("retryButtonEnabled", [](const Sheet& sheet) { return sheet.retryButtonEnabled_; })
          .key(std::string(kRowsKey), &Sheet::sortedProgressDetails)
          .done("LVMConcreteActionProgressViewModel");
  return table;
}

PFValue LVMConcreteActionProgressViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

// ---------------------------------------------------------------------------
// Cancel and retry

void LVMConcreteActionProgressViewModel::cancel() {
  if (operation_) operation_->cancel();
  // The cancelled operation's end is no longer the current one's: rows,
  // state and buttons stay as they are.
  operation_.reset();
  // The entries point to sub-operations that the released batch kept alive. With the table empty,
  // late events and prompt notifications find no entry, and retry() has nothing to do because
  // operation_ is null.
  currentSubOperations_.clear();
}

std::shared_ptr<KXTOperation> LVMConcreteActionProgressViewModel::retryableOperationForFailedOperation(
    const std::shared_ptr<KXTOperation>& failed) {
  const auto* retryable = dynamic_cast<const LVMRetryableOperation*>(failed.get());
  // Callers must have checked that the operation can make its own retry; retry() does so before it
  // comes here.
  PF_ASSERT(retryable != nullptr, "expected %@, got %@", std::string("LVMRetryableOperation"), failed->className());
  return retryable->retryOperation();
}

void LVMConcreteActionProgressViewModel::retry() {
  PF_ASSERT_MAIN_THREAD();
  if (!operation_) return;
  std::shared_ptr<KXTOperation> next;
  // There are three ways to a new operation: one that can repeat itself makes it, a share is built
  // again from its request, and anything else hands its failed parts to the performer. The share
  // test must precede the general branch, which would treat it as a list of remote operations.
  if (dynamic_cast<const LVMRetryableOperation*>(operation_.get())) {
    next = retryableOperationForFailedOperation(operation_);
  } else if (auto share = std::dynamic_pointer_cast<MXKBatchShareTaskOperation>(operation_)) {
    auto request = share->shareOperation() ? std::dynamic_pointer_cast<MXKShareRequest>(share->shareOperation()->request())
                                           : nullptr;
    PF_ASSERT(request != nullptr, "expected %@, got %@", std::string("MXKShareRequest"),
              share->shareOperation() && share->shareOperation()->request() ? share->shareOperation()->request()->className()
                                                                            : std::string("nothing"));
    // The new share is given the whole class along with the pairs already served. With members A,
    // B and C and a success for A, the list names all three and the set holds A.
    MXKStudentDevicePairIdentifierSet succeeded;
    for (const auto& sub : mxk_successfulRemoteOperations(*share))
      if (auto track = std::dynamic_pointer_cast<MXKTrackShareRequest>(sub->request()))
        if (track->studentDevicePairIdentifier()) succeeded.insert(track->studentDevicePairIdentifier());
    // Sandbox access is extended again only if the first request carried extensions; an empty
    // value counts as none.
    const bool sandbox = request->sandboxExtensions() && !request->sandboxExtensions()->empty();
    next = requestPerformer_->operationToShareURLsExtendingSandboxToClassMembersWithCourseIdentifierExcludingPairIdentifiers(
        request->urls().value_or(std::vector<PFURL>{}), sandbox, classMembers_,
        course_ ? course_->courseIdentifier() : nullptr, succeeded);
  } else {
    std::vector<std::shared_ptr<KXTRemoteTaskOperation>> failed;
    std::vector<std::shared_ptr<KXTRemoteTaskOperation>> candidates;
    if (auto batch = std::dynamic_pointer_cast<KXTBatchRemoteTaskOperation>(operation_)) {
      candidates = batch->remoteTaskOperations();
    } else if (auto remote = std::dynamic_pointer_cast<KXTRemoteTaskOperation>(operation_)) {
      candidates.push_back(remote);
    }
    // A failure the request forgives is not sent again.
    for (const auto& candidate : candidates)
      if (candidate->error() && mxk_effectiveErrorForErrorForClassMember(*sentRequest(*candidate), candidate->error(), nullptr))
        failed.push_back(candidate);
    next = requestPerformer_->operationToRetryTaskOperations(failed);
  }
  // Without a new operation the sheet keeps its final state, rows and buttons.
  if (!next) return;
  // Tracked before it is enqueued, so the delegate and handlers are in place before the operation
  // can run; this also clears the old rows and brings Cancel back.
  trackOperation(next);
  requestPerformer_->enqueueOperation(next);
}
