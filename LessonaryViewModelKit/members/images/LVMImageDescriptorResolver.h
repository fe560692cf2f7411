#pragma once
// Turns an image descriptor (a system symbol, image data, a file, a bundle
// image) into an image. A file is read only when it is a regular file inside
// this system's home folder (LESSONARY_HOME) and at most
// kMaximumImageFileLength long, and never on the main thread: the
// synchronous forms give nothing for a file descriptor there, and the
// asynchronous one reads it on the background queue. The asynchronous form
// decodes pictures (image data or a file's PNG or JPEG) on the background
// queue too, reduced to the largest size the caller shows, so a student's
// bytes never hold the main loop and a picture costs no more than it shows.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class MXKImage;
class MXKImageDescriptor;

class LVMImageDescriptorResolver : public PFObject {
 public:
  static constexpr std::size_t kMaximumImageFileLength = 4u << 20;
  // The longest side, in pixels, a picture is decoded at for its use: a
  // student's picture is drawn as a face of at most 90 points at twice the
  // pixels (and stored by the app at most 500 pixels a side); a shared
  // item's preview or a group's picture at most a few hundred points.
  static constexpr std::size_t kStudentPicturePixelSide = 512;
  static constexpr std::size_t kPreviewPixelSide = 1024;
  using Completion = std::function<void(const std::shared_ptr<MXKImage>& image)>;

  // Nothing for nothing.
  std::shared_ptr<MXKImage> resolveImageDescriptor(const std::shared_ptr<MXKImageDescriptor>& descriptor);
  // Main thread; the completion runs on the main thread, at once unless the
  // descriptor names a file or holds a picture, which is decoded to fit
  // `maximumPixelSide`.
  static void resolveImageDescriptorCompletion(const std::shared_ptr<MXKImageDescriptor>& descriptor,
                                               Completion completion,
                                               std::size_t maximumPixelSide = kPreviewPixelSide);
  // The file's bytes under the rules above, or the reason they were refused.
  static std::optional<PFData> readImageFile(const PFURL& url, PFErrorRef* error);
};

// The descriptor's image, localized when the descriptor asks for it.
std::shared_ptr<MXKImage> lvm_image(const std::shared_ptr<MXKImageDescriptor>& descriptor);
// The same, with files read and pictures decoded off the main thread.
void lvm_imageWithCompletion(const std::shared_ptr<MXKImageDescriptor>& descriptor,
                             LVMImageDescriptorResolver::Completion completion,
                             std::size_t maximumPixelSide = LVMImageDescriptorResolver::kPreviewPixelSide);
