// The editor's navigation toolbar: which items show by platform, mode and
// width, when they are enabled, and what tapping them does. Every handler
// holds the container weakly.
#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"

#include <map>
#include <memory>
#include <string>

#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/core/primitives/MXKApplicationPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"

// Each key here is also the key of one of the ToolbarText constants below, so the two lists have
// to change together.
LVM_LOCALIZED_TABLE("Localizable", {{"Close Agenda Editor", "Close Agenda Editor"},
                                    {"Open in class", "Open in class"},
                                    {"Share agenda", "Share agenda"},
                                    {"Undo", "Undo"},
                                    {"Create new agenda item", "Create new agenda item"},
                                    {"Delete focused agenda item", "Delete focused agenda item"},
                                    {"Toggle selection mode", "Toggle selection mode"},
                                    {"Toggle agenda item inspector visibility", "Toggle agenda item inspector visibility"},
                                    {"Delete Selected Agenda Items", "Delete Selected Agenda Items"}});
// toolbarDeleteItem looks this up with the number of selected rows: in English 1 reads "Delete 1
// Item" and 3 reads "Delete 3 Items".
LVM_LOCALIZED_PLURALS("Localizable", {{"Delete %ld Items", {{"one", "Delete %ld Item"}, {"other", "Delete %ld Items"}}}});

namespace {

using Button = LVMNewNavigationToolbarViewModel::Item;

// Starts the identifier of each item built here, and of the delete menu's element too.
constexpr const char* kItemPrefix = "com.vorel.lessonary.agenda-editor.";

// One text per item, looked up once.
struct ToolbarText {
  // Serves as the cache key in toolbarText, where it is compared by address and not by its
  // letters.
  const char* key;
  const char* comment;
};

// Returns a reference into a map that is never freed, so the text stays valid for as long as the
// process runs. Pass one of the constants below: the map orders its keys by pointer, so an equal
// string at another address could get a slot of its own.
const std::string& toolbarText(const ToolbarText& text) {
  // Never destroyed, as the texts in it.
  static auto* texts = new std::map<const char*, std::unique_ptr<LVMOncePerProcess<std::string>>>();
  // The first use of a key inserts a null slot, which the next lines fill; later uses find it
  // filled.
  auto& slot = (*texts)[text.key];
  if (!slot)
    slot = std::make_unique<LVMOncePerProcess<std::string>>([text] { return LVMLocalizedString(text.key, text.comment); });
  return slot->value();
}

constexpr ToolbarText kCloseText{"Close Agenda Editor",
                                 "Close the agenda editor screen and go back to the previous screen."};
constexpr ToolbarText kOpenInClassText{"Open in class", "Open the agenda in a class."};
constexpr ToolbarText kShareText{"Share agenda", "Share an agenda file."};
constexpr ToolbarText kUndoText{"Undo", "Undo changes or display the undo/redo menu with a long press."};
constexpr ToolbarText kAddText{"Create new agenda item", "Creates a new agenda item or section within the agenda table."};
constexpr ToolbarText kDeleteFocusedText{"Delete focused agenda item", "Deletes the currently focused agenda item."};
constexpr ToolbarText kSelectText{
    "Toggle selection mode",
    "This button toggles a mode that allows users to more easily reorder items and delete items via multi-select."};
constexpr ToolbarText kInspectorText{
    "Toggle agenda item inspector visibility",
    "This button toggles the visibility of the agenda inspection details inspection menu."};
constexpr ToolbarText kDeleteSelectedText{
    "Delete Selected Agenda Items",
    "This button displays a popover menu which provides the option to delete the items that are selected."};

// Common builder for the plain icon items. The name is appended to the prefix to form the
// identifier, so it has to differ from item to item. Items whose state varies get setEnabled from
// the caller afterwards.
LVMAgendaEditorContainerViewModel::ToolbarItem iconItem(const std::string& name, const std::string& symbol, Button::Interaction interaction,
                     const ToolbarText& text) {
  return std::make_shared<Button>(kItemPrefix + name, Button::IconKind{Button::SystemSymbol{symbol}, std::move(interaction)},
                                Button::InheritTint{}, true, toolbarText(text));
}

// The direction is read from the application once and then kept, so a change of direction while
// the process runs doesn't reach the toolbar.
bool toolbarIsRightToLeft() {
  static LVMOncePerProcess<bool> rightToLeft([] { return MXK::P()->UI()->application()->isRightToLeft(); });
  return rightToLeft.value();
}

}  // namespace

// A handler that runs `action` on the container while it lives.
#define LVM_CONTAINER_HANDLER(action)             \
  [weak = weakSelf()] {                           \
    if (auto self = weak.lock()) self->action;    \
  }

// The container owns the toolbar and the toolbar owns these builders, so they hold the container
// weakly; a strong reference would form a cycle and keep both alive. The builders hold no items
// themselves: each call asks the container again, which is how a change of mode or width reaches
// the toolbar.
void LVMAgendaEditorContainerViewModel::makeToolbar() {
  std::weak_ptr<LVMLiveAgendaDocument> weakDocument = agendaDocument_;
  auto weak = weakSelf();
  toolbar_ = std::make_shared<LVMNewNavigationToolbarViewModel>(LVMNewNavigationToolbarViewModel::Builders{
      .title =
          [weak, weakDocument] {
            auto self = weak.lock();
            auto document = weakDocument.lock();
            // Both the container and its document have to be alive, otherwise the title is empty.
            return self && document ? document->title() : std::string();
          },
      .leftItems =
          [weak] {
            auto self = weak.lock();
            return self ? self->toolbarLeftItems() : LVMNewNavigationToolbarViewModel::Items();
          },
      .rightItems =
          [weak] {
            auto self = weak.lock();
            return self ? self->toolbarRightItems() : LVMNewNavigationToolbarViewModel::Items();
          },
  });
}

// Names the delete item of selection mode, which is rebuilt for each new count, so code that looks
// for it needs this fixed identifier and not a kept pointer. It differs from "delete-agenda-item",
// the editing mode's button for the focused item.
const std::string& LVMAgendaEditorContainerViewModel::toolbarDeleteIdentifier() {
  static const std::string identifier = std::string(kItemPrefix) + "delete-item";
  return identifier;
}

// Sending null as the share menu is what closes the sheet.
void LVMAgendaEditorContainerViewModel::closeShareSheet() { shareMenu_.send(nullptr); }

// For handlers that move the user away from the text being typed. Undo and add call
// closeShareSheet alone and so leave the editing session as it is.
void LVMAgendaEditorContainerViewModel::closeShareSheetAndEndEditing() {
  closeShareSheet();
  editorViewModel_->endEditing().send(PFVoid());
}

// Redo counts as well, because the undo button also opens the menu that offers redo. After undoing
// the only change, canUndo is false and canRedo true, and the button has to stay enabled.
bool LVMAgendaEditorContainerViewModel::topUndoSourceCanUndoOrRedo() {
  return undoStack_.canUndo() || undoStack_.canRedo();
}

// Built on first use and then kept, as are the other items returned by reference. The chevron
// points back against the reading direction: left normally, right in a right-to-left layout.
const LVMAgendaEditorContainerViewModel::ToolbarItem& LVMAgendaEditorContainerViewModel::toolbarCloseItem() {
  if (!toolbarCloseItem_)
    toolbarCloseItem_ = iconItem("close-item", toolbarIsRightToLeft() ? "chevron.right" : "chevron.left",
                                 Button::Interaction::selection(LVM_CONTAINER_HANDLER(close(nullptr))), kCloseText);
  return toolbarCloseItem_;
}

// The menu is built at the time of the tap, after the share sheet is closed and editing has ended,
// so it is made from the state the container has at that moment.
const LVMAgendaEditorContainerViewModel::ToolbarItem& LVMAgendaEditorContainerViewModel::toolbarOpenInClassItem() {
  if (!toolbarOpenInClassItem_)
    toolbarOpenInClassItem_ = iconItem("open-in-class-item", "person.2.crop.square.stack",
                                       Button::Interaction::popover([weak = weakSelf()] {
                                         auto self = weak.lock();
                                         if (!self) return;
                                         self->closeShareSheetAndEndEditing();
                                         self->openInClassPopoverMenu_.send(self->openInClassMenu());
                                       }),
                                       kOpenInClassText);
  return toolbarOpenInClassItem_;
}

const LVMAgendaEditorContainerViewModel::ToolbarItem& LVMAgendaEditorContainerViewModel::toolbarShareItem() {
  if (!toolbarShareItem_)
    toolbarShareItem_ = iconItem("share-item", "square.and.arrow.up",
                                 Button::Interaction::popover(LVM_CONTAINER_HANDLER(shareAgenda())), kShareText);
  return toolbarShareItem_;
}

// Holds two handlers, the first for a tap and the second for a long press. The tap undoes directly
// when it can and falls back to the menu; the long press goes straight to the menu.
const LVMAgendaEditorContainerViewModel::ToolbarItem& LVMAgendaEditorContainerViewModel::toolbarUndoItem() {
  if (!toolbarUndoItem_) {
    auto weak = weakSelf();
    Button::Interaction interaction{
        {Button::Interaction::Selection{[weak] {
          auto self = weak.lock();
          if (!self) return;
          self->closeShareSheet();
          // With an empty undo stack and something to redo, the tap can't undo, so it opens the
          // menu instead. A menu that is already open is left in place and not replaced by a new
          // one.
          if (self->undoStack_.canUndo())
            self->undoChanges();
          else if (!self->undoRedoPopoverMenu())
            self->setUndoRedoPopoverMenu(self->undoRedoMenu());
        }}},
        {Button::Interaction::Selection{[weak] {
          auto self = weak.lock();
          // An open menu ends the handler here, before the share sheet is touched.
          if (!self || self->undoRedoPopoverMenu()) return;
          self->closeShareSheet();
          self->setUndoRedoPopoverMenu(self->undoRedoMenu());
        }}}};
    toolbarUndoItem_ = iconItem("undo", "arrow.uturn.backward.circle", std::move(interaction), kUndoText);
    // Only the state at creation. The item is cached, so toolbarRightItems sets this again each
    // time it adds the button.
    toolbarUndoItem_->setEnabled(topUndoSourceCanUndoOrRedo());
  }
  return toolbarUndoItem_;
}

const LVMAgendaEditorContainerViewModel::ToolbarItem& LVMAgendaEditorContainerViewModel::toolbarAddAgendaItem() {
  if (!toolbarAddAgendaItem_)
    toolbarAddAgendaItem_ = iconItem("add-agenda-item", "plus", Button::Interaction::selection([weak = weakSelf()] {
                                       auto self = weak.lock();
                                       if (!self) return;
                                       self->closeShareSheet();
                                       // Set before createItem so that a toolbar rebuilt during
                                       // that call already shows the button disabled.
                                       // toolbarRightItems keeps it disabled for as long as the
                                       // flag is set.
                                       self->agendaItemCreationInProgress_ = true;
                                       self->createItem();
                                     }),
                                     kAddText);
  return toolbarAddAgendaItem_;
}

// Acts on the focused item of editing mode and only opens a prompt; nothing is deleted by the tap
// itself. Its enabled state is set in toolbarRightItems.
const LVMAgendaEditorContainerViewModel::ToolbarItem& LVMAgendaEditorContainerViewModel::toolbarDeleteAgendaItem() {
  if (!toolbarDeleteAgendaItem_)
    toolbarDeleteAgendaItem_ = iconItem("delete-agenda-item", "trash", Button::Interaction::selection([weak = weakSelf()] {
                                          auto self = weak.lock();
                                          if (!self) return;
                                          self->closeShareSheetAndEndEditing();
                                          self->displayItemDeletionPrompt();
                                        }),
                                        kDeleteFocusedText);
  return toolbarDeleteAgendaItem_;
}

// Returned by value and built on each call, not cached, because the symbol follows the mode:
// filled while selecting, outlined while editing.
LVMAgendaEditorContainerViewModel::ToolbarItem LVMAgendaEditorContainerViewModel::toolbarSelectItem() {
  return iconItem("select-item", mode() == Mode::selection ? "checkmark.circle.fill" : "checkmark.circle",
                  Button::Interaction::selection([weak = weakSelf()] {
                    auto self = weak.lock();
                    if (!self) return;
                    self->closeShareSheetAndEndEditing();
                    self->toggleSelectionMode();
                  }),
                  kSelectText);
}

const LVMAgendaEditorContainerViewModel::ToolbarItem& LVMAgendaEditorContainerViewModel::toolbarInspectorItem() {
  if (!toolbarInspectorItem_)
    toolbarInspectorItem_ = iconItem("inspector-item", "ellipsis.circle", Button::Interaction::selection([weak = weakSelf()] {
                                       auto self = weak.lock();
                                       if (!self) return;
                                       self->closeShareSheetAndEndEditing();
                                       self->toggleInspectorVisibility();
                                     }),
                                     kInspectorText);
  return toolbarInspectorItem_;
}

// Built anew for each count, since the count is fixed in the menu's label and also decides whether
// the button is enabled. Tapping the button opens a menu with one destructive element, so a
// deletion takes a second, deliberate tap.
LVMAgendaEditorContainerViewModel::ToolbarItem LVMAgendaEditorContainerViewModel::toolbarDeleteItem(std::size_t deletionCount) {
  auto weak = weakSelf();
  // The %ld in the format string takes a long, not a size_t.
  const auto count = static_cast<long>(deletionCount);
  auto menu = LVMMenuViewModel::withElementBuilder([weak, count] {
    return LVMMenuViewModel::Elements{LVMMenuViewModel::Element(
        std::string(kItemPrefix) + "delete-item.primary-item",
        LVMLocalizedStringsDictBridge("Delete %ld Items", {PFFormatArg(count)}), std::nullopt,
        LVMMenuViewModel::Element::Appearance::destructive(), [weak] {
          auto self = weak.lock();
          if (!self) return;
          // One call, one write of the document; selection mode stays.
          self->editorViewModel_->deleteSelectedItems();
          // Has to follow the deletion, which finds its rows by their selection flags.
          self->resetSelectionMode();
        })};
  });
  auto item = std::make_shared<Button>(toolbarDeleteIdentifier(),
                                     Button::IconKind{Button::SystemSymbol{"trash"}, Button::Interaction::menu(std::move(menu))},
                                     Button::InheritTint{}, true, toolbarText(kDeleteSelectedText));
  // A count of 0 disables the button. So does a count of 1 when the list's only row is still in
  // its default state, as there would be nothing to remove.
  item->setEnabled(editorViewModel_->isDeletionEnabled(deletionCount));
  return item;
}

// The desktop build has no left items: there is no close button, and "Open in class" moves to the
// front of the right side in editing mode.
LVMNewNavigationToolbarViewModel::Items LVMAgendaEditorContainerViewModel::toolbarLeftItems() {
  if (lvm_isDeskonKestrix()) return {};
  return {toolbarCloseItem(), toolbarOpenInClassItem()};
}

// Decides the right side from platform, mode and width, in display order. Selection mode has undo,
// select and delete. Editing mode has share, undo, add, delete, select and inspector; a compact
// width drops share and undo, and the desktop build drops undo in both modes but puts "Open in
// class" first. Cached items keep their old enabled state, so those that depend on the document or
// on the focus are refreshed here before they are added.
LVMNewNavigationToolbarViewModel::Items LVMAgendaEditorContainerViewModel::toolbarRightItems() {
  const bool desktop = lvm_isDeskonKestrix();
  LVMNewNavigationToolbarViewModel::Items items;
  auto addUndo = [&] {
    toolbarUndoItem()->setEnabled(topUndoSourceCanUndoOrRedo());
    items.push_back(toolbarUndoItem());
  };
  if (mode() == Mode::selection) {
    if (!desktop) addUndo();
    items.push_back(toolbarSelectItem());
    // Counted from the rows on each rebuild, so the label and the enabled state of the delete item
    // match the flags at this moment.
    std::size_t selected = 0;
    for (const auto& row : editorViewModel_->items())
      if (row->isSelectedSelectionMode()) ++selected;
    items.push_back(toolbarDeleteItem(selected));
    return items;
  }
  if (desktop) items.push_back(toolbarOpenInClassItem());
  if (compactMode_ == CompactMode::normal) {
    items.push_back(toolbarShareItem());
    if (!desktop) addUndo();
  }
  toolbarAddAgendaItem()->setEnabled(!agendaItemCreationInProgress_);
  items.push_back(toolbarAddAgendaItem());
  const auto& rows = editorViewModel_->items();
  // One row can go only if it differs from the default state; with two or more, any of them can.
  // So a new agenda with a single untouched item keeps the button disabled, and editing that item
  // so that it leaves the default state enables it at the next rebuild.
  const bool deletable = rows.size() >= 2 || (rows.size() == 1 && !rows.front()->hasDefaultState());
  // The button deletes the focused item, so it also needs the inspector to be showing the details
  // of one.
  toolbarDeleteAgendaItem()->setEnabled(inspector_->detailsViewModel() != nullptr && deletable);
  items.push_back(toolbarDeleteAgendaItem());
  items.push_back(toolbarSelectItem());
  items.push_back(toolbarInspectorItem());
  return items;
}
