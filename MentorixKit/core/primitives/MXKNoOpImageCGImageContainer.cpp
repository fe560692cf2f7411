/*
 * Holds a platform image, or a size from which to make one, and settles in CGImage() which to hand
 * out. The generated picture is a cache that stays out of equality, hashing and archiving, so
 * asking for it changes none of them. Resizing yields a new container with an empty cache, so its
 * next picture has the new size.
 */
#include "MentorixKit/core/primitives/MXKNoOpImageCGImageContainer.h"

#include <cmath>
#include <typeinfo>

#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFValue.h"

PF_REGISTER_CLASS(MXKNoOpImageCGImageContainer, PFObject);

MXKNoOpImageCGImageContainer::MXKNoOpImageCGImageContainer(PFImageRef customCGImage)
    : customCGImage_(std::move(customCGImage)) {
  // This form is given no size to generate from, so null is refused. The two-argument form accepts
  // null and relies on its size.
  if (!customCGImage_) PFFatal(PFFormat("Invalid parameter not satisfying: %@", std::string("CGImage")));
}

MXKNoOpImageCGImageContainer::MXKNoOpImageCGImageContainer(PFCoder& coder)
    : customCGImage_(MXKCGImageUtilities::createCGImageWithData(coder.decodeDataForKey("imageData"))),
      size_{coder.decodeDoubleForKey("width"), coder.decodeDoubleForKey("height")} {}

void MXKNoOpImageCGImageContainer::encodeWithCoder(PFCoder& coder) const {
  coder.encodeDouble(size_.width, "width");
  coder.encodeDouble(size_.height, "height");
  auto png = MXKCGImageUtilities::PNGRepresentationForCGImage(customCGImage_);
  // Without PNG bytes an empty value is written. The size is archived in either case, and it is
  // all that generating the picture needs.
  coder.encodeValue(png ? PFValue(*png) : PFValue(), "imageData");
}

PFImageRef MXKNoOpImageCGImageContainer::CGImage() {
  if (customCGImage_) return customCGImage_;
  // When the size is refused the result is null and nothing is cached, so the next call tries
  // again.
  if (!generatedCGImage_) generatedCGImage_ = createCGImageWithSize(size_);
  return generatedCGImage_;
}

PFImageRef MXKNoOpImageCGImageContainer::createCGImageWithSize(PFSize size) {
  // The negated comparisons also catch NaN, for which a plain "less than 1" would be false. The
  // limits keep the casts below in range and bound the buffer: 0.5 is refused, 16384 is still
  // accepted.
  if (!(size.width >= 1) || !(size.height >= 1) || size.width > 16384 || size.height > 16384) return nullptr;
  // Fractions are cut off, so 32.9 by 10.5 gives 32 by 10 pixels.
  const auto width = static_cast<std::size_t>(size.width), height = static_cast<std::size_t>(size.height);
  const std::size_t stride = MXKCGImageUtilities::bytesPerRowForWidth(width);
  std::vector<std::uint8_t> pixels(stride * height, 0);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      // Rows are stepped by the stride, not by 4 * width, so padding at a row's end is skipped and
      // stays zero. With a stride of 128, pixel x=2, y=1 starts at byte 128 + 8 = 136.
      std::uint8_t* p = &pixels[y * stride + 4 * x];
      p[0] = 0;    // blue
      p[1] = 0;    // green
      p[2] = 255;  // red
      p[3] = 255;  // alpha
    }
  }
  return std::make_shared<PFImage>(width, height, stride, std::move(pixels), PFColorSpace::sRGB());
}

std::shared_ptr<MXKNoOpImageCGImageContainer> MXKNoOpImageCGImageContainer::containerByResizingToSize(
    PFSize size) const {
  // Needs the two-argument constructor, since the custom image may be null here.
  return std::make_shared<MXKNoOpImageCGImageContainer>(customCGImage_, size);
}

bool MXKNoOpImageCGImageContainer::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const MXKNoOpImageCGImageContainer&>(other);
  return customCGImage_ == o.customCGImage_ && size_ == o.size_;
}

std::size_t MXKNoOpImageCGImageContainer::hash() const {
  // Hashes the pointer and not the pixels, to agree with isEqual().
  return std::hash<const void*>()(customCGImage_.get()) ^ PFValue(size_.width).hash() ^ PFValue(size_.height).hash();
}

std::string MXKNoOpImageCGImageContainer::description() const {
  return PFFormat("<%@: customCGImage=%@, size={%g, %g}>", className(), customCGImage_ ? "yes" : "(null)", size_.width,
                  size_.height);
}
