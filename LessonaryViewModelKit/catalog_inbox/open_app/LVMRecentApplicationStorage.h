#pragma once
// The applications the teacher opened through the picker, most recent
// first, as descriptors in a user-defaults store under
// "MXKRecentAppDescriptors" (strings "<platform>-<bundle identifier>"). The
// older "LSRecentBundleIdentifiers" (bundle identifiers of tablet apps) is
// taken over and removed whenever a storage is made. Main thread.

#include <memory>
#include <vector>

#include "MentorixKit/core/values/MXKApplicationDescriptor.h"

class PFUserDefaults;

inline constexpr const char* LVMRecentAppDescriptorsKey = "MXKRecentAppDescriptors";
inline constexpr const char* LVMLegacyRecentBundleIdentifiersKey = "LSRecentBundleIdentifiers";

class LVMRecentApplicationStorage {
 public:
  LVMRecentApplicationStorage();
  explicit LVMRecentApplicationStorage(std::shared_ptr<PFUserDefaults> defaults);

  const std::shared_ptr<PFUserDefaults>& defaults() const { return defaults_; }
  std::vector<MXKApplicationDescriptorRef> descriptors() const;
  // An empty list removes the key.
  void setDescriptors(const std::vector<MXKApplicationDescriptorRef>& descriptors);

 private:
  void migrate();
  std::shared_ptr<PFUserDefaults> defaults_;
};
