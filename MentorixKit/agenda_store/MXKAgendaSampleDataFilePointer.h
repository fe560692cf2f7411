#pragma once
// A pointer to an agenda package shipped among the library's resources. Its
// identifier is the file name with its extension (sample packages carry no
// document identity), its display name the name without it; location kind
// 1, downloaded (100 %), modified yesterday at 09:41:00 local time, never
// movable to the cloud. Fails with the bookmark's error when the URL's
// bookmark cannot be made.

#include <memory>

#include "MentorixKit/agenda_store/MXKAgendaFilePointer.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFResult.h"

class MXKAgendaSampleDataFilePointer : public PFObject, public MXKAgendaFilePointer {
 public:
  MXKAgendaSampleDataFilePointer(PFURL url, MXKAgendaDescriptorRef descriptor)
      : url_(std::move(url)), descriptor_(std::move(descriptor)) {}

  static PFResult<std::shared_ptr<MXKAgendaSampleDataFilePointer>> initWithURL(const PFURL& url);
  // The day before `now`, at 09:41:00 in the local time zone.
  static PFDate sampleModificationDateForNow(PFDate now);

  const PFURL& url() const override { return url_; }
  const MXKAgendaDescriptorRef& descriptor() const override { return descriptor_; }

 private:
  PFURL url_;
  MXKAgendaDescriptorRef descriptor_;
};
