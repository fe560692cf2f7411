#pragma once
// An operating-system name and version ("Tabrix", "12.2"), with the version
// split into major, minor and patch numbers; and the fixed releases at which
// device capabilities begin.

#include <memory>
#include <string>

#include "platform/foundation/PFComparisonResult.h"
#include "platform/foundation/PFObject.h"

class MXKDeviceVersionCohort;

class MXKDeviceVersion : public PFObject {
 public:
  // Each part is the leading integer of its "."-separated component; missing
  // parts are 0. Never fails.
  MXKDeviceVersion(std::string systemName, std::string systemVersion);

  const std::string& systemName() const { return systemName_; }
  const std::string& systemVersion() const { return systemVersion_; }
  long majorVersion() const { return major_; }
  long minorVersion() const { return minor_; }
  long patchVersion() const { return patch_; }

  // Same when equal; otherwise by major, minor, then patch. System names
  // are not compared.
  PFComparisonResult compare(const MXKDeviceVersion& other) const;
  // The cohort has a minimum for this system and this version is not older.
  bool isAtLeastInCohort(const MXKDeviceVersionCohort& cohort) const;
  bool isEqualToDeviceVersion(const MXKDeviceVersion& other) const { return isEqual(other); }

  // The system names and version texts as strings ("13" differs from "13.0").
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

  // One shared value each, made on first use.
  static std::shared_ptr<const MXKDeviceVersion> Tabrix11_3();
  static std::shared_ptr<const MXKDeviceVersion> Tabrix12_2();
  static std::shared_ptr<const MXKDeviceVersion> Tabrix13_0();
  static std::shared_ptr<const MXKDeviceVersion> Varnix10_14_4();
  static std::shared_ptr<const MXKDeviceVersion> Varnix10_15();

 private:
  std::string systemName_;
  std::string systemVersion_;
  long major_ = 0, minor_ = 0, patch_ = 0;
};
