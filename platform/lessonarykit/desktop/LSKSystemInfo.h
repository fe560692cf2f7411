#pragma once
// Facts about this computer, read once.

#include <string>

class LSKSystemInfo {
 public:
  static const LSKSystemInfo& sharedSystemInfo();

  // The host name.
  const std::string& deviceName() const { return deviceName_; }
  // The operating system's name and version ("Debian GNU/Linux", "12"),
  // from /etc/os-release; the kernel's when that file is missing.
  const std::string& systemName() const { return systemName_; }
  const std::string& systemVersion() const { return systemVersion_; }
  // The kernel release ("6.1.0-18-amd64").
  const std::string& buildVersion() const { return buildVersion_; }
  // The machine architecture ("x86_64").
  const std::string& hardwarePlatform() const { return hardwarePlatform_; }
  // Desktop accounts here are never shared, temporary sessions.
  bool isEphemeralMultiUser() const { return false; }

  // For tests: the values parsed from an os-release text and uname fields.
  LSKSystemInfo(const std::string& osRelease, std::string nodeName, std::string kernelName,
                std::string kernelRelease, std::string machine);

 private:
  std::string deviceName_;
  std::string systemName_;
  std::string systemVersion_;
  std::string buildVersion_;
  std::string hardwarePlatform_;
};
