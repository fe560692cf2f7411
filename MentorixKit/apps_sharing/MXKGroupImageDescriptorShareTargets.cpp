/*
 * Turns the people of a share target into a group picture descriptor: the filter picks the
 * members, each is reduced to one picture identifier, and the ordered identifiers are wrapped with
 * a fixed size and no badge.
 */
#include "MentorixKit/apps_sharing/MXKGroupImageDescriptorShareTargets.h"

#include "MentorixKit/apps_sharing/MXKShareTargetImageMemberFilter.h"
#include "MentorixKit/catalog/MXKGroupImageDescriptor.h"
#include "MentorixKit/catalog/MXKMonogramGenerator.h"
#include "MentorixKit/catalog/MXKStudent.h"

// The first value present wins, even if it is an empty string. With only the monogram "AB"
// present, the result is "<Monogram: AB>".
std::optional<std::string> mxk_activeImageIdentifierForImageIdentifierImageURLMonogram(
    const std::optional<std::string>& imageIdentifier, const std::optional<PFURL>& imageURL,
    const std::optional<std::string>& monogram) {
  if (imageIdentifier) return imageIdentifier;
  if (imageURL) return imageURL->absoluteString();
  if (monogram) return "<Monogram: " + *monogram + ">";
  return std::nullopt;
}

std::shared_ptr<MXKGroupImageDescriptor> mxk_shareTargetDescriptorForStudents(
    const std::vector<std::shared_ptr<MXKStudent>>& students) {
  std::vector<std::string> identifiers;
  // The filter runs before identifiers are looked up, so a member without one shortens the list
  // and is not replaced by a further student.
  for (const auto& student : MXKShareTargetImageMemberFilter::shareTargetImageMembersForStudents(students)) {
    if (!student) continue;
    const auto monogram = MXKMonogramGenerator::monogramForGivenNameFamilyName(student->givenName(), student->familyName());
    if (auto identifier = mxk_activeImageIdentifierForImageIdentifierImageURLMonogram(student->imageIdentifier(),
                                                                                    student->imageURL(), monogram))
      identifiers.push_back(*identifier);
  }
  // If nobody yields an identifier, a descriptor with an empty list is still returned, not null.
  return mxk_shareTargetDescriptorForActiveImageIdentifiers(std::move(identifiers));
}

std::shared_ptr<MXKGroupImageDescriptor> mxk_shareTargetDescriptorForActiveImageIdentifiers(
    std::vector<std::string> identifiers) {
  return std::make_shared<MXKGroupImageDescriptor>(std::move(identifiers), MXKShareTargetImageSize, std::nullopt);
}
