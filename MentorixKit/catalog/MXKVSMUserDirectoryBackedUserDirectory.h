/*
 * Keeps the wrapped directory and no state about searches, so each search gets its own iterator.
 * The directory given must not be null, since searches call through it unchecked.
 */
#pragma once
// A school-directory user directory seen as a directory of student records.

#include "MentorixKit/catalog/MXKUserDirectory.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMUserDirectory.h"

class MXKVSMUserDirectoryBackedUserDirectory : public PFObject, public MXKUserDirectory {
 public:
  explicit MXKVSMUserDirectoryBackedUserDirectory(LSKVSMUserDirectoryRef directory)
      : userDirectory_(std::move(directory)) {}

  MXKUserDirectoryIteratorRef iteratorForSearchStringSortingGivenNameFirstPageSize(
      const std::optional<std::string>& searchString, bool sortingGivenNameFirst, std::size_t pageSize) override;

 private:
  LSKVSMUserDirectoryRef userDirectory_;
};
