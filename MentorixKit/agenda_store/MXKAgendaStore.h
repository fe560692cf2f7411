#pragma once
// The store of the teacher's agendas.

#include "platform/foundation/PFObject.h"

class MXKAgendaStore : public PFObject {
 public:
  MXKAgendaStore() = default;
};
