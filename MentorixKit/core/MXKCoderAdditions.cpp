/*
 * Stores an image in a coder as PNG data and rebuilds it through the installed image primitives.
 */
#include "MentorixKit/core/MXKCoderAdditions.h"

#include "MentorixKit/core/MXK.h"
#include "MentorixKit/core/MXKImage.h"
#include "MentorixKit/core/MXKImagePrimitives.h"
#include "MentorixKit/core/MXKPrimitives.h"
#include "MentorixKit/core/MXKUIPrimitives.h"
#include "platform/foundation/PFCoder.h"

void mxk_encodeImageForKey(PFCoder& coder, const std::shared_ptr<MXKImage>& image, std::string_view key) {
  // A null image still writes an empty value under the key.
  coder.encodeValue(image ? PFValue(image->PNGRepresentation()) : PFValue(), key);
}

std::shared_ptr<MXKImage> mxk_decodeImageForKey(PFCoder& coder, std::string_view key) {
  auto data = coder.decodeDataForKey(key);
  if (!data) return nullptr;
  auto ui = MXK::P()->UI();
  // Missing UI or image primitives give null, just as missing data does.
  auto images = ui ? ui->image() : nullptr;
  return images ? images->imageWithData(*data) : nullptr;
}
