/*
 * Stores secrets in the keychain as generic passwords, with the caller's key as the service name.
 * The property list methods are a layer over the data methods, turning values into binary property
 * lists and back. Keychain failures are reported as a bare status in the OSStatus domain, whereas
 * property list errors are passed on as they are. A missing item is not an error: reading it
 * succeeds with no value, and removing it succeeds.
 */
#include "MentorixKit/protocol/MXKKeychainFacade.h"

#include <string>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

namespace {

// Generic passwords are named by service and account; the facade uses the
// service alone.
constexpr const char* kAccount = "";

// An empty key counts as a programming error and goes to PFFatal, not to the caller's error
// argument.
void requireKey(std::string_view key) {
  if (key.empty()) PFFatal(PFFormat("Invalid parameter not satisfying: %@", "key"));
}

// An error from another domain, or none at all, counts as the general I/O status, since its code
// would mean nothing as an OSStatus.
long statusOf(const PFErrorRef& error) {
  if (error && error->domain() == PFOSStatusErrorDomain) return error->code();
  return kLSKKeychainIOStatus;
}

// The status alone, without the keychain's own user info.
bool fail(PFErrorRef* error, const PFErrorRef& cause) {
  return PFSetError(error, PFError::errorWithDomain(PFOSStatusErrorDomain, statusOf(cause)));
}

LSKKeychainRef keychain() { return LSKKeychainProvider::sharedProvider().keychain(); }

}  // namespace

bool MXKKeychainFacade::setDataForKey(const PFData& data, std::string_view key, PFErrorRef* error) {
  requireKey(key);
  const std::string service(key);
  auto chain = keychain();
  PFErrorRef addError;
  if (chain->addGenericPassword(service, kAccount, data, &addError)) return true;
  // Only a duplicate leads on to the update; any other failure of the add is final.
  if (statusOf(addError) != kLSKKeychainDuplicateItemStatus) return fail(error, addError);
  // Replace in place rather than remove and add again, so that a failing
  // write never leaves the key without its old secret.
  PFErrorRef updateError;
  if (chain->updateGenericPassword(service, kAccount, data, &updateError)) return true;
  if (statusOf(updateError) != kLSKKeychainItemNotFoundStatus) return fail(error, updateError);
  // Removed by someone else in between: add once more.
  if (chain->addGenericPassword(service, kAccount, data, &addError)) return true;
  return fail(error, addError);
}

bool MXKKeychainFacade::dataForKey(std::string_view key, std::optional<PFData>* dataOut, PFErrorRef* error) {
  requireKey(key);
  PFErrorRef readError;
  auto data = keychain()->genericPasswordForServiceAccount(std::string(key), kAccount, &readError);
  // Only a real failure stops here. Both "not found" and no data without an error go on and give
  // the caller nullopt with a true result.
  if (!data && readError && statusOf(readError) != kLSKKeychainItemNotFoundStatus) return fail(error, readError);
  if (dataOut) *dataOut = std::move(data);
  return true;
}

bool MXKKeychainFacade::removeDataForKey(std::string_view key, PFErrorRef* error) {
  requireKey(key);
  PFErrorRef removeError;
  if (keychain()->removeGenericPassword(std::string(key), kAccount, &removeError)) return true;
  // The wanted end is that the key has no item, so removing twice succeeds both times.
  if (statusOf(removeError) == kLSKKeychainItemNotFoundStatus) return true;
  return fail(error, removeError);
}

bool MXKKeychainFacade::setPropertyListForKey(const PFValue& propertyList, std::string_view key, PFErrorRef* error) {
  requireKey(key);
  auto data = PFPropertyList::dataWithPropertyList(propertyList, PFPropertyListFormat::Binary);
  // Nothing has been written yet at this point, so a value that cannot be serialized leaves the
  // old item as it was.
  if (!data) return PFSetError(error, data.error());
  return setDataForKey(*data, key, error);
}

bool MXKKeychainFacade::propertyListForKey(std::string_view key, std::optional<PFValue>* propertyListOut,
                                           PFErrorRef* error) {
  requireKey(key);
  std::optional<PFData> data;
  if (!dataForKey(key, &data, error)) return false;
  // The output is cleared, so a value the caller had there before is not taken for the stored one.
  if (!data) {
    if (propertyListOut) propertyListOut->reset();
    return true;
  }
  auto parsed = PFPropertyList::propertyListWithData(*data);
  // Stored bytes that are not a property list give a failure, not an absent value, and leave the
  // output untouched.
  if (!parsed) return PFSetError(error, parsed.error());
  if (propertyListOut) *propertyListOut = *parsed;
  return true;
}
