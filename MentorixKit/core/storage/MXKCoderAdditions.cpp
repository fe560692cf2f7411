/*
 * Stores an image as PNG data under a key and rebuilds it through the installed image primitives.
 * Encoding needs no set-up, but decoding data that is present goes through MXK::P(), which asserts
 * that set-up has run.
 */
#include "MentorixKit/core/storage/MXKCoderAdditions.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/primitives/MXKImagePrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "platform/foundation/PFCoder.h"

void mxk_encodeImageForKey(PFCoder& coder, const std::shared_ptr<MXKImage>& image, std::string_view key) {
  // A missing image is written as a null value under the key.
  coder.encodeValue(image ? PFValue(image->PNGRepresentation()) : PFValue(), key);
}

std::shared_ptr<MXKImage> mxk_decodeImageForKey(PFCoder& coder, std::string_view key) {
  auto data = coder.decodeDataForKey(key);
  // Returns before MXK::P() is touched, so an absent image decodes to null even without set-up.
  if (!data) return nullptr;
  auto ui = MXK::P()->UI();
  auto images = ui ? ui->image() : nullptr;
  return images ? images->imageWithData(*data) : nullptr;
}
