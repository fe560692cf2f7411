/*
 * Builds a new options object on each call, filling every option from its own user default. The
 * two typed readers give the fallback when the store is missing or the value is of another kind,
 * so a caller gets a complete set.
 */
#include "MentorixKit/daemon/MXKRemoteConnectionSocketOptionsAdditions.h"

#include <string_view>

#include "MentorixKit/core/MXK.h"
#include "MentorixKit/core/MXKPrimitives.h"
#include "MentorixKit/core/MXKUserDefaultsPrimitives.h"

namespace {
PFValue valueForKey(std::string_view key) {
  auto defaults = MXK::P()->userDefaults();
  return defaults ? defaults->objectForKey(key) : PFValue();
}

long integerForKey(std::string_view key, long fallback) {
  auto value = valueForKey(key);
  // Text such as "6" is not a number here: it gives the fallback and is not parsed.
  if (!value.isNumber()) return fallback;
  return static_cast<long>(value.integerValue().value_or(fallback));
}

bool boolForKey(std::string_view key, bool fallback) {
  auto value = valueForKey(key);
  // A number is let through to boolValue() as well as a boolean.
  if (!value.isBool() && !value.isNumber()) return fallback;
  return value.boolValue().value_or(fallback);
}
}  // namespace

std::shared_ptr<KXTRemoteConnectionSocketOptions> mxk_mentorixSocketOptions() {
  auto options = std::make_shared<KXTRemoteConnectionSocketOptions>();
  options->setAdaptiveWriteTimeout(integerForKey("LSKMentorixAdaptiveWriteTimeout", 6));
  options->setKeepAliveEnabled(boolForKey("LSKMentorixKeepAliveEnabled", true));
  options->setKeepAliveDelay(integerForKey("LSKMentorixKeepAliveDelay", 10));
  options->setKeepAliveInterval(integerForKey("LSKMentorixKeepAliveInterval", 5));
  options->setKeepAliveCount(integerForKey("LSKMentorixKeepAliveCount", 5));
  return options;
}
