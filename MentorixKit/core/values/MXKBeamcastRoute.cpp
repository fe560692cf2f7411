/*
 * Reads a route's properties out of its dictionary on each call instead of storing them
 * separately, so the dictionary is the only state. The string getters share stringEntry, and
 * mirroring support, the hash and the description are built on those getters. Equality looks at
 * the whole dictionary, including entries that no getter reads.
 */
#include "MentorixKit/core/values/MXKBeamcastRoute.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "platform/foundation/PFFormat.h"

namespace {
std::optional<std::string> stringEntry(const PFValue::Dictionary& dictionary, const char* key) {
  auto it = dictionary.find(key);
  if (it == dictionary.end()) return std::nullopt;
  // A null pointer marks a value that is not a string, so a wrong kind looks the same to callers
  // as a missing entry.
  auto* text = it->second.stringValue();
  return text ? std::optional<std::string>(*text) : std::nullopt;
}
}  // namespace

MXKBeamcastRoute::MXKBeamcastRoute(std::string routeUID, std::string routeName, bool requiresOnScreenCode)
    : dictionary_{{MXKBeamcastRouteUIDKey, PFValue(std::move(routeUID))},
                  {MXKBeamcastRouteNameKey, PFValue(std::move(routeName))},
                  {MXKBeamcastRouteRequiresPINKey, PFValue(requiresOnScreenCode)}} {}

std::optional<std::string> MXKBeamcastRoute::UID() const { return stringEntry(dictionary_, MXKBeamcastRouteUIDKey); }

std::optional<std::string> MXKBeamcastRoute::name() const { return stringEntry(dictionary_, MXKBeamcastRouteNameKey); }

bool MXKBeamcastRoute::requiresOnscreenCode() const {
  auto it = dictionary_.find(MXKBeamcastRouteRequiresPINKey);
  return it != dictionary_.end() && it->second.boolValue().value_or(false);
}

bool MXKBeamcastRoute::supportsMirroring() const {
  auto uid = UID();
  if (!uid) return false;
  std::string lower(uid->size(), '\0');
  // The parameter is unsigned char because std::tolower is undefined for negative values, which
  // bytes above 127 would be where char is signed. "MyScreen-1" becomes "myscreen-1" and matches.
  std::transform(uid->begin(), uid->end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("screen") != std::string::npos;
}

bool MXKBeamcastRoute::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* route = dynamic_cast<const MXKBeamcastRoute*>(&other);
  return route && route->className() == className() && route->dictionary_ == dictionary_;
}

std::size_t MXKBeamcastRoute::hash() const {
  std::hash<std::string> hasher;
  auto uid = UID();
  auto routeName = name();
  // Equal dictionaries give equal UIDs and names, so this agrees with isEqual. Routes that differ
  // only in the code flag or in extra entries share a hash.
  return (uid ? hasher(*uid) : 0) ^ (routeName ? hasher(*routeName) : 0);
}

std::string MXKBeamcastRoute::description() const {
  auto routeName = name();
  return PFFormat("<%@: %p { UID = %@, name = %@, requiresOnscreenCode = %@, supportsMirroring = %@ }>", className(),
                  static_cast<const void*>(this), UID() ? PFValue(*UID()) : PFValue(),
                  routeName ? PFFormat("\"%@\"", *routeName) : std::string("(null)"),
                  requiresOnscreenCode() ? "YES" : "NO", supportsMirroring() ? "YES" : "NO");
}
