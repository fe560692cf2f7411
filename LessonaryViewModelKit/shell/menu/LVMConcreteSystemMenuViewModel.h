#pragma once
// The app's menu bar and key commands, described once for the process: one
// element per command (LVMSystemMenuElementTable.h), built once and never
// replaced, the Actions menu's title, the screens that may retitle or
// check-mark elements (held weakly, gone when they go), and the app's
// subscribers that rebuild the real menu bar when a screen asks.
//
// The screens below the shell reach it as LVMSystemMenuViewModel (delegates
// and rebuild requests); the app reads the elements, the title and the
// rebuild subscription here. Main thread, except shared().

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteSystemMenuElementViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMSystemMenuViewModel.h"
#include "LessonaryViewModelKit/shell/menu/LVMSystemMenuElementTable.h"
#include "MentorixKit/core/observation/MXKBlockCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUUID.h"

class LVMConcreteSystemMenuViewModel : public PFObject,
                                       public LVMSystemMenuViewModel,
                                       public LVMConcreteSystemMenuElementViewModelDelegate {
  LVM_NO_OBSERVABLE_KEYS("the menu bar rebuilds on its rebuild subscription and reads it anew");

 public:
  using Element = std::shared_ptr<LVMConcreteSystemMenuElementViewModel>;

  // The one menu model of the process, made on the first call from any thread.
  static const std::shared_ptr<LVMConcreteSystemMenuViewModel>& shared();
  // A model of its own (tests); the app uses shared().
  static std::shared_ptr<LVMConcreteSystemMenuViewModel> make();
  std::string className() const override { return "LVMConcreteSystemMenuViewModel"; }

  // "Actions", looked up on every read.
  std::string actionsMenuTitle() const;
#define LVM_MENU_ELEMENT_INDEX(getter, ...) getter,
  enum class ElementIndex : std::size_t { LVM_SYSTEM_MENU_ELEMENTS(LVM_MENU_ELEMENT_INDEX) };
#undef LVM_MENU_ELEMENT_INDEX
#define LVM_DECLARE_MENU_ELEMENT(getter, ...) \
  const Element& getter() const { return elements_[static_cast<std::size_t>(ElementIndex::getter)]; }
  LVM_SYSTEM_MENU_ELEMENTS(LVM_DECLARE_MENU_ELEMENT)
#undef LVM_DECLARE_MENU_ELEMENT
  // Every element, in the order built.
  const std::vector<Element>& elements() const { return elements_; }

  // LVMSystemMenuViewModel.
  void addDelegate(const std::shared_ptr<LVMSystemMenuViewModelDelegate>& delegate) override;
  // Calls every block subscribed at this moment, once each.
  void setNeedsRebuild() override;
  // The block runs on every rebuild until the result is cancelled or released.
  [[nodiscard]] std::shared_ptr<MXKBlockCancelable> subscribeToRebuildEventsWithSinkBlock(std::function<void()> block);

  // LVMConcreteSystemMenuElementViewModelDelegate: the first custom title a
  // delegate gives; a check mark when any delegate says so.
  std::optional<std::string> systemMenuElementViewModelWantsCustomTitle(
      const LVMConcreteSystemMenuElementViewModel& element) override;
  bool systemMenuElementViewModelWantsIsCheckmarked(const LVMConcreteSystemMenuElementViewModel& element) override;

 private:
  void buildElements();
  std::vector<std::shared_ptr<LVMSystemMenuViewModelDelegate>> liveDelegates();

  std::vector<Element> elements_;
  std::map<PFUUID, std::function<void()>> rebuildSubscriptionsByUUID_;
  std::vector<std::weak_ptr<LVMSystemMenuViewModelDelegate>> delegates_;
};
