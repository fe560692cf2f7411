#pragma once
// A school directory answered from memory: no roster and no user fetcher,
// always populated, the sites added with addManageableLocation, and student
// and teacher directories that are each a new premade directory of the same
// 150 generated users. Used in place of the real directory under test.
// Class edits, refresh and certificate ingestion are not supported.

#include <memory>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterProviding.h"

class InMemoryVSMRosterProvider : public PFObject, public LSKVSMRosterProviding {
 public:
  InMemoryVSMRosterProvider() = default;

  // One per process, made on first use, never released.
  static const std::shared_ptr<InMemoryVSMRosterProvider>& sharedProvider();

  // A location equal to one already added (same identifier and name) is kept once.
  void addManageableLocation(const LSKVSMLocationRef& location);

  LSKVSMRosterRef roster() const override { return nullptr; }
  bool isPopulated() const override { return true; }
  std::vector<LSKVSMLocationRef> locationsWithManagePermissions() const override { return manageableLocations_; }
  LSKVSMUserDirectoryRef studentDirectoryForLocationIDs(
      const std::optional<std::vector<std::string>>& locationIDs) override;
  LSKVSMUserDirectoryRef mentorixDirectoryForLocationIDs(
      const std::optional<std::vector<std::string>>& locationIDs) override;
  LSKVSMUserFetcherRef userFetcher() override { return nullptr; }

  void createCourseWithPropertiesCompletion(const LSKVSMCourseCreatePropertiesRef& properties,
                                            Completion completion) override;
  void updateCourseWithIdentifierPropertiesCompletion(const std::string& identifier,
                                                      const LSKVSMCourseUpdatePropertiesRef& properties,
                                                      Completion completion) override;
  void removeCourseWithIdentifierCompletion(const std::string& identifier, Completion completion) override;
  void refresh() override;
  [[nodiscard]] bool ingestCertificatesForTrustedUserIdentifier(const std::vector<PFData>& certificates,
                                                                const std::string& trustedUserIdentifier,
                                                                PFErrorRef* error) override;

 private:
  std::vector<LSKVSMLocationRef> manageableLocations_;
};
