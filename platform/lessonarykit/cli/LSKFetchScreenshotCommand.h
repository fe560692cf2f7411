#pragma once
// "screenshot [-o folder] [-s max-side]": a picture of the device's screen,
// no larger than max-side points either way (default 1024, at most 4096),
// saved as "<folder>/<device>.png" (default: the working folder). The
// device's name is made one file-name component, so a name can never lead
// the file out of the folder; a file already there is replaced whole.

#include "platform/lessonarykit/cli/LSKDeviceCommand.h"

class LSKFetchScreenshotCommand : public LSKDeviceCommand {
 public:
  static std::vector<std::string> aliases() { return {"screenshot", "ss"}; }
  static std::string commandDescription() { return "Saves a picture of the device's screen as a PNG file"; }
  static std::optional<std::string> help() { return std::string("[-o folder] [-s max-side]"); }
  static std::optional<std::vector<LSKToolOption>> options() { return {{{"-o", true}, {"-s", true}}}; }

  static constexpr double kDefaultMaximumSide = 1024;
  static constexpr double kLargestMaximumSide = 4096;

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;

  // Where the picture of the device named `deviceName` goes.
  std::string pathForDeviceName(const std::string& deviceName) const;

 private:
  std::string folder_;
};
