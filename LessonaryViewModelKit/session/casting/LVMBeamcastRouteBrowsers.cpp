/*
 * Polls for casting receivers and publishes them through setRoutes(), which announces only real
 * changes. The student browser sends update requests but takes its routes from an observation of
 * the class member, so request and result travel separately. The teacher-computer browser instead
 * runs a two-step fetch operation on each tick and takes the routes from its result. Both compare
 * a finished operation with the one they hold, so a late finish after a stop or restart is
 * ignored. Start and stop come in pairs, and repeating either does nothing.
 */
#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteBrowsers.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesResultObject.h"
#include "platform/lessonarykit/requests/LSKUpdatePickableBeamcastRoutesRequest.h"
#include "platform/lessonarykit/values/LSKDevice.h"

// Order and repeated entries are kept: an array with two equal dictionaries and a string gives two
// routes.
LVMBeamcastRoutes lvm_beamcastRoutesFromPropertyValue(const PFValue& value) {
  LVMBeamcastRoutes routes;
  if (const auto* array = value.arrayValue())
    for (const auto& entry : *array)
      if (const auto* dictionary = entry.dictionaryValue()) routes.push_back(std::make_shared<MXKBeamcastRoute>(*dictionary));
  return routes;
}

std::shared_ptr<KXTRemoteTaskOperation> lvm_fetchDevicePropertyOperation(LSKRequestPerformingProtocol& performer,
                                                                         const std::string& key) {
  return performer.operationForRequest(std::make_shared<LSKFetchDevicePropertiesRequest>(std::vector<std::string>{key}));
}

// Checks that each list lies within the other, so repeats do not count: {A, A} and {A} are the
// same set, and two empty lists are equal. A null entry makes the answer false, even for a list
// compared with itself. The cost grows with the product of the two sizes, which suits short lists.
bool lvm_isSameRouteSet(const LVMBeamcastRoutes& a, const LVMBeamcastRoutes& b) {
  auto contains = [](const LVMBeamcastRoutes& routes, const MXKBeamcastRoute& route) {
    return std::any_of(routes.begin(), routes.end(), [&](const auto& r) { return r && r->isEqual(route); });
  };
  auto within = [&](const LVMBeamcastRoutes& x, const LVMBeamcastRoutes& y) {
    return std::all_of(x.begin(), x.end(), [&](const auto& r) { return r && contains(y, *r); });
  };
  return within(a, b) && within(b, a);
}

const LVMObservableKeyTable& LVMBeamcastRouteBrowserBase::observableKeys() {
  using Browser = LVMBeamcastRouteBrowserBase;
  // Built once and shared by the browsers of both kinds, as the key belongs to their common base.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Browser>().key("routes", &Browser::routes).done("LVMBeamcastRouteBrowserBase");
  return table;
}

PFValue LVMBeamcastRouteBrowserBase::valueForKey(std::string_view key) const {
  // Keys missing from the table fall through to the general lookup of PFObservable.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMBeamcastRouteBrowserBase::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  // No key depends on another: setRoutes() announces "routes" itself.
  return {};
}

void LVMBeamcastRouteBrowserBase::setRoutes(std::optional<LVMBeamcastRoutes> routes) {
  // Nothing and an empty set are different states, so going from one to the other is announced,
  // while {A, B} followed by {B, A} is not. In the second case the old route objects stay in
  // place.
  if (routes.has_value() == routes_.has_value() && (!routes || lvm_isSameRouteSet(*routes, *routes_))) return;
  setValueAnnouncing("routes", routes_, std::move(routes));
}

// ---------------------------------------------------------------------------
// One student device

LVMConcreteStudentBeamcastRouteBrowser::LVMConcreteStudentBeamcastRouteBrowser(
    MXKClassMemberRef classMember, double updateFrequency, std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy)
    : classMember_(std::move(classMember)), updateFrequency_(updateFrequency), daemonProxy_(std::move(daemonProxy)) {
  PF_PARAMETER_ASSERT(classMember_ != nullptr);
  PF_PARAMETER_ASSERT(daemonProxy_ != nullptr);
  PF_ASSERT(updateFrequency_ >= 0, "Update frequency must be nonnegative");
}

// Timer and observation callbacks hold the browser weakly, so they do not keep it alive; this ends
// the work still pending. Unlike a stop, it announces no change of the routes.
LVMConcreteStudentBeamcastRouteBrowser::~LVMConcreteStudentBeamcastRouteBrowser() {
  if (routesObservation_) routesObservation_->cancel();
  if (pollTimer_) pollTimer_->cancel();
  if (inFlightOperation_) inFlightOperation_->cancel();
}

void LVMConcreteStudentBeamcastRouteBrowser::startBrowsingForBeamcastRoutes() {
  if (isBrowsing()) return;
  setRoutes(LVMBeamcastRoutes{});
  // Must come before the observation is added: the initial option delivers the current value at
  // once, and updateRoutes() ignores it unless browsing is on.
  setBrowsing(true);
  auto weak = weakAs<LVMConcreteStudentBeamcastRouteBrowser>();
  routesObservation_ = classMember_->addObserver("pickableBeamcastRoutes", PFKeyValueObservingOptionInitial,
                                                 [weak](const PFKeyValueChange&) {
                                                   if (auto self = weak.lock()) self->updateRoutes();
                                                 });
  sendUpdateRequest();
}

void LVMConcreteStudentBeamcastRouteBrowser::updateRoutes() {
  // The check keeps a late change from putting routes back after a stop, when they must be
  // nothing.
  if (isBrowsing()) setRoutes(classMember_->pickableBeamcastRoutes());
}

void LVMConcreteStudentBeamcastRouteBrowser::sendUpdateRequest() {
  // The timer that led here has fired, so its handle is dropped; on the first call there is none.
  pollTimer_ = nullptr;
  auto request = std::make_shared<MXKStudentDevicePairRequest>();
  // The identifier is read from the member for each request, so a poll uses the value the member
  // has at that time.
  request->setStudentDevicePairIdentifier(classMember_->studentDevicePairIdentifier());
  request->setRemoteRequest(std::make_shared<LSKUpdatePickableBeamcastRoutesRequest>());
  inFlightOperation_ = daemonProxy_->operationForRequest(request);
  // The finish handler is attached before the operation is queued, so that even a very quick
  // finish is seen.
  lvm_whenOperationFinished(*inFlightOperation_, *this, &LVMConcreteStudentBeamcastRouteBrowser::updateRequestDidFinish);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(inFlightOperation_);
}

void LVMConcreteStudentBeamcastRouteBrowser::updateRequestDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // Only the request in flight re-arms the poll: a cancelled one that ends
  // after a stop does not.
  if (operation != inFlightOperation_) return;
  // The outcome is not looked at, so an error delays nothing. The wait starts only now, which
  // makes the real period the request's duration plus updateFrequency_: with 1.0 s and a request
  // that takes 0.3 s, requests go out 1.3 s apart. Despite its name the value is an interval in
  // seconds.
  inFlightOperation_ = nullptr;
  auto weak = weakAs<LVMConcreteStudentBeamcastRouteBrowser>();
  pollTimer_ = PFRunLoop::main().scheduleTimer(updateFrequency_, [weak] {
    if (auto self = weak.lock()) self->sendUpdateRequest();
  });
}

void LVMConcreteStudentBeamcastRouteBrowser::stopBrowsingForBeamcastRoutes() {
  if (!isBrowsing()) return;
  // The sources of new routes are shut off before the routes are cleared, so none of them can fill
  // the set again. Dropping the operation also makes updateRequestDidFinish() ignore its late end,
  // so the poll is not re-armed.
  if (auto observation = std::move(routesObservation_)) observation->cancel();
  if (auto timer = std::move(pollTimer_)) timer->cancel();
  lvm_cancelAndDrop(inFlightOperation_);
  setRoutes(std::nullopt);
  setBrowsing(false);
}

// ---------------------------------------------------------------------------
// This computer's receivers

LVMFetchBeamcastRoutesOperation::LVMFetchBeamcastRoutesOperation(
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer)
    : requestPerformer_(std::move(requestPerformer)) {
  PF_PARAMETER_ASSERT(requestPerformer_ != nullptr);
}

// The update has to finish before the property is read, because the read would otherwise return
// what the daemon knew before looking again.
void LVMFetchBeamcastRoutesOperation::begin() {
  updateOperation_ = requestPerformer_->operationForRequest(std::make_shared<LSKUpdatePickableBeamcastRoutesRequest>());
  runChild(updateOperation_, &LVMFetchBeamcastRoutesOperation::updateDidFinish);
}

void LVMFetchBeamcastRoutesOperation::updateDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  updateOperation_ = nullptr;
  // A failed update ends the whole operation with its error; the property is not read.
  if (operation->error()) return endOperationWithError(operation->error());
  fetchOperation_ = lvm_fetchDevicePropertyOperation(*requestPerformer_, LSKDeviceAvailableBeamcastRoutesKey);
  runChild(fetchOperation_, &LVMFetchBeamcastRoutesOperation::fetchDidFinish);
}

void LVMFetchBeamcastRoutesOperation::fetchDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  fetchOperation_ = nullptr;
  if (operation->error()) return endOperationWithError(operation->error());
  auto result = std::dynamic_pointer_cast<LSKFetchDevicePropertiesResultObject>(operation->resultObject());
  // A success with a result of another type, or with none, breaks the request's contract and is
  // caught here, before the pointer is used.
  PF_ASSERT(result != nullptr, "expected %@, got %@", std::string("LSKFetchDevicePropertiesResultObject"),
            operation->resultObject() ? operation->resultObject()->className() : std::string("nil"));
  PFErrorRef readError;
  const PFValue value = result->valueForPropertyKey(LSKDeviceAvailableBeamcastRoutesKey, &readError);
  // The fetch can succeed as a whole while this one property could not be read, so its own error
  // is checked too. Without an error, a value that is no array ends the operation successfully
  // with an empty set.
  if (readError) {
    lvm_lessonaryGeneral().error("Error reading device property %@: %{public}@",
                                 std::string(LSKDeviceAvailableBeamcastRoutesKey), PFVerboseDescription(readError));
    return endOperationWithError(readError);
  }
  endOperationWithResultObject(std::make_shared<LVMBeamcastRouteSet>(lvm_beamcastRoutesFromPropertyValue(value)));
}

void LVMFetchBeamcastRoutesOperation::dropChildren() {
  lvm_cancelAndDrop(updateOperation_);
  lvm_cancelAndDrop(fetchOperation_);
}

LVMConcreteMentorixBeamcastRouteBrowser::LVMConcreteMentorixBeamcastRouteBrowser(double updateFrequency)
    : LVMConcreteMentorixBeamcastRouteBrowser(updateFrequency, MXKStudentDaemonProxy::sharedProxy()) {}

LVMConcreteMentorixBeamcastRouteBrowser::LVMConcreteMentorixBeamcastRouteBrowser(
    double updateFrequency, std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer)
    : updateFrequency_(updateFrequency), requestPerformer_(std::move(requestPerformer)) {
  PF_ASSERT(updateFrequency_ >= 0, "Update frequency must be nonnegative");
  PF_PARAMETER_ASSERT(requestPerformer_ != nullptr);
}

LVMConcreteMentorixBeamcastRouteBrowser::~LVMConcreteMentorixBeamcastRouteBrowser() {
  if (timer_) timer_->cancel();
  if (fetchOperation_) fetchOperation_->cancel();
}

void LVMConcreteMentorixBeamcastRouteBrowser::startBrowsingForBeamcastRoutes() {
  using Self = LVMConcreteMentorixBeamcastRouteBrowser;
  // Off the main thread the same method is posted there and runs again from the top, so the
  // browsing state is checked and changed on one thread.
  if (!PFIsMainThread()) return lvm_postStepToMain(*this, &Self::startBrowsingForBeamcastRoutes);
  if (isBrowsing()) return;
  setRoutes(LVMBeamcastRoutes{});
  setBrowsing(true);
  // The first fetch comes one period after the start.
  scheduleTick();
}

void LVMConcreteMentorixBeamcastRouteBrowser::scheduleTick() {
  auto weak = weakAs<LVMConcreteMentorixBeamcastRouteBrowser>();
  timer_ = PFRunLoop::main().scheduleTimer(updateFrequency_, [weak] {
    auto self = weak.lock();
    if (!self || !self->isBrowsing()) return;
    // The next tick is set before the fetch, so the rhythm does not depend on how long a fetch
    // takes. With 0.5 s and a fetch that runs from 0.5 s to 1.7 s, the ticks at 1.0 s and 1.5 s
    // start nothing and the next fetch begins at 2.0 s.
    self->scheduleTick();
    self->fetchBeamcastRoutes();
  });
}

void LVMConcreteMentorixBeamcastRouteBrowser::fetchBeamcastRoutes() {
  // A running fetch is left to finish instead of being replaced; otherwise fetches slower than the
  // period would never deliver a result.
  if (fetchOperation_) return;
  fetchOperation_ = std::make_shared<LVMFetchBeamcastRoutesOperation>(requestPerformer_);
  lvm_whenOperationFinished(*fetchOperation_, *this, &LVMConcreteMentorixBeamcastRouteBrowser::fetchDidFinish);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetchOperation_);
}

void LVMConcreteMentorixBeamcastRouteBrowser::fetchDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  if (operation != fetchOperation_) return;
  fetchOperation_ = nullptr;
  // fetchBeamcastRoutes() is public and can be called while not browsing; its result is then
  // discarded, as the routes must stay nothing.
  if (!isBrowsing()) return;
  if (operation->error()) {
    lvm_lessonaryGeneral().error("Error fetching Beamcast routes: %{public}@", PFVerboseDescription(operation->error()));
    // The routes found earlier stay in place after a failure, and the tick already scheduled tries
    // again.
    return;
  }
  if (auto set = std::dynamic_pointer_cast<LVMBeamcastRouteSet>(operation->resultObject())) setRoutes(set->routes());
}

void LVMConcreteMentorixBeamcastRouteBrowser::stopBrowsingForBeamcastRoutes() {
  using Self = LVMConcreteMentorixBeamcastRouteBrowser;
  if (!PFIsMainThread()) return lvm_postStepToMain(*this, &Self::stopBrowsingForBeamcastRoutes);
  if (!isBrowsing()) return;
  if (auto timer = std::move(timer_)) timer->cancel();
  // With the member emptied, fetchDidFinish() no longer recognizes the cancelled operation and
  // leaves the routes alone.
  lvm_cancelAndDrop(fetchOperation_);
  setRoutes(std::nullopt);
  setBrowsing(false);
}
