/*
 * Copies five daemon preferences into a newly made options object, so options handed out earlier
 * do not follow a later change of the preferences.
 */
#include "MentorixKit/protocol/MXKRemoteConnectionSocketOptionsAdditions.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKPreferences.h"

std::shared_ptr<KXTRemoteConnectionSocketOptions> mxk_mentorixSocketOptions() {
  // The whiteboard must already hold the preferences service, because the pointer is used at once.
  const auto& preferences = MXK::WB()->service<MXKPreferences>();
  auto options = std::make_shared<KXTRemoteConnectionSocketOptions>();
  options->setAdaptiveWriteTimeout(preferences->socketAdaptiveWriteTimeout());
  options->setKeepAliveEnabled(preferences->socketKeepAliveEnabled());
  options->setKeepAliveDelay(preferences->socketKeepAliveDelay());
  options->setKeepAliveInterval(preferences->socketKeepAliveInterval());
  options->setKeepAliveCount(preferences->socketKeepAliveCount());
  return options;
}
