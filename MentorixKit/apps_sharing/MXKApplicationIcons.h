#pragma once
// The icon and badge images of an application record, shared by the records
// made from one another. Changed only by the sizing operation, which runs on
// a fresh record before anyone else sees it; readable anywhere after that.

#include <cstddef>
#include <optional>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFImage.h"

class MXKApplicationIcons {
 public:
  MXKApplicationIcons() : MXKApplicationIcons(std::optional<PFData>(), std::optional<PFData>()) {}
  // The badge is the icon when none is given.
  MXKApplicationIcons(PFImageRef icon, PFImageRef badgeIcon);
  // Decodes both; a badge that gives no image falls back to the icon. The
  // bytes come from a student's device and are decoded where the record is
  // made: a picture larger than kMaximumIconPixelSide a side gives no image
  // (refused from its header), so an icon costs at most a few MB and a few
  // milliseconds however large a picture its bytes claim.
  MXKApplicationIcons(const std::optional<PFData>& iconData, const std::optional<PFData>& badgeIconData);
  // The largest icon a device sends (its icon theme's largest) and a store
  // gives; shown at 78 points at most.
  static constexpr std::size_t kMaximumIconPixelSide = 512;

  const PFImageRef& icon() const { return icon_; }
  const PFImageRef& badgeIcon() const { return badgeIcon_; }
  std::optional<PFData> iconPNGData() const;
  std::optional<PFData> badgeIconPNGData() const;

  // Icon side floor(78 f) points, badge floor(29 f), at the main display's
  // scale (0 counts as 1).
  void populateSizedIconsWithMagnificationFactor(double factor);

 private:
  PFImageRef icon_;
  PFImageRef badgeIcon_;
};
