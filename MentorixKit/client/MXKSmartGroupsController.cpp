#include "MentorixKit/client/MXKSmartGroupsController.h"

#include <algorithm>
#include <limits>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"

namespace {
constexpr std::uint64_t kSmartGroupsTabletPlatform = 1;
constexpr std::uint64_t kSmartGroupsDesktopPlatform = 2;
constexpr std::uint64_t kSmartGroupsLockedState = 3;
constexpr const char* kSmartGroupsWebClipPrefix = "com.vorel.ls_webapp-";

const std::vector<std::string>& observedMemberKeyPaths() {
  static const std::vector<std::string> keyPaths{"openApplications", "lowBattery", "lockState",
                                                 "platform",         "online",     "remote"};
  return keyPaths;
}

bool smartGroupListsAreDeeplyEqual(const std::vector<std::shared_ptr<MXKSmartStudentGroup>>& a,
                                   const std::vector<std::shared_ptr<MXKSmartStudentGroup>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!a[i] || !b[i] || !a[i]->isDeeplyEqualToGroup(*b[i])) return false;
  return true;
}
}  // namespace

std::shared_ptr<MXKSmartGroupsController> MXKSmartGroupsController::controllerWithCourseIdentifierClassMemberProvider(
    FWFControlGroupIdentifierRef courseIdentifier, std::shared_ptr<MXKClassMemberProviding> classMemberProvider) {
  auto controller = std::make_shared<MXKSmartGroupsController>(std::move(courseIdentifier), std::move(classMemberProvider));
  controller->startObservingProvider();
  controller->updateClassMembers();
  return controller;
}

MXKSmartGroupsController::MXKSmartGroupsController(FWFControlGroupIdentifierRef courseIdentifier,
                                                   std::shared_ptr<MXKClassMemberProviding> classMemberProvider)
    : courseIdentifier_(std::move(courseIdentifier)), classMemberProvider_(std::move(classMemberProvider)) {}

MXKSmartGroupsController::~MXKSmartGroupsController() {
  if (providerObservation_) providerObservation_->cancel();
  if (pendingClassMembersUpdate_) pendingClassMembersUpdate_->cancel();
  if (memberUpdateTimer_) memberUpdateTimer_->cancel();
  for (auto& [member, tokens] : memberObservations_)
    for (auto& token : tokens)
      if (token) token->cancel();
}

void MXKSmartGroupsController::startObservingProvider() {
  auto* observable = dynamic_cast<PFObservable*>(classMemberProvider_.get());
  if (!observable) return;
  auto weakSelf = weakAs<MXKSmartGroupsController>();
  providerObservation_ = observable->addObserver("classMembers", 0, [weakSelf](const PFKeyValueChange&) {
    if (auto self = weakSelf.lock()) self->classMembersDidChange();
  });
}

void MXKSmartGroupsController::classMembersDidChange() {
  if (pendingClassMembersUpdate_) pendingClassMembersUpdate_->cancel();
  auto weakSelf = weakAs<MXKSmartGroupsController>();
  pendingClassMembersUpdate_ = PFRunLoop::main().scheduleTimer(kDebounceInterval, [weakSelf] {
    if (auto self = weakSelf.lock()) {
      self->pendingClassMembersUpdate_.reset();
      self->updateClassMembers();
    }
  });
}

void MXKSmartGroupsController::classMemberDidChange(const MXKClassMemberRef& member, const std::string& keyPath) {
  // A newer change of the same member and key replaces the pending one.
  pendingMemberUpdates_[std::make_pair(member.get(), keyPath)] = {member, PFRunLoop::main().now() + kDebounceInterval};
  if (!memberUpdateTimer_) scheduleMemberUpdates();
}

void MXKSmartGroupsController::scheduleMemberUpdates() {
  double due = std::numeric_limits<double>::infinity();
  for (const auto& [key, pending] : pendingMemberUpdates_) due = std::min(due, pending.due);
  auto weakSelf = weakAs<MXKSmartGroupsController>();
  memberUpdateTimer_ = PFRunLoop::main().scheduleTimer(std::max(0.0, due - PFRunLoop::main().now()), [weakSelf] {
    if (auto self = weakSelf.lock()) self->performDueMemberUpdates();
  });
}

// Every update due by now (within a timer's leeway) is applied before the
// lists are made again, once: a class locked at once ends 250 delays
// together, and remaking the lists for each would be quadratic.
void MXKSmartGroupsController::performDueMemberUpdates() {
  memberUpdateTimer_.reset();
  const double until = PFRunLoop::main().now() + kMemberUpdateLeeway;
  bool status = false, apps = false;
  for (auto it = pendingMemberUpdates_.begin(); it != pendingMemberUpdates_.end();) {
    if (it->second.due > until) {
      ++it;
      continue;
    }
    auto member = std::move(it->second.member);
    const std::string keyPath = it->first.second;
    it = pendingMemberUpdates_.erase(it);
    // A member dropped meanwhile is no longer followed.
    if (!observedClassMembers_.count(member)) continue;
    const auto lists = updateClassMember(member, keyPath);
    status |= lists.status;
    apps |= lists.apps;
  }
  if (status) updateStatusGroups();
  if (apps) updateAppGroups();
  if (!pendingMemberUpdates_.empty()) scheduleMemberUpdates();
}

void MXKSmartGroupsController::updateClassMembers() {
  PF_ASSERT_MAIN_THREAD();
  auto provided = classMemberProvider_ ? classMemberProvider_->classMembers() : std::vector<MXKClassMemberRef>{};
  MemberSet current(provided.begin(), provided.end());
  current.erase(nullptr);
  // Every membership of a new member at once; the lists are made once below,
  // not once for each new member and key (quadratic for a whole class).
  for (const auto& member : current) {
    if (observedClassMembers_.count(member)) continue;
    startObservingMember(member);
    evaluateEveryMembership(member);
    observedClassMembers_.insert(member);
  }
  for (auto it = observedClassMembers_.begin(); it != observedClassMembers_.end();) {
    if (current.count(*it)) {
      ++it;
      continue;
    }
    auto member = *it;
    it = observedClassMembers_.erase(it);
    stopObservingMember(member);
    for (auto* set : {&TabrixMembers_, &VarnixMembers_, &lockedMembers_, &lowBatteryMembers_, &offlineMembers_,
                      &remoteMembers_, &nearbyMembers_})
      set->erase(member);
  }
  updateStatusGroups();
  updateAppGroups();
}

void MXKSmartGroupsController::evaluateEveryMembership(const MXKClassMemberRef& member) {
  for (auto membership : {Membership::Offline, Membership::Tabrix, Membership::Varnix, Membership::LowBattery,
                          Membership::Locked, Membership::Remote, Membership::Nearby})
    evaluate(membership, member);
}

void MXKSmartGroupsController::startObservingMember(const MXKClassMemberRef& member) {
  auto weakSelf = weakAs<MXKSmartGroupsController>();
  std::weak_ptr<MXKClassMember> weakMember = member;
  auto& tokens = memberObservations_[member.get()];
  for (const auto& keyPath : observedMemberKeyPaths())
    tokens.push_back(member->addObserver(keyPath, 0, [weakSelf, weakMember, keyPath](const PFKeyValueChange&) {
      auto self = weakSelf.lock();
      auto changed = weakMember.lock();
      if (self && changed) self->classMemberDidChange(changed, keyPath);
    }));
}

void MXKSmartGroupsController::stopObservingMember(const MXKClassMemberRef& member) {
  auto it = memberObservations_.find(member.get());
  if (it == memberObservations_.end()) return;
  for (auto& token : it->second)
    if (token) token->cancel();
  memberObservations_.erase(it);
}

// The member's memberships change now; the caller makes the lists it names again.
MXKSmartGroupsController::Lists MXKSmartGroupsController::updateClassMember(const MXKClassMemberRef& member,
                                                                          const std::string& keyPath) {
  if (keyPath == "openApplications") return {.status = false, .apps = true};
  if (keyPath == "lockState") {
    evaluate(Membership::Locked, member);
  } else if (keyPath == "lowBattery") {
    evaluate(Membership::LowBattery, member);
  } else if (keyPath == "platform") {
    evaluate(Membership::Tabrix, member);
    evaluate(Membership::Varnix, member);
  } else if (keyPath == "remote") {
    evaluate(Membership::Remote, member);
    evaluate(Membership::Nearby, member);
  } else if (keyPath == "online") {
    evaluateEveryMembership(member);
    return {.status = true, .apps = true};
  } else {
    return {};
  }
  return {.status = true, .apps = false};
}

MXKSmartGroupsController::MemberSet& MXKSmartGroupsController::setFor(Membership membership) {
  switch (membership) {
    case Membership::Offline: return offlineMembers_;
    case Membership::Tabrix: return TabrixMembers_;
    case Membership::Varnix: return VarnixMembers_;
    case Membership::LowBattery: return lowBatteryMembers_;
    case Membership::Locked: return lockedMembers_;
    case Membership::Remote: return remoteMembers_;
    case Membership::Nearby: return nearbyMembers_;
  }
  return offlineMembers_;
}

void MXKSmartGroupsController::evaluate(Membership membership, const MXKClassMemberRef& member) {
  bool online = member->isOnline();
  bool holds = false;
  switch (membership) {
    case Membership::Offline: holds = !online; break;
    case Membership::Tabrix: holds = online && member->platform() == kSmartGroupsTabletPlatform; break;
    case Membership::Varnix: holds = online && member->platform() == kSmartGroupsDesktopPlatform; break;
    case Membership::LowBattery: holds = online && member->hasLowBattery(); break;
    case Membership::Locked: holds = online && member->lockState() == kSmartGroupsLockedState; break;
    case Membership::Remote: holds = online && member->isRemote(); break;
    case Membership::Nearby: holds = online && !member->isRemote(); break;
  }
  if (holds)
    setFor(membership).insert(member);
  else
    setFor(membership).erase(member);
}

std::vector<MXKClassMemberRef> MXKSmartGroupsController::providedMembersIn(const MemberSet& set) const {
  std::vector<MXKClassMemberRef> members;
  if (!classMemberProvider_) return members;
  for (const auto& member : classMemberProvider_->classMembers())
    if (set.count(member)) members.push_back(member);
  return members;
}

void MXKSmartGroupsController::updateStatusGroups() {
  auto provided = classMemberProvider_ ? classMemberProvider_->classMembers() : std::vector<MXKClassMemberRef>{};
  std::vector<std::shared_ptr<MXKSmartStudentGroup>> groups{
      MXKSmartStudentGroup::allStudentsGroupWithClassMembersCourseIdentifier(provided, courseIdentifier_)};
  using Factory = std::shared_ptr<MXKSmartStudentGroup> (*)(const MXKSmartStudentGroup::Members&,
                                                            FWFControlGroupIdentifierRef);
  const std::pair<const MemberSet*, Factory> statuses[] = {
      {&lockedMembers_, &MXKSmartStudentGroup::lockedStatusGroupWithClassMembersCourseIdentifier},
      {&lowBatteryMembers_, &MXKSmartStudentGroup::lowBatteryStatusGroupWithClassMembersCourseIdentifier},
      {&offlineMembers_, &MXKSmartStudentGroup::offlineStatusGroupWithClassMembersCourseIdentifier},
      {&TabrixMembers_, &MXKSmartStudentGroup::TabrixStatusGroupWithClassMembersCourseIdentifier},
      {&VarnixMembers_, &MXKSmartStudentGroup::VarnixStatusGroupWithClassMembersCourseIdentifier},
      {&remoteMembers_, &MXKSmartStudentGroup::remoteStatusGroupWithClassMembersCourseIdentifier},
      {&nearbyMembers_, &MXKSmartStudentGroup::nearbyStatusGroupWithClassMembersCourseIdentifier},
  };
  for (const auto& [set, factory] : statuses) {
    if (set->empty()) continue;
    groups.push_back(factory(providedMembersIn(*set), courseIdentifier_));
  }
  publish("statusGroups", statusGroups_, std::move(groups));
}

std::shared_ptr<MXKApplication> MXKSmartGroupsController::sanitizedApplication(
    const std::shared_ptr<MXKApplication>& application) {
  if (!application->isWebClip()) return application;
  auto& cached = sanitizedWebClipsByName_[application->name()];
  if (auto existing = cached.lock()) return existing;
  auto sanitized =
      application->applicationByReplacingBundleIdentifierWithBundleIdentifier(kSmartGroupsWebClipPrefix + application->name());
  cached = sanitized;
  return sanitized;
}

std::vector<std::shared_ptr<MXKApplication>> MXKSmartGroupsController::frontmostApplications(const MXKClassMember& member) {
  std::vector<std::shared_ptr<MXKApplication>> applications;
  const auto& open = member.openApplications();
  if (open.empty()) return applications;
  if (member.platform() == kSmartGroupsDesktopPlatform) {
    if (open.back()) applications.push_back(open.back());
    return applications;
  }
  // A set: one web clip open twice, or two clips of one name, count once.
  MXKApplicationDescriptorSet seen;
  for (const auto& application : open) {
    if (!application) continue;
    auto sanitized = sanitizedApplication(application);
    if (seen.insert(sanitized->descriptor()).second) applications.push_back(sanitized);
  }
  return applications;
}

void MXKSmartGroupsController::updateAppGroups() {
  // Drop cache entries whose app is gone, so the map does not grow forever.
  std::erase_if(sanitizedWebClipsByName_, [](const auto& entry) { return entry.second.expired(); });
  MXKApplicationDescriptorMap<std::shared_ptr<MXKSmartStudentGroup>> byDescriptor;
  std::vector<std::shared_ptr<MXKSmartStudentGroup>> groups;
  auto provided = classMemberProvider_ ? classMemberProvider_->classMembers() : std::vector<MXKClassMemberRef>{};
  for (const auto& member : provided) {
    if (!member || !member->isOnline() || member->lockState() == kSmartGroupsLockedState) continue;
    for (const auto& application : frontmostApplications(*member)) {
      auto descriptor = application->descriptor();
      if (auto it = byDescriptor.find(descriptor); it != byDescriptor.end()) {
        auto pairs = it->second->studentDevicePairIdentifiers();
        pairs.push_back(member->studentDevicePairIdentifier());
        it->second->setStudentDevicePairIdentifiers(std::move(pairs));
        continue;
      }
      auto group = MXKSmartStudentGroup::appGroupWithApplicationClassMembersCourseIdentifier(*application, {member},
                                                                                             courseIdentifier_);
      byDescriptor.emplace(descriptor, group);
      groups.push_back(group);
    }
  }
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    auto countA = a->uniqueStudentIdentifiers().size(), countB = b->uniqueStudentIdentifiers().size();
    if (countA != countB) return countA < countB;
    auto nameA = a->groupName().value_or(""), nameB = b->groupName().value_or("");
    if (nameA != nameB) return nameA < nameB;
    return a->groupIdentifier() < b->groupIdentifier();
  });
  if (groups.size() >= kMaximumAppGroups) {
    MXKSmartStudentGroup::PairSet rest;
    for (std::size_t i = kMaximumAppGroups - 1; i < groups.size(); ++i)
      for (const auto& pair : groups[i]->studentDevicePairIdentifiers()) rest.push_back(pair);
    groups.resize(kMaximumAppGroups - 1);
    auto other = MXKSmartStudentGroup::otherAppsGroupWithClassMembersCourseIdentifier({}, courseIdentifier_);
    other->setStudentDevicePairIdentifiers(std::move(rest));
    groups.push_back(other);
  }
  publish("appGroups", appGroups_, std::move(groups));
}

void MXKSmartGroupsController::publish(const char* key, std::vector<std::shared_ptr<MXKSmartStudentGroup>>& stored,
                                       std::vector<std::shared_ptr<MXKSmartStudentGroup>> groups) {
  if (smartGroupListsAreDeeplyEqual(stored, groups)) return;
  setValueAnnouncing(key, stored, std::move(groups));
}

std::shared_ptr<MXKSmartStudentGroup> MXKSmartGroupsController::groupWithIdentifier(const std::string& identifier) const {
  for (const auto* list : {&statusGroups_, &appGroups_})
    for (const auto& group : *list)
      if (group && group->groupIdentifier() == identifier) return group;
  return nullptr;
}

PFValue MXKSmartGroupsController::valueForKey(std::string_view key) const {
  if (key == "statusGroups") return PFValue(static_cast<std::int64_t>(statusGroups_.size()));
  if (key == "appGroups") return PFValue(static_cast<std::int64_t>(appGroups_.size()));
  return PFObservable::valueForKey(key);
}
