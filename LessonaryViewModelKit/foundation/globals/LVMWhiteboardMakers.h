#pragma once
// How the registry makes the services of the modules above this one: each
// such module hands in its maker with LVM_WHITEBOARD_MAKER in one of its own
// .cpp files, so this module never includes a module above it. A maker gets
// the registry, to read the entries its service is made with through their
// getters. The makers are in place before main() (the library's archives are
// linked whole), so every registry, the first included, finds them.

#include <functional>
#include <memory>

#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "platform/foundation/PFObject.h"

struct LVMWhiteboardMakers {
  template <class Service>
  using Maker = std::function<std::shared_ptr<Service>(LVM::Whiteboard& whiteboard)>;

  Maker<LVMLessonaryViewModel> lessonaryViewModel;
  Maker<LVMMentorixViewModel> mentorixViewModel;
  Maker<LVMMentorixButtonViewModel> mentorixButtonViewModel;
  Maker<LVMClassSessionViewModelFactory> classSessionViewModelFactory;
  Maker<LVMClassSessionControllerProvider> classSessionControllerProvider;
  Maker<LVMPreferences> preferences;
  Maker<LVMAgendaEditorWindowRestoration> agendaEditorWindowRestoration;
  Maker<LVMAssetBookmarkResolver> assetBookmarkResolver;

  // The process's makers, filled at static initialisation.
  static LVMWhiteboardMakers& handedIn();
};

namespace lvm_detail {
struct WhiteboardMakerRegistration {
  template <class Assign>
  explicit WhiteboardMakerRegistration(Assign assign) {
    assign(LVMWhiteboardMakers::handedIn());
  }
};
}  // namespace lvm_detail

// LVM_WHITEBOARD_MAKER(preferences, [](LVM::Whiteboard&) { ... }) at file
// scope of a .cpp of the module that owns the service.
#define LVM_WHITEBOARD_MAKER(entry, ...)                                                     \
  static const ::lvm_detail::WhiteboardMakerRegistration PF_CONCAT(lvm_whiteboard_maker_,   \
                                                                   __COUNTER__)(             \
      [](LVMWhiteboardMakers& makers) { makers.entry = __VA_ARGS__; })
