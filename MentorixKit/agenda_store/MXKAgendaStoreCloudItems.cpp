// Downloading and evicting the library's cloud agendas: the store finds the
// package and hands it to the file-system primitives; the transfer is theirs.
#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"

namespace {
using MXKAgendaCloudItemCall = bool (MXKFileSystemPrimitives::*)(const PFURL&, PFErrorRef*);

// Both cloud requests share this body and differ only in the primitive passed as call. An
// identifier that does not resolve ends with the lookup's error before the file system is touched.
PFStatus agendaCloudItemRequest(const MXKAgendaStore& store, const std::string& identifier,
                                MXKAgendaCloudItemCall call) {
  PF_ASSERT_MAIN_THREAD();
  auto pointer = store.filePointerMatching(identifier);
  if (!pointer.ok()) return pointer.error();
  PFErrorRef error;
  auto fileSystem = MXK::P()->fileSystem();
  // The arrow-star call binds the chosen member function to the file system object. A false return
  // hands back the primitive's own error.
  if (!((*fileSystem).*call)(pointer.value()->url(), &error)) return error;
  return PFSuccess();
}
}  // namespace

// Must be called on the main thread, as the shared helper asserts.
PFStatus MXKAgendaStore::startDownloadingAgendaWithIdentifier(const std::string& identifier) {
  return agendaCloudItemRequest(*this, identifier, &MXKFileSystemPrimitives::startDownloadingUbiquitousItemAtURL);
}

PFStatus MXKAgendaStore::evictAgendaWithIdentifier(const std::string& identifier) {
  return agendaCloudItemRequest(*this, identifier, &MXKFileSystemPrimitives::evictUbiquitousItemAtURL);
}
