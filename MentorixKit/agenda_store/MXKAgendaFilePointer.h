#pragma once
// One agenda package found by a source of the library: its file URL and its
// descriptor; `identifier()` is the descriptor's library identifier.

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaDescriptor.h"
#include "platform/foundation/PFURL.h"

class MXKAgendaFilePointer {
 public:
  virtual ~MXKAgendaFilePointer() = default;
  virtual const PFURL& url() const = 0;
  virtual const MXKAgendaDescriptorRef& descriptor() const = 0;
  const std::string& identifier() const { return descriptor()->identifier(); }
};

using MXKAgendaFilePointerRef = std::shared_ptr<const MXKAgendaFilePointer>;
using MXKAgendaFilePointers = std::vector<MXKAgendaFilePointerRef>;
