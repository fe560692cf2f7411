/*
 * Holds the students in one map by identifier and replaces that map whenever the daemon answers a
 * fetch. The factories construct the controller and then start it, which registers the observers
 * and sends the first request; later triggers go through the same fetch(). An answer comes back to
 * fetchDidFinish, which accepts it only from the operation in inFlight_. Changes to the map pass
 * through setStudentsByIdentifier, so observers are told of them.
 */
#include "MentorixKit/client/MXKStudentsController.h"

#include <algorithm>

#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKControllerFetching.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"

std::shared_ptr<MXKStudentsController> MXKStudentsController::initWithDaemonProxyCourseIdentifierStudentIdentifiers(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier,
    MXKStringList studentIdentifiers) {
  // start() takes a weak reference to the controller, so a shared_ptr must own it first; that is
  // why the constructor does not start it. A controller built with the constructor alone has no
  // observers and has sent no fetch.
  auto controller = std::make_shared<MXKStudentsController>(std::move(daemonProxy), std::move(courseIdentifier),
                                                            std::move(studentIdentifiers));
  controller->start();
  return controller;
}

std::shared_ptr<MXKStudentsController> MXKStudentsController::initWithDaemonProxy(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  return initWithDaemonProxyCourseIdentifierStudentIdentifiers(std::move(daemonProxy), nullptr,
                                                              std::vector<std::string>{});
}

MXKStudentsController::MXKStudentsController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy,
                                             FWFControlGroupIdentifierRef courseIdentifier,
                                             MXKStringList studentIdentifiers)
    : MXKRemoteObjectController(std::move(daemonProxy)),
      courseIdentifier_(std::move(courseIdentifier)),
      studentIdentifiers_(std::move(studentIdentifiers)) {}

MXKStudentsController::~MXKStudentsController() {
  if (inFlight_) inFlight_->cancel();
}

void MXKStudentsController::start() {
  // The block is kept by the observers after this call returns. A strong capture could keep the
  // controller alive for as long as they stay registered.
  auto weakSelf = weakAs<MXKStudentsController>();
  auto refetch = [weakSelf](const PFNotification&) {
    if (auto self = weakSelf.lock()) self->fetch();
  };
  // Observing before the first fetch means that a change announced while that fetch is under way
  // starts another one.
  auto& center = PFNotificationCenter::defaultCenter();
  observations_.push_back(center.addObserverForName(MXKCoursesDidChangeNotificationName, daemonProxy(), nullptr, refetch));
  observations_.push_back(center.addObserverForName(MXKStudentsDidChangeNotificationName, daemonProxy(), nullptr, refetch));
  fetch();
}

void MXKStudentsController::setStudentIdentifiers(MXKStringList identifiers) {
  PF_ASSERT_MAIN_THREAD();
  // The order of the list counts: the same identifiers in another order are a different list and
  // cause a fetch.
  if (identifiers == studentIdentifiers_) return;
  studentIdentifiers_ = std::move(identifiers);
  if (studentIdentifiers_) {
    // Works on a copy so that the setter still sees the old map. With students a, b and c held and
    // a new list of b and d, b stays at once and d can only come with the fetch. Without a list
    // nothing is removed here.
    auto narrowed = studentsByIdentifier_;
    std::erase_if(narrowed, [this](const auto& entry) {
      return std::find(studentIdentifiers_->begin(), studentIdentifiers_->end(), entry.first) == studentIdentifiers_->end();
    });
    // Entries were only erased, so an equal size means an equal map and nothing to announce.
    if (narrowed.size() != studentsByIdentifier_.size()) setStudentsByIdentifier(std::move(narrowed));
  }
  fetch();
}

std::vector<std::shared_ptr<MXKStudent>> MXKStudentsController::students() const {
  std::vector<std::shared_ptr<MXKStudent>> students;
  for (const auto& [identifier, student] : studentsByIdentifier_) students.push_back(student);
  return students;
}

std::shared_ptr<MXKStudent> MXKStudentsController::studentWithIdentifier(const std::string& identifier) const {
  auto it = studentsByIdentifier_.find(identifier);
  return it == studentsByIdentifier_.end() ? nullptr : it->second;
}

void MXKStudentsController::fetch() {
  PF_ASSERT_MAIN_THREAD();
  if (inFlight_) inFlight_->cancel();
  auto request = std::make_shared<MXKFetchStudentsRequest>();
  request->setCourseIdentifier(courseIdentifier_);
  request->setStudentIdentifiers(studentIdentifiers_);
  // The returned operation is what fetchDidFinish compares against, so it must be stored for each
  // fetch.
  inFlight_ = mxk_sendControllerRequest<MXKStudentsController>(
      *this, request, [](MXKStudentsController& self, const std::shared_ptr<KXTOperation>& operation) {
        self.fetchDidFinish(operation);
      });
}

void MXKStudentsController::fetchDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // A cancelled fetch may still finish after its successor was stored. Without this check its
  // error would empty the map and its reset would drop the newer operation.
  if (operation != inFlight_) return;
  inFlight_.reset();
  if (auto error = operation->error()) {
    mxk_lessonaryGeneral().info("%{public}@: Failed to fetch students %{public}@", description(),
                                error->verboseDescription());
    // A failed fetch leaves no students rather than the earlier ones, until a later fetch
    // succeeds.
    setStudentsByIdentifier({});
    return;
  }
  // A result of another type, or one without a map, counts as no students. Null records are left
  // out.
  auto result = std::dynamic_pointer_cast<MXKFetchStudentsResultObject>(operation->resultObject());
  std::map<std::string, std::shared_ptr<MXKStudent>> students;
  if (result && result->studentsByIdentifier())
    for (const auto& [identifier, student] : *result->studentsByIdentifier())
      if (student) students[identifier] = student;
  // Both counts are taken before the setter replaces the old map and takes over the new one. The
  // subtraction is unsigned, so it runs only when the number fell: from 5 to 3 logs 2.
  const std::size_t oldCount = studentsByIdentifier_.size();
  const std::size_t newCount = students.size();
  setStudentsByIdentifier(std::move(students));
  if (newCount < oldCount)
    mxk_lessonaryGeneral().info("There are %{public}@ fewer students after the update",
                                std::to_string(oldCount - newCount));
}

void MXKStudentsController::setStudentsByIdentifier(std::map<std::string, std::shared_ptr<MXKStudent>> students) {
  setValueAnnouncing("studentsByIdentifier", studentsByIdentifier_, std::move(students));
}

PFValue MXKStudentsController::valueForKey(std::string_view key) const {
  // Either key yields the number of students, not the records; those come from the accessors.
  if (key == "studentsByIdentifier" || key == "students")
    return PFValue(static_cast<std::int64_t>(studentsByIdentifier_.size()));
  return PFObservable::valueForKey(key);
}

std::set<std::string> MXKStudentsController::keyPathsForValuesAffectingKey(std::string_view key) const {
  // "students" has no storage of its own, so a change announced for the map must count as a change
  // of it too.
  if (key == "students") return {"studentsByIdentifier"};
  return {};
}
