#pragma once
// A place where agenda packages are found: a folder (absent when it cannot
// be determined at the moment; read anew at each use) and, at each call, a
// new publisher of the current list of file pointers found there, meant for
// one subscription and never failing. A source never fails or logs: a
// folder that cannot be found, opened or listed gives empty lists.
//
// bootstrapForWriting(), the same for every source, makes the folder
// (parents included) so that documents can be written into it: error 48
// without a folder, else the file system's error.

#include <memory>
#include <optional>

#include "MentorixKit/agenda_store/MXKAgendaFilePointer.h"
#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFURL.h"
#include "platform/publish/AnyPublisher.h"

class MXKAgendaSource {
 public:
  using FilePointersPublisher = pub::AnyPublisher<MXKAgendaFilePointers, pub::Never>;

  virtual ~MXKAgendaSource() = default;
  virtual std::optional<PFURL> directoryURL() = 0;
  virtual FilePointersPublisher filePointerPublisher() = 0;

  PFStatus bootstrapForWriting();
};

using MXKAgendaSourceRef = std::shared_ptr<MXKAgendaSource>;
