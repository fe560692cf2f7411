#pragma once
// A user picture made ready for storing: reduced to fit MXKAvatarMaxSize
// when larger, then JPEG-compressed at 0.8. Both forms are made on first
// read and kept.

#include <memory>
#include <optional>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFObject.h"

class MXKImage;

// The size person pictures are reduced to before they are stored.
inline constexpr PFSize MXKAvatarMaxSize{500, 500};

class MXKUserImageProviding {
 public:
  virtual ~MXKUserImageProviding() = default;
  virtual std::optional<PFData> imageData() = 0;
  virtual std::shared_ptr<MXKImage> image() = 0;
};

class MXKCompressedUserImageProvider : public PFObject, public MXKUserImageProviding {
 public:
  explicit MXKCompressedUserImageProvider(std::shared_ptr<MXKImage> image);

  std::optional<PFData> imageData() override;
  // Made from the compressed data by the installed image primitives.
  std::shared_ptr<MXKImage> image() override;

 private:
  std::shared_ptr<MXKImage> source_;
  std::optional<PFData> imageData_;
  std::shared_ptr<MXKImage> image_;
};
