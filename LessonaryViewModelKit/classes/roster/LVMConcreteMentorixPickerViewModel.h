#pragma once
// The "Teachers" field of a class's editor: the class's teachers as a
// one-line summary, a teacher roster picker made afresh on each read (none
// for 16 or more teachers), and the teachers the roster handed back, whose
// identifiers the class card writes when it saves the class. Observable key
// "selectedMentorixs" ("detailText" and "mentorixIdentifiers" follow it;
// observableKeys() in the .cpp). Main thread.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LessonaryViewModelKit/classes/roster/LVMConcreteUserDirectoryViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "MentorixKit/catalog/MXKUserDirectory.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKDeepCourse;
class MXKStudent;

class LVMConcreteMentorixPickerViewModel : public PFObject,
                                           public PFObservable,
                                           public LVMConcreteUserDirectoryViewModelDelegate {
 public:
  LVMConcreteMentorixPickerViewModel(MXKUserDirectoryRef directory, std::shared_ptr<MXKStudent> currentMentorix,
                                     std::vector<std::shared_ptr<MXKStudent>> selectedMentorixs);
  // The class's teacher directory through the daemon (the shared
  // background queue), the class's teachers chosen.
  static std::shared_ptr<LVMConcreteMentorixPickerViewModel> viewModelWithRequestPerformer(
      std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, const MXKDeepCourse& deepCourse);
  static std::shared_ptr<LVMConcreteMentorixPickerViewModel> viewModelWithUserDirectory(MXKUserDirectoryRef directory,
                                                                                        const MXKDeepCourse& deepCourse);
  std::shared_ptr<LVMConcreteMentorixPickerViewModel> copy() const;

  std::string titleText() const;
  // One teacher's full name, else "%@ teachers" with the count.
  std::string detailText() const;
  // A new roster per read, or none for 16 or more teachers.
  std::shared_ptr<LVMConcreteUserDirectoryViewModel> mentorixDirectoryViewModel();
  const std::vector<std::shared_ptr<MXKStudent>>& selectedMentorixs() const { return selectedMentorixs_; }
  std::vector<std::string> mentorixIdentifiers() const;
  const std::shared_ptr<MXKStudent>& currentMentorix() const { return currentMentorix_; }
  const MXKUserDirectoryRef& userDirectory() const { return userDirectory_; }

  // LVMConcreteUserDirectoryViewModelDelegate
  void userDirectoryViewModelDidSelectUsers(LVMConcreteUserDirectoryViewModel& picker,
                                            const std::vector<std::shared_ptr<MXKStudent>>& users) override;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  MXKUserDirectoryRef userDirectory_;
  std::shared_ptr<MXKStudent> currentMentorix_;
  std::vector<std::shared_ptr<MXKStudent>> selectedMentorixs_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
