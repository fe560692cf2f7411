#pragma once
// The app row of an open-app action and the "Open App" menu it opens: the
// apps known to be installed on student devices, by name, in a Slatex and a
// Deskon segment, searchable, the current app checked. The menu follows the
// agenda application provider: every set it publishes replaces the rows; a
// spinner shows until the first apps arrive, then a segment without apps
// says "Connect to a student to load applications". Main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/actions/LVMAgendaActionMetadata.h"
#include "LessonaryViewModelKit/agenda_actions/rows/LVMNavigableDetailViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuViewModel.h"
#include "MentorixKit/client/MXKAgendaApplicationProvider.h"
#include "platform/publish/AnyCancellable.h"

// Desktop build: "App" and the app's name; elsewhere the name alone.
class LVMActionOpenAppViewModel : public LVMNavigableDetailViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMActionOpenAppViewModel(LVMOpenAppMetadata openAppMetadata);
  const LVMOpenAppMetadata& openAppMetadata() const { return openAppMetadata_; }

 private:
  LVMOpenAppMetadata openAppMetadata_;
};

class LVMActionOpenAppSecondaryMenuItemViewModel : public LVMSecondaryMenuItemViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  // `segment` is the title of the segment the row shows in.
  LVMActionOpenAppSecondaryMenuItemViewModel(const MXKApplicationRef& app, const std::string& segment, bool isSelected);
  const LVMOpenAppMetadata& openAppMetadata() const { return openAppMetadata_; }

 private:
  LVMOpenAppMetadata openAppMetadata_;
};

class LVMActionOpenAppSecondaryMenuViewModel : public LVMSecondaryMenuViewModel {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  struct Segment {
    std::string title;
    std::uint64_t platform;
  };
  using AppsByPlatform = std::map<std::uint64_t, std::vector<MXKApplicationRef>>;

  // Already following the application list.
  static std::shared_ptr<LVMActionOpenAppSecondaryMenuViewModel> make(std::optional<std::string> currentAppBundleId);
  // Use make().
  explicit LVMActionOpenAppSecondaryMenuViewModel(std::optional<std::string> currentAppBundleId);

  static const std::vector<Segment>& segments();
  // By name (Unicode scalars of the normalised names, capitals first; equal
  // names keep the set's order), split by platform; other platforms left out.
  static AppsByPlatform cachedAppsByPlatform(const MXKApplicationSet& applications);
  // One section of every row, Slatex first; none without rows.
  Sections sectionsFor(const AppsByPlatform& map) const;
  const std::optional<std::string>& currentAppBundleId() const { return currentAppBundleId_; }

 private:
  std::optional<std::string> currentAppBundleId_;
  std::vector<pub::AnyCancellable> subscriptions_;
};
