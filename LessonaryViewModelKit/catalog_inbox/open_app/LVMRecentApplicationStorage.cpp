/*
 * Keeps an ordered list of application descriptors as strings in user defaults, reading the store
 * afresh on each request. Both constructors end in the migration, so a list under the old key is
 * taken over before this object is first read.
 */
#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMRecentApplicationStorage.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "platform/foundation/PFUserDefaults.h"

LVMRecentApplicationStorage::LVMRecentApplicationStorage()
    : LVMRecentApplicationStorage(PFUserDefaults::standardUserDefaults()) {}

LVMRecentApplicationStorage::LVMRecentApplicationStorage(std::shared_ptr<PFUserDefaults> defaults)
    : defaults_(std::move(defaults)) {
  migrate();
}

void LVMRecentApplicationStorage::migrate() {
  auto legacy = defaults_->arrayForKey(LVMLegacyRecentBundleIdentifiersKey);
  if (!legacy) return;
  std::vector<MXKApplicationDescriptorRef> descriptors;
  for (const auto& value : *legacy) {
    if (const std::string* bundleIdentifier = value.stringValue()) {
      // Old entries carry no platform, so each gets 1: "com.example.notes" is then stored as
      // "1-com.example.notes".
      descriptors.push_back(MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(*bundleIdentifier, 1));
    }
  }
  // Replaces what the new key holds and does not merge with it. Writing comes before the old key's
  // removal, so a stop in between leaves the old list to be taken over next time.
  setDescriptors(descriptors);
  (void)defaults_->removeObjectForKey(LVMLegacyRecentBundleIdentifiersKey);
}

std::vector<MXKApplicationDescriptorRef> LVMRecentApplicationStorage::descriptors() const {
  std::vector<MXKApplicationDescriptorRef> descriptors;
  auto stored = defaults_->arrayForKey(LVMRecentAppDescriptorsKey);
  if (!stored) return descriptors;
  for (const auto& value : *stored) {
    const std::string* string = value.stringValue();
    // An entry that is no string, or that does not parse below, is skipped without losing the
    // others.
    if (!string) continue;
    if (auto descriptor = MXKApplicationDescriptor::descriptorFromString(*string)) descriptors.push_back(descriptor);
  }
  return descriptors;
}

void LVMRecentApplicationStorage::setDescriptors(const std::vector<MXKApplicationDescriptorRef>& descriptors) {
  PFErrorRef error;
  bool written;
  if (descriptors.empty()) {
    // A missing key reads back as an empty list, so nothing needs to be stored for one.
    written = defaults_->removeObjectForKey(LVMRecentAppDescriptorsKey, &error);
  } else {
    PFValue::Array strings;
    // Entries are dereferenced unchecked, so the list must hold no null descriptor.
    for (const auto& descriptor : descriptors) strings.emplace_back(descriptor->stringValue());
    written = defaults_->setObjectForKey(PFValue(std::move(strings)), LVMRecentAppDescriptorsKey, &error);
  }
  // A failed write is only logged; the caller is not told.
  if (!written) lvm_lessonaryGeneral().error("Unable to store the recent applications: %{public}@", error);
}
