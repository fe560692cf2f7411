#pragma once
// Process-wide shared services, each made on its first read and kept for the
// whiteboard's life. A new set-up brings a new whiteboard with none.
//
// The services belong to the modules above core (the preferences of
// protocol, for one), so the whiteboard keeps them by type without knowing
// them: `MXK::WB()->service<MXKPreferences>()`. A service type needs a
// default constructor.

#include <map>
#include <memory>
#include <typeindex>

#include "platform/foundation/PFObject.h"

class MXKWhiteboard : public PFObject {
 public:
  MXKWhiteboard();
  ~MXKWhiteboard() override;

  template <class Service>
  std::shared_ptr<Service> service() {
    auto& slot = services_[std::type_index(typeid(Service))];
    if (!slot) slot = std::make_shared<Service>();
    return std::static_pointer_cast<Service>(slot);
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> services_;
};
