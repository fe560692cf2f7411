#pragma once
// The school directory as the teacher daemon sees it: the roster of the
// signed-in teacher, the sites the teacher may manage, the student and
// teacher directories, and edits of the directory's classes.
//
// Observable keys (announced on the main thread): "roster",
// "populated" (isPopulated) and "locationsWithManagePermissions".
// Everything is main-thread only; completions run on the main thread, on a
// later turn of the run loop, never inside the call that takes them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObservable.h"
#include "platform/lessonarykit/vsm/LSKVSMCourseCreateProperties.h"
#include "platform/lessonarykit/vsm/LSKVSMCourseUpdateProperties.h"
#include "platform/lessonarykit/vsm/LSKVSMLocation.h"
#include "platform/lessonarykit/vsm/LSKVSMRoster.h"
#include "platform/lessonarykit/vsm/LSKVSMUserDirectory.h"
#include "platform/lessonarykit/vsm/LSKVSMUserFetcher.h"

class LSKVSMRosterProviding : public PFObservable {
 public:
  using Completion = std::function<void(PFErrorRef error)>;

  // The current roster; empty when the directory has none.
  virtual LSKVSMRosterRef roster() const = 0;
  // Whether the directory's data are present.
  virtual bool isPopulated() const = 0;
  virtual std::vector<LSKVSMLocationRef> locationsWithManagePermissions() const = 0;

  // The students, or the teachers, of the given sites; all of them when
  // `locationIDs` is missing.
  virtual LSKVSMUserDirectoryRef studentDirectoryForLocationIDs(
      const std::optional<std::vector<std::string>>& locationIDs) = 0;
  virtual LSKVSMUserDirectoryRef mentorixDirectoryForLocationIDs(
      const std::optional<std::vector<std::string>>& locationIDs) = 0;
  // Empty when the directory cannot look users up.
  virtual LSKVSMUserFetcherRef userFetcher() = 0;

  virtual void createCourseWithPropertiesCompletion(const LSKVSMCourseCreatePropertiesRef& properties,
                                                    Completion completion) = 0;
  virtual void updateCourseWithIdentifierPropertiesCompletion(const std::string& identifier,
                                                              const LSKVSMCourseUpdatePropertiesRef& properties,
                                                              Completion completion) = 0;
  virtual void removeCourseWithIdentifierCompletion(const std::string& identifier, Completion completion) = 0;
  // Reads the directory again.
  virtual void refresh() = 0;
  // Adds device certificates (DER) that a student's device presented to the
  // ones the directory trusts for that student.
  [[nodiscard]] virtual bool ingestCertificatesForTrustedUserIdentifier(const std::vector<PFData>& certificates,
                                                          const std::string& trustedUserIdentifier,
                                                          PFErrorRef* error) = 0;
};

using LSKVSMRosterProvidingRef = std::shared_ptr<LSKVSMRosterProviding>;
