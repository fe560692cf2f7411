/*
 * Archives a result holding an optional dictionary, and names the date class to the coder when
 * reading it back.
 */
#include "platform/lessonarykit/LSKFetchLastLoginDateResultObject.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFetchLastLoginDateResultObject, KXTTaskResultObject);

LSKFetchLastLoginDateResultObject::LSKFetchLastLoginDateResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder),
      lastLoginDatesByVorelID_(coder.decodeDictionaryOfClasses({PFDateClassName}, "lastLoginDatesByVorelID")) {}

void LSKFetchLastLoginDateResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  // An unset dictionary writes no key, while an empty one is still written.
  if (lastLoginDatesByVorelID_) coder.encodeValue(PFValue(*lastLoginDatesByVorelID_), "lastLoginDatesByVorelID");
}
