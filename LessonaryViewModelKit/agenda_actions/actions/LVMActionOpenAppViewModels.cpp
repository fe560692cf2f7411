/*
 * Shows the app of an open-app action and lets the teacher pick another from the apps the provider
 * publishes. Each published set is sorted by name, split by platform, turned into rows and put in
 * place of the earlier ones. Every row carries the title of its segment and the full metadata of
 * its app, so a choice needs no further lookup. The menu has to be created through make(), because
 * the constructor alone does not subscribe and would leave the spinner standing.
 */
#include "LessonaryViewModelKit/agenda_actions/actions/LVMActionOpenAppViewModels.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "platform/foundation/PFStringServices.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Open App", "Open App"},
                                    {"Connect to a student to load applications",
                                     "Connect to a student to load applications"},
                                    {"App", "App"}});

namespace {

const std::string& openAppTitle() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Open App", "Title of the menu of apps an action can open."); });
  return text.value();
}

const std::string& connectPlaceholderText() {
  static LVMOncePerProcess<std::string> text([] {
    return LVMLocalizedString("Connect to a student to load applications",
                              "Shown while no student device has told which apps it has.");
  });
  return text.value();
}

const std::string& appRowText() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("App", "The app an action opens."); });
  return text.value();
}

using Item = LVMSecondaryMenuItemViewModel;

// The app must not be null. Its segment is named by title, so the string has to be exactly the one
// that segments() gives the menu.
Item::Options appRowOptions(const MXKApplicationRef& app, const std::string& segment, bool isSelected) {
  Item::Options options;
  options.searchSegment = segment;
  options.image = std::make_shared<Item::MenuImage>(Item::AppSource{app}, Item::Position::leading, Item::Color::defaultColor);
  options.description = app->name();
  options.isSelected = isSelected;
  return options;
}

LVMSecondaryMenuViewModel::Options appMenuOptions() {
  const bool desktop = lvm_isDeskonKestrix();
  // Read once, when the menu is made; apps that arrive later do not change the default segment
  // chosen below.
  const bool noTabletApps = LVM::WB()->agendaApplicationProvider()->studentTabrixApps().empty();
  LVMSecondaryMenuViewModel::Options options;
  options.title = openAppTitle();
  options.placeholder = LVMSecondaryMenuViewModel::PlaceholderSpinner{};
  using Type = LVMSecondaryMenuViewModel::SecondaryMenuType;
  options.type = desktop ? Type::navigablePopover : Type::fullScreen;
  options.style = desktop ? LVMSecondaryMenuViewModel::Style::plain : LVMSecondaryMenuViewModel::Style::insetGrouped;
  options.isSearchable = true;
  std::vector<std::string> titles;
  // Keeps the order of segments(), on which the default index below relies.
  for (const auto& segment : LVMActionOpenAppSecondaryMenuViewModel::segments()) titles.push_back(segment.title);
  options.segments = std::move(titles);
  // Index 1 is the Deskon segment. The desktop build starts there when no tablet app is known,
  // also when no app is known at all; one tablet app, or another build, gives 0, Slatex.
  options.defaultSegmentIndex = desktop && noTabletApps ? 1 : 0;
  return options;
}

}  // namespace

// The base is initialised first and copies what it needs from the metadata; only then is the
// metadata moved into the member.
LVMActionOpenAppViewModel::LVMActionOpenAppViewModel(LVMOpenAppMetadata openAppMetadata)
    : LVMNavigableDetailViewModel(
          lvm_isDeskonKestrix() ? appRowText() : openAppMetadata.name,
          lvm_isDeskonKestrix() ? std::optional<std::string>(openAppMetadata.name) : std::nullopt, std::nullopt,
          std::nullopt, openAppMetadata.app),
      openAppMetadata_(std::move(openAppMetadata)) {}

LVMActionOpenAppSecondaryMenuItemViewModel::LVMActionOpenAppSecondaryMenuItemViewModel(const MXKApplicationRef& app,
                                                                                       const std::string& segment,
                                                                                       bool isSelected)
    : LVMSecondaryMenuItemViewModel(appRowOptions(app, segment, isSelected)),
      openAppMetadata_{app->name(), app->bundleIdentifier(), app, app->platform()} {}

// Subscribing needs a weak pointer to the menu, which exists only once a shared pointer owns it,
// so this cannot happen in the constructor.
std::shared_ptr<LVMActionOpenAppSecondaryMenuViewModel> LVMActionOpenAppSecondaryMenuViewModel::make(
    std::optional<std::string> currentAppBundleId) {
  auto menu = LVMSecondaryMenuViewModel::make<LVMActionOpenAppSecondaryMenuViewModel>(std::move(currentAppBundleId));
  // The menu holds the subscription and the subscription holds this closure; a strong pointer here
  // would close the circle and keep the menu alive.
  std::weak_ptr<LVMActionOpenAppSecondaryMenuViewModel> weak = menu;
  menu->subscriptions_.push_back(
      LVM::WB()->agendaApplicationProvider()->applicationsPublisher().sink([weak](const MXKApplicationSet& apps) {
        auto self = weak.lock();
        if (!self) return;
        auto sections = self->sectionsFor(cachedAppsByPlatform(apps));
        // An empty set leaves the placeholder as it is, so the spinner stays until a set with apps
        // has come. After that the text remains, even if a later set is empty.
        if (!apps.empty()) self->setPlaceholder(PlaceholderText{connectPlaceholderText()});
        self->updateSections(std::move(sections));
      }));
  return menu;
}

LVMActionOpenAppSecondaryMenuViewModel::LVMActionOpenAppSecondaryMenuViewModel(
    std::optional<std::string> currentAppBundleId)
    : LVMSecondaryMenuViewModel(appMenuOptions()), currentAppBundleId_(std::move(currentAppBundleId)) {}

// The position is the segment's index in the menu, the title ties rows to it, and the number is
// the app platform it stands for.
const std::vector<LVMActionOpenAppSecondaryMenuViewModel::Segment>& LVMActionOpenAppSecondaryMenuViewModel::segments() {
  static LVMOncePerProcess<std::vector<Segment>> segments([] {
    return std::vector<Segment>{{LVMLocalizedString("Slatex", "Segment of the apps of the students' tablets."), 1},
                                {LVMLocalizedString("Deskon", "Segment of the apps of the students' computers."), 2}};
  });
  return segments.value();
}

LVMActionOpenAppSecondaryMenuViewModel::AppsByPlatform LVMActionOpenAppSecondaryMenuViewModel::cachedAppsByPlatform(
    const MXKApplicationSet& applications) {
  // A plain comparison of the normalised names: capitals before small letters,
  // no locale rules.
  std::vector<std::pair<std::string, MXKApplicationRef>> keyed;
  // Null entries are dropped here, so the code below may dereference every app. The key is
  // computed once per app rather than at each comparison.
  for (const auto& app : applications)
    if (app) keyed.emplace_back(PFFoldedString(app->name(), {.caseInsensitive = false}), app);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  AppsByPlatform map;
  // Sorting before the split leaves each list in order. On platforms 1, 2 and 1, "beta", "Alpha"
  // and "Gamma" become 1: Gamma, beta and 2: Alpha. A platform without apps gets no entry at all.
  for (const auto& [key, app] : keyed)
    if (app->platform() == 1 || app->platform() == 2) map[app->platform()].push_back(app);
  return map;
}

LVMSecondaryMenuViewModel::Sections LVMActionOpenAppSecondaryMenuViewModel::sectionsFor(const AppsByPlatform& map) const {
  std::vector<std::shared_ptr<Item>> rows;
  // Walks the segments, not the map, so the order of the rows follows that of the segments.
  for (const auto& segment : segments()) {
    auto apps = map.find(segment.platform);
    if (apps == map.end()) continue;
    // The mark goes by bundle identifier alone, so an app present on both platforms is checked in
    // both segments.
    for (const auto& app : apps->second)
      rows.push_back(std::make_shared<LVMActionOpenAppSecondaryMenuItemViewModel>(
          app, segment.title, currentAppBundleId_ && *currentAppBundleId_ == app->bundleIdentifier()));
  }
  // No section at all, rather than one without rows, when there is nothing to list.
  if (rows.empty()) return {};
  return {std::make_shared<LVMSecondaryMenuSectionViewModel>(std::nullopt, std::move(rows))};
}
