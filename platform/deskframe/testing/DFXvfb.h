#pragma once
// Tests' own X server: Xvfb on a display number it picks itself among the
// free ones (`-displayfd`), Unix socket only, one screen of the given size,
// killed with the test. Any number of test runs share a machine this way.
// `start` answers nothing when Xvfb is not installed; a test then skips.

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <string>

#include "platform/deskframe/DFX11DisplayServer.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestProcess.h"
#include "platform/foundation/testing/PFTestSupport.h"

class DFXvfb {
 public:
  static constexpr const char* kProgram = "/usr/bin/Xvfb";

  static bool isInstalled() { return access(kProgram, X_OK) == 0; }

  static std::unique_ptr<DFXvfb> start(int width, int height) {
    if (!isInstalled()) return nullptr;
    auto xvfb = std::unique_ptr<DFXvfb>(new DFXvfb());
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Xvfb takes the first number whose lock it can make and writes it on
    // standard output once it accepts connections; its messages go to the
    // error file.
    xvfb->process_ = std::make_unique<PFTestProcess>(
        PFPathByAppendingComponent(PFHomeDirectory(), "xvfb"),
        std::vector<std::string>{kProgram, "-displayfd", "1", "-screen", "0", size, "-nolisten", "tcp", "-noreset"},
        PFTestProcess::Options{});
    PFRunMainLoopUntil([&] {
      if (xvfb->name_.empty()) xvfb->name_ = displayWritten(xvfb->process_->standardOutput());
      if (!xvfb->name_.empty()) xvfb->server_ = DFX11DisplayServer::connect(xvfb->name_);
      return xvfb->server_ != nullptr || xvfb->process_->exited();
    });
    return xvfb;
  }

  ~DFXvfb() {
    server_.reset();
    if (process_ && !process_->exited()) {
      // Asked to end, Xvfb removes its lock and socket itself.
      process_->signal(SIGTERM);
      (void)process_->waitForExitStatus();
    }
  }

  // ":N" once Xvfb has written its whole number and the line's end; nothing before.
  static std::string displayWritten(const std::string& output) {
    const auto end = output.find('\n');
    if (end == std::string::npos || end == 0) return {};
    for (std::size_t index = 0; index < end; ++index) {
      if (!std::isdigit(static_cast<unsigned char>(output[index]))) return {};
    }
    return ":" + output.substr(0, end);
  }

  const std::string& name() const { return name_; }
  // The connection made while starting; nothing when the server did not come up.
  const std::shared_ptr<DFX11DisplayServer>& server() const { return server_; }
  std::string log() const { return process_ ? process_->standardError() : std::string(); }

 private:
  DFXvfb() = default;

  std::string name_;
  std::unique_ptr<PFTestProcess> process_;
  std::shared_ptr<DFX11DisplayServer> server_;
};
