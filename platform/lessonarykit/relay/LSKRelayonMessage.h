#pragma once
// A message of the class-management layer sent through the relay service:
// a dictionary whose "messageType" names its kind ("yo", "certificateRequest").

#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

inline constexpr const char* LSKRelayonMessageTypeKey = "messageType";

class LSKRelayonMessage : public PFObject {
 public:
  virtual std::string messageType() const = 0;
  // The dictionary that travels; carries messageType.
  virtual PFValue::Dictionary dictionaryValue() const = 0;
  // The type a received dictionary names, or "" when it names none.
  static std::string messageTypeOfDictionary(const PFValue::Dictionary& dictionary);
};

using LSKRelayonMessageRef = std::shared_ptr<const LSKRelayonMessage>;
