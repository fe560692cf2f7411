/*
 * Creates a source's folder ahead of writing, reporting an absent folder or a failed creation as a
 * status.
 */
#include "MentorixKit/agenda_store/MXKAgendaSource.h"

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"

PFStatus MXKAgendaSource::bootstrapForWriting() {
  // Read once and kept, because a second call could answer differently.
  auto directory = directoryURL();
  if (!directory) return MXKError(MXKErrorCodeDirectoryURLRequired);
  PFErrorRef error;
  if (!MXK::P()->fileSystem()->makeDirectoryAtURL(*directory, &error))
    return error ? error : MXKError(MXKErrorCodeDirectoryURLRequired);
  return PFSuccess();
}
