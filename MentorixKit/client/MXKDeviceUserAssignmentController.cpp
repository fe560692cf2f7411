/*
 * Pairs students with shared tablets and builds the operations that assign them. The batch method
 * picks the candidate students, asks each tablet for their last logins and prepares one still
 * empty assign request per tablet. A local pairing operation runs between the two rounds: it feeds
 * the answers to a temporary controller, takes its account-to-tablet map, then fills or cancels
 * each assign. The order rests on dependencies: fetches, pairing, assigns, and a closing step
 * after the batch.
 */
#include "MentorixKit/client/MXKDeviceUserAssignmentController.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKAssignUserRequest.h"
#include "platform/lessonarykit/requests/LSKFetchLastLoginDateRequest.h"
#include "platform/lessonarykit/requests/LSKFetchLastLoginDateResultObject.h"

PF_LOCALIZED_TABLE("Localizable", {{"Assigning requires proximity", "Assigning requires proximity"}});

namespace {
// Compared with a class member's platform() to tell which kind of device an online student is
// using.
constexpr std::uint64_t kAssignSlatexPlatform = 1;
constexpr std::uint64_t kAssignDeskonPlatform = 2;

// The daemon is the one that receives the operation; the wrapper carries the tablet's identifier
// and the request meant for it.
std::shared_ptr<KXTRemoteTaskOperation> operationOnTablet(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy,
                                                          const std::string& deviceIdentifier,
                                                          std::shared_ptr<KXTTaskRequest> request) {
  auto wrapped = std::make_shared<MXKRemoteDeviceRequest>();
  wrapped->setDeviceIdentifier(deviceIdentifier);
  wrapped->setRemoteRequest(std::move(request));
  return proxy->operationForRequest(wrapped);
}

// The member's passcode type as the device takes it; an unreadable one is 0.
std::int64_t passcodeTypeOfMember(const MXKClassMember& member) {
  if (!member.passcodeType()) return 0;
  const std::string& text = *member.passcodeType();
  std::int64_t value = 0;
  // from_chars reads a leading number and stops, so the end is checked as well: "4" gives 4, while
  // "4x", " 4", an empty text and a number too large for 64 bits all give 0.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Fills a request that already sits inside its wrapper, so it has to run before the assign
// operation starts. courseIdentifier must not be null.
void fillAssignRequest(LSKAssignUserRequest& request, const MXKClassMember& member,
                       const FWFControlGroupIdentifierRef& courseIdentifier) {
  request.setGroupID(static_cast<std::int64_t>(courseIdentifier->groupID()));
  request.setUserIdentifier(member.studentDevicePairIdentifier()->studentIdentifier());
  request.setDisplayName(member.displayName());
  request.setGivenName(member.givenName());
  request.setFamilyName(member.familyName());
  // A member without an image sends no URL at all, not an empty string.
  request.setImageURL(member.imageURL() ? std::optional<std::string>(member.imageURL()->absoluteString())
                                        : std::nullopt);
  request.setVorelID(member.vorelID());
  request.setPasscodeType(passcodeTypeOfMember(member));
  // Lists only the course being assigned, even if the student belongs to others.
  request.setEnrolledCourseIdentifiers(std::vector<FWFControlGroupIdentifierRef>{courseIdentifier});
}
}  // namespace

MXKDeviceUserAssignmentController::MXKDeviceUserAssignmentController(std::set<std::string> targetVorelIDs)
    : targetVorelIDs_(std::move(targetVorelIDs)) {}

// Call once for each tablet that answered. A tablet with no usable dates still joins the pool and
// can be given out by name order; one never passed in is not considered.
void MXKDeviceUserAssignmentController::setLastLoginDatesForDeviceWithIdentifierDeviceName(
    const PFValue::Dictionary& lastLoginDates, const std::string& deviceIdentifier,
    const std::optional<std::string>& deviceName) {
  PF_ASSERT(!deviceIdentifier.empty(), "Invalid parameter not satisfying: %@", "deviceIdentifier");
  targetDevices_.insert(deviceIdentifier);
  deviceNamesByIdentifier_[deviceIdentifier] = deviceName;
  for (const auto& [vorelID, value] : lastLoginDates) {
    auto date = value.dateValue();
    if (!date) continue;  // a device's answer is outside input
    loginRecords_.push_back({deviceIdentifier, vorelID, *date});
  }
}

// Example: A logged in on T1 at 300, B on T1 at 200 and on T2 at 100. A takes T1; B's record at
// 200 is skipped because T1 is used, and the one at 100 gives B T2. An account C without a login
// then takes the first free tablet by name. The result has at most one tablet per account and one
// account per tablet.
std::map<std::string, std::string> MXKDeviceUserAssignmentController::preferredDeviceIdentifiersByVorelID() const {
  std::vector<LoginRecord> records = loginRecords_;
  // Sorts a copy, newest first, leaving the method const; being stable, it keeps equal dates in
  // the order they were recorded.
  std::stable_sort(records.begin(), records.end(), [](const LoginRecord& a, const LoginRecord& b) {
    return a.date.timeIntervalSinceReferenceDate() > b.date.timeIntervalSinceReferenceDate();
  });

  std::vector<std::string> accounts(targetVorelIDs_.begin(), targetVorelIDs_.end());
  std::stable_sort(accounts.begin(), accounts.end(), [](const std::string& a, const std::string& b) {
    return PFLocalizedStandardCompare(a, b) == PFComparisonResult::Ascending;
  });
  std::vector<std::string> tablets(targetDevices_.begin(), targetDevices_.end());
  // A tablet without a name compares as an empty string.
  auto nameOf = [this](const std::string& identifier) {
    auto found = deviceNamesByIdentifier_.find(identifier);
    return found != deviceNamesByIdentifier_.end() && found->second ? *found->second : std::string();
  };
  std::stable_sort(tablets.begin(), tablets.end(), [&](const std::string& a, const std::string& b) {
    auto order = PFLocalizedStandardCompare(nameOf(a), nameOf(b));
    if (order != PFComparisonResult::Same) return order == PFComparisonResult::Ascending;
    // Tablets of equal name fall back to the identifier, so the same input gives the same pairing
    // each time.
    return a < b;
  });

  std::map<std::string, std::string> result;
  std::set<std::string> placedAccounts, usedTablets;
  // Most recent login first: its account takes its tablet, and both leave the pool.
  for (const auto& record : records) {
    // An answer may mention accounts that are not being assigned; such logins must not take up a
    // tablet.
    if (!targetVorelIDs_.count(record.vorelID) || !targetDevices_.count(record.deviceIdentifier)) continue;
    // Both sides are checked: an account with several logins keeps its newest free tablet, and a
    // tablet goes to its latest user still unplaced.
    if (placedAccounts.count(record.vorelID) || usedTablets.count(record.deviceIdentifier)) continue;
    result[record.vorelID] = record.deviceIdentifier;
    placedAccounts.insert(record.vorelID);
    usedTablets.insert(record.deviceIdentifier);
  }
  // The rest in name order, while tablets last.
  auto nextTablet = tablets.begin();
  for (const auto& account : accounts) {
    if (placedAccounts.count(account)) continue;
    while (nextTablet != tablets.end() && usedTablets.count(*nextTablet)) ++nextTablet;
    // With fewer tablets than accounts, the last accounts in name order are left out of the
    // result.
    if (nextTablet == tablets.end()) break;
    result[account] = *nextTablet;
    usedTablets.insert(*nextTablet);
  }
  return result;
}

// Returns the batch without queuing it. Only pairing and closing go on localQueue here, and
// pairing waits for fetches that are part of the batch, so nothing moves until the caller runs it.
// With no candidates the tablets are still asked, and each assign is then cancelled.
std::shared_ptr<KXTBatchRemoteTaskOperation> MXKDeviceUserAssignmentController::operationForAssigningDevicesToClassMembersCourseIdentifierBrowseOperationDaemonProxyLocalQueue(
    const std::vector<Tablet>& devices, const std::vector<MXKClassMemberRef>& classMembers,
    const FWFControlGroupIdentifierRef& courseIdentifier, const std::shared_ptr<PFOperation>& browseOperation,
    const std::shared_ptr<MXKMentorixDaemonProxy>& daemonProxy, const std::shared_ptr<PFOperationQueue>& localQueue) {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(courseIdentifier != nullptr, "Invalid parameter not satisfying: %@", "courseIdentifier");
  PF_ASSERT(daemonProxy != nullptr, "Invalid parameter not satisfying: %@", "daemonProxy");
  PF_ASSERT(localQueue != nullptr, "Invalid parameter not satisfying: %@", "localQueue");

  // Students who need a tablet: offline ones, never one already on a Slatex;
  // with tablets to spare, also those on a Deskon.
  std::map<std::string, MXKClassMemberRef> candidates;
  // Collected apart and erased after the loop, so an account listed both offline and on a Slatex
  // is left out whichever entry comes first.
  std::set<std::string> excluded;
  for (const auto& member : classMembers) {
    if (!member || !member->vorelID()) continue;
    if (!member->isOnline()) candidates[*member->vorelID()] = member;
    if (member->isOnline() && member->platform() == kAssignSlatexPlatform) excluded.insert(*member->vorelID());
  }
  for (const auto& account : excluded) candidates.erase(account);
  std::set<std::string> distinctTablets;
  for (const auto& tablet : devices)
    if (!tablet.identifier.empty()) distinctTablets.insert(tablet.identifier);
  // Counts distinct tablets, so duplicates do not look like spares. With 5 tablets and 3 offline
  // students, every eligible Deskon student joins, not just 2; the pairing then settles who gets
  // one.
  if (distinctTablets.size() > candidates.size()) {
    for (const auto& member : classMembers) {
      if (!member || !member->vorelID() || !member->isOnline() || member->platform() != kAssignDeskonPlatform) continue;
      const std::string& account = *member->vorelID();
      // An account that is already a candidate keeps its offline entry.
      if (!excluded.count(account) && !candidates.count(account)) candidates[account] = member;
    }
  }

  // One request object serves all the tablets, since each is asked about the same accounts.
  auto fetch = std::make_shared<LSKFetchLastLoginDateRequest>();
  std::vector<std::string> accounts;
  for (const auto& [account, member] : candidates) accounts.push_back(account);
  fetch->setVorelIDs(accounts);

  // A tablet listed twice is asked and assigned once.
  std::vector<Tablet> tablets;
  std::set<std::string> seenTablets;
  for (const auto& tablet : devices)
    if (!tablet.identifier.empty() && seenTablets.insert(tablet.identifier).second) tablets.push_back(tablet);

  // tablets, fetches, assigns and assignRequests run in parallel: one index means the same tablet
  // in all of them. The pairing relies on this, so skip or add an entry in all four or in none.
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> fetches, assigns;
  std::vector<std::shared_ptr<LSKAssignUserRequest>> assignRequests;
  for (const auto& tablet : tablets) {
    fetches.push_back(operationOnTablet(daemonProxy, tablet.identifier, fetch));
    // Still empty: who gets this tablet is known only after the fetches. The pointer is kept so
    // that the pairing can fill the same object the wrapper was given.
    auto assign = std::make_shared<LSKAssignUserRequest>();
    assignRequests.push_back(assign);
    assigns.push_back(operationOnTablet(daemonProxy, tablet.identifier, assign));
  }

  std::set<std::string> targetAccounts(accounts.begin(), accounts.end());
  // The tasks depend on the pairing: it holds them weakly (the batch holds them).
  using WeakTasks = std::vector<std::weak_ptr<KXTRemoteTaskOperation>>;
  WeakTasks weakFetches(fetches.begin(), fetches.end()), weakAssigns(assigns.begin(), assigns.end());
  // Everything else is captured by value, because the block runs after this method has returned.
  auto pairing = std::make_shared<PFBlockOperation>([tablets, candidates, targetAccounts, weakFetches, weakAssigns,
                                                     assignRequests, courseIdentifier] {
    MXKDeviceUserAssignmentController controller(targetAccounts);
    for (std::size_t index = 0; index < weakFetches.size(); ++index) {
      auto operation = weakFetches[index].lock();
      if (!operation) continue;
      const auto& tablet = tablets[index];
      if (operation->error()) {
        mxk_lessonaryGeneral().error("Failed to fetch last login date on device \"%{public}@\" : %{public}@",
                                     tablet.identifier, PFVerboseDescription(operation->error()));
        // A tablet whose fetch failed is not reported to the controller, so it receives no account
        // and its assign is cancelled below.
        continue;
      }
      auto result = std::dynamic_pointer_cast<LSKFetchLastLoginDateResultObject>(operation->resultObject());
      PFValue::Dictionary dates =
          result && result->lastLoginDatesByVorelID() ? *result->lastLoginDatesByVorelID() : PFValue::Dictionary{};
      mxk_lessonaryGeneral().info("Last logins %@ : %@", tablet.identifier, PFValue(dates));
      controller.setLastLoginDatesForDeviceWithIdentifierDeviceName(dates, tablet.identifier, tablet.name);
    }
    std::map<std::string, std::string> accountsByTablet;
    // Turned round to look up by tablet; no tablet appears twice in the pairing, so no account is
    // lost.
    for (const auto& [account, tablet] : controller.preferredDeviceIdentifiersByVorelID())
      accountsByTablet[tablet] = account;
    PFValue::Dictionary logged;
    for (const auto& [tablet, account] : accountsByTablet) logged[tablet] = PFValue(account);
    mxk_lessonaryGeneral().info("Assignments: %@", PFValue(logged));

    for (std::size_t index = 0; index < weakAssigns.size(); ++index) {
      auto assign = weakAssigns[index].lock();
      if (!assign) continue;
      auto account = accountsByTablet.find(tablets[index].identifier);
      if (account == accountsByTablet.end()) {
        // A tablet left without a student must not send its empty request.
        assign->cancel();
        continue;
      }
      // at() finds the account: the controller pairs only target accounts, and those are the keys
      // of candidates.
      const MXKClassMemberRef& member = candidates.at(account->second);
      if (member->isRemote()) {
        PFValue::Dictionary userInfo{
            {PFLocalizedDescriptionKey, PFValue(PFLocalizedString("Assigning requires proximity", "Localizable"))}};
        // Put on the request before the cancel, so that the reason is already there when the
        // cancelled operation is looked at.
        setMxk_customError(*assignRequests[index],
                           MXKErrorWithCodeAndUserInfo(MXKErrorCodeRequiresProximity, userInfo));
        assign->cancel();
        continue;
      }
      fillAssignRequest(*assignRequests[index], *member, courseIdentifier);
    }
  });
  // The pairing reads the results of all fetches, and the assigns read what it fills in; without
  // either dependency an assign could go out empty.
  for (const auto& operation : fetches) pairing->addDependency(operation);
  for (const auto& operation : assigns) operation->addDependency(pairing);

  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> members = assigns;
  members.insert(members.end(), fetches.begin(), fetches.end());
  auto batch = std::make_shared<KXTBatchRemoteTaskOperation>(std::move(members));

  // Stops browsing once the batch is done; a null browseOperation is allowed and makes this step
  // do nothing.
  auto closing = std::make_shared<PFBlockOperation>([browseOperation] {
    if (browseOperation) browseOperation->cancel();
  });
  closing->addDependency(batch);
  localQueue->addOperation(pairing);
  localQueue->addOperation(closing);
  return batch;
}
