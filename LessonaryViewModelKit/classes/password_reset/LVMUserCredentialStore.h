#pragma once
// The teachers' account-service credentials, by user name, kept in memory
// and mirrored at once, after every change, into the keychain's generic
// password "lessonary.credentials" (the whole table as a binary property
// list; no item while the table is empty), so a teacher who signed in once
// is not asked again after a restart. The table is secret: nothing here logs
// it, and description() names only how many credentials there are.
//
// One store per process (sharedStore); a test makes its own over the
// keychain of its home. Main thread, except the once-only creation.

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/credentials/LVMUserCredential.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class LVMUserCredentialStore : public PFObject {
 public:
  // The keychain item's key.
  static constexpr const char* kKeychainKey = "lessonary.credentials";

  static const std::shared_ptr<LVMUserCredentialStore>& sharedStore();
  // Reads the keychain item now; a failed read is logged and starts empty.
  static std::shared_ptr<LVMUserCredentialStore> makeReadingKeychain();

  std::vector<std::string> usernames() const;
  // Replaces a credential of the same user name.
  void saveCredential(const LVMUserCredentialRef& credential);
  // Nothing to remove is no error.
  void removeCredentialForUsername(const std::string& username);
  // A new object on each call: changes to it reach the store only through
  // saveCredential.
  LVMUserCredentialRef credentialForUsername(const std::string& username) const;
  void clearAllCredentials();

  std::string description() const override;

 private:
  void syncCredentialsWithKeychain();

  PFValue::Dictionary userCredentialDictsByUsername_;
};
