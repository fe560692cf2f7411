/*
 * Shrinks and compresses a picture on demand, then builds the displayable image from the
 * compressed bytes, so image() shows what imageData() returns, losses included.
 */
#include "MentorixKit/catalog/MXKCompressedUserImageProvider.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/primitives/MXKImagePrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFByteCountFormatter.h"

MXKCompressedUserImageProvider::MXKCompressedUserImageProvider(std::shared_ptr<MXKImage> image)
    : source_(std::move(image)) {}

std::optional<PFData> MXKCompressedUserImageProvider::imageData() {
  if (imageData_ || !source_) return imageData_;
  std::shared_ptr<MXKImage> image = source_;
  PFSize size = image->size();
  // One side over the limit is enough: 1000 by 400 is fitted to 500 by 200. If fitting gives
  // nothing, the picture is compressed at its full size.
  if (size.width > MXKAvatarMaxSize.width || size.height > MXKAvatarMaxSize.height) {
    if (auto fitted = image->imageByAspectFittingToBox(MXKAvatarMaxSize)) image = fitted;
  }
  imageData_ = image->JPEGRepresentationWithCompressionFactor(0.8);
  mxk_lessonaryGeneral().info("Compressed user image down to %{public}@",
                              PFByteCountFormatter::stringFromByteCount(static_cast<long long>(imageData_->size()),
                                                                        PFByteCountFormatterCountStyle::File));
  return imageData_;
}

std::shared_ptr<MXKImage> MXKCompressedUserImageProvider::image() {
  if (image_) return image_;
  auto data = imageData();
  if (!data) return nullptr;
  auto ui = MXK::P()->UI();
  auto images = ui ? ui->image() : nullptr;
  // Without installed image primitives image_ stays empty, so a later call tries again, while the
  // compressed data is already kept.
  if (images) image_ = images->imageWithData(*data);
  return image_;
}
