#pragma once
// The app's documents for agenda packages.

#include <memory>

#include "platform/foundation/PFURL.h"

class LVMAgendaDocument;

class LVMAgendaDocumentPrimitives {
 public:
  virtual ~LVMAgendaDocumentPrimitives() = default;
  // The app's document for the package at `url`, not opened yet.
  virtual std::shared_ptr<LVMAgendaDocument> agendaDocumentAt(const PFURL& url) = 0;
};
