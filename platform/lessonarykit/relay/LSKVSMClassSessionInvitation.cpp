/*
 * Holds the three parts of a class session invitation and converts them to and from a dictionary.
 * Reading checks that the three texts are present and bounded, then parses the two identifiers,
 * and gives null if either step fails; writing uses the same keys, so what dictionaryValue makes
 * has the layout instanceWithDictionary expects. Equality and hash rest on the same three parts.
 */
#include "platform/lessonarykit/relay/LSKVSMClassSessionInvitation.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

namespace {
constexpr const char* kInvitationIdentifierKey = "invitationIdentifier";
constexpr const char* kSessionIdentifierKey = "sessionIdentifier";
constexpr const char* kMentorixIdentifierKey = "mentorixIdentifier";
constexpr std::size_t kMaximumInvitationTextLength = 512;

// Null for a missing, empty or overlong text, so the caller has one test for all of them. A text
// of exactly 512 bytes is still accepted.
const std::string* textAt(const PFValue::Dictionary& d, const char* key) {
  auto it = d.find(key);
  const std::string* s = it == d.end() ? nullptr : it->second.stringValue();
  return s && !s->empty() && s->size() <= kMaximumInvitationTextLength ? s : nullptr;
}
}  // namespace

// The fresh identifier makes two invitations to the same session by the same teacher unequal.
LSKVSMClassSessionInvitation::LSKVSMClassSessionInvitation(FWFControlSessionIdentifierRef sessionIdentifier,
                                                           std::string mentorixIdentifier)
    : LSKVSMClassSessionInvitation(PFUUID::UUID(), std::move(sessionIdentifier), std::move(mentorixIdentifier)) {}

LSKVSMClassSessionInvitation::LSKVSMClassSessionInvitation(PFUUID invitationIdentifier,
                                                           FWFControlSessionIdentifierRef sessionIdentifier,
                                                           std::string mentorixIdentifier)
    : invitationIdentifier_(invitationIdentifier),
      sessionIdentifier_(std::move(sessionIdentifier)),
      mentorixIdentifier_(std::move(mentorixIdentifier)) {
  // dictionaryValue, isEqual, hash and description use the session identifier without a null test
  // and rely on this.
  PF_PARAMETER_ASSERT(sessionIdentifier_ != nullptr);
}

std::shared_ptr<LSKVSMClassSessionInvitation> LSKVSMClassSessionInvitation::instanceWithDictionary(
    const PFValue::Dictionary& dictionary) {
  const std::string* invitation = textAt(dictionary, kInvitationIdentifierKey);
  const std::string* session = textAt(dictionary, kSessionIdentifierKey);
  const std::string* mentorix = textAt(dictionary, kMentorixIdentifierKey);
  if (!invitation || !session || !mentorix) return nullptr;
  auto uuid = PFUUID::fromString(*invitation);
  auto sessionIdentifier = FWFControlSessionIdentifier::initWithString(*session);
  // A text of acceptable length may still not parse; both identifiers must, before either is
  // dereferenced below. Further keys in the dictionary are ignored.
  if (!uuid || !sessionIdentifier) return nullptr;
  return std::make_shared<LSKVSMClassSessionInvitation>(*uuid, std::move(sessionIdentifier), *mentorix);
}

PFValue::Dictionary LSKVSMClassSessionInvitation::dictionaryValue() const {
  return {{kInvitationIdentifierKey, invitationIdentifier_.UUIDString()},
          {kSessionIdentifierKey, sessionIdentifier_->stringValue()},
          {kMentorixIdentifierKey, mentorixIdentifier_}};
}

bool LSKVSMClassSessionInvitation::isEqual(const PFObject& other) const {
  auto* o = dynamic_cast<const LSKVSMClassSessionInvitation*>(&other);
  // Session identifiers are compared by value, since two invitations read from dictionaries hold
  // separate objects.
  return o && o->invitationIdentifier_ == invitationIdentifier_ && o->sessionIdentifier_->isEqual(*sessionIdentifier_) &&
         o->mentorixIdentifier_ == mentorixIdentifier_;
}

// Must draw on no field that isEqual leaves out, or equal invitations could hash differently.
std::size_t LSKVSMClassSessionInvitation::hash() const {
  return std::hash<std::string>()(invitationIdentifier_.UUIDString()) ^ sessionIdentifier_->hash() ^
         std::hash<std::string>()(mentorixIdentifier_);
}

std::string LSKVSMClassSessionInvitation::description() const {
  return PFFormat("<%@: %p { invitation = %@, session = %@ }>", className(), static_cast<const void*>(this),
                  invitationIdentifier_.UUIDString(), sessionIdentifier_->stringValue());
}
