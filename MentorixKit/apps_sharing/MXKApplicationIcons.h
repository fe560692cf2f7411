#pragma once
// The icon and badge images of an application record, shared by the records
// made from one another. Changed only by the sizing operation, which runs on
// a fresh record before anyone else sees it; readable anywhere after that.

#include <optional>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFImage.h"

class MXKApplicationIcons {
 public:
  MXKApplicationIcons() : MXKApplicationIcons(std::optional<PFData>(), std::optional<PFData>()) {}
  // The badge is the icon when none is given.
  MXKApplicationIcons(PFImageRef icon, PFImageRef badgeIcon);
  // Decodes both; a badge that gives no image falls back to the icon.
  MXKApplicationIcons(const std::optional<PFData>& iconData, const std::optional<PFData>& badgeIconData);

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
