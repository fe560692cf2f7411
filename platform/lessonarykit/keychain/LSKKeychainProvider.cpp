/*
 * Settles the folder anew on each call and keeps one LSKKeychain for it, so callers share the same
 * object until the folder changes.
 */
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"

LSKKeychainProvider::LSKKeychainProvider(std::string directory) : fixedDirectory_(std::move(directory)) {}

LSKKeychainProvider& LSKKeychainProvider::sharedProvider() {
  static auto* provider = new LSKKeychainProvider();  // lives as long as the process
  return *provider;
}

std::string LSKKeychainProvider::defaultKeychainDirectory() {
  return PFPathByAppendingComponent(PFFileManager::defaultManager().libraryDirectory(), "Keychains");
}

LSKKeychainRef LSKKeychainProvider::keychain() const {
  const std::string directory = fixedDirectory_.empty() ? defaultKeychainDirectory() : fixedDirectory_;
  std::lock_guard lock(mutex_);
  // Replaced only when the folder differs. Callers still holding the earlier reference keep that
  // keychain alive. The lock covers both test and replacement, so two threads can't each build
  // one.
  if (!keychain_ || keychain_->directory() != directory) keychain_ = std::make_shared<LSKKeychain>(directory);
  return keychain_;
}
