/*
 * Holds the latest auxiliary info fetched for one course and builds the operations that update it.
 * Creation registers for the daemon proxy's change notification and fetches once; each later
 * notification fetches again, and a good answer is announced under "auxiliaryInfo". The update
 * methods leave the held info alone, so a written value shows up here only through a later fetch.
 */
#include "LessonaryViewModelKit/session/pipeline/LVMCourseAuxiliaryInfoController.h"

#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKControllerFetching.h"
#include "MentorixKit/core/graphics/MXKZoomableCollectionViewState.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"

std::shared_ptr<LVMCourseAuxiliaryInfoController> LVMCourseAuxiliaryInfoController::initWithCourseIdentifierDaemonProxy(
    FWFControlGroupIdentifierRef courseIdentifier, std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  auto controller = std::make_shared<LVMCourseAuxiliaryInfoController>(std::move(courseIdentifier), std::move(daemonProxy));
  // Separate from the constructor because start() takes a weak reference to the controller, which
  // needs the shared pointer to exist already.
  controller->start();
  return controller;
}

LVMCourseAuxiliaryInfoController::LVMCourseAuxiliaryInfoController(FWFControlGroupIdentifierRef courseIdentifier,
                                                                   std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy)
    : MXKRemoteObjectController(std::move(daemonProxy)), courseIdentifier_(std::move(courseIdentifier)) {
  PF_PARAMETER_ASSERT(courseIdentifier_ != nullptr);
}

void LVMCourseAuxiliaryInfoController::start() {
  auto weakSelf = weakAs<LVMCourseAuxiliaryInfoController>();
  // Limited to notifications posted for this controller's own proxy. They have to arrive on the
  // main thread, as fetchAuxiliaryInfo() asserts it.
  changeObservation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      MXKCourseAuxiliaryInfoDidChangeNotificationName, daemonProxy(), nullptr, [weakSelf](const PFNotification&) {
        if (auto self = weakSelf.lock()) self->fetchAuxiliaryInfo();
      });
  // Fetches after registering, so a change made between the two steps still triggers a new fetch.
  fetchAuxiliaryInfo();
}

// The notification is used only as a signal, and the info is always requested anew. With several
// fetches under way, the answer handled last is the one kept.
void LVMCourseAuxiliaryInfoController::fetchAuxiliaryInfo() {
  PF_ASSERT_MAIN_THREAD();
  auto request = std::make_shared<MXKFetchCourseAuxiliaryInfoRequest>();
  request->setCourseIdentifier(courseIdentifier_);
  mxk_sendControllerRequest<LVMCourseAuxiliaryInfoController>(
      *this, request, [](LVMCourseAuxiliaryInfoController& self, const std::shared_ptr<KXTOperation>& operation) {
        // On an error the info already held stays and nothing is announced. An observer waiting
        // for its first value keeps waiting until a later fetch succeeds.
        if (auto error = operation->error()) {
          mxk_lessonaryGeneral().error("%{public}@: Error fetching auxiliary info: %{public}@:", self.description(),
                                       error->verboseDescription());
          return;
        }
        // The cast gives null for a missing result as well as for one of another class, so the
        // check below covers both.
        auto result = std::dynamic_pointer_cast<MXKFetchCourseAuxiliaryInfoResultObject>(operation->resultObject());
        // The daemon's answer is outside input: an answer of another class
        // is logged and ignored rather than stopping the app.
        if (!result) {
          mxk_lessonaryGeneral().error("%{public}@: expected %@, got %@", self.description(),
                                       "MXKFetchCourseAuxiliaryInfoResultObject",
                                       operation->resultObject() ? operation->resultObject()->className() : "nothing");
          return;
        }
        // Keeps a copy, so the held info is separate from the operation's result. An answer
        // without info is stored as null and still announced, which lets the pipeline finish
        // loading with its defaults.
        auto info = result->auxiliaryInfo() ? result->auxiliaryInfo()->copy() : nullptr;
        self.setValueAnnouncing("auxiliaryInfo", self.auxiliaryInfo_, std::move(info));
      });
}

// Sets only the display mode in the request and leaves the zoom state unset. The operation is
// returned without being queued; the caller adds its targets and queues it.
std::shared_ptr<KXTRemoteTaskOperation> LVMCourseAuxiliaryInfoController::operationToUpdateDisplayMode(
    std::uint64_t displayMode) const {
  auto request = std::make_shared<MXKUpdateCourseAuxiliaryInfoRequest>();
  request->setCourseIdentifier(courseIdentifier_);
  request->setClassMemberDisplayMode(PFValue(displayMode));
  return daemonProxy()->operationForRequest(request);
}

std::shared_ptr<KXTRemoteTaskOperation> LVMCourseAuxiliaryInfoController::operationToUpdateZoomState(
    const std::shared_ptr<const MXKZoomableCollectionViewState>& zoomState) const {
  auto request = std::make_shared<MXKUpdateCourseAuxiliaryInfoRequest>();
  request->setCourseIdentifier(courseIdentifier_);
  // Sends a copy, so the request does not share the caller's state object. A null state is passed
  // on as null.
  request->setClassMemberCollectionViewZoomState(zoomState ? zoomState->copy() : nullptr);
  return daemonProxy()->operationForRequest(request);
}

const LVMObservableKeyTable& LVMCourseAuxiliaryInfoController::observableKeys() {
  using Controller = LVMCourseAuxiliaryInfoController;
  // Built on first use and shared by all controllers of this class.
  static const LVMObservableKeyTable table = LVMObservableKeyList<Controller>()
                                                 .key("auxiliaryInfo", &Controller::auxiliaryInfo)
                                                 .done("LVMCourseAuxiliaryInfoController");
  return table;
}

PFValue LVMCourseAuxiliaryInfoController::valueForKey(std::string_view key) const {
  // Looks in this class's own key table before asking the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}
