#pragma once
// How the registry makes the services of the modules above this one. Each
// registry has its own makers, handed in by LVM::setUpWith before the app
// reads an entry: it calls lvm_registerWhiteboardMakersOfEveryModule, which
// the top module defines and which calls the registration function of each
// module that owns entries (`lvm_<module>_registerWhiteboardMakers`), lowest
// module first. This module so never includes a module above it, and no
// maker is installed behind the program's back at static initialisation. A
// maker gets the registry, to read the entries its service is made with
// through their getters.

#include <functional>
#include <memory>

#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"

struct LVM::Whiteboard::Makers {
  template <class Service>
  using Maker = std::function<std::shared_ptr<Service>(LVM::Whiteboard& whiteboard)>;

  Maker<LVMLessonaryViewModel> lessonaryViewModel;
  Maker<LVMMentorixViewModel> mentorixViewModel;
  Maker<LVMMentorixButtonViewModel> mentorixButtonViewModel;
  Maker<LVMClassSessionViewModelFactory> classSessionViewModelFactory;
  Maker<LVMClassSessionControllerProvider> classSessionControllerProvider;
  Maker<LVMClassSessionStarting> classSessionStarting;
  Maker<LVMClassSessionControllerCaching> classSessionControllerCaching;
  Maker<LVMAgendaEditorWindowRestoration> agendaEditorWindowRestoration;
  Maker<LVMAssetBookmarkResolver> assetBookmarkResolver;
};

// Hands every module's makers in, in module order. Defined by the top
// module (shell/LVMModuleWhiteboardMakers.cpp), the one place that may
// include every module; called by LVM::setUpWith for each new registry.
void lvm_registerWhiteboardMakersOfEveryModule(LVM::Whiteboard::Makers& makers);
