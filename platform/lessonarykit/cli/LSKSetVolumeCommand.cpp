/*
 * Parses one number from 0 to 1 into a volume request and words the outcome from the same number,
 * kept in volume_.
 */
#include "platform/lessonarykit/cli/LSKSetVolumeCommand.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"

LSK_REGISTER_DEVICE_TOOL_COMMAND(LSKSetVolumeCommand, LSKDeviceCommand);

std::shared_ptr<KXTTaskRequest> LSKSetVolumeCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the volume");
  if (arguments.size() > 1) return refuseArguments("too many arguments");
  const auto& text = arguments.front();
  char* end = nullptr;
  errno = 0;
  const double volume = text.empty() ? NAN : std::strtod(text.c_str(), &end);
  // The whole text must be a number in range: "0.5x" and "1.5" are refused. strtod also accepts
  // "nan", which would pass both range comparisons, hence the finite test.
  if (text.empty() || errno != 0 || end != text.c_str() + text.size() || !std::isfinite(volume) || volume < 0.0 ||
      volume > 1.0)
    return refuseArguments("'" + text + "' is not a volume from 0 to 1");
  volume_ = volume;
  return std::make_shared<LSKSetVolumeRequest>(volume);
}

std::string LSKSetVolumeCommand::successText() const {
  if (volume_ <= 0.0) return "Muted";
  char text[32];
  // "%g" drops trailing zeros, so 0.50 prints as 0.5.
  std::snprintf(text, sizeof text, "%g", volume_);
  return std::string("Volume set to ") + text;
}
