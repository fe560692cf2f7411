// Secure coding of PFError. Errors cross the wire between our own processes,
// so the user info keeps what can be archived: plain values, and objects that
// support secure coding. Reading admits plain values and errors in the user
// info and leaves out any other object unread, so a peer can send anything
// there without making the error, or the reply carrying it, fail.
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(PFError, PFObject);

namespace {
constexpr const char* kDomainKey = "domain";
constexpr const char* kCodeKey = "code";
constexpr const char* kUserInfoKey = "userInfo";

bool isArchivable(const PFValue::ObjectRef& object) {
  if (!object || !object->supportsSecureCoding()) return false;
  const auto* entry = PFClassRegistry::shared().entryForName(object->className());
  return entry && entry->factory;
}

// The value without the objects that can't be archived; nothing when the
// value itself is such an object.
std::optional<PFValue> archivable(const PFValue& value) {
  if (const auto* object = value.objectValue()) return isArchivable(*object) ? std::optional<PFValue>(value) : std::nullopt;
  if (const auto* array = value.arrayValue()) {
    PFValue::Array kept;
    for (const auto& item : *array)
      if (auto v = archivable(item)) kept.push_back(std::move(*v));
    return PFValue(std::move(kept));
  }
  if (const auto* set = value.setValue()) {
    std::vector<PFValue> kept;
    for (const auto& item : set->members)
      if (auto v = archivable(item)) kept.push_back(std::move(*v));
    return PFValue::makeSet(std::move(kept));
  }
  if (const auto* dictionary = value.dictionaryValue()) {
    PFValue::Dictionary kept;
    for (const auto& [key, item] : *dictionary)
      if (auto v = archivable(item)) kept.emplace(key, std::move(*v));
    return PFValue(std::move(kept));
  }
  return value;
}

}  // namespace

PFError::PFError(PFCoder& coder) {
  auto domain = coder.decodeStringForKey(kDomainKey);
  if (coder.error()) return;
  if (!domain) {
    coder.failWithError(PFError::errorWithDomain(
        PFCocoaErrorDomain, PFCoderValueNotFoundError,
        {{PFLocalizedDescriptionKey, std::string("The archived error has no domain.")}}));
    return;
  }
  domain_ = std::move(*domain);
  code_ = coder.decodeIntegerForKey(kCodeKey);
  PFValue userInfo = coder.decodeValueOfClasses(PFPlainValueAndErrorClasses(), kUserInfoKey, PFCoder::Disallowed::Drop);
  if (auto* d = userInfo.dictionaryValue()) userInfo_ = std::move(*d);
  else if (!userInfo.isNull() && !coder.error())
    coder.failWithError(PFError::errorWithDomain(
        PFCocoaErrorDomain, PFCoderReadCorruptError,
        {{PFLocalizedDescriptionKey, std::string("The archived error's user info is not a dictionary.")}}));
}

void PFError::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(domain_, kDomainKey);
  coder.encodeInteger(code_, kCodeKey);
  if (!userInfo_.empty()) coder.encodeValue(*archivable(PFValue(userInfo_)), kUserInfoKey);
}
