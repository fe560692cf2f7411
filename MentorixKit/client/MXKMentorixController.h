#pragma once
// The signed-in teacher's own record, fetched on creation, on
// (re)connection, on resumption and on each students-changed notification.
// The picture is resolved before the record is published (from the record,
// from the shared image store, or downloaded through the process's picture
// performer, `MXKClassMember::resourceRequestPerformer`), so observers of
// "mentorix" never see a half-loaded record. A failed fetch keeps the
// previous record; a failed download publishes it without picture.
// Main thread.

#include <memory>

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/protocol/MXKRemoteObjectController.h"
#include "platform/foundation/PFObservable.h"

class KXTOperation;

class MXKMentorixController : public MXKRemoteObjectController, public PFObservable {
 public:
  static std::shared_ptr<MXKMentorixController> initWithDaemonProxy(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  explicit MXKMentorixController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);

  // Null until the first successful fetch.
  const std::shared_ptr<MXKStudent>& mentorix() const { return mentorix_; }

  void daemonProxyDidConnect() override { fetch(); }
  void daemonProxyDidResumeNotifications() override { fetch(); }

  PFValue valueForKey(std::string_view key) const override;

 private:
  void start();
  void fetch();
  void resolvePicture(std::shared_ptr<MXKStudent> mentorix);
  void pictureFetchDidFinish(const std::shared_ptr<KXTOperation>& operation, std::shared_ptr<MXKStudent> mentorix);
  void publish(std::shared_ptr<MXKStudent> mentorix);

  std::shared_ptr<MXKStudent> mentorix_;
  PFCancelableRef observation_;
};
