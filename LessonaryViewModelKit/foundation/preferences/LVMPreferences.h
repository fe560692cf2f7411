#pragma once
// The view models' six pieces of user state, each a typed preference over
// one key of the user-defaults store of MXK::P(), read and written at each
// access (no cache). No default is registered: an unset key, or one holding
// something that does not read as the preference's type, reads as empty,
// and each reader keeps its own initial state then.
//
//   homeSidebarSelection  "homeSidebarSelection"  string "courses"/"agendas"
//   homeSidebarWidth      "homeSidebarWidth"      number > 0, desktop build only
//   allowsAgendaEviction  "allowsAgendaEviction"  boolean
//   agendaEditorPathsByWindowPersistentIdentifier  (same key)  dictionary of strings
//   agendaBrowserSortDescriptor  "agendaBrowserSortDescriptor"  {"key", "ascending"}
//   agendaBrowserViewMode "agendaBrowserViewMode" integer 0 grid, 1 list
//
// Writing a value equal to the stored one writes nothing; writing empty
// removes the key. A width the validators refuse is not written and leaves
// the stored one. Main thread.

#include <map>
#include <memory>
#include <string>

#include "LessonaryViewModelKit/foundation/preferences/LVMAgendaBrowserViewMode.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMHomeSidebarItemID.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMPreference.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMStoredSortDescriptor.h"
#include "platform/foundation/PFObject.h"

class LVMPreferences : public PFObject {
 public:
  using Paths = std::map<std::string, std::string>;

  // Builds the six preferences; touches neither the store nor the primitives.
  LVMPreferences();

  const std::shared_ptr<LVMPreference<LVMHomeSidebarItemID>>& homeSidebarSelection() const { return homeSidebarSelection_; }
  const std::shared_ptr<LVMPreference<double>>& homeSidebarWidth() const { return homeSidebarWidth_; }
  const std::shared_ptr<LVMPreference<bool>>& allowsAgendaEviction() const { return allowsAgendaEviction_; }
  const std::shared_ptr<LVMPreference<Paths>>& agendaEditorPathsByWindowPersistentIdentifier() const {
    return agendaEditorPaths_;
  }
  // The last two may be replaced by other preference objects.
  const std::shared_ptr<LVMPreference<LVMStoredSortDescriptor>>& agendaBrowserSortDescriptor() const {
    return agendaBrowserSortDescriptor_;
  }
  void setAgendaBrowserSortDescriptor(std::shared_ptr<LVMPreference<LVMStoredSortDescriptor>> preference);
  const std::shared_ptr<LVMPreference<LVMAgendaBrowserViewMode>>& agendaBrowserViewMode() const {
    return agendaBrowserViewMode_;
  }
  void setAgendaBrowserViewMode(std::shared_ptr<LVMPreference<LVMAgendaBrowserViewMode>> preference);

 private:
  std::shared_ptr<LVMPreference<LVMHomeSidebarItemID>> homeSidebarSelection_;
  std::shared_ptr<LVMPreference<double>> homeSidebarWidth_;
  std::shared_ptr<LVMPreference<bool>> allowsAgendaEviction_;
  std::shared_ptr<LVMPreference<Paths>> agendaEditorPaths_;
  std::shared_ptr<LVMPreference<LVMStoredSortDescriptor>> agendaBrowserSortDescriptor_;
  std::shared_ptr<LVMPreference<LVMAgendaBrowserViewMode>> agendaBrowserViewMode_;
};

using LVMPreferencesRef = std::shared_ptr<LVMPreferences>;
