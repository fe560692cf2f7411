#pragma once
// One student of the built-in demonstration data: name, device state, open
// app and shared links. The sample-data preferences refine what it reports
// (with the app-lock variant every student is online, near, on a Slatex).
// Never selected in this system: MXKPreferences::useSampleData is NO.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKSampleApp.h"
#include "platform/foundation/PFObject.h"

class MXKSampleStudentDefinition : public PFObject {
 public:
  // Online, on a Slatex, without shared links.
  static std::shared_ptr<MXKSampleStudentDefinition> withNameApp(std::string name, std::shared_ptr<MXKSampleApp> app);
  // The 30 students, in their fixed order (groups refer to positions).
  static const std::vector<std::shared_ptr<MXKSampleStudentDefinition>>& allStudents();

  const std::string& name() const { return name_; }
  const std::string& userIdentifier() const { return name_; }
  bool isOnline() const;
  bool appearsInInvitationPane() const { return appearsInInvitationPane_; }
  bool hasLowBattery() const;
  bool isLocked() const;
  bool isRemote() const;
  // Only while online.
  std::shared_ptr<MXKSampleApp> app() const;
  // 0 offline, 1 with the app-lock variant, else the stored platform.
  std::uint64_t platform() const;
  // Only while online.
  std::vector<std::shared_ptr<MXKSharedLink>> sharedLinks() const;
  // Made on first use: a member of the student's record.
  MXKClassMemberRef classMember();

  // Adds `count` web links received 120 s apart before now, each for a new class of a random organization.
  void spawnSharedLinks(std::size_t count);

  void setOnline(bool value) { online_ = value; }
  void setAppearsInInvitationPane(bool value) { appearsInInvitationPane_ = value; }
  void setLowBattery(bool value) { lowBattery_ = value; }
  void setLocked(bool value) { locked_ = value; }
  void setRemote(bool value) { remote_ = value; }
  void setPlatform(std::uint64_t value) { platform_ = value; }

  MXKSampleStudentDefinition(std::string name, std::shared_ptr<MXKSampleApp> app);

 private:
  bool online_ = true, appearsInInvitationPane_ = false, lowBattery_ = false, locked_ = false, remote_ = false;
  std::shared_ptr<MXKSampleApp> app_;
  std::uint64_t platform_ = 1;
  std::vector<std::shared_ptr<MXKSharedLink>> sharedLinks_;
  MXKClassMemberRef classMember_;
  std::string name_;
};
