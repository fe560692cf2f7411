/*
 * Fills the newer toolbar's published values from its builders and defines the identity of its
 * items. Construction makes sure each builder can be called, then runs them once through
 * refresh(). Item equality and hashing both rest on the identifier and Kind::identity(), so a
 * rebuilt item still matches its predecessor when only its title, icon or handler changed.
 */
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNewNavigationToolbarViewModel.h"

#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"
#include "platform/foundation/PFAssert.h"

using Toolbar = LVMNewNavigationToolbarViewModel;

LVMNewNavigationToolbarViewModel::LVMNewNavigationToolbarViewModel(Builders builders) : builders_(std::move(builders)) {
  PF_ASSERT(builders_.title != nullptr, "A navigation toolbar needs a title builder");
  // A caller can put an empty function over the default, for example a null list builder given to
  // the four-argument constructor; calling it in refresh() would throw.
  if (!builders_.backButtonItem) builders_.backButtonItem = [] { return ItemRef(); };
  if (!builders_.searchItem) builders_.searchItem = [] { return ItemRef(); };
  if (!builders_.leftItems) builders_.leftItems = [] { return Items(); };
  if (!builders_.rightItems) builders_.rightItems = [] { return Items(); };
  // The builders run before the constructor returns, so they must not expect the screen to hold
  // this toolbar yet.
  refresh();
}

// The title and button are captured by value: refresh() publishes the same two again, while the
// list builders run anew.
LVMNewNavigationToolbarViewModel::LVMNewNavigationToolbarViewModel(std::string title, ItemRef backButtonItem,
                                                                   std::function<Items()> leftItems,
                                                                   std::function<Items()> rightItems)
    : LVMNewNavigationToolbarViewModel(Builders{
          .title = [title = std::move(title)] { return title; },
          .backButtonItem = [backButtonItem = std::move(backButtonItem)] { return backButtonItem; },
          .leftItems = std::move(leftItems),
          .rightItems = std::move(rightItems),
      }) {}

LVMNewNavigationToolbarViewModel::LVMNewNavigationToolbarViewModel()
    : LVMNewNavigationToolbarViewModel(Builders{.title = [] { return std::string(); }}) {}

LVMNewNavigationToolbarViewModel::~LVMNewNavigationToolbarViewModel() = default;

void LVMNewNavigationToolbarViewModel::refresh() {
  // Each builder runs right before its own assignment, so a later builder
  // sees what the earlier steps have just published.
  title_.set(builders_.title());
  backButtonItem_.set(builders_.backButtonItem());
  searchItem_.set(builders_.searchItem());
  leftItems_.set(builders_.leftItems());
  rightItems_.set(builders_.rightItems());
}

std::size_t Toolbar::Item::Kind::Identity::hash() const {
  std::size_t h = kindCase;
  // Interaction cases run from 0 to 4, so the pair's part stays below 64 and cannot spill into the
  // kind's. A titled item (3) with a popover (1) and no secondary action (4) gives 3 * 64 + 1 * 8
  // + 4 + 1 = 205.
  if (interactionSignature) h = h * 64 + interactionSignature->first * 8 + interactionSignature->second + 1;
  return h;
}

Toolbar::Item::Kind::Identity Toolbar::Item::Kind::identity() const {
  Identity identity{value.index(), std::nullopt};
  std::visit(
      [&](const auto& kind) {
        // Picks out the kinds with a member named interaction; the others are compared by case
        // alone.
        if constexpr (requires { kind.interaction; })
          identity.interactionSignature = {kind.interaction.primary.value.index(),
                                           kind.interaction.secondary.value.index()};
      },
      value);
  return identity;
}

Toolbar::Item::Item(std::string identifier, Kind kind, Tint tint, bool isEnabled,
                    std::optional<std::string> accessibilityString)
    : id_(std::move(identifier)),
      kind_(std::move(kind)),
      tint_(std::move(tint)),
      isEnabled_(isEnabled),
      accessibilityString_(std::move(accessibilityString)) {}

// The older item must not be null. Two wrappers of different objects are equal if the identifiers
// match, because the kind's identity ignores which object it holds.
Toolbar::Item::Item(std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> legacyItem)
    : Item(legacyItem->identifier(), LegacyKind{legacyItem}) {}

Toolbar::Item::~Item() = default;

bool Toolbar::Item::isEqual(const PFObject& other) const {
  // A subclass of Item is accepted here; an unrelated class gives null and so false.
  const auto* item = dynamic_cast<const Item*>(&other);
  return item && *this == *item;
}

std::size_t Toolbar::Item::hash() const { return std::hash<std::string>()(id_) ^ kind_.hash(); }
