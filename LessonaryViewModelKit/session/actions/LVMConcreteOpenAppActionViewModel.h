#pragma once
// The open-app sheet: the applications installed on the selected students'
// devices (recently opened ones first, a search by name), the chosen row,
// and the lock-into-the-app switch (all-Slatex classes only). The perform
// button is enabled exactly while a row is chosen; the request opens the
// chosen app, or opens and locks the students into it. The rows arrive from
// the shared installed-application cache as each group of devices answers.
// Observable keys: observableKeys() in the .cpp; whether the lock switch
// is enabled follows the selection's local members. Main thread.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMConcreteOpenAppDataSource.h"
#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMRecentApplicationCalculator.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/members/selection/LVMSelectionBasedPropertyProviding.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteActionViewModel.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFIndexPath.h"

// Shared by every open-app sheet.
inline constexpr const char* MXKOpenAppViewModelDisplayModeKey = "MXKOpenAppViewModelDisplayModeKey";

class LVMConcreteOpenAppActionViewModel : public LVMConcreteActionViewModel {
 public:
  // Starts fetching the members' applications.
  static std::shared_ptr<LVMConcreteOpenAppActionViewModel> make(
      std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
      std::shared_ptr<LVMSelectionBasedPropertyProviding> selectionBasedPropertyProvider,
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);

  std::string title() const override;
  std::string finishButtonTitle() const override;
  bool shouldShowLockInApp() const { return platform() == LVMActionPlatform::Slatex; }
  std::string lockInAppButtonTitle() const;
  bool isLockInAppEnabled() const;
  const std::shared_ptr<LVMOpenAppDataSource>& applicationsDataSource() const { return dataSource_; }
  LVMApplicationViewModelRef selectedApplication() const;
  std::int64_t displayMode() const;
  void setDisplayMode(std::int64_t mode);
  bool lockInApp() const { return lockInApp_; }
  void setLockInApp(bool lock);
  const std::string& searchTerm() const { return searchTerm_; }
  void setSearchTerm(std::string term);
  const std::optional<PFIndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
  void setSelectedIndexPath(std::optional<PFIndexPath> indexPath);

  // The chosen app, marked recent; nothing without a choice.
  std::shared_ptr<KXTTaskRequest> request() override;
  // The chosen app where this computer is of the members' platform; the
  // action must be filtered to one platform first.
  LVMApplicationViewModelRef takeMeThereTooViewModel() const;
  std::shared_ptr<LVMTakeMeTooDestinationViewModel> takeMeThereTooDestination() const override;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

  LVMConcreteOpenAppActionViewModel(std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
                                    std::shared_ptr<LVMSelectionBasedPropertyProviding> selectionBasedPropertyProvider,
                                    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);

 protected:
  std::shared_ptr<LVMActionViewModel> copyWithClassMembers(std::vector<MXKClassMemberRef> members) const override;

 private:
  void fetchApplications();
  void integrateApplications(const std::vector<MXKApplicationRef>& applications);
  void rebuildDataSource();

  LVMRecentApplicationCalculator recents_;
  bool lockInApp_ = false;
  std::string searchTerm_;
  std::optional<PFIndexPath> selectedIndexPath_;
  std::shared_ptr<LVMOpenAppDataSource> dataSource_;
  std::shared_ptr<LVMSelectionBasedPropertyProviding> selectionProvider_;
  std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy_;
  LVMRecentApplicationCalculator::RowsByDescriptor rowsByDescriptor_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
