/*
 * Holds what one progress row shows and keeps the student's face up to date. Construction takes
 * the identifier and name from the class member and asks the fetcher for the face; the answer
 * arrives through setStudentImage, which announces it to observers, and a changed size asks again.
 * Name, text and state are stored without any announcement, so the sheet fills them in before it
 * adds the row to its list.
 */
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressDetailViewModel.h"

#include <functional>

#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFFormat.h"

// The identifier is read before the member is moved from: fields are initialised in the order the
// class declares them, identifier_ ahead of classMember_, and swapping those declarations would
// read through an emptied pointer.
LVMConcreteActionProgressDetailViewModel::LVMConcreteActionProgressDetailViewModel(MXKClassMemberRef classMember)
    : identifier_(classMember->studentDevicePairIdentifier()), classMember_(std::move(classMember)) {
  setStudentName(classMember_->displayName());
  fetchStudentImage();
}

void LVMConcreteActionProgressDetailViewModel::fetchStudentImage() {
  // The fetcher drops its answer once it is gone, and it goes with the row.
  fetcher_.fetch(classMember_, imageSize_, [this](const std::shared_ptr<MXKImage>& image) { setStudentImage(image); });
}

void LVMConcreteActionProgressDetailViewModel::setStudentImage(std::shared_ptr<MXKImage> image) {
  if (image != studentImage_) setValueAnnouncing("studentImage", studentImage_, std::move(image));
}

void LVMConcreteActionProgressDetailViewModel::setImageSize(PFSize size) {
  if (size.width == imageSize_.width && size.height == imageSize_.height) return;
  imageSize_ = size;
  fetchStudentImage();
}

bool LVMConcreteActionProgressDetailViewModel::isEqual(const PFObject& other) const {
  const auto* row = dynamic_cast<const LVMConcreteActionProgressDetailViewModel*>(&other);
  if (!row) return false;
  // Two missing identifiers count as the same; a row with an identifier does not equal a row
  // without one.
  const bool sameIdentifier = identifier_ && row->identifier_ ? identifier_->isEqual(*row->identifier_)
                                                              : identifier_ == row->identifier_;
  return sameIdentifier && state_ == row->state_ && statusText_ == row->statusText_;
}

std::size_t LVMConcreteActionProgressDetailViewModel::hash() const {
  // Mixes the same three values that isEqual compares, so equal rows hash alike; a new state or
  // text changes the hash.
  return (identifier_ ? identifier_->hash() : 0) ^ std::hash<std::int64_t>()(static_cast<std::int64_t>(state_)) ^
         std::hash<std::string>()(statusText_);
}

std::string LVMConcreteActionProgressDetailViewModel::description() const {
  return PFFormat("<%@ %@ state %ld “%@”>", className(), studentName_, static_cast<long>(state_), statusText_);
}

const LVMObservableKeyTable& LVMConcreteActionProgressDetailViewModel::observableKeys() {
  using Row = LVMConcreteActionProgressDetailViewModel;
  static const LVMObservableKeyTable table = LVMObservableKeyList<Row>()
                                                 .key("studentImage", &Row::studentImage)
                                                 .done("LVMConcreteActionProgressDetailViewModel");
  return table;
}

PFValue LVMConcreteActionProgressDetailViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteActionProgressDetailViewModel::keyPathsForValuesAffectingKey(
    std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}
