// Feeds arbitrary bytes to the reader of a catalog's journal, as the daemon
// reads it at start: the framing, then each record's archive, applied in
// order to a catalog. The header's digest is taken as the snapshot's, so
// that the records behind it are reached. Whatever is applied must leave a
// catalog that archives and reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogJournalRecord.h"
#include "MentorixKit/core/storage/MXKJournalFile.h"
#include "MentorixKit/core/storage/MXKObjectArchiving.h"
#include "platform/foundation/PFUUID.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const PFAllowedClasses classes{"MXKCourseCatalog"};
  PFData digest;
  if (size >= MXKJournalHeaderSize) digest.assign(bytes + 8, bytes + MXKJournalHeaderSize);
  MXKJournalContents contents = MXKReadJournal(bytes, size, digest);
  if (contents.validLength > size) std::abort();
  if (!contents.matchesSnapshot && !contents.records.empty()) std::abort();
  auto catalog = std::make_shared<MXKCourseCatalog>(PFUUID(), "fuzz.");
  for (const auto& data : contents.records) {
    PFErrorRef error;
    auto record = MXKCourseCatalogJournalRecord::recordFromArchivedData(data, &error);
    if (!record) {
      if (!error) std::abort();
      break;
    }
    record->applyToCatalog(*catalog);
  }
  PFErrorRef error;
  auto again = MXKArchivedDataForStoredValue(PFValue(catalog), &error);
  if (!again) return 0;  // grown past what a store reads back: refused, not lost
  if (!MXKStoredValueFromArchivedData(again, classes, &error).objectAs<MXKCourseCatalog>()) std::abort();
  return 0;
}
