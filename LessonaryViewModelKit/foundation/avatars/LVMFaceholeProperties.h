#pragma once
// Everything that fixes one avatar picture ("facehole"): a photo with its
// identifier, or a monogram on a colour (a silhouette in a ring without a
// monogram), its size, an overlay colour over the whole disc and the
// silhouette's insets. Immutable. Its string value is the key of the drawn
// picture in the avatar cache; equality and hash ignore the photo object and
// compare its identifier.

#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/core/graphics/MXKEdgeInsets.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFObject.h"

class MXKColor;
class MXKImage;

class LVMFaceholeProperties : public PFObject {
 public:
  // With an image, the image and its identifier are kept and the colour and
  // monogram dropped; without one, the colour and monogram are kept and the
  // identifier dropped.
  LVMFaceholeProperties(std::shared_ptr<MXKImage> image, std::optional<std::string> imageIdentifier,
                        std::shared_ptr<MXKColor> color, std::optional<std::string> monogram, PFSize size,
                        std::shared_ptr<MXKColor> overlayColor, MXKEdgeInsets silhouetteEdgeInsets = {});

  const std::shared_ptr<MXKImage>& image() const { return image_; }
  const std::optional<std::string>& imageIdentifier() const { return imageIdentifier_; }
  const std::optional<std::string>& monogram() const { return monogram_; }
  const std::shared_ptr<MXKColor>& color() const { return color_; }
  const std::shared_ptr<MXKColor>& overlayColor() const { return overlayColor_; }
  PFSize size() const { return size_; }
  MXKEdgeInsets silhouetteEdgeInsets() const { return insets_; }

  // identifier:colour:monogram:size:overlay:insets.
  std::string stringValue() const;
  bool isEqualToFaceholeProperties(const LVMFaceholeProperties& other) const;
  std::shared_ptr<LVMFaceholeProperties> copy() const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::shared_ptr<MXKImage> image_;
  std::optional<std::string> imageIdentifier_;
  std::shared_ptr<MXKColor> color_;
  std::optional<std::string> monogram_;
  PFSize size_;
  std::shared_ptr<MXKColor> overlayColor_;
  MXKEdgeInsets insets_;
};

using LVMFaceholePropertiesRef = std::shared_ptr<LVMFaceholeProperties>;

// Hash and equality for maps keyed by properties.
struct LVMFaceholePropertiesHash {
  std::size_t operator()(const LVMFaceholePropertiesRef& p) const { return p ? p->hash() : 0; }
};
struct LVMFaceholePropertiesEqual {
  bool operator()(const LVMFaceholePropertiesRef& a, const LVMFaceholePropertiesRef& b) const {
    return a == b || (a && b && a->isEqualToFaceholeProperties(*b));
  }
};
