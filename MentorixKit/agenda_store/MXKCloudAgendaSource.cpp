/*
 * Chains the cloud folder's URL, a metadata query over it and the file pointers made from the
 * query's results into one publisher. A change of the container makes the URL be read again, and
 * only a different URL replaces the running query, through switchToLatest. The later stages hold
 * the file system weakly, so a subscription does not keep it alive; once it is gone the folder
 * reads as absent.
 */
#include "MentorixKit/agenda_store/MXKCloudAgendaSource.h"

#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/agenda_store/MXKAgendaCloudFilePointer.h"
#include "MentorixKit/core/files/MXKFileMetadata.h"
#include "MentorixKit/core/files/MXKFileMetadataQueryCriteria.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKMetadataQuery.h"
#include "MentorixKit/core/observation/MXKCancellable.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/publish/Just.h"

namespace {

std::shared_ptr<MXKFileMetadataQueryCriteria> cloudAgendaSourceCriteria() {
  auto criteria = std::make_shared<MXKFileMetadataQueryCriteria>();
  const std::string suffix = MXKAgendaFileExtension;
  criteria->setPredicate([suffix](const PFMetadataItem& item) {
    // The length is compared first because the subtraction is unsigned: a 5-character name against
    // a 12-character suffix would wrap around to a huge offset, and compare would throw.
    return item.name.size() >= suffix.size() &&
           item.name.compare(item.name.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
  criteria->setSearchScopes({MXKMetadataQueryUbiquitousDocumentsScope});
  return criteria;
}

MXKAgendaFilePointers cloudAgendaSourcePointers(const Publishers::MXKMetadataQuery::Results& results) {
  // Built afresh for each set of results, so nothing is carried over from the set before.
  MXKAgendaFilePointers pointers;
  for (const auto& item : results)
    if (item)
      if (auto pointer = MXKAgendaCloudFilePointer::initWithMetadata(*item)) pointers.push_back(pointer);
  return pointers;
}

}  // namespace

std::optional<PFURL> MXKCloudAgendaSource::directoryURL() { return MXK::P()->fileSystem()->nimbraAgendasDirectoryURL(); }

MXKAgendaSource::FilePointersPublisher MXKCloudAgendaSource::filePointerPublisher() {
  std::weak_ptr<MXKFileSystemPrimitives> weakFileSystem = MXK::P()->fileSystem();
  return mxk_NimbraAgendasDirectoryPublisher(MXK::P()->fileSystem())
      .map([weakFileSystem](const std::optional<PFURL>& folder) -> FilePointersPublisher {
        // An absent folder still emits a list, which replaces the previous query and clears the
        // items it had reported.
        if (!folder) return pub::Just<MXKAgendaFilePointers>({});
        // The query only sees a folder that exists when it starts.
        PFErrorRef error;
        // A folder that cannot be made is only logged; the query is started all the same.
        if (auto fileSystem = weakFileSystem.lock(); fileSystem && !fileSystem->makeDirectoryAtURL(*folder, &error))
          mxk_lessonaryGeneral().error("Failed to make the cloud agendas folder: %{public}@",
                                       PFVerboseDescription(error));
        // The empty list in front clears what an earlier folder showed, without waiting for the
        // new query's first results.
        return pub::AnyPublisher<MXKAgendaFilePointers, pub::Never>(Publishers::MXKMetadataQuery(cloudAgendaSourceCriteria()).map(
                   [](const Publishers::MXKMetadataQuery::Results& results) { return cloudAgendaSourcePointers(results); }))
            .prepend(MXKAgendaFilePointers{});
      })
      .switchToLatest();
}

pub::AnyPublisher<std::optional<PFURL>, pub::Never> mxk_NimbraAgendasDirectoryPublisher(
    const std::shared_ptr<MXKFileSystemPrimitives>& fileSystem) {
  std::weak_ptr<MXKFileSystemPrimitives> weakFileSystem = fileSystem;
  // The changes serve only as ticks: the handler's flag is ignored and the URL is read again
  // further down.
  Publishers::MXKCancellable<PFVoid> changes([weakFileSystem](auto emit) -> PFCancelableRef {
    if (auto strong = weakFileSystem.lock())
      if (auto cancelable = strong->subscribeToUbiquitousContainerChangesWithHandler([emit](bool) { emit(PFVoid{}); }))
        return cancelable;
    // Without a file system or a subscription there is nothing to cancel, and only the first tick
    // below arrives.
    return PFMakeCancelable([] {});
  });
  // The first tick gives a subscriber the current URL without waiting for a change. Dropping
  // repeats at the end matters to filePointerPublisher, which would otherwise restart its query on
  // ticks that leave the URL as it was.
  return pub::AnyPublisher<PFVoid, pub::Never>(pub::Just<PFVoid>(PFVoid{}))
      .merge(changes)
      .map([weakFileSystem](const PFVoid&) -> std::optional<PFURL> {
        auto strong = weakFileSystem.lock();
        return strong ? strong->nimbraAgendasDirectoryURL() : std::nullopt;
      })
      .removeDuplicates();
}
