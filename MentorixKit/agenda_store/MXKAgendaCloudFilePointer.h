#pragma once
// A pointer to an agenda package in the cloud folder, made from one result
// of the metadata query: location kind 2 (cloud); download status 2 while
// downloading, 3 while uploading, else 4 when current or downloaded, 1 when
// not downloaded and 0 when the item reports none; the percentage as
// reported; never movable to the cloud. Nothing when the item has no URL or
// its descriptor cannot be built (no document identifier, a symbolic link).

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
