/*
 * Holds an application's icon and badge, decodes them from bounded image data, encodes them as PNG
 * and scales them for display. Both constructors end in the one that takes images, which is where
 * a missing badge becomes the icon. Sizing replaces the held images, so PNG data taken afterwards
 * is of the resized ones.
 */
#include "MentorixKit/apps_sharing/MXKApplicationIcons.h"

#include <cmath>

#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/core/primitives/MXKDisplayScalePrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"

// The fallback reads the member icon_, since the parameter has been moved from by then; this
// relies on icon_ being declared before badgeIcon_.
MXKApplicationIcons::MXKApplicationIcons(PFImageRef icon, PFImageRef badgeIcon)
    : icon_(std::move(icon)), badgeIcon_(badgeIcon ? std::move(badgeIcon) : icon_) {}

namespace {

// Every row of a PNG is inflated however small it is shown: the bound is on
// the picture's own size.
PFImageRef iconWithData(const std::optional<PFData>& data) {
  if (!data) return nullptr;
  const auto size = MXKCGImageUtilities::pixelSizeOfImageData(*data);
  const auto side = double(MXKApplicationIcons::kMaximumIconPixelSide);
  // The size is checked before decoding: 512 by 512 passes, 513 by 10 is refused, and so is data
  // whose size can't be read.
  if (!size || size->width > side || size->height > side) return nullptr;
  return MXKCGImageUtilities::createCGImageWithData(data);
}

}  // namespace

MXKApplicationIcons::MXKApplicationIcons(const std::optional<PFData>& iconData,
                                         const std::optional<PFData>& badgeIconData)
    : MXKApplicationIcons(iconWithData(iconData), iconWithData(badgeIconData)) {}

std::optional<PFData> MXKApplicationIcons::iconPNGData() const {
  return icon_ ? MXKCGImageUtilities::PNGRepresentationForCGImage(icon_) : std::nullopt;
}

std::optional<PFData> MXKApplicationIcons::badgeIconPNGData() const {
  return badgeIcon_ ? MXKCGImageUtilities::PNGRepresentationForCGImage(badgeIcon_) : std::nullopt;
}

void MXKApplicationIcons::populateSizedIconsWithMagnificationFactor(double factor) {
  PFImageRef icon = std::move(icon_);
  PFImageRef badge = std::move(badgeIcon_);
  long scale = 1;
  if (MXK::isSetUp())
    if (auto displayScale = MXK::P()->displayScale()) scale = displayScale->mainDisplayScale();
  // A negative scale would turn into a huge number in the unsigned cast below.
  if (scale <= 0) scale = 1;
  // Truncated, not rounded: with the desktop factor of about 1.2427 the icon side is 96 (from
  // 96.93) and the badge side 36 (from 36.04).
  const auto iconSide = static_cast<unsigned long>(std::trunc(78.0 * factor));
  const auto badgeSide = static_cast<unsigned long>(std::trunc(29.0 * factor));
  const auto unsignedScale = static_cast<unsigned long>(scale);
  if (icon)
    icon_ = MXKCGImageUtilities::createCGImageByResizingCGImageToPointWidthPointHeightScale(icon, iconSide, iconSide,
                                                                                            unsignedScale);
  if (badge)
    badgeIcon_ = MXKCGImageUtilities::createCGImageByResizingCGImageToPointWidthPointHeightScale(badge, badgeSide,
                                                                                                 badgeSide, unsignedScale);
}
