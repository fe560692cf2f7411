#pragma once
// An image that remembers how it was made (its origin story), compares by
// that record, survives secure coding, and still hands out a platform image.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/primitives/MXKNoOpImageCGImageContainer.h"
#include "platform/foundation/PFImage.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpImage : public PFObject, public MXKImage {
 public:
  using ImageRef = std::shared_ptr<MXKImage>;
  // 32 by 32, no platform image of its own.
  explicit MXKNoOpImage(std::vector<std::string> originStory);
  explicit MXKNoOpImage(const PFImageRef& image);
  MXKNoOpImage(std::vector<std::string> originStory, PFSize size, const PFImageRef& overriddenCGImage);
  MXKNoOpImage(std::vector<std::string> originStory, PFSize size,
               std::shared_ptr<MXKNoOpImageCGImageContainer> container, bool templateImage);
  explicit MXKNoOpImage(PFCoder& coder);

  // Nothing for nothing; the image archived in the data when it holds one;
  // otherwise a 32 by 32 image whose story is "data" and the bytes in hex.
  static std::shared_ptr<MXKNoOpImage> imageWithData(const std::optional<PFData>& data);
  static std::shared_ptr<MXKNoOpImageCGImageContainer> makeContainerWithSizeOverriddenCGImage(
      PFSize size, const PFImageRef& overriddenCGImage);

  const std::vector<std::string>& originStory() const { return originStory_; }
  double width() const { return width_; }
  double height() const { return height_; }
  const std::shared_ptr<MXKNoOpImageCGImageContainer>& CGImageContainer() const { return container_; }
  // The secure archive of this image.
  PFData dataRepresentation() const;

  ImageRef imageByResizingToSize(PFSize size) override;
  ImageRef imageByEnlargingCanvasToSize(PFSize size) override { return imageByResizingToSize(size); }
  ImageRef imageByAspectFittingToBox(PFSize size) override { return imageByResizingToSize(size); }
  ImageRef imageWithRenderingModeTemplate() override;
  ImageRef imageWithRenderingModeOriginal() override;
  PFData JPEGRepresentationWithCompressionFactor(double) override { return dataRepresentation(); }
  bool isLargerThanSize(PFSize size) override { return width_ > size.width && height_ > size.height; }
  void drawInRect(PFRect) override {}
  ImageRef localizedImage() override { return sharedAs<MXKNoOpImage>(); }
  PFData PNGRepresentation() override { return dataRepresentation(); }
  PFSize size() override { return {width_, height_}; }
  PFImageRef CGImage() override { return container_ ? container_->CGImage() : nullptr; }
  bool isTemplateImage() override { return templateImage_; }
  std::optional<std::string> accessibilityDescription() override { return accessibilityDescription_; }
  void setAccessibilityDescription(std::optional<std::string> description) override {
    accessibilityDescription_ = std::move(description);
  }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::vector<std::string> originStory_;
  double width_ = 32;
  double height_ = 32;
  std::optional<std::string> accessibilityDescription_;
  std::shared_ptr<MXKNoOpImageCGImageContainer> container_;
  bool templateImage_ = false;
};
