/*
 * Builds the row that names an action's target group and the menu that changes it. One constant
 * table of six status groups supplies identifiers, text keys and symbols; rows, icons and
 * descriptions are all looked up there by identifier. An identifier outside the table is either a
 * custom group, whose name the caller passes in, or falls back to the unknown text. The menu's
 * options are put together completely by a free function before the base class is constructed, so
 * the menu classes keep no state about the cache they were built from.
 */
#include "LessonaryViewModelKit/agenda_actions/actions/LVMActionGroupViewModels.h"

#include <algorithm>
#include <array>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/groups/LVMAgendaGroupsProvider.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "platform/foundation/PFStringServices.h"

// The first six keys reach LVMLocalizedString through kStatusGroups rather than as literals in
// this file, so a new status group needs its text in both places.
LVM_LOCALIZED_TABLE("Localizable", {{"All Students", "All Students"},
                                    {"Nearby", "Nearby"},
                                    {"Remote", "Remote"},
                                    {"Offline", "Offline"},
                                    {"Slatex", "Slatex"},
                                    {"Deskon", "Deskon"},
                                    {"Unknown", "Unknown"},
                                    {"Groups", "Groups"},
                                    {"Dynamic Groups", "Dynamic Groups"},
                                    {"Custom Groups", "Custom Groups"},
                                    {"Group", "Group"}});

namespace {

struct StatusGroup {
  const char* identifier;
  // A key for LVMLocalizedString, not text to show; statusGroupTexts() holds the shown form.
  const char* text;
  const char* symbol;
};

// The status groups an action may aim at, in menu order.
constexpr std::array<StatusGroup, 6> kStatusGroups{{
    {MXKSmartStudentGroupAllGroupIdentifier, "All Students", "person.2.fill"},
    {MXKSmartStudentGroupNearbyGroupIdentifier, "Nearby", "person.crop.square"},
    {MXKSmartStudentGroupRemoteGroupIdentifier, "Remote", "person.nimbra"},
    {MXKSmartStudentGroupOfflineGroupIdentifier, "Offline", "nimbra.slash"},
    {MXKSmartStudentGroupTabrixGroupIdentifier, "Slatex", "slatex"},
    {MXKSmartStudentGroupVarnixGroupIdentifier, "Deskon", "laptopcomputer"},
}};

// Compares contents, since the left side is a std::string. The pointer leads into the constant
// table, so it stays valid; null means that the identifier is not a status group.
const StatusGroup* statusGroup(const std::string& identifier) {
  for (const auto& group : kStatusGroups)
    if (identifier == group.identifier) return &group;
  return nullptr;
}

// Runs parallel to kStatusGroups: index 3 is "Offline" in both. The loop is bounded by the table
// while the result has its own size, so the 6 here must change together with the table's.
const std::array<std::string, 6>& statusGroupTexts() {
  static LVMOncePerProcess<std::array<std::string, 6>> texts([] {
    std::array<std::string, 6> out;
    for (std::size_t index = 0; index < kStatusGroups.size(); ++index)
      out[index] = LVMLocalizedString(kStatusGroups[index].text, "A status group of students an action can aim at.");
    return out;
  });
  return texts.value();
}

const std::string& groupsMenuTitle() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Groups", "Title of the menu of an action's target groups."); });
  return text.value();
}

const std::string& groupRowText() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Group", "The group of students an action aims at."); });
  return text.value();
}

using Item = LVMSecondaryMenuItemViewModel;
using Rows = std::vector<std::shared_ptr<Item>>;

// Works for both sorts of group. A custom group's identifier has no symbol, so its row simply
// keeps the image unset.
Item::Options groupRowOptions(bool isSelected, const std::string& groupId, const std::string& name) {
  Item::Options options;
  if (auto symbol = LVMActionStudentGroupSecondaryMenuItemViewModel::icon(groupId))
    options.image = std::make_shared<Item::MenuImage>(Item::IconSource{std::make_shared<Item::SystemIcon>(*symbol)},
                                                      Item::Position::leading, Item::Color::defaultColor);
  options.description = name;
  options.isSelected = isSelected;
  return options;
}

LVMSecondaryMenuViewModel::Options groupMenuOptions(const std::optional<std::string>& selected,
                                                    const LVMAgendaCustomGroupsRef& groups) {
  using Row = LVMActionStudentGroupSecondaryMenuItemViewModel;
  // Without a selection no row is marked, and a selected custom group that is absent from the
  // cache leaves the menu without a mark too.
  auto marked = [&](const std::string& identifier) { return selected && *selected == identifier; };
  Rows dynamic;
  // Passing no name makes the row look up its own status text from the identifier.
  for (const auto& group : kStatusGroups)
    dynamic.push_back(std::make_shared<Row>(marked(group.identifier), group.identifier, std::nullopt));

  LVMSecondaryMenuViewModel::Options options;
  options.title = groupsMenuTitle();
  options.sections.push_back(std::make_shared<LVMSecondaryMenuSectionViewModel>(
      LVMActionStudentGroupSecondaryMenuViewModel::dynamicGroupsSectionTitle(), std::move(dynamic)));
  // A null cache counts as an empty one.
  if (groups && !groups->groupsByName().empty()) {
    // Copied into a vector so that the entries can be sorted without touching the cache.
    std::vector<std::pair<std::string, LVMAgendaCustomGroups::Group>> entries(groups->groupsByName().begin(),
                                                                              groups->groupsByName().end());
    // Only Ascending counts as "before". Names that compare equal are then unordered, as the sort
    // requires, and keep the order in which the cache lists them.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return PFLocalizedStandardCompare(a.first, b.first) == PFComparisonResult::Ascending;
    });
    Rows custom;
    // The label is the map's key, while the mark and the later choice go by the group's
    // identifier.
    for (const auto& [name, group] : entries)
      custom.push_back(std::make_shared<Row>(marked(group->groupIdentifier()), group->groupIdentifier(), name));
    options.sections.push_back(std::make_shared<LVMSecondaryMenuSectionViewModel>(
        LVMActionStudentGroupSecondaryMenuViewModel::customGroupsSectionTitle(), std::move(custom)));
  }
  const bool desktop = lvm_isDeskonKestrix();
  using Type = LVMSecondaryMenuViewModel::SecondaryMenuType;
  // A plain popover, unlike the navigable one of the kind and app menus: no row here leads to a
  // further menu.
  options.type = desktop ? Type::popover : Type::fullScreen;
  options.style = desktop ? LVMSecondaryMenuViewModel::Style::plain : LVMSecondaryMenuViewModel::Style::insetGrouped;
  options.isCheckable = true;
  return options;
}

}  // namespace

LVMActionGroupViewModel::LVMActionGroupViewModel(std::optional<std::string> groupDescription)
    : LVMNavigableDetailViewModel(groupRowText(), std::move(groupDescription), std::nullopt, std::nullopt, nullptr) {}

// The base is initialised before the members, so groupId is read for the options first and moved
// only afterwards; the name is then read back from the finished base. The offline identifier
// without a description gives "Offline" with "nimbra.slash", an unlisted one gives "Unknown"
// without an image. An empty description still counts as given.
LVMActionStudentGroupSecondaryMenuItemViewModel::LVMActionStudentGroupSecondaryMenuItemViewModel(
    bool isSelected, std::string groupId, std::optional<std::string> customGroupDescription)
    : LVMSecondaryMenuItemViewModel(groupRowOptions(
          isSelected, groupId, customGroupDescription ? *customGroupDescription : dynamicGroupDescription(groupId))),
      groupIdentifier_(std::move(groupId)),
      groupName_(description()) {}

// The index found in the table picks the text from the parallel array, and the result refers to a
// stored string, not a copy.
const std::string& LVMActionStudentGroupSecondaryMenuItemViewModel::dynamicGroupDescription(const std::string& groupId) {
  for (std::size_t index = 0; index < kStatusGroups.size(); ++index)
    if (groupId == kStatusGroups[index].identifier) return statusGroupTexts()[index];
  return studentGroupUnknownDescription();
}

std::optional<std::string> LVMActionStudentGroupSecondaryMenuItemViewModel::icon(const std::string& groupId) {
  if (const auto* group = statusGroup(groupId)) return std::string(group->symbol);
  return std::nullopt;
}

const std::string& LVMActionStudentGroupSecondaryMenuItemViewModel::studentGroupUnknownDescription() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Unknown", "A group of students that is not known."); });
  return text.value();
}

LVMActionStudentGroupSecondaryMenuViewModel::LVMActionStudentGroupSecondaryMenuViewModel(
    const std::optional<std::string>& selectedGroupId, const LVMAgendaCustomGroupsRef& customGroupsCache)
    : LVMSecondaryMenuViewModel(groupMenuOptions(selectedGroupId, customGroupsCache)) {}

// Static, like the custom title below, because groupMenuOptions() needs it before any menu object
// exists.
const std::string& LVMActionStudentGroupSecondaryMenuViewModel::dynamicGroupsSectionTitle() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Dynamic Groups", "Section of the status groups of a class."); });
  return text.value();
}

const std::string& LVMActionStudentGroupSecondaryMenuViewModel::customGroupsSectionTitle() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Custom Groups", "Section of the groups the teacher made."); });
  return text.value();
}
