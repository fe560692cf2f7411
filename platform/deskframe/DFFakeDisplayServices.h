#pragma once
// Display services of a script: the displays a test lists, every call
// recorded ("begin", "mirror <display> <master>", "complete <option>",
// "cancel"), failures on demand, and reconfigurations when the test says.
// Completing a configuration applies it: an unmirrored display leaves its
// mirror set, reported as the begin flag and then the unmirror flag.

#include <map>
#include <string>

#include "platform/deskframe/DFDisplayServices.h"

class DFFakeDisplayServices : public DFDisplayServices {
 public:
  struct Display {
    DFDisplayID identifier = 0;
    PFRect bounds;
    std::string name;
    bool active = true;
    bool main = false;
    bool inMirrorSet = false;
    bool mirroringShown = false;
    bool beingCast = false;
  };

  // One active main display 1 of 1920 x 1080 named "Built-in Display".
  static std::shared_ptr<DFFakeDisplayServices> withOneDisplay();

  void setDisplays(std::vector<Display> displays) { displays_ = std::move(displays); }
  std::vector<Display>& displays() { return displays_; }
  Display* displayWithIdentifier(DFDisplayID display);
  // The next call of `step` ("list", "begin", "mirror", "complete",
  // "register", "remove") fails with `error`.
  void failNext(const std::string& step, DFDisplayError error) { failures_[step] = error; }
  const std::vector<std::string>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  // As the window server reports a change of `display`.
  void reconfigure(DFDisplayID display, std::uint32_t flags) { reportReconfiguration(display, flags); }
  std::size_t registrationCount() const { return registered_; }

  DFDisplayError onlineDisplayList(std::uint32_t maximum, std::vector<DFDisplayID>& displays) override;
  PFRect displayBounds(DFDisplayID display) override;
  bool isActive(DFDisplayID display) override;
  bool isMain(DFDisplayID display) override;
  bool isInMirrorSet(DFDisplayID display) override;
  bool statusQuery(DFDisplayID display, DFDisplayStatusQuery query) override;
  std::string localizedName(DFDisplayID display) override;
  DFDisplayError beginConfiguration(int& configuration) override;
  DFDisplayError configureMirrorOfDisplay(int configuration, DFDisplayID display, DFDisplayID master) override;
  DFDisplayError completeConfiguration(int configuration, DFConfigureOption option) override;
  DFDisplayError cancelConfiguration(int configuration) override;
  DFDisplayError registerReconfigurationCallback(DFDisplayReconfigurationCallback callback, void* userInfo) override;
  DFDisplayError removeReconfigurationCallback(DFDisplayReconfigurationCallback callback, void* userInfo) override;

 private:
  DFDisplayError failure(const std::string& step);

  std::vector<Display> displays_;
  std::map<std::string, DFDisplayError> failures_;
  std::vector<std::string> calls_;
  // The displays to unmirror when the open configuration completes.
  std::vector<DFDisplayID> pendingUnmirror_;
  int nextConfiguration_ = 1;
  std::size_t registered_ = 0;
};
