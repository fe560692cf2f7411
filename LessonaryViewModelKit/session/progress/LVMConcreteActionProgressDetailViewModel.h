#pragma once
// One row of a progress sheet: a student who needs the teacher's attention,
// either waiting (the device must be unlocked, or asks its student for
// permission) or failed, with the text of why, and the student's face
// (fetched as the member tiles fetch theirs; "studentImage" is observable,
// observableKeys() in the .cpp).
// Main thread.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/members/images/LVMFaceholeFetcher.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFValue.h"

class MXKImage;

enum class LVMActionProgressDetailState : std::int64_t { InProgress = 0, Failed = 2 };

class LVMConcreteActionProgressDetailViewModel : public PFObject, public PFObservable {
 public:
  explicit LVMConcreteActionProgressDetailViewModel(MXKClassMemberRef classMember);

  const MXKStudentDevicePairIdentifierRef& identifier() const { return identifier_; }
  const MXKClassMemberRef& classMember() const { return classMember_; }
  const std::string& studentName() const { return studentName_; }
  void setStudentName(const std::optional<std::string>& name) { studentName_ = name.value_or(""); }
  const std::string& statusText() const { return statusText_; }
  void setStatusText(const std::optional<std::string>& text) { statusText_ = text.value_or(""); }
  LVMActionProgressDetailState state() const { return state_; }
  void setState(LVMActionProgressDetailState state) { state_ = state; }
  // Nothing until the face has been made.
  const std::shared_ptr<MXKImage>& studentImage() const { return studentImage_; }
  void setStudentImage(std::shared_ptr<MXKImage> image);
  PFSize imageSize() const { return imageSize_; }
  // A new size fetches the face again.
  void setImageSize(PFSize size);

  // Same identifier, state and text.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void fetchStudentImage();

  MXKStudentDevicePairIdentifierRef identifier_;
  MXKClassMemberRef classMember_;
  std::string studentName_;
  std::string statusText_;
  LVMActionProgressDetailState state_ = LVMActionProgressDetailState::InProgress;
  std::shared_ptr<MXKImage> studentImage_;
  PFSize imageSize_{32, 32};
  LVMFaceholeFetcher fetcher_{false};
  LVMObservableKeys keys_{*this, observableKeys()};
};

using LVMConcreteActionProgressDetailViewModelRef = std::shared_ptr<LVMConcreteActionProgressDetailViewModel>;
