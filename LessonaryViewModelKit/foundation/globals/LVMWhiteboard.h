#pragma once
// The service registry LVM::WB() (the older layer's LVMWhiteboard): the
// app's long-lived shared services. Each entry starts unset; its getter makes
// the service on first read and keeps it for the registry's life, and its
// setter puts the app's own object in place (the library never assigns an
// entry). A service whose making reads another entry reads it through that
// entry's getter, so the first read that needs the daemon makes the one
// daemon proxy every later service shares. Main thread, no lock.
//
// Services of the model library and of this module are made here. Those of
// the modules above are made by the makers their modules hand in to each new
// registry (LVMWhiteboardMakers.h); reading such an entry while no maker is
// handed in is a fatal programming error.

#include <memory>
#include <set>
#include <string>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "platform/foundation/PFObject.h"

class LVMLessonaryViewModel;
class LVMMentorixViewModel;
class LVMMentorixButtonViewModel;
class LVMClassSessionViewModelFactory;
class LVMClassSessionControllerProvider;
class LVMClassSessionStarting;
class LVMClassSessionControllerCaching;
class LVMPreferences;
class LVMAgendaEditorWindowRestoration;
class LVMAssetBookmarkResolver;
class MXKConcreteAllCoursesController;
class MXKActiveCourseIdentifierController;
class MXKMentorixDaemonProxy;
class MXKAgendaApplicationProvider;

class LVM::Whiteboard : public PFObject {
 public:
  // The identifiers of the teacher images the teacher view model has
  // already compressed.
  using IdentifierSet = std::set<std::string>;
  // The makers of the upper modules' entries (LVMWhiteboardMakers.h).
  struct Makers;

  // An empty registry; only LVM::setUpWith makes one.
  Whiteboard();
  ~Whiteboard() override;

  // This registry's makers, handed in by LVM::setUpWith.
  Makers& makers() { return *makers_; }

  std::shared_ptr<LVMLessonaryViewModel> lessonaryViewModel();
  void setLessonaryViewModel(std::shared_ptr<LVMLessonaryViewModel> value);
  std::shared_ptr<LVMMentorixViewModel> mentorixViewModel();
  void setMentorixViewModel(std::shared_ptr<LVMMentorixViewModel> value);
  std::shared_ptr<LVMMentorixButtonViewModel> mentorixButtonViewModel();
  void setMentorixButtonViewModel(std::shared_ptr<LVMMentorixButtonViewModel> value);
  std::shared_ptr<LVMClassSessionViewModelFactory> classSessionViewModelFactory();
  void setClassSessionViewModelFactory(std::shared_ptr<LVMClassSessionViewModelFactory> value);
  // Made with this registry's daemon proxy.
  std::shared_ptr<MXKConcreteAllCoursesController> coursesController();
  void setCoursesController(std::shared_ptr<MXKConcreteAllCoursesController> value);
  // Made with this registry's daemon proxy.
  std::shared_ptr<MXKActiveCourseIdentifierController> activeCourseIdentifierController();
  void setActiveCourseIdentifierController(std::shared_ptr<MXKActiveCourseIdentifierController> value);
  std::shared_ptr<LVMClassSessionControllerProvider> classSessionControllerProvider();
  void setClassSessionControllerProvider(std::shared_ptr<LVMClassSessionControllerProvider> value);
  // The two entries above as the modules below the session call them
  // (foundation/session/LVMClassSessionStarting.h): read through their
  // makers on every use, so they always name the entries' present objects.
  std::shared_ptr<LVMClassSessionStarting> classSessionStarting();
  std::shared_ptr<LVMClassSessionControllerCaching> classSessionControllerCaching();
  std::shared_ptr<LVMPreferences> preferences();
  void setPreferences(std::shared_ptr<LVMPreferences> value);
  // The connection to the teacher daemon for the app's main bundle.
  std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy();
  void setDaemonProxy(std::shared_ptr<MXKMentorixDaemonProxy> value);
  std::shared_ptr<LVMAgendaEditorWindowRestoration> agendaEditorWindowRestoration();
  void setAgendaEditorWindowRestoration(std::shared_ptr<LVMAgendaEditorWindowRestoration> value);
  std::shared_ptr<IdentifierSet> compressedImageIdentifiers();
  void setCompressedImageIdentifiers(std::shared_ptr<IdentifierSet> value);
  std::shared_ptr<MXKAgendaApplicationProvider> agendaApplicationProvider();
  void setAgendaApplicationProvider(std::shared_ptr<MXKAgendaApplicationProvider> value);
  std::shared_ptr<LVMAssetBookmarkResolver> assetBookmarkResolver();
  void setAssetBookmarkResolver(std::shared_ptr<LVMAssetBookmarkResolver> value);

 private:
  std::unique_ptr<Makers> makers_;
  std::shared_ptr<LVMLessonaryViewModel> lessonaryViewModel_;
  std::shared_ptr<LVMMentorixViewModel> mentorixViewModel_;
  std::shared_ptr<LVMMentorixButtonViewModel> mentorixButtonViewModel_;
  std::shared_ptr<LVMClassSessionViewModelFactory> classSessionViewModelFactory_;
  std::shared_ptr<MXKConcreteAllCoursesController> coursesController_;
  std::shared_ptr<MXKActiveCourseIdentifierController> activeCourseIdentifierController_;
  std::shared_ptr<LVMClassSessionControllerProvider> classSessionControllerProvider_;
  std::shared_ptr<LVMPreferences> preferences_;
  std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy_;
  std::shared_ptr<LVMAgendaEditorWindowRestoration> agendaEditorWindowRestoration_;
  std::shared_ptr<IdentifierSet> compressedImageIdentifiers_;
  std::shared_ptr<MXKAgendaApplicationProvider> agendaApplicationProvider_;
  std::shared_ptr<LVMAssetBookmarkResolver> assetBookmarkResolver_;
};

// The older layer's name of the registry.
using LVMWhiteboard = LVM::Whiteboard;
