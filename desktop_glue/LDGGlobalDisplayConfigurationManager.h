#pragma once
// The one receiver of the display services' reconfiguration callback in
// the process, fanning each change out to every registered handler. A
// handler may register or remove handlers while a change is delivered:
// delivery walks a copy of the table and skips an entry removed meanwhile,
// so a removed handler is never called after its removal.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/deskframe/DFDisplayServices.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUUID.h"

class LDGGlobalDisplayConfigurationManager : public PFObject {
 public:
  using Handler = std::function<void(DFDisplayID display, std::uint32_t flags)>;

  // Made on first use, with its callback registered with the current
  // display services; lives as long as the process.
  static LDGGlobalDisplayConfigurationManager& shared();
  // A manager registered with `services` (tests); releasing it removes its
  // callback.
  static std::shared_ptr<LDGGlobalDisplayConfigurationManager> newManager(
      std::shared_ptr<DFDisplayServices> services);
  ~LDGGlobalDisplayConfigurationManager() override;

  PFUUID registerConfigurationHandler(Handler handler);
  void unregisterConfigurationHandlerForIdentifier(const PFUUID& identifier);
  void forwardDisplayConfigurationForDisplayIDFlags(DFDisplayID display, std::uint32_t flags);
  std::size_t handlerCount() const { return publishersByUUID_.size(); }

  static void displayReconfigurationCallback(DFDisplayID display, std::uint32_t flags, void* userInfo);

 private:
  explicit LDGGlobalDisplayConfigurationManager(std::shared_ptr<DFDisplayServices> services)
      : services_(std::move(services)) {}
  void registerConfigurationCallback();
  void unregisterConfigurationCallback();

  std::shared_ptr<DFDisplayServices> services_;
  std::map<PFUUID, std::shared_ptr<Handler>> publishersByUUID_;
};
