#pragma once
// What travels with a relay invitation to a class session: the invitation's
// own identifier, the class session and the teacher. Dictionary form
// {"invitationIdentifier": UUID text, "sessionIdentifier": session text,
// "mentorixIdentifier": text}; reading one back (it comes from the far side
// of the relay) admits exactly those three, well formed, or nothing.

#include <memory>
#include <string>

#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFValue.h"

class LSKVSMClassSessionInvitation : public PFObject {
 public:
  // initWithSessionIdentifier:mentorixIdentifier: (a new invitation identifier)
  LSKVSMClassSessionInvitation(FWFControlSessionIdentifierRef sessionIdentifier, std::string mentorixIdentifier);
  LSKVSMClassSessionInvitation(PFUUID invitationIdentifier, FWFControlSessionIdentifierRef sessionIdentifier,
                               std::string mentorixIdentifier);
  // instanceWithDictionary:
  static std::shared_ptr<LSKVSMClassSessionInvitation> instanceWithDictionary(const PFValue::Dictionary& dictionary);

  const PFUUID& invitationIdentifier() const { return invitationIdentifier_; }
  const FWFControlSessionIdentifierRef& sessionIdentifier() const { return sessionIdentifier_; }
  const std::string& mentorixIdentifier() const { return mentorixIdentifier_; }
  PFValue::Dictionary dictionaryValue() const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  PFUUID invitationIdentifier_;
  FWFControlSessionIdentifierRef sessionIdentifier_;
  std::string mentorixIdentifier_;
};

using LSKVSMClassSessionInvitationRef = std::shared_ptr<LSKVSMClassSessionInvitation>;
