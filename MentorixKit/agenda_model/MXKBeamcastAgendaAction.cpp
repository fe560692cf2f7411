/*
 * Reads, writes, copies and compares an agenda action that adds one string, the route identifier,
 * to its base. Writing, archiving, comparing and hashing each call the base version and then add
 * the route, so a change to the field has to be carried through all of them. Dictionary reading is
 * strict about missing values, while archive decoding fills in an empty route.
 */
#include "MentorixKit/agenda_model/MXKBeamcastAgendaAction.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFUUID.h"

PF_REGISTER_CLASS(MXKBeamcastAgendaAction, MXKAgendaAction);
PF_REGISTER_CLASS(MXKMutableBeamcastAgendaAction, MXKBeamcastAgendaAction);

namespace {
constexpr const char* kRouteUID = "routeUID";
}  // namespace

// Each call draws a new UUID, so two actions made this way differ in identifier; the chain of
// constructors ends with an empty route.
MXKBeamcastAgendaAction::MXKBeamcastAgendaAction() : MXKBeamcastAgendaAction(PFUUID::UUID().UUIDString()) {}

MXKBeamcastAgendaAction::MXKBeamcastAgendaAction(std::string identifier)
    : MXKBeamcastAgendaAction(std::move(identifier), "") {}

MXKBeamcastAgendaAction::MXKBeamcastAgendaAction(std::string identifier, std::string routeUID)
    : MXKAgendaAction(std::move(identifier)), routeUID_(std::move(routeUID)) {}

MXKBeamcastAgendaAction::MXKBeamcastAgendaAction(const MXKBeamcastAgendaAction& action)
    : MXKAgendaAction(action), routeUID_(action.routeUID_) {}

MXKBeamcastAgendaAction::MXKBeamcastAgendaAction(PFValue::Dictionary dictionary, std::string identifier,
                                                 std::string routeUID)
    : MXKAgendaAction(std::move(dictionary), std::move(identifier)), routeUID_(std::move(routeUID)) {}

MXKBeamcastAgendaAction::MXKBeamcastAgendaAction(PFCoder& coder)
    : MXKAgendaAction(coder), routeUID_(coder.decodeStringForKey(kRouteUID).value_or("")) {}

std::shared_ptr<MXKBeamcastAgendaAction> MXKBeamcastAgendaAction::initWithDictionary(
    const PFValue::Dictionary& dictionary) {
  // An empty string is accepted here, since that is what the identifier-only constructor stores;
  // only a missing or non-string route is refused.
  auto* routeUID = MXKDictionaryString(dictionary, kRouteUID);
  if (!routeUID) return nullptr;
  auto* identifier = identifierInDictionary(dictionary);
  if (!identifier) return nullptr;
  // Plain new is used because make_shared cannot reach the protected constructor.
  return std::shared_ptr<MXKBeamcastAgendaAction>(new MXKBeamcastAgendaAction(dictionary, *identifier, *routeUID));
}

PFValue::Dictionary MXKBeamcastAgendaAction::dictionaryValue() const {
  auto dictionary = MXKAgendaAction::dictionaryValue();
  dictionary.insert_or_assign(kRouteUID, routeUID_);
  return dictionary;
}

std::shared_ptr<MXKAgendaAction> MXKBeamcastAgendaAction::copy() const {
  // The receiver may be the mutable subclass, so a separate object is built; a later setRouteUID
  // on the receiver leaves the copy unchanged.
  return std::make_shared<MXKBeamcastAgendaAction>(*this);
}

std::shared_ptr<MXKAgendaAction> MXKBeamcastAgendaAction::mutableCopy() const {
  return std::make_shared<MXKMutableBeamcastAgendaAction>(*this);
}

void MXKBeamcastAgendaAction::encodeWithCoder(PFCoder& coder) const {
  MXKAgendaAction::encodeWithCoder(coder);
  coder.encodeValue(routeUID_, kRouteUID);
}

bool MXKBeamcastAgendaAction::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (!MXKAgendaAction::isEqual(other)) return false;
  // The cast gives access to the route and doubles as a class check, with null meaning unequal.
  auto* action = dynamic_cast<const MXKBeamcastAgendaAction*>(&other);
  return action && routeUID_ == action->routeUID_;
}

std::size_t MXKBeamcastAgendaAction::hash() const { return MXKAgendaAction::hash() ^ MXKHashString(routeUID_); }
