/*
 * Simulates a set of displays in memory. Queries look a display up in displays_ and give an empty
 * or false answer for an unknown one. A configuration runs begin, mirror, then complete or cancel:
 * mirror only queues work in pendingUnmirror_, and complete applies it. Begin, mirror and complete
 * log themselves before checking for a planned failure, so a failed call still shows in calls_.
 */
#include "platform/deskframe/DFFakeDisplayServices.h"

#include <algorithm>

std::shared_ptr<DFFakeDisplayServices> DFFakeDisplayServices::withOneDisplay() {
  auto services = std::make_shared<DFFakeDisplayServices>();
  Display display;
  display.identifier = 1;
  display.bounds = {{0, 0}, {1920, 1080}};
  display.name = "Built-in Display";
  display.main = true;
  services->setDisplays({display});
  return services;
}

// The pointer aims into displays_, so replacing or growing that vector invalidates it.
DFFakeDisplayServices::Display* DFFakeDisplayServices::displayWithIdentifier(DFDisplayID display) {
  for (auto& entry : displays_) {
    if (entry.identifier == display) return &entry;
  }
  return nullptr;
}

DFDisplayError DFFakeDisplayServices::failure(const std::string& step) {
  auto found = failures_.find(step);
  if (found == failures_.end()) return 0;
  const DFDisplayError error = found->second;
  // Erasing the entry makes a failure one-shot: the next call of the same step succeeds unless
  // failNext is called again.
  failures_.erase(found);
  return error;
}

DFDisplayError DFFakeDisplayServices::onlineDisplayList(std::uint32_t maximum, std::vector<DFDisplayID>& displays) {
  displays.clear();
  if (DFDisplayError error = failure("list")) return error;
  for (const auto& entry : displays_) {
    // A short maximum cuts the list without an error: three displays with maximum 2 give the first
    // two identifiers.
    if (displays.size() == maximum) break;
    displays.push_back(entry.identifier);
  }
  return 0;
}

PFRect DFFakeDisplayServices::displayBounds(DFDisplayID display) {
  const Display* entry = displayWithIdentifier(display);
  return entry ? entry->bounds : PFRect{};
}

bool DFFakeDisplayServices::isActive(DFDisplayID display) {
  const Display* entry = displayWithIdentifier(display);
  return entry && entry->active;
}

bool DFFakeDisplayServices::isMain(DFDisplayID display) {
  const Display* entry = displayWithIdentifier(display);
  return entry && entry->main;
}

bool DFFakeDisplayServices::isInMirrorSet(DFDisplayID display) {
  const Display* entry = displayWithIdentifier(display);
  return entry && entry->inMirrorSet;
}

bool DFFakeDisplayServices::statusQuery(DFDisplayID display, DFDisplayStatusQuery query) {
  const Display* entry = displayWithIdentifier(display);
  if (!entry) return false;
  // Every query other than mirroringShown is answered from beingCast.
  return query == DFDisplayStatusQuery::mirroringShown ? entry->mirroringShown : entry->beingCast;
}

std::string DFFakeDisplayServices::localizedName(DFDisplayID display) {
  const Display* entry = displayWithIdentifier(display);
  return entry ? entry->name : std::string();
}

DFDisplayError DFFakeDisplayServices::beginConfiguration(int& configuration) {
  calls_.push_back("begin");
  if (DFDisplayError error = failure("begin")) return error;
  configuration = nextConfiguration_++;
  // Drops displays left queued by a configuration that was never completed or cancelled.
  pendingUnmirror_.clear();
  return 0;
}

DFDisplayError DFFakeDisplayServices::configureMirrorOfDisplay(int, DFDisplayID display, DFDisplayID master) {
  calls_.push_back("mirror " + std::to_string(display) + " " + std::to_string(master));
  if (DFDisplayError error = failure("mirror")) return error;
  // Only master 0 queues a change; any other master is logged and alters no display.
  if (master == 0) pendingUnmirror_.push_back(display);
  return 0;
}

DFDisplayError DFFakeDisplayServices::completeConfiguration(int, DFConfigureOption option) {
  calls_.push_back("complete " + std::to_string(static_cast<int>(option)));
  // Returning here keeps the queue, so a second complete can still apply it.
  if (DFDisplayError error = failure("complete")) return error;
  // The loops walk a local list, so a callback that starts another configuration cannot change it
  // under them.
  const auto unmirrored = std::move(pendingUnmirror_);
  pendingUnmirror_.clear();
  // Every begin report precedes the first change: displays 2 and 3 give begin 2, begin 3, unmirror
  // 2, unmirror 3.
  for (DFDisplayID display : unmirrored) reportReconfiguration(display, kDFDisplayBeginConfigurationFlag);
  for (DFDisplayID display : unmirrored) {
    // Looked up afresh for each display; one no longer listed is still reported.
    if (Display* entry = displayWithIdentifier(display)) {
      entry->inMirrorSet = false;
      entry->mirroringShown = false;
    }
    reportReconfiguration(display, kDFDisplayUnMirrorFlag);
  }
  return 0;
}

DFDisplayError DFFakeDisplayServices::cancelConfiguration(int) {
  calls_.push_back("cancel");
  pendingUnmirror_.clear();
  return 0;
}

DFDisplayError DFFakeDisplayServices::registerReconfigurationCallback(DFDisplayReconfigurationCallback callback,
                                                                      void* userInfo) {
  if (DFDisplayError error = failure("register")) return error;
  ++registered_;
  return DFDisplayServices::registerReconfigurationCallback(callback, userInfo);
}

DFDisplayError DFFakeDisplayServices::removeReconfigurationCallback(DFDisplayReconfigurationCallback callback,
                                                                    void* userInfo) {
  if (DFDisplayError error = failure("remove")) return error;
  // The count is unsigned, so the guard stops an unmatched removal from wrapping it round.
  if (registered_ > 0) --registered_;
  return DFDisplayServices::removeReconfigurationCallback(callback, userInfo);
}
