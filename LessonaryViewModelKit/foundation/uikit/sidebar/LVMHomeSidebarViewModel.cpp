/*
 * Builds the home sidebar's state from preferences and platform checks, and keeps its toolbar in
 * step with the teacher button. Creation runs in two steps: the constructor fills the values and
 * restores the stored selection, then make() starts the icon observer, which needs the sidebar
 * already held by a shared pointer. An icon change goes from the observer to the toolbar's
 * refresh, and the toolbar's builders read the icon back from the button. A selection goes to the
 * preferences first and to the publisher second.
 */
#include "LessonaryViewModelKit/foundation/uikit/sidebar/LVMHomeSidebarViewModel.h"

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMPreferences.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/sidebar/LVMActionableMentorixButtonViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNewNavigationToolbarViewModel.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMAppNameBridge.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKPreferences.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Classes", "Classes"}, {"Agendas", "Agendas"}});

using Sidebar = LVMHomeSidebarViewModel;
using Toolbar = LVMNewNavigationToolbarViewModel;

std::shared_ptr<Sidebar> LVMHomeSidebarViewModel::make(
    std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel) {
  auto sidebar = std::make_shared<Sidebar>(std::move(mentorixButtonViewModel));
  // Follows the icon after make_shared has returned, since weak_from_this() is still empty inside
  // the constructor. On this path the button view model must not be null, because it is
  // dereferenced at once.
  if (displaysMentorixButton()) sidebar->followMentorixButtonIcon();
  return sidebar;
}

// prefersLargeTitles_ and isHeaderVisible_ are derived from hidesNavigationBar_, so that member
// must stay declared before them in the class. With it true, large titles are off and the header
// is visible; with it false, the reverse.
LVMHomeSidebarViewModel::LVMHomeSidebarViewModel(
    std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel)
    : mentorixButtonViewModel_(std::move(mentorixButtonViewModel)),
      isEnabled_(MXK::WB()->service<MXKPreferences>()->agendasEnabled()),
      hidesNavigationBar_(lvm_isDeskonKestrix()),
      prefersLargeTitles_(!hidesNavigationBar_),
      isHeaderVisible_(hidesNavigationBar_),
      headerTitle_(appName()),
      items_{{Item::ID::courses, LVMLocalizedString("Classes", "Title of courses sidebar item"), "rectangle.grid.2x2"},
             {Item::ID::agendas, LVMLocalizedString("Agendas", "Title of agendas sidebar item"), "doc.on.doc"}} {
  // A stored value that names no item reads as nothing: the classes then.
  if (auto stored = LVM::WB()->preferences()->homeSidebarSelection()->value()) selectedItemID_.set(*stored);
}

LVMHomeSidebarViewModel::~LVMHomeSidebarViewModel() = default;

std::string LVMHomeSidebarViewModel::appName() { return LVMAppNameBridge::appName(); }

bool LVMHomeSidebarViewModel::displaysMentorixButton() {
  static LVMOncePerProcess<bool> displays([] { return !lvm_isDeskonKestrix(); });
  return displays.value();
}

void LVMHomeSidebarViewModel::followMentorixButtonIcon() {
  // The current icon comes at once, so the toolbar is made now.
  std::weak_ptr<Sidebar> weak = weak_from_this();
  // The initial option runs the block during this call, before the subscription is stored. The
  // weak capture keeps the stored subscription from holding its own sidebar alive.
  subscriptions_.push_back(mentorixButtonViewModel_->button()->addObserver(
      LVMMentorixButtonIconKey, PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew,
      [weak](const PFKeyValueChange&) {
        // Goes through the accessor on each change, so a toolbar set later is the one refreshed.
        if (auto sidebar = weak.lock()) sidebar->toolbarViewModel()->refresh();
      }));
}

const std::shared_ptr<Toolbar>& LVMHomeSidebarViewModel::toolbarViewModel() {
  if (!toolbarViewModel_) toolbarViewModel_ = makeToolbar();
  return toolbarViewModel_;
}

// Setting null drops the current toolbar, and the next read makes a new one.
void LVMHomeSidebarViewModel::setToolbarViewModel(std::shared_ptr<Toolbar> toolbar) {
  toolbarViewModel_ = std::move(toolbar);
}

std::shared_ptr<Toolbar> LVMHomeSidebarViewModel::makeToolbar() {
  // The sidebar owns the toolbar, so builders holding it strongly would form a cycle and neither
  // would be freed.
  std::weak_ptr<Sidebar> weak = weak_from_this();
  return std::make_shared<Toolbar>(Toolbar::Builders{
      .title = [] { return appName(); },
      .backButtonItem =
          [] {
            return std::make_shared<Toolbar::Item>("home.sidebar.back.button",
                                                   Toolbar::Item::TitledKind{appName(), std::nullopt,
                                                                             Toolbar::Item::Interaction::none()});
          },
      .rightItems =
          [weak] {
            if (!displaysMentorixButton()) return Toolbar::Items{};
            auto sidebar = weak.lock();
            std::shared_ptr<MXKImage> icon = sidebar ? sidebar->mentorixButtonViewModel_->button()->icon() : nullptr;
            // Without an icon, or once the sidebar is gone, the item stays in place with an empty
            // image.
            if (!icon) icon = MXKImages::emptyImage();
            auto press = Toolbar::Item::Interaction::selection([weak] {
              if (auto sidebar = weak.lock()) sidebar->mentorixButtonViewModel_->select();
            });
            return Toolbar::Items{std::make_shared<Toolbar::Item>(
                "sidebar.edit.mentorix", Toolbar::Item::IconKind{Toolbar::Item::CustomIcon{icon}, std::move(press)})};
          },
  });
}

void LVMHomeSidebarViewModel::selectItemWith(Item::ID id) {
  // Stored before publishing, so subscribers are notified after the preference has been set.
  LVM::WB()->preferences()->homeSidebarSelection()->setValue(id);
  selectedItemID_.set(id);
}
