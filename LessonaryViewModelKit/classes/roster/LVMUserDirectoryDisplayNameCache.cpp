/*
 * Looks a user's two names up in a map and formats them on a miss, storing the text with the
 * emphasized part's range in UTF-16 units.
 */
#include "LessonaryViewModelKit/classes/roster/LVMUserDirectoryDisplayNameCache.h"

#include "MentorixKit/catalog/MXKStudent.h"

std::shared_ptr<LVMEmphasizedString> LVMUserDirectoryDisplayNameCache::displayNameForUser(const MXKStudent& user) {
  Key key{user.givenName(), user.familyName()};
  auto cached = emphasizedNameCache_.find(key);
  if (cached != emphasizedNameCache_.end()) return cached->second;

  PFPersonNameComponents components;
  components.givenName = key.first;
  components.familyName = key.second;
  const PFPersonNameAnnotatedString annotated = nameFormatter_.annotatedStringFromPersonNameComponents(components);
  const auto& run = givenNameEmphasized_ ? annotated.givenNameRange : annotated.familyNameRange;
  PFRange range{0, 0};
  // If the formatter writes "Zoë Kim" and the family name is emphasized, byte location 5, length 3
  // becomes location 4, length 3, since "ë" takes two bytes but one unit.
  if (run) {
    // The views count UTF-16 units, the formatter bytes.
    range.location = lvm_UTF16Length(annotated.string.substr(0, run->location));
    range.length = lvm_UTF16Length(annotated.string.substr(run->location, run->length));
  }
  auto name = std::make_shared<LVMEmphasizedString>(annotated.string, range);
  emphasizedNameCache_.emplace(std::move(key), name);
  return name;
}
