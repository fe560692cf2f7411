/*
 * Finds the sample agendas packed with the library and offers them as an agenda source. The
 * publisher takes its list from filePointers(), which scans the bundle once and then answers from
 * its cached member, while directoryURL() asks the file system anew on each call.
 */
#include "MentorixKit/agenda_store/MXKSampleDataAgendaSource.h"

#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/agenda_store/MXKAgendaSampleDataFilePointer.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFBundle.h"
#include "platform/publish/Just.h"

std::optional<PFURL> MXKSampleDataAgendaSource::directoryURL() {
  auto bundle = MXKImages::mentorixKitBundle();
  if (!bundle) return std::nullopt;
  PFURL url = MXK::P()->fileSystem()->resourcesDirectoryURLForBundle(*bundle);
  if (url.path().empty()) return std::nullopt;
  return url;
}

const MXKAgendaFilePointers& MXKSampleDataAgendaSource::filePointers() {
  if (!filePointers_) {
    MXKAgendaFilePointers pointers;
    if (auto bundle = MXKImages::mentorixKitBundle()) {
      for (const auto& url : MXK::P()->fileSystem()->URLsForResourcesWithExtensionInBundle(MXKAgendaFileExtension, *bundle)) {
        auto pointer = MXKAgendaSampleDataFilePointer::initWithURL(url);
        // A file whose pointer cannot be made is left out without failing the rest.
        if (pointer.ok()) pointers.push_back(pointer.value());
      }
    }
    // Stored even when no bundle was found or the list is empty, so the scan is not repeated
    // later.
    filePointers_ = std::move(pointers);
  }
  return *filePointers_;
}

MXKAgendaSource::FilePointersPublisher MXKSampleDataAgendaSource::filePointerPublisher() {
  return pub::Just<MXKAgendaFilePointers>(filePointers());
}
