/*
 * Settles in the constructor whether a face is a photo or a coloured monogram, then derives from
 * those fields a cache key, equality, a hash and a debug text. Key, equality and hash cover the
 * same parts (identifier, colour, monogram, size, overlay and insets), so a new field that changes
 * the picture has to enter all three. The debug text leaves out the overlay and the insets.
 */
#include "LessonaryViewModelKit/foundation/avatars/LVMFaceholeProperties.h"

#include <functional>

#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "MentorixKit/core/graphics/MXKInterfaceHelpers.h"
#include "MentorixKit/core/graphics/MXKRectUtilities.h"
#include "MentorixKit/core/primitives/MXKColor.h"
#include "platform/foundation/PFFormat.h"

namespace {

PFFormatArg optionalArg(const std::optional<std::string>& s) { return s ? PFFormatArg(*s) : PFFormatArg(); }

std::string colorString(const std::shared_ptr<MXKColor>& color) {
  auto cg = color ? color->CGColor() : nullptr;
  return MXKStringFromCGColor(cg.get());
}

std::size_t colorHash(const std::shared_ptr<MXKColor>& color) {
  auto cg = color ? color->CGColor() : nullptr;
  return MXKHashFromCGColor(cg.get());
}

// An absent string hashes to 0, which leaves the XOR in hash() unchanged.
std::size_t stringHash(const std::optional<std::string>& s) { return s ? std::hash<std::string>()(*s) : 0; }

std::string insetsString(const MXKEdgeInsets& i) {
  return PFFormat("%.1f, %.1f, %.1f, %.1f", i.top, i.left, i.bottom, i.right);
}

}  // namespace

LVMFaceholeProperties::LVMFaceholeProperties(std::shared_ptr<MXKImage> image,
                                             std::optional<std::string> imageIdentifier,
                                             std::shared_ptr<MXKColor> color, std::optional<std::string> monogram,
                                             PFSize size, std::shared_ptr<MXKColor> overlayColor,
                                             MXKEdgeInsets silhouetteEdgeInsets)
    : size_(size), overlayColor_(std::move(overlayColor)), insets_(silhouetteEdgeInsets) {
  // Only one half is filled and the other stays empty, so a leftover monogram or colour passed
  // along with a photo cannot split the cache key.
  if (image) {
    image_ = std::move(image);
    imageIdentifier_ = std::move(imageIdentifier);
  } else {
    color_ = std::move(color);
    monogram_ = std::move(monogram);
  }
}

std::string LVMFaceholeProperties::stringValue() const {
  return PFFormat("%@:%@:%@:%@:%@:%@", optionalArg(imageIdentifier_), colorString(color_), optionalArg(monogram_),
                  MXKStringFromCGSize(size_), colorString(overlayColor_), insetsString(insets_));
}

// Sizes must match exactly, with no tolerance.
bool LVMFaceholeProperties::isEqualToFaceholeProperties(const LVMFaceholeProperties& other) const {
  return imageIdentifier_ == other.imageIdentifier_ && LVMColorsAreEqual(color_, other.color_) &&
         monogram_ == other.monogram_ && size_.width == other.size_.width && size_.height == other.size_.height &&
         LVMColorsAreEqual(overlayColor_, other.overlayColor_) && insets_ == other.insets_;
}

std::shared_ptr<LVMFaceholeProperties> LVMFaceholeProperties::copy() const {
  // Going back through the constructor loses nothing: the half it would drop is already empty.
  // Image and colours are shared with the copy, not duplicated.
  auto made = std::make_shared<LVMFaceholeProperties>(image_, imageIdentifier_, color_, monogram_, size_,
                                                      overlayColor_, insets_);
  return made;
}

bool LVMFaceholeProperties::isEqual(const PFObject& other) const {
  if (&other == this) return true;
  const auto* properties = dynamic_cast<const LVMFaceholeProperties*>(&other);
  return properties && isEqualToFaceholeProperties(*properties);
}

// Insets enter as text with one decimal, so 1.01 and 1.04 both hash as 1.0; equality still
// compares the insets themselves.
std::size_t LVMFaceholeProperties::hash() const {
  return stringHash(imageIdentifier_) ^ colorHash(color_) ^ stringHash(monogram_) ^
         std::hash<std::string>()(MXKStringFromCGSize(size_)) ^ colorHash(overlayColor_) ^
         std::hash<std::string>()(insetsString(insets_));
}

std::string LVMFaceholeProperties::description() const {
  return PFFormat("monogram: %@, id: %@, color: %@, size: %@", optionalArg(monogram_), optionalArg(imageIdentifier_),
                  colorString(color_), MXKStringFromCGSize(size_));
}
