#pragma once
// What the catalog controller needs of the school-directory side: the
// directory's catalog (observable under "catalog"), whether its data has
// arrived, and the class edits that go through the directory. The
// school-directory catalog controller implements it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKLocationProviding.h"
#include "MentorixKit/catalog/MXKUserDirectoryProviding.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObservable.h"

class LSKCertificate;
class MXKCourse;
class MXKCourseCatalog;
class MXKVSMUserFetcherBackedStudentFetcher;

class MXKVSMCourseCatalogSource : public PFObservable {
 public:
  using Completion = std::function<void(PFErrorRef error)>;

  virtual std::shared_ptr<MXKCourseCatalog> catalog() const = 0;
  virtual bool hasPopulatedVSMData() const = 0;
  // Why the data has not arrived, when the source knows; nothing otherwise.
  virtual PFErrorRef populationError() const { return nullptr; }
  virtual void addCourseToVSM(const std::shared_ptr<MXKCourse>& course, Completion completion) = 0;
  virtual void updateExistingCourseWithCourse(const std::shared_ptr<MXKCourse>& existing,
                                              const std::shared_ptr<MXKCourse>& course, Completion completion) = 0;
  virtual void removeCourseFromVSM(const std::shared_ptr<MXKCourse>& course, Completion completion) = 0;
  // The credentials of a directory class.
  virtual MXKCredentialAccessSessionRef credentialAccessSessionForCourseWithIdentifier(
      const FWFControlGroupIdentifierRef& courseIdentifier) = 0;
  // Hands a student's device certificates to the directory.
  [[nodiscard]] virtual bool ingestCertificatesForStudentIdentifier(
      const std::vector<std::shared_ptr<LSKCertificate>>& certificates, const std::string& studentIdentifier,
      PFErrorRef* error) = 0;
  // The directory's people and the sites the teacher may manage, for
  // directory search; nothing by default.
  virtual MXKUserDirectoryProvidingRef userDirectoryProvider() const { return nullptr; }
  virtual MXKLocationProvidingRef locationProvider() const { return nullptr; }
  // The school's name, and students looked up by identifier; nothing by default.
  virtual std::optional<std::string> organizationName() const { return std::nullopt; }
  virtual std::shared_ptr<MXKVSMUserFetcherBackedStudentFetcher> studentFetcher() const { return nullptr; }
};
