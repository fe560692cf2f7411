#pragma once
// A group computed in the app from the class members: the status groups
// (all students, low battery, locked, tablets, desktops, offline, remote,
// nearby), one group per open app, and "Other Apps". The group applies no
// rule of its own: the members given to a factory are its members (the
// smart groups controller chooses them). Not editable; display rank 0.
// Archived with the base's keys, "groupIcon" and "studentDevicePairIdentifiers";
// the app flag, bundle identifier and platform are not archived.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/protocol/MXKObjectKeyedDictionary.h"

// The identifiers of the smart groups; an app group's is its app's bundle identifier.
inline constexpr const char* MXKSmartStudentGroupAllGroupIdentifier = "ALL";
inline constexpr const char* MXKSmartStudentGroupRemoteGroupIdentifier = "REMOTE";
inline constexpr const char* MXKSmartStudentGroupNearbyGroupIdentifier = "NEARBY";
inline constexpr const char* MXKSmartStudentGroupOfflineGroupIdentifier = "OFFLINE";
inline constexpr const char* MXKSmartStudentGroupLowBatteryGroupIdentifier = "LOW_BATTERY";
inline constexpr const char* MXKSmartStudentGroupLockedGroupIdentifier = "MANAGEMENT_LOCK";
inline constexpr const char* MXKSmartStudentGroupTabrixGroupIdentifier = "TABRIX_DEVICES";
inline constexpr const char* MXKSmartStudentGroupVarnixGroupIdentifier = "VARNIX_DEVICES";
inline constexpr const char* MXKSmartStudentGroupOtherAppsGroupIdentifier = "OTHER";

class MXKSmartStudentGroup : public MXKStudentGroup {
 public:
  using PairSet = std::vector<MXKStudentDevicePairIdentifierRef>;

  MXKSmartStudentGroup(std::string groupIdentifier, FWFControlGroupIdentifierRef courseIdentifier,
                       std::optional<std::string> name, const std::vector<MXKClassMemberRef>& classMembers,
                       std::uint64_t platform);
  // The base's fields only (copies and decoding start here).
  MXKSmartStudentGroup(std::string groupIdentifier, FWFControlGroupIdentifierRef courseIdentifier);
  explicit MXKSmartStudentGroup(PFCoder& coder);

  // The identifiers of the eight status groups, in their order.
  static const std::vector<std::string>& statusGroupIdentifiers();

  using Members = std::vector<MXKClassMemberRef>;
  static std::shared_ptr<MXKSmartStudentGroup> allStudentsGroupWithClassMembersCourseIdentifier(
      const Members& members, FWFControlGroupIdentifierRef course);
  static std::shared_ptr<MXKSmartStudentGroup> lowBatteryStatusGroupWithClassMembersCourseIdentifier(
      const Members& members, FWFControlGroupIdentifierRef course);
  static std::shared_ptr<MXKSmartStudentGroup> lockedStatusGroupWithClassMembersCourseIdentifier(
      const Members& members, FWFControlGroupIdentifierRef course);
  static std::shared_ptr<MXKSmartStudentGroup> TabrixStatusGroupWithClassMembersCourseIdentifier(
      const Members& members, FWFControlGroupIdentifierRef course);
  static std::shared_ptr<MXKSmartStudentGroup> VarnixStatusGroupWithClassMembersCourseIdentifier(
      const Members& members, FWFControlGroupIdentifierRef course);
  static std::shared_ptr<MXKSmartStudentGroup> offlineStatusGroupWithClassMembersCourseIdentifier(
      const Members& members, FWFControlGroupIdentifierRef course);
  static std::shared_ptr<MXKSmartStudentGroup> remoteStatusGroupWithClassMembersCourseIdentifier(
      const Members& members, FWFControlGroupIdentifierRef course);
  static std::shared_ptr<MXKSmartStudentGroup> nearbyStatusGroupWithClassMembersCourseIdentifier(
      const Members& members, FWFControlGroupIdentifierRef course);
  static std::shared_ptr<MXKSmartStudentGroup> otherAppsGroupWithClassMembersCourseIdentifier(
      const Members& members, FWFControlGroupIdentifierRef course);
  static std::shared_ptr<MXKSmartStudentGroup> appGroupWithApplicationClassMembersCourseIdentifier(
      const MXKApplication& application, const Members& members, FWFControlGroupIdentifierRef course);

  bool isAppGroup() const { return appGroup_; }
  const std::shared_ptr<MXKImage>& groupIcon() const { return groupIcon_; }
  const std::optional<std::string>& appBundleIdentifier() const { return appBundleIdentifier_; }
  std::uint64_t platform() const { return platform_; }
  const PairSet& studentDevicePairIdentifiers() const { return pairs_; }
  // A different set is stored (duplicates dropped) and the student cache cleared.
  void setStudentDevicePairIdentifiers(PairSet pairs);
  const std::set<std::string>& uniqueStudentIdentifiers() const;

  bool isEditable() const override { return false; }
  std::vector<std::string> studentIdentifiers() const override;
  bool removeStudentsWithIdentifiers(const std::set<std::string>& identifiers) override;
  bool includesStudentDevicePairIdentifier(const MXKStudentDevicePairIdentifier& pair) const override;
  std::shared_ptr<MXKStudentGroup> copy() const override;
  // Also the pairs, and only against another smart group.
  bool isDeeplyEqualToGroup(const MXKStudentGroup& other) const override;

  // By course and group identifier; the other must be a smart group.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  void encodeWithCoder(PFCoder& coder) const override;

  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  static bool containsPair(const PairSet& pairs, const MXKStudentDevicePairIdentifier& pair);

  bool appGroup_ = false;
  std::shared_ptr<MXKImage> groupIcon_;
  std::optional<std::string> appBundleIdentifier_;
  PairSet pairs_;
  std::uint64_t platform_ = 0;
  mutable std::optional<std::set<std::string>> uniqueStudentIdentifiers_;
};

using MXKSmartStudentGroupRef = std::shared_ptr<MXKSmartStudentGroup>;
