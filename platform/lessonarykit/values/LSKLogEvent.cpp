/*
 * One named, dated log event with optional details, which can be coded, compared and hashed.
 * LSKEventLog uses isEqual and hash to drop repeated events, so a change to either also changes
 * which events a log keeps.
 */
#include "platform/lessonarykit/values/LSKLogEvent.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/requests/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKLogEvent, PFObject);

LSKLogEvent::LSKLogEvent(std::optional<std::string> name, std::optional<PFDate> date,
                         std::optional<PFValue::Dictionary> userInfo)
    : name_(std::move(name)), date_(date), userInfo_(std::move(userInfo)) {}

LSKLogEvent::LSKLogEvent(PFCoder& coder)
    : name_(coder.decodeStringForKey("name")),
      date_(coder.decodeDateForKey("date")),
      // Details are plain values only; anything else fails the decode.
      userInfo_(coder.decodeDictionaryOfClasses(PFPlainValueClasses(), "userInfo")) {}

void LSKLogEvent::encodeWithCoder(PFCoder& coder) const {
  lsk_coding::encodeString(coder, name_, "name");
  // An absent date or userInfo writes no key.
  if (date_) coder.encodeValue(*date_, "date");
  if (userInfo_) coder.encodeValue(PFValue(*userInfo_), "userInfo");
}

bool LSKLogEvent::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* o = dynamic_cast<const LSKLogEvent*>(&other);
  // Two absent parts count as equal, while an absent one differs from an empty one.
  return o && o->name_ == name_ && o->date_ == date_ && o->userInfo_ == userInfo_;
}

// Leaves userInfo out: events with the same name and date but different details share a hash, and
// isEqual tells them apart.
std::size_t LSKLogEvent::hash() const {
  std::size_t h = name_ ? std::hash<std::string>()(*name_) : 0;
  if (date_) h ^= std::hash<double>()(date_->timeIntervalSinceReferenceDate()) * 31;
  return h;
}

std::string LSKLogEvent::description() const {
  return PFFormat("<%@: %@ at %@>", className(), name_.value_or("(unnamed)"), date_ ? PFValue(*date_) : PFValue());
}
