#pragma once
// The sample agendas among the library's resources (top level, extension
// "lessonagenda"). The list is made on first use and kept for the life of
// the source; each publisher emits it once and finishes. The folder is the
// library's resources folder.

#include <optional>

#include "MentorixKit/agenda_store/MXKAgendaSource.h"
#include "platform/foundation/PFObject.h"

class MXKSampleDataAgendaSource : public PFObject, public MXKAgendaSource {
 public:
  MXKSampleDataAgendaSource() = default;

  std::optional<PFURL> directoryURL() override;
  FilePointersPublisher filePointerPublisher() override;

 private:
  const MXKAgendaFilePointers& filePointers();

  std::optional<MXKAgendaFilePointers> filePointers_;
};
