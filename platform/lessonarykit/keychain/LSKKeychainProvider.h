#pragma once
// Hands out the keychain: the shared provider's keychain is the folder
// Library/Keychains under LESSONARY_HOME.

#include <memory>
#include <mutex>
#include <string>

#include "platform/lessonarykit/keychain/LSKKeychain.h"

class LSKKeychainProvider {
 public:
  // Follows LESSONARY_HOME: asked after the home changed (a test's own home)
  // it gives the keychain of the new home.
  static LSKKeychainProvider& sharedProvider();

  // A provider over a fixed folder.
  explicit LSKKeychainProvider(std::string directory);

  LSKKeychainRef keychain() const;

  // $LESSONARY_HOME/Library/Keychains
  static std::string defaultKeychainDirectory();

 private:
  LSKKeychainProvider() = default;
  std::string fixedDirectory_;
  mutable std::mutex mutex_;
  mutable LSKKeychainRef keychain_;
};
