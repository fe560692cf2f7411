#pragma once
// The icon of a share target as a composed group picture: the pictures of
// its first three people (MXKShareTargetImageMemberFilter), 90 x 90, no badge.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFURL.h"

class MXKGroupImageDescriptor;
class MXKStudent;

// The size of a share target's picture and of each face in it.
inline constexpr PFSize MXKShareTargetImageSize{90, 90};

// The descriptor of the picture of people known by their active image
// identifiers, in order: MXKShareTargetImageSize, no badge.
std::shared_ptr<MXKGroupImageDescriptor> mxk_shareTargetDescriptorForActiveImageIdentifiers(
    std::vector<std::string> identifiers);
std::shared_ptr<MXKGroupImageDescriptor> mxk_shareTargetDescriptorForStudents(
    const std::vector<std::shared_ptr<MXKStudent>>& students);
// A person's picture: the image identifier, else the image URL's text, else
// "<Monogram: %@>" with the monogram, else none (the person is left out).
std::optional<std::string> mxk_activeImageIdentifierForImageIdentifierImageURLMonogram(
    const std::optional<std::string>& imageIdentifier, const std::optional<PFURL>& imageURL,
    const std::optional<std::string>& monogram);
