// LVMConcreteSoftmartRecord (declared in LVMSoftmartRecord.h): one app's
// record read from the store lookup's JSON, each field checked before it is
// kept.

#include <functional>

#include "LessonaryViewModelKit/catalog_inbox/json/LVMJSONReader.h"
#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartRecord.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFStringServices.h"

namespace {

// A version is a few numbers; room for a long one and its label.
constexpr std::size_t kMaximumVersionCharacters = 64;

// "trackId" as the decimal string of a whole number; a fraction or a value
// past 64 bits is no identifier.
std::optional<std::string> decimalString(const PFValue& number) {
  if (number.isInteger()) return std::to_string(*number.integerValue());
  // A number not held as an integer still gets a try here; an empty result means it cannot serve
  // as an identifier.
  auto integer = number.integerValue();
  if (!integer) return std::nullopt;
  return std::to_string(*integer);
}

}  // namespace

// Reads the required fields in turn and stops at the first that fails, dropping the half-filled
// record. A failure before the identifier is known carries none; later ones carry it, so the
// caller can tell which app failed. Only the artwork may be missing.
std::shared_ptr<LVMSoftmartRecordParsingOutcome> LVMConcreteSoftmartRecord::recordByParsingJSON(
    const LVMJSONReader& reader) {
  // Shared by all the reads below, and looked at only after one of them has returned null.
  PFErrorRef error;
  const PFValue* trackId = reader.objectForJSONKeyOfClass("trackId", LVMJSONClass::Number, &error);
  if (!trackId) return LVMSoftmartRecordParsingOutcome::unsuccessfulOutcomeWithStoreIdentifier(std::nullopt, error);
  auto storeIdentifier = decimalString(*trackId);
  if (!storeIdentifier) {
    // The reader accepted the value as a number and so gave no error; one is made here because an
    // unsuccessful outcome must have it.
    return LVMSoftmartRecordParsingOutcome::unsuccessfulOutcomeWithStoreIdentifier(
        std::nullopt, MXKErrorWithCodeAndUserInfo(MXKErrorCodeUnexpectedValue,
                                                  PFValue::Dictionary{{MXKIdentifierErrorKey, "trackId"},
                                                                      {MXKUnexpectedValueErrorKey, trackId->description()}}));
  }
  auto record = std::make_shared<LVMConcreteSoftmartRecord>();
  record->setStoreIdentifier(*storeIdentifier);
  // Captures the identifier by reference, so it must not outlive this call. Each use hands the
  // outcome its own copy.
  auto fail = [&](PFErrorRef failure) {
    return LVMSoftmartRecordParsingOutcome::unsuccessfulOutcomeWithStoreIdentifier(storeIdentifier, std::move(failure));
  };
  const PFValue* bundleId = reader.objectForJSONKeyOfClass("bundleId", LVMJSONClass::String, &error);
  if (!bundleId) return fail(error);
  // The read above asked for a string, which is why stringValue() is dereferenced without a check.
  // Unlike the name and version, the identifier is kept exactly as received, since it is matched
  // and not just shown.
  record->setBundleIdentifier(*bundleId->stringValue());
  const PFValue* trackName = reader.objectForJSONKeyOfClass("trackName", LVMJSONClass::String, &error);
  if (!trackName) return fail(error);
  // The store's texts are shown as they are kept: cleaned and bounded here.
  record->setName(PFStringByCleaningOutsideText(*trackName->stringValue(), PFMaximumOutsideNameCharacters));
  const PFValue* version = reader.objectForJSONKeyOfClass("version", LVMJSONClass::String, &error);
  if (!version) return fail(error);
  // Cleaned like the name, but with the tighter limit of 64 characters.
  record->setVersion(PFStringByCleaningOutsideText(*version->stringValue(), kMaximumVersionCharacters));
  const PFValue* kind = reader.objectForJSONKeyOfClass("kind", LVMJSONClass::String, &error);
  if (!kind) return fail(error);
  // The match is exact: "software" gives platform 1 and "deskon-software" 2. Any other kind, say
  // "song", fails the whole record with an error naming the field "kind" and the value "song", so
  // no record leaves here with a guessed platform.
  if (*kind->stringValue() == "software") {
    record->setPlatform(1);
  } else if (*kind->stringValue() == "deskon-software") {
    record->setPlatform(2);
  } else {
    return fail(MXKErrorWithCodeAndUserInfo(
        MXKErrorCodeUnexpectedValue,
        PFValue::Dictionary{{MXKIdentifierErrorKey, "kind"}, {MXKUnexpectedValueErrorKey, *kind->stringValue()}}));
  }
  const PFValue* artwork = reader.objectForJSONKeyOfClass("artworkUrl100", LVMJSONClass::String, &error);
  // A record is usable without its icon address, so a missing or malformed one is logged and
  // parsing goes on. The error set here does not reach the outcome.
  if (!artwork) {
    lvm_lessonaryGeneral().error("Error parsing icon URL for storeIdentifier %@, bundleIdentifier %@: %{public}@",
                                 record->storeIdentifier(), record->bundleIdentifier(), error);
  } else if (auto url = PFURL::URLWithString(*artwork->stringValue())) {
    record->setIconURL(std::move(url));
  } else {
    lvm_lessonaryGeneral().error("Failed to turn string '%@' into URL (storeIdentifier %@, bundleIdentifier %@)",
                                 *artwork->stringValue(), record->storeIdentifier(), record->bundleIdentifier());
  }
  return LVMSoftmartRecordParsingOutcome::successfulOutcomeWithRecord(std::move(record));
}

bool LVMConcreteSoftmartRecord::isEqual(const PFObject& other) const {
  if (&other == this) return true;
  // Demands the same dynamic class, which makes the static_cast below valid.
  if (typeid(other) != typeid(*this)) return false;
  const auto& record = static_cast<const LVMConcreteSoftmartRecord&>(other);
  // The icon is compared by pointer: records with equal texts but separately made images are not
  // equal.
  return storeIdentifier_ == record.storeIdentifier_ && bundleIdentifier_ == record.bundleIdentifier_ &&
         name_ == record.name_ && version_ == record.version_ && platform_ == record.platform_ &&
         iconURL_ == record.iconURL_ && icon_ == record.icon_;
}

std::size_t LVMConcreteSoftmartRecord::hash() const {
  // Takes in the same seven fields as isEqual, with a missing icon address counted as empty text.
  // Changing a field changes the hash, so a record must not be altered while a hashed collection
  // holds it.
  std::hash<std::string> text;
  return text(storeIdentifier_) ^ text(bundleIdentifier_) ^ text(name_) ^ text(version_) ^
         text(iconURL_ ? iconURL_->absoluteString() : std::string()) ^ std::hash<MXKImage*>{}(icon_.get()) ^
         std::hash<std::uint64_t>{}(platform_);
}

std::string LVMConcreteSoftmartRecord::description() const {
  // The number is turned into text first because its placeholder is %@, like the others apart from
  // the object's address. Absent values print as "(null)", and an image only as a marker.
  const std::string platform = std::to_string(platform_);
  const std::string iconURL = iconURL_ ? iconURL_->absoluteString() : std::string("(null)");
  const std::string icon = icon_ ? std::string("<image>") : std::string("(null)");
  return PFFormat(
      "<%@: %p { storeIdentifier = %@, bundleIdentifier = %@, name = %@, version = %@, platform = %@, iconURL = %@, icon = "
      "%@ }>",
      className(), static_cast<const void*>(this), storeIdentifier_, bundleIdentifier_, name_, version_, platform,
      iconURL, icon);
}

std::shared_ptr<LVMSoftmartRecordParsingOutcome> LVMSoftmartRecordParsingOutcome::successfulOutcomeWithRecord(
    LVMConcreteSoftmartRecordRef record) {
  PF_ASSERT(record != nullptr, "Invalid parameter not satisfying: %@", std::string("record"));
  auto outcome = std::make_shared<LVMSoftmartRecordParsingOutcome>();
  // The identifier has to be copied before the next line moves the record away and leaves the
  // pointer null.
  outcome->storeIdentifier_ = record->storeIdentifier();
  outcome->record_ = std::move(record);
  return outcome;
}

std::shared_ptr<LVMSoftmartRecordParsingOutcome> LVMSoftmartRecordParsingOutcome::unsuccessfulOutcomeWithStoreIdentifier(
    std::optional<std::string> storeIdentifier, PFErrorRef error) {
  PF_ASSERT(error != nullptr, "Invalid parameter not satisfying: %@", std::string("error"));
  auto outcome = std::make_shared<LVMSoftmartRecordParsingOutcome>();
  // Stays empty when parsing failed before "trackId" gave an identifier. The record is left unset,
  // so the error is what tells this outcome from a successful one.
  outcome->storeIdentifier_ = std::move(storeIdentifier);
  outcome->error_ = std::move(error);
  return outcome;
}
