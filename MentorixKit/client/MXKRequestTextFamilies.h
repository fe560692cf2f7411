#pragma once
// The request texts this library registers for the requests it sends, by
// request class name, gathered once by MXKRequestTexts. Each family lives
// beside the requests it describes.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/client/MXKRequestTexts.h"

using MXKRequestTextsByClassName = std::vector<std::pair<std::string, std::shared_ptr<const MXKRequestTexts>>>;

// Hide, lock, unlock, mute and navigate: texts by device count and platform.
MXKRequestTextsByClassName mxk_deviceCountRequestTexts();
// Log out, assign, unassign, password prompt, last-login fetch, remote invitation.
MXKRequestTextsByClassName mxk_studentCountRequestTexts();
// Beamcast route, the share batch and share tracking.
MXKRequestTextsByClassName mxk_beamcastAndShareRequestTexts();
// Open app and app lock, which name the app.
MXKRequestTextsByClassName mxk_openAppRequestTexts();

namespace mxk_request_texts {
// "Localizable" and "Plural".
inline constexpr const char* kLocalizable = "Localizable";
inline constexpr const char* kPlural = "Plural";

// The device, Slatex or Deskon form for batch options: 2 Deskon, 1 Slatex,
// anything else device.
inline const char* formForOptions(MXKActionTargetPlatformOptions options, const char* device, const char* slatex,
                                  const char* deskon) {
  return options == MXKActionTargetPlatformOptionDeskon   ? deskon
         : options == MXKActionTargetPlatformOptionSlatex ? slatex
                                                          : device;
}
}  // namespace mxk_request_texts
