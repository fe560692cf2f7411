#pragma once
// One record of a catalog's journal: the catalog's own fields and the
// entries that changed since the catalog was last saved, with the keys of
// those that went. Stored as a keyed archive; the entries inside are archived
// as a catalog holding only them, so they read with the catalog's own
// checks. Applying the records of a journal in order to the snapshot they
// follow gives the catalog as it was when the last one was written.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"

class MXKCourseCatalog;

class MXKCourseCatalogJournalRecord : public PFObject {
 public:
  explicit MXKCourseCatalogJournalRecord(PFCoder& coder);
  // The changes `catalog` recorded; they are cleared from it.
  static std::shared_ptr<MXKCourseCatalogJournalRecord> recordTakingChangesOf(MXKCourseCatalog& catalog);
  // The record's archive; nothing, with the error, for one too large to read back.
  [[nodiscard]] std::optional<PFData> archivedData(PFErrorRef* error);
  [[nodiscard]] static std::shared_ptr<MXKCourseCatalogJournalRecord> recordFromArchivedData(const PFData& data,
                                                                                             PFErrorRef* error);

  void applyToCatalog(MXKCourseCatalog& catalog) const;

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  // The catalog's field list names the removal list of each entry-keyed field.
  friend class MXKCourseCatalog;
  MXKCourseCatalogJournalRecord() = default;
  std::shared_ptr<MXKCourseCatalog> changes_;
  std::vector<FWFControlGroupIdentifierRef> removedCourses_, removedAuxiliaryInfos_, removedAnchors_;
  std::vector<std::string> removedGroups_, removedStudents_, removedDeviceGroups_;
};
