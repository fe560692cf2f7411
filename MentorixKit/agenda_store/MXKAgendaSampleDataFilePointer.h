#pragma once
// A pointer to an agenda package shipped among the library's resources:
// location kind 1, downloaded, never movable to the cloud. Fails like a local
// pointer when its values cannot be read.

#include <memory>

#include "MentorixKit/agenda_store/MXKAgendaFilePointer.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFResult.h"

class MXKAgendaSampleDataFilePointer : public PFObject, public MXKAgendaFilePointer {
 public:
  MXKAgendaSampleDataFilePointer(PFURL url, MXKAgendaDescriptorRef descriptor)
      : url_(std::move(url)), descriptor_(std::move(descriptor)) {}

  static PFResult<std::shared_ptr<MXKAgendaSampleDataFilePointer>> initWithURL(const PFURL& url);

  const PFURL& url() const override { return url_; }
  const MXKAgendaDescriptorRef& descriptor() const override { return descriptor_; }

 private:
  PFURL url_;
  MXKAgendaDescriptorRef descriptor_;
};
