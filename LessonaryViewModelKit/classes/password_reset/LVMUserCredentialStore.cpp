/*
 * Holds credentials as plain dictionaries in one in-memory table, which is what lookups read and
 * what the keychain item is rewritten from. The table is loaded once, when a store is made. Each
 * change edits the table first and then calls syncCredentialsWithKeychain(), so a failed write
 * leaves the new state in memory for the next change to write again.
 */
#include "LessonaryViewModelKit/classes/password_reset/LVMUserCredentialStore.h"

#include <mutex>
#include <optional>

#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/protocol/MXKKeychainFacade.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

const std::shared_ptr<LVMUserCredentialStore>& LVMUserCredentialStore::sharedStore() {
  static std::once_flag once;
  static std::shared_ptr<LVMUserCredentialStore>* store;
  // The holder is allocated and never deleted, so the reference handed out stays valid even while
  // other static objects are destroyed at exit.
  std::call_once(once, [] { store = new std::shared_ptr<LVMUserCredentialStore>(makeReadingKeychain()); });
  return *store;
}

std::shared_ptr<LVMUserCredentialStore> LVMUserCredentialStore::makeReadingKeychain() {
  auto store = std::make_shared<LVMUserCredentialStore>();
  std::optional<PFValue> propertyList;
  PFErrorRef error;
  // Three outcomes leave the table empty: a failed read and an item of another type are logged,
  // while a read that succeeds without a value passes silently.
  if (!MXKKeychainFacade::propertyListForKey(kKeychainKey, &propertyList, &error)) {
    lvm_lessonaryGeneral().error("Failed to read credentials from keychain. Error: %{public}@", error);
  } else if (propertyList && propertyList->dictionaryValue()) {
    store->userCredentialDictsByUsername_ = *propertyList->dictionaryValue();
  } else if (propertyList) {
    lvm_lessonaryGeneral().error("Failed to read credentials from keychain. Error: %{public}@",
                                 "the item is not a dictionary");
  }
  return store;
}

std::vector<std::string> LVMUserCredentialStore::usernames() const {
  std::vector<std::string> names;
  // The names are copied, so a caller may remove credentials while looping over the result.
  for (const auto& [name, value] : userCredentialDictsByUsername_) names.push_back(name);
  return names;
}

void LVMUserCredentialStore::saveCredential(const LVMUserCredentialRef& credential) {
  PF_ASSERT(credential != nullptr, "Invalid parameter not satisfying: %@", "userCredential");
  PF_ASSERT(!credential->username().empty(), "Credential does not have username");
  userCredentialDictsByUsername_[credential->username()] = PFValue(credential->dictionaryRepresentation());
  syncCredentialsWithKeychain();
}

void LVMUserCredentialStore::removeCredentialForUsername(const std::string& username) {
  PF_ASSERT(!username.empty(), "Invalid parameter not satisfying: %@", "username");
  userCredentialDictsByUsername_.erase(username);
  syncCredentialsWithKeychain();
}

LVMUserCredentialRef LVMUserCredentialStore::credentialForUsername(const std::string& username) const {
  PF_ASSERT(!username.empty(), "Invalid parameter not satisfying: %@", "username");
  auto it = userCredentialDictsByUsername_.find(username);
  // Loading checks only the outer dictionary, so an entry may hold some other type; it counts as
  // no credential here, though usernames() still lists it.
  if (it == userCredentialDictsByUsername_.end() || !it->second.dictionaryValue()) return nullptr;
  return LVMUserCredential::instanceFromDictionary(*it->second.dictionaryValue());
}

void LVMUserCredentialStore::clearAllCredentials() {
  if (userCredentialDictsByUsername_.empty()) return;
  userCredentialDictsByUsername_.clear();
  syncCredentialsWithKeychain();
}

void LVMUserCredentialStore::syncCredentialsWithKeychain() {
  PFErrorRef error;
  // The item is replaced whole, never patched. With two names stored, removing one writes a table
  // of one; removing the other deletes the item.
  const bool written = userCredentialDictsByUsername_.empty()
                           ? MXKKeychainFacade::removeDataForKey(kKeychainKey, &error)
                           : MXKKeychainFacade::setPropertyListForKey(PFValue(userCredentialDictsByUsername_),
                                                                      kKeychainKey, &error);
  if (!written) lvm_lessonaryGeneral().error("Failed to synchronize to keychain. Error: %{public}@.", error);
}

std::string LVMUserCredentialStore::description() const {
  return PFFormat("<LVMUserCredentialStore: %lu credentials>", userCredentialDictsByUsername_.size());
}
