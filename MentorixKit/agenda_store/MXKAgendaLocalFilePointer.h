#pragma once
// A pointer to an agenda package on this computer (the local folder, or a
// cloud-folder package read as a file). Its descriptor: the package's
// library identifier, its name without the extension, the given location
// kind, downloaded (status 4, 0 %), its content-modification date, a
// bookmark, and movable to the cloud when the cloud is available and the
// location is local.
//
// A package without a document identifier of its own (not marked on this
// inode: copied, restored, moved in) is marked here and gets a new one.
// Every failure is error 50 ("The specified file is missing required
// resources."), and logged with its reason: values that cannot be read, no
// document identifier (and none can be given), no modification date, no
// bookmark. A symbolic link is never followed: it fails the same way.

#include <memory>

#include "MentorixKit/agenda_store/MXKAgendaFilePointer.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFResult.h"

class MXKAgendaLocalFilePointer : public PFObject, public MXKAgendaFilePointer {
 public:
  MXKAgendaLocalFilePointer(PFURL url, MXKAgendaDescriptorRef descriptor)
      : url_(std::move(url)), descriptor_(std::move(descriptor)) {}

  static PFResult<std::shared_ptr<MXKAgendaLocalFilePointer>> initWithURL(const PFURL& url, std::int64_t locationKind,
                                                                          bool isNimbraAvailable);
  // The descriptor of a package at the URL, as above.
  static PFResult<MXKAgendaDescriptorRef> descriptorForURL(const PFURL& url, std::int64_t locationKind,
                                                           bool canMigrateToCloud);

  const PFURL& url() const override { return url_; }
  const MXKAgendaDescriptorRef& descriptor() const override { return descriptor_; }

 private:
  PFURL url_;
  MXKAgendaDescriptorRef descriptor_;
};
