/*
 * Publishes the local folder's agenda packages as file pointers. Three signals, one at
 * subscription, folder events and forceReload(), each lead to a fresh listing, which is filtered
 * by extension, paired with the latest cloud availability and turned into pointers.
 */
#include "MentorixKit/agenda_store/MXKLocalAgendaSource.h"

#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/agenda_store/MXKAgendaLocalFilePointer.h"
#include "MentorixKit/agenda_store/MXKCollectionPublisherAdditions.h"
#include "MentorixKit/agenda_store/MXKFileSystemPrimitivesBookmarkAccess.h"
#include "MentorixKit/core/files/MXKFileDescriptor.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKDispatch.h"
#include "platform/foundation/PFDispatchSource.h"
#include "platform/publish/Just.h"

namespace {

// A failed listing counts as an empty folder, so subscribers get an empty list instead of an
// error.
std::vector<PFURL> localAgendaSourceListing(const PFURL& directory) {
  auto listing = MXK::P()->fileSystem()->contentsOfDirectoryAtURL(directory, nullptr);
  return listing ? std::move(*listing) : std::vector<PFURL>{};
}

}  // namespace

std::optional<PFURL> MXKLocalAgendaSource::directoryURL() { return MXK::P()->fileSystem()->localAgendasDirectoryURL(); }

MXKAgendaSource::FilePointersPublisher MXKLocalAgendaSource::filePointerPublisher() {
  auto directory = directoryURL();
  if (!directory) return pub::Just<MXKAgendaFilePointers>({});
  auto fileSystem = MXK::P()->fileSystem();
  // Opened while the publisher is being made, not at subscription, so a folder created later is
  // noticed only by a new publisher.
  std::shared_ptr<MXKFileDescriptor> descriptor = fileSystem->openURLOptions(*directory, MXKOpenEventOnly, nullptr);
  if (!descriptor) return pub::Just<MXKAgendaFilePointers>({});

  // The builder holds the descriptor until the event source takes it over;
  // a publisher released unsubscribed releases it, which closes it.
  std::weak_ptr<MXKFileSystemPrimitives> weakFileSystem = fileSystem;
  Publishers::MXKDispatch<PFDispatchSource> folderEvents([weakFileSystem, descriptor]() -> PFDispatchSourceRef {
    auto strong = weakFileSystem.lock();
    if (!strong) return nullptr;
    auto source = strong->dispatchSourceForFileDescriptorOptions(*descriptor, PFDispatchSource::Write);
    // The source watches this descriptor, so closing is left to the cancel handler; closing it
    // earlier would pull it from under a live source.
    if (source) source->setCancelHandler([descriptor] { descriptor->close(); });
    return source;
  });
  const PFURL folder = *directory;
  // This single value triggers the first listing; without it nothing would be listed until the
  // folder changed or a reload was forced.
  auto signals = pub::AnyPublisher<PFVoid, pub::Never>(pub::Just<PFVoid>(PFVoid{}))
                     .merge(folderEvents)
                     .merge(forceReloadSubject_.eraseToAnyPublisher());
  auto listings = signals.map([folder](const PFVoid&) { return localAgendaSourceListing(folder); });
  auto agendas = mxk_filterCollection(listings, [](const PFURL& url) {
    return url.pathExtension() == MXKAgendaFileExtension;
  });
  return agendas.combineLatest(mxk_isCloudAvailablePublisher(fileSystem))
      .map([](const std::tuple<std::vector<PFURL>, bool>& pair) {
        MXKAgendaFilePointers pointers;
        const auto& [urls, cloudAvailable] = pair;
        for (const auto& url : urls) {
          // A URL that gives no pointer is skipped without failing the rest: of three listed
          // packages with one refused, two are published.
          auto pointer = MXKAgendaLocalFilePointer::initWithURL(url, MXKAgendaLocationKindLocal, cloudAvailable);
          if (pointer.ok()) pointers.push_back(pointer.value());
        }
        return pointers;
      });
}

// The subject keeps no past values, so a reload sent before a subscription is not replayed; that
// subscription starts with its own listing anyway.
void MXKLocalAgendaSource::forceReload() { forceReloadSubject_.send(PFVoid{}); }
