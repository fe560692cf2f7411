#pragma once
// The platform image behind a do-nothing image: either one it was given (the
// custom image) or a solid red one of its size, made on first request and
// kept. Equal when the custom images are the very same object and the sizes
// match. Only the custom image is archived (as PNG).

#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFImage.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpImageCGImageContainer : public PFObject {
 public:
  // A missing image is a programming error.
  explicit MXKNoOpImageCGImageContainer(PFImageRef customCGImage);
  explicit MXKNoOpImageCGImageContainer(PFSize size) : size_(size) {}
  MXKNoOpImageCGImageContainer(PFImageRef customCGImage, PFSize size)
      : customCGImage_(std::move(customCGImage)), size_(size) {}
  explicit MXKNoOpImageCGImageContainer(PFCoder& coder);

  const PFImageRef& customCGImage() const { return customCGImage_; }
  const PFImageRef& generatedCGImage() const { return generatedCGImage_; }
  void setGeneratedCGImage(PFImageRef image) { generatedCGImage_ = std::move(image); }
  PFSize size() const { return size_; }

  // The custom image, or the generated one (made once; one thread at a time).
  PFImageRef CGImage();
  static PFImageRef createCGImageWithSize(PFSize size);
  std::shared_ptr<MXKNoOpImageCGImageContainer> containerByResizingToSize(PFSize size) const;
  static void safeRelease(PFImageRef& image) { image.reset(); }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  PFImageRef customCGImage_;
  PFImageRef generatedCGImage_;
  PFSize size_;
};
