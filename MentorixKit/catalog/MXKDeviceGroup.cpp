/*
 * Builds device groups from an archive or from a configuration dictionary, and writes them back to
 * an archive. The archive path is lenient about missing text, while the dictionary path refuses
 * the whole entry at the first bad field and reports which key was at fault.
 */
#include "MentorixKit/catalog/MXKDeviceGroup.h"

#include "MentorixKit/catalog/MXKCatalogCoding.h"
#include "MentorixKit/catalog/MXKConfigurationError.h"
#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/configuration/LSKEDUPayloadKeys.h"

PF_REGISTER_CLASS(MXKDeviceGroup, PFObject);

// An identifier or name that cannot be decoded becomes an empty string rather than a failure.
MXKDeviceGroup::MXKDeviceGroup(PFCoder& coder)
    : identifier_(coder.decodeStringForKey("identifier").value_or("")),
      name_(coder.decodeStringForKey("name").value_or("")),
      deviceIdentifiers_(mxk_catalog_coding::decodeStrings(coder, "deviceIdentifiers")) {}

// The keys must stay the same as those the decoding constructor reads.
void MXKDeviceGroup::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(PFValue(identifier_), "identifier");
  coder.encodeValue(PFValue(name_), "name");
  mxk_catalog_coding::encodeOptionalStrings(coder, deviceIdentifiers_, "deviceIdentifiers");
}

std::shared_ptr<MXKDeviceGroup> MXKDeviceGroup::initWithDictionary(const PFValue& dictionary, PFErrorRef* error) {
  // The identifier and name must be text here: a device group of another
  // kind could not be stored or looked up.
  const std::string* identifier = dictionary[kLSKEDUDeviceGroupIdentifierKey].stringValue();
  if (!identifier) {
    PFSetError(error, MXKInvalidConfigurationError(kLSKEDUDeviceGroupIdentifierKey, dictionary));
    return nullptr;
  }
  const std::string* name = dictionary[kLSKEDUDeviceGroupNameKey].stringValue();
  if (!name) {
    PFSetError(error, MXKInvalidConfigurationError(kLSKEDUDeviceGroupNameKey, dictionary));
    return nullptr;
  }
  auto group = std::make_shared<MXKDeviceGroup>();
  group->setIdentifier(*identifier);
  group->setName(*name);
  const PFValue& members = dictionary[kLSKEDUDeviceGroupMemberSerialNumbersKey];
  // An absent list leaves the identifiers unset, whereas an empty array passes and stores an empty
  // list.
  if (!members.isNull()) {
    const PFValue::Array* array = members.arrayValue();
    std::vector<std::string> serials;
    // Starts false for a value that is not an array. One bad member also spoils the list: "A"
    // followed by 7 collects "A", then the entry is rejected.
    bool allStrings = array != nullptr;
    if (array) {
      for (const PFValue& member : *array) {
        if (!member.isString()) allStrings = false;
        else serials.push_back(*member.stringValue());
      }
    }
    if (!allStrings) {
      PFSetError(error, MXKInvalidConfigurationError(kLSKEDUDeviceGroupMemberSerialNumbersKey, dictionary));
      return nullptr;
    }
    group->setDeviceIdentifiers(std::move(serials));
  }
  return group;
}
