#pragma once
// An operating-system name and version ("Tabrix", "12.2"), with the version
// split into major, minor and patch numbers; and the fixed releases at which
// device capabilities begin.

#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"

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
