#pragma once
// Small secrets of the app (data or property lists) kept as generic-password
// items of the shared keychain, named by a key. Failures are errors of
// PFOSStatusErrorDomain whose code is the keychain status. An empty key is a
// programming error.

#include <optional>
#include <string_view>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

class MXKKeychainFacade {
 public:
  MXKKeychainFacade() = delete;

  // Stores the data under the key, replacing an existing item in place: a
  // replacement that fails leaves the old secret as it was.
  [[nodiscard]] static bool setDataForKey(const PFData& data, std::string_view key, PFErrorRef* error = nullptr);
  // Success with nothing when there is no item.
  [[nodiscard]] static bool dataForKey(std::string_view key, std::optional<PFData>* dataOut,
                                       PFErrorRef* error = nullptr);
  // A missing item is success.
  [[nodiscard]] static bool removeDataForKey(std::string_view key, PFErrorRef* error = nullptr);
  // Stored as binary property-list data.
  [[nodiscard]] static bool setPropertyListForKey(const PFValue& propertyList, std::string_view key,
                                                  PFErrorRef* error = nullptr);
  // Success with nothing when there is no item; data that does not parse fails.
  [[nodiscard]] static bool propertyListForKey(std::string_view key, std::optional<PFValue>* propertyListOut,
                                               PFErrorRef* error = nullptr);
};
