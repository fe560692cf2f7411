#pragma once
// The school-directory roster provider over the school's roster file (see
// LSKVSMRosterFile.h for the format). The file is read when the provider is
// made and on refresh(); with no file the directory is not populated, and a
// file that cannot be read or breaks the format is logged and leaves the
// directory not populated.
//
// Class edits and certificate ingestion change the school's own copy: the
// provider edits the document, checks it like a read file, writes it
// atomically and only then shows the new roster. A failed write leaves
// everything as it was.
//
// Main thread only. Make it with std::make_shared (its user fetcher is the
// provider itself).

#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterFile.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterProviding.h"
#include "platform/lessonarykit/vsm/LSKVSMUserFetcher.h"

class LSKVSMFileRosterProvider : public PFObject, public LSKVSMRosterProviding, public LSKVSMUserFetcher {
 public:
  explicit LSKVSMFileRosterProvider(std::string rosterPath);

  const std::string& rosterPath() const { return path_; }
  // Why the last read left the directory not populated; empty after a good
  // read and when there was no file.
  PFErrorRef lastReadError() const { return lastReadError_; }

  LSKVSMRosterRef roster() const override;
  bool isPopulated() const override { return contents_ != nullptr; }
  // The sites marked "manage", in file order.
  std::vector<LSKVSMLocationRef> locationsWithManagePermissions() const override;

  // People with the student (or teacher) role who belong to one of the
  // given sites; every such person when `locationIDs` is missing. Empty
  // directories when the roster is not populated.
  LSKVSMUserDirectoryRef studentDirectoryForLocationIDs(
      const std::optional<std::vector<std::string>>& locationIDs) override;
  LSKVSMUserDirectoryRef mentorixDirectoryForLocationIDs(
      const std::optional<std::vector<std::string>>& locationIDs) override;
  LSKVSMUserFetcherRef userFetcher() override;

  void createCourseWithPropertiesCompletion(const LSKVSMCourseCreatePropertiesRef& properties,
                                            LSKVSMRosterProviding::Completion completion) override;
  void updateCourseWithIdentifierPropertiesCompletion(const std::string& identifier,
                                                      const LSKVSMCourseUpdatePropertiesRef& properties,
                                                      LSKVSMRosterProviding::Completion completion) override;
  void removeCourseWithIdentifierCompletion(const std::string& identifier,
                                            LSKVSMRosterProviding::Completion completion) override;
  void refresh() override;
  [[nodiscard]] bool ingestCertificatesForTrustedUserIdentifier(const std::vector<PFData>& certificates,
                                                  const std::string& trustedUserIdentifier,
                                                  PFErrorRef* error) override;

  // Looks people up among everyone in the roster.
  void fetchVSMUsersWithIdentifiersCompletion(const std::vector<std::string>& identifiers,
                                              LSKVSMUserFetcher::Completion completion) override;

  PFValue valueForKey(std::string_view key) const override;

 private:
  using Edit = std::function<PFErrorRef(const LSKVSMRosterContents& contents, PFValue& document)>;

  LSKVSMUserDirectoryRef directoryForRole(LSKVSMRosterUser::Role role,
                                          const std::optional<std::vector<std::string>>& locationIDs) const;
  // Applies `edit` to a copy of the document, then checks, writes and shows it.
  PFErrorRef applyEdit(const Edit& edit);
  // Runs an edit on a later turn of the run loop and reports it there.
  void performEdit(Edit edit, LSKVSMRosterProviding::Completion completion);
  void setContents(LSKVSMRosterContentsRef contents);

  std::string path_;
  LSKVSMRosterContentsRef contents_;
  PFErrorRef lastReadError_;
};
