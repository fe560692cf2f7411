#pragma once
// "openURL <url> [-lock]": opens a link (a web page) on the device; with
// "-lock" the device stays in the app that opens it.

#include "platform/lessonarykit/cli/LSKDeviceCommand.h"

class LSKOpenURLCommand : public LSKDeviceCommand {
 public:
  static std::vector<std::string> aliases() { return {"openURL", "url"}; }
  static std::string commandDescription() { return "Opens a web page or other link on the device"; }
  static std::optional<std::string> help() { return std::string("<url> [-lock]"); }
  static std::optional<std::vector<LSKToolOption>> options() { return {{{"-lock"}}}; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;

 protected:
  std::string successText() const override { return "Opened " + url_; }

 private:
  std::string url_;
};
