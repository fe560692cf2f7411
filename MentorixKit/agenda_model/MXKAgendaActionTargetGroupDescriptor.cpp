/*
 * Describes a target group by type, identifier and name, and converts it to and from dictionaries
 * and archives. The dictionary reader demands all three values and retains its input, so that
 * writing lays the current fields over the original keys; the archive reader fills gaps with
 * defaults instead. Comparison, hashing and the description text use the type and identifier and
 * leave the name out. A free function at the end reads the descriptor nested in an action's
 * dictionary.
 */
#include "MentorixKit/agenda_model/MXKAgendaActionTargetGroupDescriptor.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(MXKAgendaActionTargetGroupDescriptor, MXKDictionaryCodableObject);

namespace {
constexpr const char* kGroupIdentifier = "groupIdentifier";
constexpr const char* kGroupType = "groupType";
constexpr const char* kGroupName = "groupName";
// Identifier of the smart group of every student of the class.
constexpr const char* kAllStudentsGroupIdentifier = "ALL";
}  // namespace

// The name stays empty, yet dictionaryValue still writes its key, which the dictionary reader
// requires.
MXKAgendaActionTargetGroupDescriptor::MXKAgendaActionTargetGroupDescriptor()
    : groupType_(1), groupIdentifier_(kAllStudentsGroupIdentifier) {}

MXKAgendaActionTargetGroupDescriptor::MXKAgendaActionTargetGroupDescriptor(std::uint64_t groupType,
                                                                           std::string groupIdentifier,
                                                                           std::string groupName)
    : groupType_(groupType), groupIdentifier_(std::move(groupIdentifier)), groupName_(std::move(groupName)) {}

MXKAgendaActionTargetGroupDescriptor::MXKAgendaActionTargetGroupDescriptor(PFValue::Dictionary dictionary,
                                                                           std::uint64_t groupType,
                                                                           std::string groupIdentifier,
                                                                           std::string groupName)
    : MXKDictionaryCodableObject(std::move(dictionary)),
      groupType_(groupType),
      groupIdentifier_(std::move(groupIdentifier)),
      groupName_(std::move(groupName)) {}

// The base starts out default-constructed, so the retained dictionary arrives only through the
// merge in the body.
MXKAgendaActionTargetGroupDescriptor::MXKAgendaActionTargetGroupDescriptor(
    const MXKAgendaActionTargetGroupDescriptor& descriptor)
    : MXKDictionaryCodableObject(),
      groupType_(descriptor.groupType_),
      groupIdentifier_(descriptor.groupIdentifier_),
      groupName_(descriptor.groupName_) {
  mergeDictionaryWithDictionaryFromObject(descriptor);
}

// A missing type decodes as 0, which differs from the type 1 that the default constructor sets. A
// missing identifier or name becomes an empty string.
MXKAgendaActionTargetGroupDescriptor::MXKAgendaActionTargetGroupDescriptor(PFCoder& coder)
    : groupType_(MXKNumberUnsigned(coder.decodeNumberForKey(kGroupType)).value_or(0)),
      groupIdentifier_(coder.decodeStringForKey(kGroupIdentifier).value_or("")),
      groupName_(coder.decodeStringForKey(kGroupName).value_or("")) {}

std::shared_ptr<MXKAgendaActionTargetGroupDescriptor> MXKAgendaActionTargetGroupDescriptor::initWithDictionary(
    const PFValue::Dictionary& dictionary) {
  auto* identifier = MXKDictionaryString(dictionary, kGroupIdentifier);
  auto type = MXKDictionaryUnsigned(dictionary, kGroupType);
  auto* name = MXKDictionaryString(dictionary, kGroupName);
  // Tests presence, not value: type 0 is a value held by the optional and passes, while one absent
  // key refuses the whole descriptor.
  if (!identifier || !type || !name) return nullptr;
  // Uses new because this constructor is private and std::make_shared could not reach it.
  return std::shared_ptr<MXKAgendaActionTargetGroupDescriptor>(
      new MXKAgendaActionTargetGroupDescriptor(dictionary, *type, *identifier, *name));
}

PFValue::Dictionary MXKAgendaActionTargetGroupDescriptor::dictionaryValue() const {
  // The base form comes first so that the three fields replace retained values under the same keys
  // and other keys survive.
  auto dictionary = MXKDictionaryCodableObject::dictionaryValue();
  dictionary.insert_or_assign(kGroupIdentifier, groupIdentifier_);
  dictionary.insert_or_assign(kGroupType, groupType_);
  dictionary.insert_or_assign(kGroupName, groupName_);
  return dictionary;
}

std::shared_ptr<MXKAgendaActionTargetGroupDescriptor> MXKAgendaActionTargetGroupDescriptor::copy() const {
  return std::make_shared<MXKAgendaActionTargetGroupDescriptor>(*this);
}

void MXKAgendaActionTargetGroupDescriptor::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(PFValue(groupType_), kGroupType);
  coder.encodeValue(groupIdentifier_, kGroupIdentifier);
  coder.encodeValue(groupName_, kGroupName);
}

bool MXKAgendaActionTargetGroupDescriptor::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The class names must match exactly, which is what permits the static_cast below. A looser kind
  // test here would need a checked cast.
  if (other.className() != className()) return false;
  auto& descriptor = static_cast<const MXKAgendaActionTargetGroupDescriptor&>(other);
  // The name is not compared: type 0 with identifier "g1" named "Red" equals type 0 with "g1"
  // named "Blue".
  return groupType_ == descriptor.groupType_ && groupIdentifier_ == descriptor.groupIdentifier_;
}

std::size_t MXKAgendaActionTargetGroupDescriptor::hash() const {
  // Leaves the name out as isEqual does; including it would give equal descriptors different
  // hashes.
  return std::hash<std::uint64_t>()(groupType_) ^ MXKHashString(groupIdentifier_);
}

std::string MXKAgendaActionTargetGroupDescriptor::description() const {
  return MXKModelDescription(className(),
                             {{"groupType", std::to_string(groupType_)}, {"groupIdentifier", groupIdentifier_}});
}

// Null means either that "group" holds no dictionary or that the descriptor reader refused it; the
// caller cannot tell which.
MXKAgendaActionTargetGroupDescriptorRef MXKTargetGroupFromActionDictionary(const PFValue::Dictionary& dictionary) {
  auto* group = MXKDictionaryDictionary(dictionary, "group");
  return group ? MXKAgendaActionTargetGroupDescriptor::initWithDictionary(*group) : nullptr;
}
