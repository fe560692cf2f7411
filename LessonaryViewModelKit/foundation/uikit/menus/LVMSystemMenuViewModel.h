#pragma once
// What the screens ask of the app's menu bar, whose model the shell makes:
// a delegate may give a custom title or a check mark for an element's action, and a screen
// whose state changes what its menu items say asks for a rebuild on a later
// turn. A screen that performs menu actions names the object that performs
// each (LVMSystemMenuElementTargetProviding); actions are named by their
// selector names ("zoomIn", "selectNone", ...). Main thread.

#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"

class LVMSystemMenuViewModel;

// The menu actions the screens below the shell answer.
namespace LVMSystemMenuAction {
inline constexpr const char* numStudentsSelected = "numStudentsSelected";
inline constexpr const char* selectNone = "selectNone";
inline constexpr const char* zoomIn = "zoomIn";
inline constexpr const char* zoomOut = "zoomOut";
inline constexpr const char* resetZoom = "resetZoom";
inline constexpr const char* viewClasses = "viewClasses";
inline constexpr const char* viewAgendas = "viewAgendas";
inline constexpr const char* showTeacherInfo = "showTeacherInfo";
}  // namespace LVMSystemMenuAction

class LVMSystemMenuViewModelDelegate {
 public:
  virtual ~LVMSystemMenuViewModelDelegate() = default;
  // A custom title for the element of `action`, or none.
  virtual std::optional<std::string> systemMenuViewModelCustomTitleForElementWithAction(LVMSystemMenuViewModel&,
                                                                                        const std::string&) {
    return std::nullopt;
  }
  // Whether the element of `action` shows a check mark.
  virtual bool systemMenuViewModelIsElementWithActionCheckmarked(LVMSystemMenuViewModel&, const std::string&) {
    return false;
  }
};

// The object that performs a menu action.
class LVMSystemMenuElementPerforming {
 public:
  virtual ~LVMSystemMenuElementPerforming() = default;
  virtual bool canPerformSystemMenuAction(const std::string& action) const = 0;
  virtual void performSystemMenuAction(const std::string& action) = 0;
};

class LVMSystemMenuElementTargetProviding {
 public:
  virtual ~LVMSystemMenuElementTargetProviding() = default;
  // The object that performs `action`, or none.
  virtual std::shared_ptr<LVMSystemMenuElementPerforming> targetForSystemMenuAction(const std::string& action) = 0;
};

class LVMSystemMenuViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMSystemMenuViewModel() = default;
  // Delegates are held weakly.
  virtual void addDelegate(const std::shared_ptr<LVMSystemMenuViewModelDelegate>& delegate) = 0;
  virtual void setNeedsRebuild() = 0;
};
