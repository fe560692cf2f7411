/*
 * Turns an image descriptor into a picture, either directly as a return value or through a
 * completion. Both ways share resolveWithoutFiles(), which handles names and in-memory data and
 * passes a URL back to the caller. In the completion form, files and PNG or JPEG data go to the
 * background queue for reading and decoding, and the result returns to the main run loop; anything
 * else completes before the call returns. readImageFile() limits which files are read and how
 * large they may be.
 */
#include "LessonaryViewModelKit/members/images/LVMImageDescriptorResolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/core/graphics/MXKImageDescriptor.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKDataAdditions.h"

namespace {

// The error must be set, as it is dereferenced here.
void logFailure(const MXKImageDescriptor& descriptor, const PFErrorRef& error) {
  lvm_lessonaryGeneral().error("Failed to resolve image descriptor: %{public}@. Error: %{public}@.",
                               descriptor.description(), error->verboseDescription());
}

PFErrorRef refusal(int code, const PFURL& url) { return PFError::posixError(code, {{"NSFilePath", PFValue(url.path())}}); }

// Every handler but the file's: those never touch the disk.
// A data handler that takes the data (true) leaves it to the caller.
std::shared_ptr<MXKImage> resolveWithoutFiles(const MXKImageDescriptor& descriptor,
                                              const std::function<void(const PFURL&)>& urlHandler,
                                              const std::function<bool(const PFData&)>& dataHandler = nullptr) {
  std::shared_ptr<MXKImage> image;
  // The handlers capture locals by reference, which relies on resolve() running them before it
  // returns.
  descriptor.resolve()(
      [&](const std::string& name) {
        image = MXKImages::systemImageNamed(name);
        return image != nullptr;
      },
      [&](const PFData& data) {
        if (!dataHandler || !dataHandler(data)) image = MXKImages::imageWithData(data);
      },
      [&](const PFURL& url) { urlHandler(url); },
      [&](const PFBundleRef&, const std::string& name) { image = MXKImages::mentorixKitImageNamed(name); });
  return image;
}

std::shared_ptr<MXKImage> localized(const MXKImageDescriptor& descriptor, std::shared_ptr<MXKImage> image) {
  if (image && descriptor.requiresLocalization()) return image->localizedImage();
  return image;
}

}  // namespace

std::optional<PFData> LVMImageDescriptorResolver::readImageFile(const PFURL& url, PFErrorRef* error) {
  if (!url.isFileURL()) return PFSetError(error, refusal(EINVAL, url)), std::nullopt;
  const std::string path = url.path();
  // A path outside the home directory is refused with EACCES before anything is opened.
  if (!PFPathIsInside(path, PFHomeDirectory())) return PFSetError(error, refusal(EACCES, url)), std::nullopt;
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and O_NONBLOCK
  // keeps it from waiting on a FIFO with no writer. Neither changes how a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return PFSetError(error, refusal(errno, url)), std::nullopt;
  struct stat info {};
  // Checked on the open descriptor, not the path, so the answer is about the very file that is
  // read below.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return PFSetError(error, refusal(EINVAL, url)), std::nullopt;
  }
  if (std::uint64_t(info.st_size) > kMaximumImageFileLength) {
    ::close(fd);
    return PFSetError(error, refusal(EFBIG, url)), std::nullopt;
  }
  PFData data;
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close() may overwrite errno, so the read's code is kept first.
      const int saved = errno;
      ::close(fd);
      return PFSetError(error, refusal(saved, url)), std::nullopt;
    }
    if (n == 0) break;
    // The file may grow after the size check.
    if (data.size() + std::size_t(n) > kMaximumImageFileLength) {
      ::close(fd);
      return PFSetError(error, refusal(EFBIG, url)), std::nullopt;
    }
    data.insert(data.end(), buffer, buffer + n);
  }
  ::close(fd);
  return data;
}

std::shared_ptr<MXKImage> LVMImageDescriptorResolver::resolveImageDescriptor(
    const std::shared_ptr<MXKImageDescriptor>& descriptor) {
  if (!descriptor) return nullptr;
  std::shared_ptr<MXKImage> fromFile;
  auto image = resolveWithoutFiles(*descriptor, [&](const PFURL& url) {
    PFErrorRef error;
    // On the main thread a file is not read; the result is null and EWOULDBLOCK is logged.
    if (PFIsMainThread()) {
      error = PFError::posixError(EWOULDBLOCK, {{"NSFilePath", PFValue(url.path())}});
    } else if (auto data = readImageFile(url, &error)) {
      fromFile = MXKImages::imageWithData(*data);
      return;
    }
    logFailure(*descriptor, error);
  });
  return image ? image : fromFile;
}

void LVMImageDescriptorResolver::resolveImageDescriptorCompletion(
    const std::shared_ptr<MXKImageDescriptor>& descriptor, Completion completion, std::size_t maximumPixelSide) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(completion);
  if (!descriptor) return completion(nullptr);
  std::optional<PFURL> file;
  std::optional<PFData> picture;
  auto image = resolveWithoutFiles(
      *descriptor, [&](const PFURL& url) { file = url; },
      [&](const PFData& data) {
        // False hands the data back to resolveWithoutFiles(), which makes the image on this
        // thread; true keeps it for decoding in the background.
        if (!lsk_isPNGData(data) && !lsk_isJPEGData(data)) return false;
        picture = data;
        return true;
      });
  if (!file && !picture) return completion(localized(*descriptor, image));
  // The block owns copies of what it needs, as it may run after this call's locals are gone.
  KXTOperationQueue::lsk_backgroundQueue()->addOperationWithBlock(
      [descriptor, file, picture = std::move(picture), maximumPixelSide, completion]() mutable {
        PFErrorRef error;
        if (file) picture = readImageFile(*file, &error);
        // Image data that is no picture (an archived image) is the
        // primitives' to read, on the main thread.
        const bool decodable = picture && (lsk_isPNGData(*picture) || lsk_isJPEGData(*picture));
        PFImageRef bitmap =
            decodable ? MXKCGImageUtilities::createCGImageWithDataFittingSide(picture, maximumPixelSide) : nullptr;
        // Image objects are made, localized and handed to the completion on the main thread; the
        // background block does the reading and bitmap decoding.
        PFRunLoop::main().performBlock([descriptor, picture = std::move(picture), decodable, bitmap = std::move(bitmap),
                                        error, completion]() {
          // Data is missing here only after a failed file read, which has set the error.
          if (!picture) {
            logFailure(*descriptor, error);
            return completion(nullptr);
          }
          std::shared_ptr<MXKImage> image;
          // Three outcomes: a decoded bitmap is wrapped; data that is neither PNG nor JPEG goes to
          // imageWithData; PNG or JPEG data that failed to decode leaves the image null.
          if (bitmap) {
            image = MXKImages::imageWithCGImage(bitmap);
          } else if (!decodable) {
            image = MXKImages::imageWithData(*picture);
          }
          completion(localized(*descriptor, image));
        });
      });
}

std::shared_ptr<MXKImage> lvm_image(const std::shared_ptr<MXKImageDescriptor>& descriptor) {
  if (!descriptor) return nullptr;
  // Localizes the result, which resolveImageDescriptor() alone does not; a file asked for on the
  // main thread still gives null.
  return localized(*descriptor, LVMImageDescriptorResolver().resolveImageDescriptor(descriptor));
}

void lvm_imageWithCompletion(const std::shared_ptr<MXKImageDescriptor>& descriptor,
                             LVMImageDescriptorResolver::Completion completion, std::size_t maximumPixelSide) {
  LVMImageDescriptorResolver::resolveImageDescriptorCompletion(descriptor, std::move(completion), maximumPixelSide);
}
