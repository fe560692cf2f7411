#pragma once
// Process-wide shared services, each made on its first read and kept for the
// whiteboard's life. A new set-up brings a new whiteboard with neither.

#include <memory>

#include "platform/foundation/PFObject.h"

class MXKPreferences;
class MXKAgendaStore;

class MXKWhiteboard : public PFObject {
 public:
  MXKWhiteboard();
  ~MXKWhiteboard() override;

  std::shared_ptr<MXKPreferences> preferences();
  std::shared_ptr<MXKAgendaStore> agendaStore();

 private:
  std::shared_ptr<MXKPreferences> preferences_;
  std::shared_ptr<MXKAgendaStore> agendaStore_;
};
