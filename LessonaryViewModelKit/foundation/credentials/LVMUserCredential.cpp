/*
 * Keeps one account's tokens in a map by service and converts the whole credential to and from a
 * PFValue dictionary. dictionaryRepresentation and instanceFromDictionary share the three keys
 * below, so what one writes the other reads back. Reading is strict about the two strings, without
 * which there is no credential, and lenient about tokens, where a malformed entry costs only its
 * own service.
 */
#include "LessonaryViewModelKit/foundation/credentials/LVMUserCredential.h"

#include "platform/foundation/PFFormat.h"

namespace {
// These keys are the stored format. After a rename, dictionaries written earlier would give no
// credential (first two keys) or silently one without tokens (the third).
constexpr const char* kUsernameKey = "username";
constexpr const char* kAlternateDSIDKey = "alternateDSID";
constexpr const char* kTokensKey = "keystormTokensByServiceIdentifier";
}  // namespace

LVMUserCredential::LVMUserCredential(std::string username, std::string alternateDSID,
                                     TokensByIdentifier keystormTokensByServiceIdentifier)
    : username_(std::move(username)),
      alternateDSID_(std::move(alternateDSID)),
      tokensByIdentifier_(std::move(keystormTokensByServiceIdentifier)) {}

LVMUserCredential::Tokens LVMUserCredential::keystormTokensForServiceIdentifier(const std::string& serviceIdentifier) const {
  // find, unlike operator[], adds no entry for an unknown service; the caller gets a copy of the
  // list.
  auto found = tokensByIdentifier_.find(serviceIdentifier);
  return found == tokensByIdentifier_.end() ? Tokens{} : found->second;
}

void LVMUserCredential::setKeystormTokensForServiceIdentifier(Tokens tokens, const std::string& serviceIdentifier) {
  // Replaces the service's whole list. An empty list does not remove the service: it is still
  // written out and described with 0 tokens.
  tokensByIdentifier_[serviceIdentifier] = std::move(tokens);
}

PFValue::Dictionary LVMUserCredential::dictionaryRepresentation() const {
  PFValue::Dictionary tokens;
  for (const auto& [service, list] : tokensByIdentifier_) {
    PFValue::Array values(list.begin(), list.end());
    tokens.emplace(service, PFValue(std::move(values)));
  }
  return {{kUsernameKey, PFValue(username_)}, {kAlternateDSIDKey, PFValue(alternateDSID_)}, {kTokensKey, PFValue(std::move(tokens))}};
}

std::shared_ptr<LVMUserCredential> LVMUserCredential::instanceFromDictionary(const PFValue::Dictionary& dictionary) {
  auto username = dictionary.find(kUsernameKey);
  auto alternateDSID = dictionary.find(kAlternateDSIDKey);
  if (username == dictionary.end() || !username->second.stringValue() || alternateDSID == dictionary.end() ||
      !alternateDSID->second.stringValue())
    return nullptr;
  TokensByIdentifier tokensByIdentifier;
  auto tokens = dictionary.find(kTokensKey);
  if (tokens != dictionary.end() && tokens->second.dictionaryValue()) {
    for (const auto& [service, value] : *tokens->second.dictionaryValue()) {
      const PFValue::Array* list = value.arrayValue();
      if (!list) continue;
      Tokens strings;
      bool allStrings = true;
      for (const PFValue& token : *list) {
        // One token that is not a string drops its service's whole list: {a: ["x", 5], b: ["y"]}
        // keeps only b. An empty array passes and keeps its service.
        if (!token.stringValue()) {
          allStrings = false;
          break;
        }
        strings.push_back(*token.stringValue());
      }
      if (allStrings) tokensByIdentifier.emplace(service, std::move(strings));
    }
  }
  return std::make_shared<LVMUserCredential>(*username->second.stringValue(), *alternateDSID->second.stringValue(),
                                             std::move(tokensByIdentifier));
}

std::string LVMUserCredential::description() const {
  std::string services;
  for (const auto& [service, list] : tokensByIdentifier_) {
    if (!services.empty()) services += ", ";
    services += PFFormat("%@: %zu tokens", service, list.size());
  }
  return PFFormat("<%@: %p; username=%@; alternateDSID=%@; tokens={%@}>", className(), static_cast<const void*>(this),
                  username_, alternateDSID_, services);
}
