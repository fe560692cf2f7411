#pragma once
// One screen-casting route a student device can pick, kept as the dictionary
// in which devices report it: "RouteUID" (string), "RouteName" (string) and
// "RouteRequiresBeamcastPIN" (boolean: the receiver shows a code to enter).
// Immutable; equal (exactly this class) when the dictionaries are.

#include <optional>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

inline constexpr const char* MXKBeamcastRouteUIDKey = "RouteUID";
inline constexpr const char* MXKBeamcastRouteNameKey = "RouteName";
inline constexpr const char* MXKBeamcastRouteRequiresPINKey = "RouteRequiresBeamcastPIN";

class MXKBeamcastRoute : public PFObject {
 public:
  explicit MXKBeamcastRoute(PFValue::Dictionary dictionaryRepresentation)
      : dictionary_(std::move(dictionaryRepresentation)) {}
  MXKBeamcastRoute(std::string routeUID, std::string routeName, bool requiresOnScreenCode);

  const PFValue::Dictionary& dictionaryRepresentation() const { return dictionary_; }
  // The dictionary's entries; nothing (or NO) when absent or of another kind.
  std::optional<std::string> UID() const;
  std::optional<std::string> name() const;
  bool requiresOnscreenCode() const;
  // A route that mirrors the screen: its UID contains "screen" in any case.
  bool supportsMirroring() const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  PFValue::Dictionary dictionary_;
};
