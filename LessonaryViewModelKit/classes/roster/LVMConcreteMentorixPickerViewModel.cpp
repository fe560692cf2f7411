/*
 * Keeps the list of chosen teachers and derives the summary text and the identifiers from it on
 * each read. The list goes into each roster as its starting choice and comes back through the
 * delegate call, which replaces it and announces the change. A static key table ties the derived
 * values to the list, so observers of either hear about a new choice.
 */
#include "LessonaryViewModelKit/classes/roster/LVMConcreteMentorixPickerViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKDeepCourse.h"
#include "MentorixKit/catalog/MXKRequestPerformerBackedUserDirectory.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFNumberFormatter.h"
#include "platform/kestrix/KXTOperationQueue.h"

LVMConcreteMentorixPickerViewModel::LVMConcreteMentorixPickerViewModel(MXKUserDirectoryRef directory,
                                                                       std::shared_ptr<MXKStudent> currentMentorix,
                                                                       std::vector<std::shared_ptr<MXKStudent>> selected)
    : userDirectory_(std::move(directory)),
      currentMentorix_(std::move(currentMentorix)),
      selectedMentorixs_(std::move(selected)) {
  PF_PARAMETER_ASSERT(userDirectory_ != nullptr);
}

std::shared_ptr<LVMConcreteMentorixPickerViewModel> LVMConcreteMentorixPickerViewModel::viewModelWithUserDirectory(
    MXKUserDirectoryRef directory, const MXKDeepCourse& deepCourse) {
  return std::make_shared<LVMConcreteMentorixPickerViewModel>(std::move(directory), deepCourse.currentMentorix(),
                                                              deepCourse.mentorixs());
}

std::shared_ptr<LVMConcreteMentorixPickerViewModel> LVMConcreteMentorixPickerViewModel::viewModelWithRequestPerformer(
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, const MXKDeepCourse& deepCourse) {
  // The directory is bound to this course's identifier, so deepCourse must have a course; it is
  // dereferenced unchecked.
  auto directory = MXKRequestPerformerBackedUserDirectory::mentorixDirectoryWithRequestPerformerOperationQueueCourseIdentifier(
      std::move(requestPerformer), KXTOperationQueue::lsk_backgroundQueue(), deepCourse.course()->courseIdentifier());
  return viewModelWithUserDirectory(std::move(directory), deepCourse);
}

// The copy has its own list, so a choice made in it leaves this object's alone, but the directory
// and the student objects are shared. Observers are not carried over.
std::shared_ptr<LVMConcreteMentorixPickerViewModel> LVMConcreteMentorixPickerViewModel::copy() const {
  return std::make_shared<LVMConcreteMentorixPickerViewModel>(userDirectory_, currentMentorix_, selectedMentorixs_);
}

std::string LVMConcreteMentorixPickerViewModel::titleText() const {
  return LVMLocalizedString("Teachers", "Title of the teacher picker");
}

std::string LVMConcreteMentorixPickerViewModel::detailText() const {
  // A lone teacher without a full name gives an empty text, not a count. An empty list falls
  // through to the plural form with a count of zero.
  if (selectedMentorixs_.size() == 1 && selectedMentorixs_.front()) return selectedMentorixs_.front()->fullName().value_or("");
  PFNumberFormatter formatter;
  formatter.setNumberStyle(PFNumberFormatterStyle::Decimal);
  // The formatter returns a string, hence %@ in the localized format and not an integer specifier.
  return PFFormat(LVMLocalizedString("%@ teachers", "How many teachers a class has"),
                  formatter.stringFromInteger(static_cast<std::int64_t>(selectedMentorixs_.size())));
}

std::shared_ptr<LVMConcreteUserDirectoryViewModel> LVMConcreteMentorixPickerViewModel::mentorixDirectoryViewModel() {
  // The roster gets this object as a weak delegate, so holding a roster does not keep the field
  // alive. Taking that pointer needs this object to be owned by a shared pointer already, as the
  // factories and copy() arrange.
  return LVMConcreteUserDirectoryViewModel::mentorixViewModel(
      userDirectory_, selectedMentorixs_, currentMentorix_,
      std::weak_ptr<LVMConcreteUserDirectoryViewModelDelegate>(sharedAs<LVMConcreteMentorixPickerViewModel>()));
}

std::vector<std::string> LVMConcreteMentorixPickerViewModel::mentorixIdentifiers() const {
  std::vector<std::string> identifiers;
  // Null entries are skipped here but still counted by detailText(): three entries with one null
  // give two identifiers.
  for (const auto& mentorix : selectedMentorixs_)
    if (mentorix) identifiers.push_back(mentorix->studentIdentifier());
  return identifiers;
}

void LVMConcreteMentorixPickerViewModel::userDirectoryViewModelDidSelectUsers(
    LVMConcreteUserDirectoryViewModel&, const std::vector<std::shared_ptr<MXKStudent>>& users) {
  // The roster's list replaces the old one whole; nothing is merged, so an empty list clears the
  // choice. Assigning the field directly would leave observers untold.
  setValueAnnouncing("selectedMentorixs", selectedMentorixs_, users);
}

const LVMObservableKeyTable& LVMConcreteMentorixPickerViewModel::observableKeys() {
  using Field = LVMConcreteMentorixPickerViewModel;
  // Built on first use and shared by all instances, whose keys_ member refers to it during
  // construction. The trailing lists name what a key depends on: announcing "selectedMentorixs"
  // covers the other two as well, so a new value derived from the list needs its own entry here.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Field>()
          .key("selectedMentorixs", &Field::selectedMentorixs)
          .key("detailText", &Field::detailText, {"selectedMentorixs"})
          .key("mentorixIdentifiers", &Field::mentorixIdentifiers, {"selectedMentorixs"})
          .done("LVMConcreteMentorixPickerViewModel");
  return table;
}

PFValue LVMConcreteMentorixPickerViewModel::valueForKey(std::string_view key) const {
  // The table answers first; a key it does not know goes to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteMentorixPickerViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // Dependencies live in the key table, so the returned set is empty and keys_ is told which key
  // is about to be observed.
  keys_.keyWillBeObserved(key);
  return {};
}
