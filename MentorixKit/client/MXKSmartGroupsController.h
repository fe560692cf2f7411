#pragma once
// The automatic groups of an open class, derived from its members' live
// state: status groups (all students, locked, low battery, offline, on a
// tablet, on a desktop, remote, nearby) and app groups (who uses which app
// now; at most six, the sixth being "Other Apps"). Changes of the member
// list and of each member's properties are delivered 0.2 s late, a newer
// change replacing a pending one of the same kind (and the same member and
// key path), so a burst of reports recomputes once; member changes whose
// delays end together are published together. A group list is republished
// only when it differs deeply.
// "statusGroups" and "appGroups" are observable. Main thread.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/client/MXKClassMemberProviding.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class MXKApplication;

class MXKSmartGroupsController : public PFObject, public PFObservable {
 public:
  // Observes the provider (its "classMembers", when it is observable) and
  // computes the groups before returning.
  static std::shared_ptr<MXKSmartGroupsController> controllerWithCourseIdentifierClassMemberProvider(
      FWFControlGroupIdentifierRef courseIdentifier, std::shared_ptr<MXKClassMemberProviding> classMemberProvider);
  // Observes nothing; the groups start empty.
  MXKSmartGroupsController(FWFControlGroupIdentifierRef courseIdentifier,
                           std::shared_ptr<MXKClassMemberProviding> classMemberProvider);
  ~MXKSmartGroupsController() override;

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  const std::shared_ptr<MXKClassMemberProviding>& classMemberProvider() const { return classMemberProvider_; }
  const std::vector<std::shared_ptr<MXKSmartStudentGroup>>& statusGroups() const { return statusGroups_; }
  const std::vector<std::shared_ptr<MXKSmartStudentGroup>>& appGroups() const { return appGroups_; }
  // The first status or app group of that identifier.
  std::shared_ptr<MXKSmartStudentGroup> groupWithIdentifier(const std::string& identifier) const;

  PFValue valueForKey(std::string_view key) const override;

  static constexpr double kDebounceInterval = 0.2;
  static constexpr std::size_t kMaximumAppGroups = 6;
  // Updates due this much after the one that fires are applied with it.
  static constexpr double kMemberUpdateLeeway = 0.005;

 private:
  using MemberSet = std::set<MXKClassMemberRef>;
  enum class Membership { Offline, Tabrix, Varnix, LowBattery, Locked, Remote, Nearby };

  void startObservingProvider();
  void classMembersDidChange();
  void classMemberDidChange(const MXKClassMemberRef& member, const std::string& keyPath);
  void updateClassMembers();
  struct Lists {
    bool status = false;
    bool apps = false;
  };
  Lists updateClassMember(const MXKClassMemberRef& member, const std::string& keyPath);
  void evaluateEveryMembership(const MXKClassMemberRef& member);
  void scheduleMemberUpdates();
  void performDueMemberUpdates();
  void startObservingMember(const MXKClassMemberRef& member);
  void stopObservingMember(const MXKClassMemberRef& member);
  void evaluate(Membership membership, const MXKClassMemberRef& member);
  MemberSet& setFor(Membership membership);
  std::vector<MXKClassMemberRef> providedMembersIn(const MemberSet& set) const;
  void updateStatusGroups();
  void updateAppGroups();
  std::vector<std::shared_ptr<MXKApplication>> frontmostApplications(const MXKClassMember& member);
  std::shared_ptr<MXKApplication> sanitizedApplication(const std::shared_ptr<MXKApplication>& application);
  void publish(const char* key, std::vector<std::shared_ptr<MXKSmartStudentGroup>>& stored,
               std::vector<std::shared_ptr<MXKSmartStudentGroup>> groups);

  FWFControlGroupIdentifierRef courseIdentifier_;
  std::shared_ptr<MXKClassMemberProviding> classMemberProvider_;
  MemberSet observedClassMembers_;
  std::map<MXKClassMember*, std::vector<PFCancelableRef>> memberObservations_;
  std::vector<std::shared_ptr<MXKSmartStudentGroup>> statusGroups_;
  std::vector<std::shared_ptr<MXKSmartStudentGroup>> appGroups_;
  std::map<std::string, std::weak_ptr<MXKApplication>> sanitizedWebClipsByName_;
  MemberSet TabrixMembers_, VarnixMembers_, lockedMembers_, lowBatteryMembers_, offlineMembers_, remoteMembers_,
      nearbyMembers_;
  PFCancelableRef providerObservation_;
  PFCancelableRef pendingClassMembersUpdate_;
  struct PendingMemberUpdate {
    MXKClassMemberRef member;
    double due = 0;
  };
  std::map<std::pair<MXKClassMember*, std::string>, PendingMemberUpdate> pendingMemberUpdates_;
  // One timer for the earliest pending update.
  PFCancelableRef memberUpdateTimer_;
};
