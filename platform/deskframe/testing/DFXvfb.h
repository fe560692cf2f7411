#pragma once
// Tests' own X server: Xvfb on a display number of the test's choosing
// (Unix socket only), one screen of the given size, killed with the test.
// `start` answers nothing when Xvfb is not installed; a test then skips.

#include <signal.h>
#include <unistd.h>

#include <fstream>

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

  static std::unique_ptr<DFXvfb> start(int number, int width, int height) {
    if (!isInstalled()) return nullptr;
    removeStaleLock(number);
    auto xvfb = std::unique_ptr<DFXvfb>(new DFXvfb(number));
    // A server that another process runs on this number (an Xvfb left by a
    // test that was killed, say) would answer in place of ours, with whatever
    // state it was left in: the test gets no server and is told whose it is.
    if (const long holder = lockHolder(number); holder > 0) {
      xvfb->refusal_ = "display " + xvfb->name_ + " is held by process " + std::to_string(holder);
      return xvfb;
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    xvfb->process_ = std::make_unique<PFTestProcess>(
        PFPathByAppendingComponent(PFHomeDirectory(), "xvfb-" + std::to_string(number)),
        std::vector<std::string>{kProgram, xvfb->name_, "-screen", "0", size, "-nolisten", "tcp", "-noreset"},
        PFTestProcess::Options({}, true));
    PFRunMainLoopUntil([&] {
      xvfb->server_ = DFX11DisplayServer::connect(xvfb->name_);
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

  // A lock left by an Xvfb that was killed: its process is gone.
  static void removeStaleLock(int number) {
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    std::ifstream file(lock);
    long pid = 0;
    if (!(file >> pid) || pid <= 0 || kill(static_cast<pid_t>(pid), 0) == 0) return;
    unlink(lock.c_str());
    unlink(("/tmp/.X11-unix/X" + std::to_string(number)).c_str());
  }

  // The live process whose lock holds this display number, or 0.
  static long lockHolder(int number) {
    std::ifstream file("/tmp/.X" + std::to_string(number) + "-lock");
    long pid = 0;
    if (!(file >> pid) || pid <= 0 || kill(static_cast<pid_t>(pid), 0) != 0) return 0;
    return pid;
  }

  const std::string& name() const { return name_; }
  // The connection made while starting; nothing when the server did not come up.
  const std::shared_ptr<DFX11DisplayServer>& server() const { return server_; }
  std::string log() const { return process_ ? process_->standardOutput() : refusal_; }

 private:
  explicit DFXvfb(int number) : name_(":" + std::to_string(number)) {}

  std::string name_;
  std::unique_ptr<PFTestProcess> process_;
  std::shared_ptr<DFX11DisplayServer> server_;
  std::string refusal_;
};
