#pragma once
// An object store with one file per key in a folder; the file holds exactly
// the value's archive and is written atomically. The folder is made by the
// first write. A key is one file name: ".", "..", names starting with "."
// (hidden files, which are never listed as keys) and keys holding "/" or NUL
// are refused with an error. The empty key holds nothing: reading it gives
// nothing, removing it succeeds, and writing under it is a programming error.

#include "MentorixKit/core/storage/MXKObjectStoring.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class MXKFileBackedObjectStore : public PFObject, public MXKObjectStoring {
 public:
  // A store in a fresh folder named by a new UUID in the temporary directory.
  MXKFileBackedObjectStore();
  // The folder need not exist; it must be a file URL.
  explicit MXKFileBackedObjectStore(PFURL directoryURL);

  const PFURL& directoryURL() const { return directoryURL_; }
  static bool isValidKey(std::string_view key);

  PFValue storedValueForKeyOfClasses(const std::string& key, const PFAllowedClasses& classes,
                                     PFErrorRef* error) override;
  bool setStoredValueForKey(const PFValue& value, const std::string& key, PFErrorRef* error) override;
  // A missing file is no error.
  bool removeStoredValueForKey(const std::string& key, PFErrorRef* error) override;
  // The visible file names; a missing folder gives the empty set.
  std::optional<std::set<std::string>> allKeys(PFErrorRef* error) override;

 private:
  std::string pathForKey(const std::string& key) const;
  PFURL directoryURL_;
};
