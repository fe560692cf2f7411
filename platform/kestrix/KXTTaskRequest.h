#pragma once
// The secure-coded base of every task request.

#include <memory>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"

class KXTTaskRequest : public PFObject {
 public:
  KXTTaskRequest() = default;
  PF_CODED_FIELDS(KXTTaskRequest)

  // Whether the sender wants the task notifications of the far side. A class
  // may answer for all its requests by overriding; otherwise the stored flag.
  virtual bool handlesNotifications() const { return handlesNotifications_; }
  void setHandlesNotifications(bool handles) { handlesNotifications_ = handles; }

  // The one result class (with its subclasses) the client accepts for this
  // request's class; empty: the request returns no result object.
  virtual std::string whitelistedClassForResultObject() const { return {}; }

  // Whether a cancelled remote operation of this request, once sent, waits
  // for the far side's own end (its error and user info) instead of ending
  // at once with error 404. For requests whose handler hands something back
  // when cancelled; a lost connection still ends the operation.
  virtual bool waitsForRemoteEndOnCancel() const { return false; }

  // Whether the client keeps, on the result object it decodes, the archive
  // the result arrived in (`KXTTaskResultObject::keptArchive`), for a caller
  // that stores the far side's answer as it came.
  virtual bool keepsResultArchive() const { return false; }

  bool supportsSecureCoding() const override { return true; }

 private:
  bool handlesNotifications_ = false;
};
