#pragma once
// A pointer to an agenda package in the cloud folder, made from one result
// of the metadata query, whether or not the package is downloaded: the
// identifier from the file's promised document identifier, the item's
// display name (which hides the extension the package writer hid) and
// last-modified date, location kind 2 (cloud), the item's
// download percentage, never movable to the cloud. Download status 2 while
// downloading, else 3 while uploading, else 4 when current or downloaded,
// 1 when not downloaded and 0 when the item reports none.
//
// Nothing (and no error) when the item has no URL, no display name or no
// date, the file no document identifier, when security-scoped access to it
// cannot be opened, or when it is a symbolic link. A bookmark that cannot be
// made leaves the descriptor without one.

#include <memory>

#include "MentorixKit/agenda_store/MXKAgendaFilePointer.h"
#include "platform/foundation/PFObject.h"

class MXKFileMetadata;

class MXKAgendaCloudFilePointer : public PFObject, public MXKAgendaFilePointer {
 public:
  MXKAgendaCloudFilePointer(PFURL url, MXKAgendaDescriptorRef descriptor)
      : url_(std::move(url)), descriptor_(std::move(descriptor)) {}

  static std::shared_ptr<MXKAgendaCloudFilePointer> initWithMetadata(const MXKFileMetadata& metadata);
  static std::int64_t downloadStatusForMetadata(const MXKFileMetadata& metadata);

  const PFURL& url() const override { return url_; }
  const MXKAgendaDescriptorRef& descriptor() const override { return descriptor_; }

 private:
  PFURL url_;
  MXKAgendaDescriptorRef descriptor_;
};
