#pragma once
// One account's sign-in result: its user name, its alternate directory
// identifier and the tokens obtained per service. The credential store keeps
// it in the secure store in its dictionary form:
//   "username", "alternateDSID", "keystormTokensByServiceIdentifier"
//   (service identifier -> array of token strings).
// The tokens are secrets: description() names the services and counts their
// tokens, never shows one, so a credential can be logged or dumped safely.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class LVMUserCredential : public PFObject {
 public:
  using Tokens = std::vector<std::string>;
  using TokensByIdentifier = std::map<std::string, Tokens>;

  LVMUserCredential(std::string username, std::string alternateDSID, TokensByIdentifier keystormTokensByServiceIdentifier = {});

  const std::string& username() const { return username_; }
  const std::string& alternateDSID() const { return alternateDSID_; }
  const TokensByIdentifier& tokensByIdentifier() const { return tokensByIdentifier_; }

  // Empty when the service has none.
  Tokens keystormTokensForServiceIdentifier(const std::string& serviceIdentifier) const;
  void setKeystormTokensForServiceIdentifier(Tokens tokens, const std::string& serviceIdentifier);

  PFValue::Dictionary dictionaryRepresentation() const;
  // Nothing unless "username" and "alternateDSID" are strings; a missing
  // tokens entry gives no tokens, and entries that are not arrays of strings
  // are left out.
  static std::shared_ptr<LVMUserCredential> instanceFromDictionary(const PFValue::Dictionary& dictionary);

  std::string description() const override;

 private:
  std::string username_;
  std::string alternateDSID_;
  TokensByIdentifier tokensByIdentifier_;
};

using LVMUserCredentialRef = std::shared_ptr<LVMUserCredential>;
