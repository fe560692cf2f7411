/*
 * Runs a directory search as a long-lived task. Validation comes first, because the run casts the
 * request without checking it. The run then picks the sites to search, opens one iterator over
 * their directory and posts the session identifier. Later fetches are handed to that iterator,
 * which holds the position between pages. The operation does not end itself after a page;
 * cancelling ends it.
 */
#include "MentorixKit/catalog/MXKSearchDirectoryOperation.h"

#include <algorithm>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/catalog/MXKLocationProviding.h"
#include "MentorixKit/catalog/MXKRequestPerformerBackedUserDirectoryIterator.h"
#include "MentorixKit/catalog/MXKUserDirectoryProviding.h"
#include "MentorixKit/catalog/MXKActiveClassProviding.h"
#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"

bool MXKSearchDirectoryOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  if (!KXTTaskOperation::validateRequest(request, error)) return false;
  auto search = std::dynamic_pointer_cast<MXKSearchDirectoryRequest>(request);
  if (!search) return PFSetError(error, LSKInvalidParameterError("request"));
  if (search->pageSize() < 1) return PFSetError(error, LSKInvalidParameterError("pageSize"));
  return true;
}

void MXKSearchDirectoryOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  PF_ASSERT_MAIN_THREAD();
  auto search = std::static_pointer_cast<MXKSearchDirectoryRequest>(request);
  // A fresh identifier for each run, kept so that it can be matched with the one the client is
  // told.
  searchSessionID_ = PFUUID::UUID();

  auto* catalogController = &mxk_daemonCourseCatalogController();

  // Sites are chosen in order: the manageable ones, else the site of the request's course, else
  // that of the active class's course. If none is found this stays empty and the directory
  // provider receives no site list.
  std::optional<std::vector<std::string>> locationIDs;
  std::vector<std::string> manageable;
  if (auto provider = catalogController->locationProvider())
    for (const auto& location : provider->locations())
      if (location) manageable.push_back(location->identifier());
  if (!manageable.empty()) {
    locationIDs = std::move(manageable);
  } else {
    FWFControlGroupIdentifierRef courseIdentifier = search->courseIdentifier();
    if (!courseIdentifier)
      if (auto activeClass = mxk_daemonActiveClassIfAny()) courseIdentifier = activeClass->activeCourseIdentifier();
    if (courseIdentifier)
      if (auto course = catalogController->courseWithIdentifier(*courseIdentifier); course && course->location())
        locationIDs = std::vector<std::string>{course->location()->identifier()};
  }

  if (auto directoryProvider = catalogController->userDirectoryProvider())
    if (auto directory = directoryProvider->userDirectoryForLocationIDsSearchingForMentorixs(
            locationIDs, search->isSearchingForMentorixs())) {
      // A request for 500 gets pages of 200, one for 50 keeps 50. Validation has ruled out values
      // below 1, so the cast to an unsigned size cannot wrap.
      auto pageSize = std::min(search->pageSize(), kMaximumPageSize);
      userDirectoryIterator_ = directory->iteratorForSearchStringSortingGivenNameFirstPageSize(
          search->searchString(), search->isGivenNameSortedFirst(), static_cast<std::size_t>(pageSize));
    }

  // Posted last, so the iterator is already in place when a client answers with its first fetch.
  postNotificationWithName(MXKDirectorySearchSessionNotification,
                           {{MXKDirectorySearchSessionIdentifier, PFValue(*searchSessionID_)}});
}

void MXKSearchDirectoryOperation::fetchNextUsersWithCompletion(MXKUserDirectoryIterator::Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  if (!userDirectoryIterator_) {
    completion(std::vector<std::shared_ptr<MXKStudent>>{}, nullptr);
    return;
  }
  userDirectoryIterator_->fetchNextUsersWithCompletion(std::move(completion));
}

void MXKSearchDirectoryOperation::didCancel() {
  MXKMentorixTaskOperation::didCancel();
  auto operation = sharedAs<MXKSearchDirectoryOperation>();
  // Ending is left to a block on the main run loop; the captured pointer keeps the operation alive
  // until then, and the check skips one that has ended meanwhile.
  PFRunLoop::main().performBlock([operation] {
    if (operation->isExecuting()) operation->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}
