/*
 * Stores, copies, writes and compares the one descriptor that the connect, disconnect, lock,
 * unlock, mute and hide actions share, then generates the members of those kinds from a single
 * macro. A descriptor handed in by a caller is copied, while one just read from a dictionary or
 * archive is taken over as it is. Reading starts in a kind's initWithDictionary, goes through the
 * header's read template and ends in the protected constructor that takes a dictionary. Writing
 * lays the current descriptor over the dictionary the base class supplies.
 */
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFUUID.h"

namespace {
// The same field has two names: this one in dictionaries, the next one in archives. Changing
// either stops data already written in that format from being read.
constexpr const char* kTargetGroupActionGroupKey = "group";
constexpr const char* kTargetGroupActionTargetGroupKey = "targetGroup";

// Detaches the action from the caller's object, so that a later change there does not reach it.
// Null stays null.
MXKAgendaActionTargetGroupDescriptorRef copied(const MXKAgendaActionTargetGroupDescriptorRef& group) {
  return group ? group->copy() : nullptr;
}
}  // namespace

// The constructors are protected, so only the kinds are ever created. The registrations at the end
// name this class as their parent.
PF_REGISTER_ABSTRACT_CLASS(MXKTargetGroupAgendaAction, MXKAgendaAction);

MXKTargetGroupAgendaAction::MXKTargetGroupAgendaAction(std::string identifier,
                                                       const MXKAgendaActionTargetGroupDescriptorRef& targetGroup)
    : MXKAgendaAction(std::move(identifier)), targetGroup_(copied(targetGroup)) {}

// Moves the descriptor in without a copy, because read has just obtained it for this action alone.
// The dictionary goes to the base class, which is how keys unknown here come out again in
// dictionaryValue.
MXKTargetGroupAgendaAction::MXKTargetGroupAgendaAction(PFValue::Dictionary dictionary, std::string identifier,
                                                       MXKAgendaActionTargetGroupDescriptorRef targetGroup)
    : MXKAgendaAction(std::move(dictionary), std::move(identifier)), targetGroup_(std::move(targetGroup)) {}

MXKTargetGroupAgendaAction::MXKTargetGroupAgendaAction(PFCoder& coder)
    : MXKAgendaAction(coder),
      targetGroup_(coder.decodeObjectOfClass<MXKAgendaActionTargetGroupDescriptor>(kTargetGroupActionTargetGroupKey)) {}

// Shares the descriptor instead of copying it. That works because replaceTargetGroup swaps the
// pointer and leaves the old descriptor alone, so a change to a mutable copy does not show in the
// original.
MXKTargetGroupAgendaAction::MXKTargetGroupAgendaAction(const MXKTargetGroupAgendaAction& action)
    : MXKAgendaAction(action), targetGroup_(action.targetGroup_) {}

void MXKTargetGroupAgendaAction::replaceTargetGroup(const MXKAgendaActionTargetGroupDescriptorRef& targetGroup) {
  targetGroup_ = copied(targetGroup);
}

PFValue::Dictionary MXKTargetGroupAgendaAction::dictionaryValue() const {
  // The base dictionary can still hold the "group" the action was read with, so the field has to
  // overwrite or erase it. An action read with group "ALL" and then set to "G7" writes "G7", and
  // its unrecognised keys stay.
  auto dictionary = MXKAgendaAction::dictionaryValue();
  if (targetGroup_)
    dictionary.insert_or_assign(kTargetGroupActionGroupKey, targetGroup_->dictionaryValue());
  else
    dictionary.erase(kTargetGroupActionGroupKey);
  return dictionary;
}

void MXKTargetGroupAgendaAction::encodeWithCoder(PFCoder& coder) const {
  MXKAgendaAction::encodeWithCoder(coder);
  coder.encodeObject(targetGroup_, kTargetGroupActionTargetGroupKey);
}

// The base comparison already tells the kinds apart, so a lock and an unlock with the same
// identifier and group differ, while a kind and its mutable twin can be equal. The cast is needed
// to reach the other action's descriptor.
bool MXKTargetGroupAgendaAction::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (!MXKAgendaAction::isEqual(other)) return false;
  auto* action = dynamic_cast<const MXKTargetGroupAgendaAction*>(&other);
  return action && PFObjectsEqual(targetGroup_, action->targetGroup_);
}

// Must use nothing that isEqual ignores, or equal actions could hash differently.
std::size_t MXKTargetGroupAgendaAction::hash() const {
  return MXKAgendaAction::hash() ^ MXKHashObject(targetGroup_.get());
}

std::vector<std::pair<std::string, std::string>> MXKTargetGroupAgendaAction::descriptionProperties() const {
  return {{"targetGroup", MXKModelDescriptionOf(targetGroup_.get())}};
}

// Without a descriptor a kind gets a default one, meaning all students, and without an identifier
// a new UUID. The mutable twin does not override copy, so copying a mutable action gives the
// immutable kind, while mutableCopy always builds the twin.
#define MXK_DEFINE_TARGET_GROUP_AGENDA_ACTION(Kind, MutableKind)                                                  \
  Kind::Kind(std::string identifier)                                                                           \
      : MXKTargetGroupAgendaAction(std::move(identifier), std::make_shared<MXKAgendaActionTargetGroupDescriptor>()) {} \
  Kind::Kind() : Kind(PFUUID::UUID().UUIDString()) {}                                                          \
  Kind::Kind(std::string identifier, const MXKAgendaActionTargetGroupDescriptorRef& targetGroupDescriptor)    \
      : MXKTargetGroupAgendaAction(std::move(identifier), targetGroupDescriptor) {}                           \
  Kind::Kind(const Kind& action) : MXKTargetGroupAgendaAction(action) {}                                       \
  Kind::Kind(PFCoder& coder) : MXKTargetGroupAgendaAction(coder) {}                                            \
  Kind::Kind(PFValue::Dictionary dictionary, std::string identifier,                                          \
             MXKAgendaActionTargetGroupDescriptorRef targetGroup)                                             \
      : MXKTargetGroupAgendaAction(std::move(dictionary), std::move(identifier), std::move(targetGroup)) {}   \
  std::shared_ptr<Kind> Kind::initWithDictionary(const PFValue::Dictionary& dictionary) {                      \
    return read<Kind>(dictionary);                                                                             \
  }                                                                                                            \
  std::shared_ptr<MXKAgendaAction> Kind::copy() const { return std::make_shared<Kind>(*this); }               \
  std::shared_ptr<MXKAgendaAction> Kind::mutableCopy() const { return std::make_shared<MutableKind>(*this); }

// A further kind needs a line here, its declaration in the header and two registrations below.
MXK_DEFINE_TARGET_GROUP_AGENDA_ACTION(MXKConnectAgendaAction, MXKMutableConnectAgendaAction)
MXK_DEFINE_TARGET_GROUP_AGENDA_ACTION(MXKDisconnectAgendaAction, MXKMutableDisconnectAgendaAction)
MXK_DEFINE_TARGET_GROUP_AGENDA_ACTION(MXKLockAgendaAction, MXKMutableLockAgendaAction)
MXK_DEFINE_TARGET_GROUP_AGENDA_ACTION(MXKUnlockAgendaAction, MXKMutableUnlockAgendaAction)
MXK_DEFINE_TARGET_GROUP_AGENDA_ACTION(MXKMuteAgendaAction, MXKMutableMuteAgendaAction)
MXK_DEFINE_TARGET_GROUP_AGENDA_ACTION(MXKHideAgendaAction, MXKMutableHideAgendaAction)

// One registration a line: the registrations are named after their line.
PF_REGISTER_CLASS(MXKConnectAgendaAction, MXKTargetGroupAgendaAction);
// A twin names its own kind as parent, matching the C++ inheritance.
PF_REGISTER_CLASS(MXKMutableConnectAgendaAction, MXKConnectAgendaAction);
PF_REGISTER_CLASS(MXKDisconnectAgendaAction, MXKTargetGroupAgendaAction);
PF_REGISTER_CLASS(MXKMutableDisconnectAgendaAction, MXKDisconnectAgendaAction);
PF_REGISTER_CLASS(MXKLockAgendaAction, MXKTargetGroupAgendaAction);
PF_REGISTER_CLASS(MXKMutableLockAgendaAction, MXKLockAgendaAction);
PF_REGISTER_CLASS(MXKUnlockAgendaAction, MXKTargetGroupAgendaAction);
PF_REGISTER_CLASS(MXKMutableUnlockAgendaAction, MXKUnlockAgendaAction);
PF_REGISTER_CLASS(MXKMuteAgendaAction, MXKTargetGroupAgendaAction);
PF_REGISTER_CLASS(MXKMutableMuteAgendaAction, MXKMuteAgendaAction);
PF_REGISTER_CLASS(MXKHideAgendaAction, MXKTargetGroupAgendaAction);
PF_REGISTER_CLASS(MXKMutableHideAgendaAction, MXKHideAgendaAction);
