#pragma once
// The icons of store records: one download per record (https only, at most
// LVMSoftmartIconMaximumBytes), decoded as PNG, tablet icons clipped to the
// app-icon squircle, set on the record on the main thread. A failed icon is
// logged and leaves its record without one; it never fails the lookup.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartRecord.h"
#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartURLSession.h"
#include "platform/kestrix/KXTOperation.h"

class PFImage;

inline constexpr std::size_t LVMSoftmartIconMaximumBytes = 1024 * 1024;
// An icon is decoded no larger than this a side: the largest it is drawn.
inline constexpr std::size_t LVMSoftmartIconPixelSide = 512;

// The pixels of icon bytes, on any thread (the download's are decoded on
// the background queue), or nothing when they are no PNG image or are over
// the cap.
std::shared_ptr<PFImage> lvm_softmartIconBitmapWithData(const PFData& data);
// The image of icon bytes, or nothing with the class-management framework's
// error 2 naming "data" when they are no PNG image or are over the cap.
std::shared_ptr<MXKImage> lvm_softmartIconImageWithData(const PFData& data, PFErrorRef* error);

// The result object of an icon operation: the image (images are not objects
// of the class registry).
class LVMSoftmartIcon : public PFObject {
 public:
  explicit LVMSoftmartIcon(std::shared_ptr<MXKImage> image) : image_(std::move(image)) {}
  const std::shared_ptr<MXKImage>& image() const { return image_; }

 private:
  std::shared_ptr<MXKImage> image_;
};

class LVMFetchSoftmartIconOperation : public KXTOperation {
 public:
  using IconHandler = std::function<void(const std::shared_ptr<MXKImage>&)>;
  LVMFetchSoftmartIconOperation(std::optional<PFURL> iconURL, LVMSoftmartURLSessionRef URLSession,
                                bool shouldMakeSquircle, IconHandler iconHandler);

  const std::optional<PFURL>& iconURL() const { return iconURL_; }
  bool shouldMakeSquircle() const { return shouldMakeSquircle_; }
  bool startsOnMainThread() const override { return true; }

 protected:
  void main() override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void run();
  void taskDidFinish(PFResult<PFHTTPResponse> result);
  void iconDidDecode(const std::shared_ptr<PFImage>& bitmap);

  std::optional<PFURL> iconURL_;
  LVMSoftmartURLSessionRef URLSession_;
  bool shouldMakeSquircle_;
  IconHandler iconHandler_;
  PFCancelableRef task_;
};

// A new, not started icon operation for the record that sets its icon.
std::shared_ptr<LVMFetchSoftmartIconOperation> lvm_operationToPopulateIconWithURLSession(
    const LVMConcreteSoftmartRecordRef& record, const LVMSoftmartURLSessionRef& URLSession);

class LVMPopulateSoftmartRecordIconsOperation : public KXTOperation {
 public:
  LVMPopulateSoftmartRecordIconsOperation(std::vector<LVMConcreteSoftmartRecordRef> records,
                                          LVMSoftmartURLSessionRef URLSession);
  bool startsOnMainThread() const override { return true; }

 protected:
  void main() override;
  void didCancel() override;

 private:
  void run();
  void checkForErrors();

  std::vector<LVMConcreteSoftmartRecordRef> records_;
  LVMSoftmartURLSessionRef URLSession_;
  std::vector<std::pair<LVMConcreteSoftmartRecordRef, std::shared_ptr<LVMFetchSoftmartIconOperation>>> operationsByRecord_;
};
