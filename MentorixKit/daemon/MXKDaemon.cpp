/*
 * Builds and connects the daemon's parts, then turns client requests into running operations.
 * Start-up creates the task server, the course catalog and the class hub and links them as
 * delegates. After that, a request is looked up by its class name, validated, made into an
 * operation and put on a background queue, with callbacks for failure and for notification
 * suppression. The configuration setters write to a static that start-up copies, so they must be
 * called before the first use of sharedDaemon().
 */
#include "MentorixKit/daemon/MXKDaemon.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "MentorixKit/agenda_store/MXKAgendaStoreRequestRows.h"
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/apps_sharing/MXKAppsSharingRequestRows.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkManager.h"
#include "MentorixKit/catalog/MXKCatalogRequestRows.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogController.h"
#include "MentorixKit/classsession/MXKClassSessionRequestRows.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKDefensiveMigrator.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/core/storage/MXKUserDefaultsObjectStore.h"
#include "MentorixKit/daemon/MXKDaemonRequestRows.h"
#include "MentorixKit/daemon/MXKDaemonSharedLinks.h"
#include "MentorixKit/daemon/MXKEventLogApplicationCacheWarmer.h"
#include "MentorixKit/daemon/MXKFetchCertificatesOperation.h"
#include "MentorixKit/daemon/MXKSuppressDaemonNotificationsOperation.h"
#include "MentorixKit/protocol/MXKDaemonState.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKLocalMentorixdTransportProvider.h"
#include "MentorixKit/protocol/MXKTaskSessionAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogBatch.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTTaskSession.h"
#include "platform/lessonarykit/LSKFileManagerAdditions.h"

namespace {
constexpr double kMinimumNotificationInterval = 0.2;

// The request whose class names an operation in the logs: the wrapped one
// of a pair or device request.
std::string loggedRequestClassName(const KXTTaskOperation& operation) {
  auto request = mxk_remoteRequest(operation);
  return request ? request->className() : std::string("(null)");
}

// Gives the pair's or the device's identifier for the failure log, and an empty string when the
// request has no such target or its identifier is missing.
std::string loggedRequestTarget(const KXTTaskOperation& operation) {
  const auto& request = operation.request();
  if (auto pair = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(request))
    return pair->studentDevicePairIdentifier() ? pair->studentDevicePairIdentifier()->stringValue() : std::string();
  if (auto device = std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(request))
    return device->deviceIdentifier().value_or("");
  return {};
}

std::string sessionName(const std::shared_ptr<KXTTaskSession>& session) {
  return session ? session->sessionUUID().UUIDString() : std::string("(null)");
}
}  // namespace

void MXKDaemon::acceptInProcessClients() {
  // The closure asks for the shared daemon when a client connects, not now. This runs inside
  // start-up, while the static in sharedDaemon() is still being initialised, and entering that
  // initialisation again on the same thread is undefined behaviour.
  MXKLocalMentorixdTransportProvider::setAdminTransportConnector(
      [](const std::shared_ptr<KXTTransport>& daemonEnd) { MXKDaemon::sharedDaemon()->connectAdminTransport(daemonEnd); });
}

// Goes through sharedDaemon(), so merely reading the table starts the daemon if it is not yet
// running, and a first call is then bound to the main thread.
const std::map<std::string, KXTTaskOperationClass>& MXKDaemon::requestToOperationTable() {
  return sharedDaemon()->requestTable_.rows();
}

void MXKDaemon::registerRequestRows() {
  // Each module lists the requests it serves and learns how its handlers
  // reach what the daemon owns; lowest module first.
  auto weakSelf = weakAs<MXKDaemon>();
  // Handlers get functions instead of objects because the hub and the catalog controller do not
  // exist yet when start-up registers the rows. The weak reference keeps the table, which the
  // daemon owns, from owning the daemon in return.
  auto hub = [weakSelf]() -> std::shared_ptr<MXKLessonaryManager> {
    auto daemon = weakSelf.lock();
    return daemon ? daemon->lessonaryManager() : nullptr;
  };
  mxk_registerCatalogRequestRows(requestTable_, {
      .courseCatalogController = [weakSelf]() -> std::shared_ptr<MXKCourseCatalogController> {
        auto daemon = weakSelf.lock();
        return daemon ? daemon->courseCatalogController() : nullptr;
      },
      .activeClass = [hub]() -> std::shared_ptr<MXKActiveClassProviding> { return hub(); },
  });
  mxk_registerClassSessionRequestRows(requestTable_, {.lessonaryManager = hub});
  mxk_registerAgendaStoreRequestRows(requestTable_);
  mxk_registerAppsSharingRequestRows(requestTable_, [hub]() -> std::shared_ptr<MXKSharedLinkManager> {
    auto manager = hub();
    // Gives null when the hub is gone or when its shared-link manager is of another type, so
    // whoever calls this has to check the result.
    return manager ? std::dynamic_pointer_cast<MXKSharedLinkManager>(manager->sharedLinkManager()) : nullptr;
  });
  mxk_registerDaemonRequestRows(requestTable_);
}

namespace {
MXKLessonaryManagerConfiguration& daemonLessonaryManagerConfiguration() {
  // A function-local static is built on first use, so the setters work even when called during the
  // initialisation of other static objects.
  static MXKLessonaryManagerConfiguration configuration;
  return configuration;
}
}  // namespace

// Changes only the activity part. The setter below replaces the whole configuration, this part
// included, so when both are used this one has to come second.
void MXKDaemon::setActivityConfiguration(MXKLessonaryManagerActivityConfiguration configuration) {
  daemonLessonaryManagerConfiguration().activity = std::move(configuration);
}

void MXKDaemon::setLessonaryManagerConfiguration(MXKLessonaryManagerConfiguration configuration) {
  daemonLessonaryManagerConfiguration() = std::move(configuration);
}

// The first call does the whole start-up and must be on the main thread, which startUp() asserts.
// Other threads that call meanwhile wait until it is complete, so they never see a half-built
// daemon.
const std::shared_ptr<MXKDaemon>& MXKDaemon::sharedDaemon() {
  // Never released: the daemon lives as long as the process.
  static const std::shared_ptr<MXKDaemon>* daemon = [] {
    // Construction and start-up are separate steps because startUp() hands out shared and weak
    // references to the daemon, which work only once a shared pointer owns it.
    auto* made = new std::shared_ptr<MXKDaemon>(std::make_shared<MXKDaemon>());
    (*made)->startUp();
    return made;
  }();
  return *daemon;
}

MXKDaemon::MXKDaemon() = default;

// The order of the steps is a chain of needs: the notifier takes the task server, the controller
// takes the migrated store, the hub takes the controller, and the state handlers at the end read
// the hub.
void MXKDaemon::startUp() {
  PF_ASSERT_MAIN_THREAD();
  // What lower modules need of the daemon's process is handed to them here,
  // before anything is served.
  registerRequestRows();
  mxk_registerAgendaAssetBookmarks();
  acceptInProcessClients();
  taskServer_ = std::make_shared<KXTTaskServer>();
  taskServer_->setDelegate(sharedAs<MXKDaemon>());

  notifier_ = std::make_shared<MXKLessonaryManagerNotifierDelegate>(taskServer_);
  notifier_->setMinimumNotificationInterval(kMinimumNotificationInterval);

  auto migrationSource = std::make_shared<MXKUserDefaultsObjectStore>();
  std::shared_ptr<MXKFileBackedObjectStore> catalogStore;
  if (auto directory = mxk_courseCatalogDirectoryURL())
    catalogStore = std::make_shared<MXKFileBackedObjectStore>(*directory);
  else
    catalogStore = std::make_shared<MXKFileBackedObjectStore>();

  if (auto library = mxk_userLibraryURL()) {
    PFURL legacyCloud = library->URLByAppendingPathComponent("Cloud");
    PFErrorRef error;
    // Removing the old directory is only tidying up: a failure is logged and start-up goes on.
    if (!lsk_safeRemoveItemAtURL(PFFileManager::defaultManager(), legacyCloud, &error))
      mxk_lessonaryGeneral().error("Error deleting old cloud directory at path %@: %{public}@", legacyCloud.path(),
                                   PFVerboseDescription(error));
  }

  auto migrator = MXKCourseCatalogController::migratorWithSourceDestination(migrationSource, catalogStore);
  mxk_lessonaryGeneral().info("Migrating course catalog from %{public}@ to %{public}@", migrationSource->className(),
                              catalogStore->className());
  // Runs before the controller is built on the same store, so that the controller works from the
  // migrated catalog.
  migrator->migrate();

  courseCatalogController_ =
      std::make_shared<MXKCourseCatalogController>(catalogStore, MXKVSMCourseCatalogController::make());
  // Requests are answered once their change is on disk; the changes of one
  // burst share a save, written off the main thread.
  courseCatalogController_->setSavesInBackground(true);
  courseCatalogController_->purgeInvalidStudentCertificates();

  // This is a copy, so the defaults filled in below do not alter the static, and later calls of
  // the setters do not reach the running hub. Each default is used only where the configuration
  // left its place empty, so a function set beforehand wins.
  auto lessonaryManagerConfiguration = daemonLessonaryManagerConfiguration();
  // The certificate fetch over the relay is this module's; the hub only
  // runs it.
  if (!lessonaryManagerConfiguration.relayon.makeFetchCertificatesOperation)
    lessonaryManagerConfiguration.relayon.makeFetchCertificatesOperation = MXKFetchCertificatesOperation::makerForHub();
  // The installed-application cache is this module's too.
  if (!lessonaryManagerConfiguration.applicationCacheWarmer)
    lessonaryManagerConfiguration.applicationCacheWarmer = mxk_eventLogApplicationCacheWarmer();
  lessonaryManager_ = std::make_shared<MXKLessonaryManager>(courseCatalogController_, std::move(lessonaryManagerConfiguration));
  // Changes pass along this chain: the catalog reports to the hub, the hub to the notifier, and
  // the notifier was made with the task server that has the client sessions.
  lessonaryManager_->setDelegate(notifier_);
  courseCatalogController_->setDelegate(lessonaryManager_);
  sharedLinkInbox_ = mxk_makeDaemonSharedLinkInbox(lessonaryManager_);

  // Both state handlers hold the daemon weakly, so being registered does not keep it alive; once
  // it is gone they report an empty dictionary.
  auto weakSelf = weakAs<MXKDaemon>();
  stateHandlerHandle_ = LSKLogAddStateHandler(LSKLogMainQueue(), "mentorixd State", [weakSelf]() -> PFValue::Dictionary {
    auto daemon = weakSelf.lock();
    if (!daemon) return {};
    return daemon->currentState()->dictionaryRepresentation();
  });
  // The class's services and beacon, with the last failure to publish them.
  advertisingStateHandlerHandle_ =
      LSKLogAddStateHandler(LSKLogMainQueue(), "Class-session advertising", [weakSelf]() -> PFValue::Dictionary {
        auto daemon = weakSelf.lock();
        if (!daemon) return {};
        return daemon->lessonaryManager()->localNetworkAdvertiser()->stateDictionary();
      });
}

// The shared daemon is never destroyed, so this serves instances made in another way. The checks
// allow for one whose startUp() never ran.
MXKDaemon::~MXKDaemon() {
  if (stateHandlerHandle_) LSKLogRemoveStateHandler(stateHandlerHandle_);
  if (advertisingStateHandlerHandle_) LSKLogRemoveStateHandler(advertisingStateHandlerHandle_);
  if (taskServer_) taskServer_->invalidate();
}

void MXKDaemon::connectAdminTransport(const KXTTransportRef& transport) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(transport);
  if (auto remote = std::dynamic_pointer_cast<KXTRemoteTransport>(transport)) {
    auto peer = remote->peerUserID();
    // The comparison is strict: a daemon running as user 501 refuses user 0 as well. A refused
    // transport is closed and never reaches the task server, so no session is made for it. A
    // transport that is not a KXTRemoteTransport skips this check.
    if (peer && *peer != ::geteuid()) {
      mxk_lessonaryGeneral().error("Refusing admin connection %{public}@ from user %ld", transport->name(),
                                   static_cast<long>(*peer));
      transport->close();
      return;
    }
  }
  taskServer_->connectWithClientTransport(transport);
}

// Builds a fresh snapshot on each call, also for the state handler registered at start-up. It
// needs the hub and the controller, so it must not be called before startUp() has made them.
// Teacher identity problems are set only when there are some.
std::shared_ptr<MXKDaemonState> MXKDaemon::currentState() const {
  auto state = std::make_shared<MXKDaemonState>();
  state->setLessonaryManagerState(lessonaryManager_->currentState());
  if (auto problems = courseCatalogController_->teacherIdentityProblems(); !problems.empty())
    state->setTeacherIdentityProblems(std::move(problems));
  return state;
}

// Only makes the operation; queueing it is left to serverClientSessionEnqueueOperation. A missing
// request or a class name without a row gives null and leaves the error untouched, while a request
// that fails validation gives null with whatever error the validator set.
std::shared_ptr<KXTTaskOperation> MXKDaemon::serverClientSessionOperationForRequest(
    const std::shared_ptr<KXTTaskServer>&, const std::shared_ptr<KXTTaskSession>&,
    const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  if (!request) return nullptr;
  const KXTTaskOperationClass* operationClass = requestTable_.operationClassForRequestClassName(request->className());
  if (!operationClass) return nullptr;
  // Validation comes first, so no operation object is ever made for a request that was turned
  // down. A row without a maker also gives null, and in that case this method adds no error of its
  // own.
  if (!operationClass->validateRequest(request, error) || !operationClass->makeWithRequest) return nullptr;
  return operationClass->makeWithRequest(request);
}

void MXKDaemon::serverClientSessionEnqueueOperation(const std::shared_ptr<KXTTaskServer>&,
                                                    const std::shared_ptr<KXTTaskSession>& session,
                                                    const std::shared_ptr<KXTTaskOperation>& operation) {
  // The targets are registered before the queue may start the operation:
  // one registered after an event has happened never hears of it.
  auto weakSelf = weakAs<MXKDaemon>();
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf](const std::shared_ptr<KXTOperation>& op) {
        if (auto daemon = weakSelf.lock()) daemon->enqueuedOperationDidFail(op);
      },
      KXTOperationEventFailed);

  if (std::dynamic_pointer_cast<MXKSuppressDaemonNotificationsOperation>(operation)) {
    // The session travels as user info because the event itself brings only the operation. Started
    // and finished get the same value, so the finish callback looks under the key that the start
    // callback used.
    PFValue sessionInfo(std::static_pointer_cast<PFObject>(session));
    operation->addTargetSelectorForOperationEventsUserInfo(
        shared_from_this(),
        [weakSelf](const std::shared_ptr<KXTOperation>& op, const PFValue& info) {
          if (auto daemon = weakSelf.lock()) daemon->suppressNotificationsOperationDidStartSession(op, info.objectAs<KXTTaskSession>());
        },
        KXTOperationEventStarted, sessionInfo);
    operation->addTargetSelectorForOperationEventsUserInfo(
        shared_from_this(),
        [weakSelf](const std::shared_ptr<KXTOperation>& op, const PFValue& info) {
          if (auto daemon = weakSelf.lock()) daemon->suppressNotificationsOperationDidFinishSession(op, info.objectAs<KXTTaskSession>());
        },
        KXTOperationEventFinished, sessionInfo);
  }

  // From here on the operation may already be running on another thread; the rest of this method
  // only reads its request for the log.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  // A lock of a class is one request per device: one line for them all,
  // however many turns of the loop their frames take. Other requests keep
  // a line each, written once the loop has run.
  static auto* enqueued = new PFLogBatch(mxk_lessonaryGeneral(), PFLogLevel::Info);
  // Both batches are created once, shared by all sessions and never deleted, so they remain usable
  // while the process is shutting down.
  static auto* enqueuedForDevices =
      new PFLogBatch(mxk_lessonaryGeneral(), PFLogLevel::Info, kMXKDeviceLogBatchWindowSeconds);
  const auto& request = operation->request();
  auto* batch = std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(request) ||
                        std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(request)
                    ? enqueuedForDevices
                    : enqueued;
  // Asked first so that the line's text is not put together when this log level is off.
  if (batch->isEnabled())
    batch->note("Admin session " + sessionName(session) + " enqueued operation " + loggedRequestClassName(*operation));
}

void MXKDaemon::serverClientSessionDidInterruptWithError(const std::shared_ptr<KXTTaskServer>&,
                                                         const std::shared_ptr<KXTTaskSession>& session,
                                                         const PFErrorRef& error) {
  // Every tool command and every app that quits ends its session this way:
  // a client leaving is no event worth the default log.
  if (KXTIsErrorWithCode(error, KXTErrorConnectionLost))
    mxk_lessonaryGeneral().debug("Admin session %{public}@ interrupted with error %{public}@", sessionName(session),
                                 PFVerboseDescription(error));
  else
    mxk_lessonaryGeneral().info("Admin session %{public}@ interrupted with error %{public}@", sessionName(session),
                                PFVerboseDescription(error));
  // Reached after either log line: an interrupted session is ended for good, and the client has to
  // connect again to get a new one.
  session->invalidate();
}

void MXKDaemon::serverClientSessionDidInvalidate(const std::shared_ptr<KXTTaskServer>&,
                                                 const std::shared_ptr<KXTTaskSession>& session) {
  // Nothing is cleaned up here. Suppression entries of the session go when their operations
  // finish, not when the session is invalidated.
  mxk_lessonaryGeneral().info("Admin session %{public}@ invalidated", sessionName(session));
}

void MXKDaemon::enqueuedOperationDidFail(const std::shared_ptr<KXTOperation>& operation) {
  auto taskOperation = std::dynamic_pointer_cast<KXTTaskOperation>(operation);
  // The callback is declared for plain operations, but the log lines below need a request to name,
  // which only a task operation has.
  if (!taskOperation) return;
  // A request ends cancelled when its client went away or asked it to stop
  // (an observation or an activity assertion ends with its tool command):
  // nothing failed.
  if (KXTIsErrorWithCode(operation->error(), KXTErrorCancelled))
    return mxk_lessonaryGeneral().info("%{public}@:(%{public}@): %{public}@", loggedRequestClassName(*taskOperation),
                                       loggedRequestTarget(*taskOperation), PFVerboseDescription(operation->error()));
  // Only real failures get this far and are logged as errors; the target in brackets is empty for
  // requests that address no device or pair.
  mxk_lessonaryGeneral().error("%{public}@:(%{public}@): %{public}@", loggedRequestClassName(*taskOperation),
                               loggedRequestTarget(*taskOperation), PFVerboseDescription(operation->error()));
}

void MXKDaemon::suppressNotificationsOperationDidStartSession(const std::shared_ptr<KXTOperation>& operation,
                                                              const std::shared_ptr<KXTTaskSession>& session) {
  // The map has no lock; it stays consistent because both suppression callbacks run on the main
  // thread, which each of them asserts.
  PF_ASSERT_MAIN_THREAD();
  if (!session) return;
  // The first operation of a session creates its set. The map's key is a strong reference, so the
  // session stays alive at least until its last suppression has finished.
  notificationSuppressionOperationsBySession_[session].insert(operation);
  mxk_setCountOfSuppressNotificationsOperations(session, mxk_countOfSuppressNotificationsOperations(session) + 1);
}

void MXKDaemon::suppressNotificationsOperationDidFinishSession(const std::shared_ptr<KXTOperation>& operation,
                                                               const std::shared_ptr<KXTTaskSession>& session) {
  PF_ASSERT_MAIN_THREAD();
  auto entry = notificationSuppressionOperationsBySession_.find(session);
  // An operation cancelled while still queued finishes without having started. It was never
  // counted, so lowering the count for it would cancel out a suppression that is still running.
  if (entry == notificationSuppressionOperationsBySession_.end() || !entry->second.contains(operation)) {
    mxk_lessonaryGeneral().info("%{public}@ from session: %{public}@ was cancelled before starting.", operation,
                                session);
    return;
  }
  // Undoes exactly one start: with two suppressions running the count is 2, the first to finish
  // brings it to 1, and the second brings it to 0 and empties the set.
  mxk_setCountOfSuppressNotificationsOperations(session, mxk_countOfSuppressNotificationsOperations(session) - 1);
  entry->second.erase(operation);
  // The session's entry goes with its last operation, so ended sessions are
  // not kept alive.
  if (entry->second.empty()) notificationSuppressionOperationsBySession_.erase(entry);
}
