/*
 * Pairs a read-only action with a subclass whose route can be changed after construction. Both use
 * the one routeUID field held in the base, and copy and mutableCopy lead from either class to the
 * other, building a new object each time.
 */
#pragma once
// Name the screen-casting route a screen is cast to (kind 10). Key
// "routeUID"; the only kind without a target group.

#include <memory>
#include <string>

#include "MentorixKit/agenda_model/MXKAgendaAction.h"

class MXKBeamcastAgendaAction : public MXKAgendaAction {
 public:
  MXKBeamcastAgendaAction();
  // The empty route identifier.
  explicit MXKBeamcastAgendaAction(std::string identifier);
  MXKBeamcastAgendaAction(std::string identifier, std::string routeUID);
  // Copy initialiser.
  explicit MXKBeamcastAgendaAction(const MXKBeamcastAgendaAction& action);
  explicit MXKBeamcastAgendaAction(PFCoder& coder);

  static std::shared_ptr<MXKBeamcastAgendaAction> initWithDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const override;

  const std::string& routeUID() const { return routeUID_; }

  std::uint64_t actionType() const override { return MXKAgendaActionTypeBeamcast; }
  std::shared_ptr<MXKAgendaAction> copy() const override;
  std::shared_ptr<MXKAgendaAction> mutableCopy() const override;

  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

 protected:
  std::vector<std::pair<std::string, std::string>> descriptionProperties() const override {
    return {{"routeUID", routeUID_}};
  }
  // Takes values already read from the dictionary and does not check that they agree with it.
  MXKBeamcastAgendaAction(PFValue::Dictionary dictionary, std::string identifier, std::string routeUID);

  // Protected, not private, because the mutable subclass assigns it directly.
  std::string routeUID_;
};

// Neither copy method is overridden here, so copy on a mutable action yields the plain read-only
// class.
class MXKMutableBeamcastAgendaAction : public MXKBeamcastAgendaAction {
 public:
  using MXKBeamcastAgendaAction::MXKBeamcastAgendaAction;
  // Inheriting constructors does not bring in the base's copy constructor, so conversion from a
  // base action is declared here.
  explicit MXKMutableBeamcastAgendaAction(const MXKBeamcastAgendaAction& action) : MXKBeamcastAgendaAction(action) {}
  explicit MXKMutableBeamcastAgendaAction(PFCoder& coder) : MXKBeamcastAgendaAction(coder) {}
  // The route is part of equality and hash, so do not change it while the action is a key in a
  // hashed container.
  void setRouteUID(std::string routeUID) { routeUID_ = std::move(routeUID); }
};
