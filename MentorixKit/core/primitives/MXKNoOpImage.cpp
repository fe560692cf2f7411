/*
 * Builds, archives and compares images made of a story, a size and a container for the platform
 * image. Apart from decoding, construction funnels into the four-argument constructor, which fills
 * the fields. Resizing and rendering-mode calls return new images with the same story and leave
 * the original unchanged. The bytes from dataRepresentation() can be read back by imageWithData(),
 * which falls back to a hex story for data it cannot unarchive.
 */
#include "MentorixKit/core/primitives/MXKNoOpImage.h"

#include <typeinfo>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/LSKDataAdditions.h"

PF_REGISTER_CLASS(MXKNoOpImage, PFObject);

namespace {

constexpr PFSize kStorySize{32, 32};

// The story as one array value, the form that archiving, hashing and the description share.
PFValue storyValue(const std::vector<std::string>& story) {
  PFValue::Array array;
  for (const auto& s : story) array.emplace_back(s);
  return PFValue(std::move(array));
}

}  // namespace

// The null image makes the container hold just the size, so a picture is generated only when one
// is asked for.
MXKNoOpImage::MXKNoOpImage(std::vector<std::string> originStory)
    : MXKNoOpImage(std::move(originStory), kStorySize, nullptr) {}

// An image of 640 by 480 pixels gives width 640.0 and height 480.0. A null image is accepted: the
// size is then a default PFSize, and the container is built from that size instead.
MXKNoOpImage::MXKNoOpImage(const PFImageRef& image)
    : MXKNoOpImage({"CGImage"},
                   image ? PFSize{double(image->width()), double(image->height())} : PFSize{}, image) {}

MXKNoOpImage::MXKNoOpImage(std::vector<std::string> originStory, PFSize size, const PFImageRef& overriddenCGImage)
    : MXKNoOpImage(std::move(originStory), size, makeContainerWithSizeOverriddenCGImage(size, overriddenCGImage),
                   false) {}

// Size and container are taken as given and not checked against each other. The container may be
// null, which resizing, hashing and the description test for.
MXKNoOpImage::MXKNoOpImage(std::vector<std::string> originStory, PFSize size,
                           std::shared_ptr<MXKNoOpImageCGImageContainer> container, bool templateImage)
    : originStory_(std::move(originStory)), width_(size.width), height_(size.height), container_(std::move(container)),
      templateImage_(templateImage) {}

MXKNoOpImage::MXKNoOpImage(PFCoder& coder) {
  // The story may be an array or a single string. Array items that are not strings are skipped, so
  // "data" followed by a number leaves just "data"; a value of any other kind leaves the story
  // empty.
  PFValue story = coder.decodeValueOfClasses({PFArrayClassName, PFStringClassName}, "originStory");
  if (const auto* array = story.arrayValue()) {
    for (const auto& item : *array) {
      if (const std::string* s = item.stringValue()) originStory_.push_back(*s);
    }
  } else if (const std::string* s = story.stringValue()) {
    originStory_.push_back(*s);
  }
  // Without a usable number the sides become 0, not the 32 of the field initialisers, because
  // these assignments run in every case.
  width_ = coder.decodeNumberForKey("width").realValue().value_or(0);
  height_ = coder.decodeNumberForKey("height").realValue().value_or(0);
  accessibilityDescription_ = coder.decodeStringForKey("accessibilityDescription");
  container_ = coder.decodeObjectOfClass<MXKNoOpImageCGImageContainer>("CGImageContainer");
  templateImage_ = coder.decodeNumberForKey("templateImage").boolValue().value_or(false);
}

// The keys must match those read by the decoding constructor. Renaming one on a single side loses
// that field, and renaming it on both sides loses it for archives already written.
void MXKNoOpImage::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(storyValue(originStory_), "originStory");
  coder.encodeValue(PFValue(width_), "width");
  coder.encodeValue(PFValue(height_), "height");
  coder.encodeValue(accessibilityDescription_ ? PFValue(*accessibilityDescription_) : PFValue(),
                    "accessibilityDescription");
  coder.encodeObject(container_, "CGImageContainer");
  coder.encodeValue(PFValue(templateImage_), "templateImage");
}

std::shared_ptr<MXKNoOpImage> MXKNoOpImage::imageWithData(const std::optional<PFData>& data) {
  if (!data) return nullptr;
  // Data that holds no archived image is an ordinary case here, so the error is not asked for and
  // the bytes go on to the hex story below.
  if (auto image = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKNoOpImage>(*data, nullptr)) return image;
  return std::make_shared<MXKNoOpImage>(std::vector<std::string>{"data", lsk_hexString(*data)});
}

std::shared_ptr<MXKNoOpImageCGImageContainer> MXKNoOpImage::makeContainerWithSizeOverriddenCGImage(
    PFSize size, const PFImageRef& overriddenCGImage) {
  // The given image wins and the size is not passed on. The container then keeps its default size,
  // while the image object holds the width and height itself.
  if (overriddenCGImage) return std::make_shared<MXKNoOpImageCGImageContainer>(overriddenCGImage);
  return std::make_shared<MXKNoOpImageCGImageContainer>(size);
}

PFData MXKNoOpImage::dataRepresentation() const {
  // Every member is codable, so archiving cannot fail.
  return PFKeyedArchiver::archivedDataWithRootObject(sharedAs<const MXKNoOpImage>(), nullptr).value_or(PFData{});
}

// Keeps the story and the template flag. No pixels are scaled: a custom platform image is handed
// on as it is, while a generated one is made anew at the new size. A 32 by 32 story image resized
// to 100 by 50 reports 100 by 50 and generates a picture of that size on request.
MXKNoOpImage::ImageRef MXKNoOpImage::imageByResizingToSize(PFSize size) {
  return std::make_shared<MXKNoOpImage>(originStory_, size,
                                        container_ ? container_->containerByResizingToSize(size)
                                                   : std::make_shared<MXKNoOpImageCGImageContainer>(size),
                                        templateImage_);
}

// The container is shared with the new image, not copied, so a picture generated through one of
// them is reused by the other.
MXKNoOpImage::ImageRef MXKNoOpImage::imageWithRenderingModeTemplate() {
  return std::make_shared<MXKNoOpImage>(originStory_, PFSize{width_, height_}, container_, true);
}

MXKNoOpImage::ImageRef MXKNoOpImage::imageWithRenderingModeOriginal() {
  return std::make_shared<MXKNoOpImage>(originStory_, PFSize{width_, height_}, container_, false);
}

bool MXKNoOpImage::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const MXKNoOpImage&>(other);
  // The containers compare custom platform images by identity, so two images that wrap separate
  // copies of the same pixels are not equal.
  return originStory_ == o.originStory_ && width_ == o.width_ && height_ == o.height_ &&
         accessibilityDescription_ == o.accessibilityDescription_ &&
         PFObjectsEqual(container_.get(), o.container_.get()) && templateImage_ == o.templateImage_;
}

// Mixes the same fields that isEqual() compares. setAccessibilityDescription() changes the result,
// so an image must not be altered that way while it is a key in a hashed container.
std::size_t MXKNoOpImage::hash() const {
  return storyValue(originStory_).hash() ^ PFValue(width_).hash() ^ PFValue(height_).hash() ^
         (accessibilityDescription_ ? PFValue(*accessibilityDescription_).hash() : 0) ^
         (container_ ? container_->hash() : 0) ^ PFValue(templateImage_).hash();
}

std::string MXKNoOpImage::description() const {
  return PFFormat("<%@: originStory=%@, width=%@, height=%@, accessibilityDescription=%@, CGImageContainer=%@, "
                  "templateImage=%@>",
                  className(), storyValue(originStory_).description(), PFValue(width_).description(),
                  PFValue(height_).description(), accessibilityDescription_.value_or("(null)"),
                  container_ ? container_->description() : std::string("(null)"), templateImage_ ? "1" : "0");
}
