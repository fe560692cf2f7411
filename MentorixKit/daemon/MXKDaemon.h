#pragma once
// The teacher daemon: one per process, made on first use. It serves admin
// sessions (the app, the tool) through its task server, turns each request
// into an operation through the request-to-operation table, runs it on the
// shared background queue, tracks which sessions suppress notifications and
// owns the course catalog controller and the class session. Main thread.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/daemon/MXKDaemonSharedLinks.h"
#include "MentorixKit/protocol/MXKRequestTable.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskServerDelegate.h"
#include "platform/kestrix/KXTTransport.h"
#include "platform/lessonarykit/LSKLogStateHandler.h"

class KXTTaskServer;
class KXTTaskSession;
class MXKCourseCatalogController;
class MXKDaemonState;
class MXKLessonaryManager;
class MXKLessonaryManagerNotifierDelegate;

class MXKDaemon : public PFObject, public KXTTaskServerDelegate {
 public:
  // The daemon of the process; the first call (main thread) starts it up.
  static const std::shared_ptr<MXKDaemon>& sharedDaemon();
  // How the class session of the daemon made next ends the process: set by
  // the program before its first use of sharedDaemon (in-process daemons of
  // tests and tools never end the process).
  static void setActivityConfiguration(MXKLessonaryManagerActivityConfiguration configuration);
  // The same for the whole class session (its activity rules and its
  // class-session ports, among others).
  static void setLessonaryManagerConfiguration(MXKLessonaryManagerConfiguration configuration);
  // Lets in-process clients (MXKLocalMentorixdTransportProvider: the tool's
  // tests, a sample-data app) reach the daemon of this process, made on
  // their first fetch. The daemon's start-up calls it; a program or test
  // that runs such a client before it uses the daemon calls it first.
  static void acceptInProcessClients();
  ~MXKDaemon() override;

  // A new admin session on `transport`. A Unix-domain connection from another
  // user is refused and closed: admin sessions can quit the daemon and
  // install configuration.
  void connectAdminTransport(const KXTTransportRef& transport);

  std::shared_ptr<MXKDaemonState> currentState() const;
  const std::shared_ptr<MXKCourseCatalogController>& courseCatalogController() const { return courseCatalogController_; }
  const std::shared_ptr<MXKLessonaryManager>& lessonaryManager() const { return lessonaryManager_; }

  // Request class name to operation class of the shared daemon: the rows
  // every module registers at start-up (MXKRequestTable). A request class
  // in no row is left to the task server, which answers error 501.
  static const std::map<std::string, KXTTaskOperationClass>& requestToOperationTable();

  // Task-server delegate.
  [[nodiscard]] std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(
      const std::shared_ptr<KXTTaskServer>& server, const std::shared_ptr<KXTTaskSession>& session,
      const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) override;
  void serverClientSessionEnqueueOperation(const std::shared_ptr<KXTTaskServer>& server,
                                           const std::shared_ptr<KXTTaskSession>& session,
                                           const std::shared_ptr<KXTTaskOperation>& operation) override;
  void serverClientSessionDidInterruptWithError(const std::shared_ptr<KXTTaskServer>& server,
                                                const std::shared_ptr<KXTTaskSession>& session,
                                                const PFErrorRef& error) override;
  void serverClientSessionDidInvalidate(const std::shared_ptr<KXTTaskServer>& server,
                                        const std::shared_ptr<KXTTaskSession>& session) override;

  // Operation events.
  void enqueuedOperationDidFail(const std::shared_ptr<KXTOperation>& operation);
  void suppressNotificationsOperationDidStartSession(const std::shared_ptr<KXTOperation>& operation,
                                                     const std::shared_ptr<KXTTaskSession>& session);
  void suppressNotificationsOperationDidFinishSession(const std::shared_ptr<KXTOperation>& operation,
                                                      const std::shared_ptr<KXTTaskSession>& session);

  MXKDaemon();

 private:
  void startUp();
  void registerRequestRows();

  MXKRequestTable requestTable_;
  std::shared_ptr<KXTTaskServer> taskServer_;
  std::shared_ptr<MXKLessonaryManagerNotifierDelegate> notifier_;
  LSKLogStateHandle stateHandlerHandle_ = 0;
  LSKLogStateHandle advertisingStateHandlerHandle_ = 0;
  std::shared_ptr<MXKCourseCatalogController> courseCatalogController_;
  std::shared_ptr<MXKLessonaryManager> lessonaryManager_;
  MXKDaemonSharedLinkInbox sharedLinkInbox_;
  std::map<std::shared_ptr<KXTTaskSession>, std::set<std::shared_ptr<KXTOperation>>>
      notificationSuppressionOperationsBySession_;
};
