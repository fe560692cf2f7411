#pragma once
// What a window shows: one case per kind of window, holding the view models
// it shows strongly. Kinds are not compared; the window queries look inside.
//
// The view models belong to the modules above (shell, session, live agenda,
// agenda editor); this vocabulary sits with the window protocols that the
// app's primitives name, and holds them by pointer only.

#include <memory>
#include <variant>

class LVMMainWindowViewModel;
class LVMClassSessionViewModel;
class LVMAgendaWindowViewModel;
class LVMAgendaEditorContainerViewModel;
class LVMClassSessionFlame;
class MXKClassMember;
class MXKCourse;

struct LVMWindowKind {
  // Welcome, home or the invalid-configuration alert.
  struct Main {
    std::shared_ptr<LVMMainWindowViewModel> viewModel;
  };
  // A running class.
  struct ClassSession {
    std::shared_ptr<LVMClassSessionViewModel> viewModel;
  };
  // The live agenda of a class session.
  struct AgendaDetail {
    std::shared_ptr<LVMAgendaWindowViewModel> viewModel;
  };
  struct AgendaEditor {
    std::shared_ptr<LVMAgendaEditorContainerViewModel> viewModel;
  };
  // The screen of one student of a class, tied to the class's flame.
  struct ClassMemberScreen {
    std::shared_ptr<MXKClassMember> member;
    std::shared_ptr<MXKCourse> course;
    std::shared_ptr<LVMClassSessionFlame> flame;
  };

  std::variant<Main, ClassSession, AgendaDetail, AgendaEditor, ClassMemberScreen> value;
};
