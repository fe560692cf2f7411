#pragma once
// The live screen thumbnail of one student of a running class. Between
// startStreaming and stopStreaming it holds one screenshot stream of the
// member at `preferredSize` (a new size opens a new stream) and shows each
// frame; when a frame brings nothing, or the member's state changes, it
// shows the placeholder of the first rule that holds (being removed,
// offline, authorizing, asking permission, denied, locked, login window,
// screen saver, lock screen, screen on but nothing yet, display off). It
// follows the member from creation until it is freed. Every property is
// written only when it changes. Copying it is a programming error. Main
// thread.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/members/images/LVMFaceholeFetcher.h"
#include "LessonaryViewModelKit/members/screens/LVMScreenViewModel.h"
#include "MentorixKit/client/MXKScreenshotStreamDelegate.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class MXKClassMember;
class MXKCourse;
class MXKScreenshotStream;

class LVMConcreteScreenViewModel : public PFObject,
                                   public PFObservable,
                                   public LVMScreenViewModel,
                                   public MXKScreenshotStreamDelegate {
 public:
  static std::shared_ptr<LVMConcreteScreenViewModel> initWithClassMemberCourse(std::shared_ptr<MXKClassMember> member,
                                                                               std::shared_ptr<MXKCourse> course);
  LVMConcreteScreenViewModel(std::shared_ptr<MXKClassMember> member, std::shared_ptr<MXKCourse> course);
  ~LVMConcreteScreenViewModel() override;

  void startStreaming() override;
  void stopStreaming() override;
  const std::string& studentName() const override { return studentName_; }
  void setStudentName(std::string name);
  const std::shared_ptr<MXKImage>& studentImage() const override { return studentImage_; }
  void setStudentImage(std::shared_ptr<MXKImage> image);
  const MXKStudentDevicePairIdentifierRef& studentDevicePairIdentifier() const override { return pair_; }
  std::int64_t status() const override { return status_; }
  void setStatus(std::int64_t status);
  const std::shared_ptr<MXKImage>& statusImage() const override { return statusImage_; }
  void setStatusImage(std::shared_ptr<MXKImage> image);
  const std::string& statusLabel() const override { return statusLabel_; }
  void setStatusLabel(std::string label);
  const std::shared_ptr<MXKImage>& screenshot() const override { return screenshot_; }
  void setScreenshot(std::shared_ptr<MXKImage> screenshot);
  std::uint64_t interfaceOrientation() const override { return interfaceOrientation_; }
  bool isWaiting() const override { return waiting_; }
  bool isValidDropDestination() const override;
  PFSize preferredSize() const override { return preferredSize_; }
  void setPreferredSize(PFSize size) override;
  PFSize studentImageSize() const override { return studentImageSize_; }
  void setStudentImageSize(PFSize size) override;

  const std::shared_ptr<MXKClassMember>& classMember() const { return member_; }
  const std::shared_ptr<MXKCourse>& course() const { return course_; }
  const std::shared_ptr<MXKScreenshotStream>& screenshotStream() const { return stream_; }
  bool canRun() const { return canRun_; }
  const LVMFaceholePropertiesRef& previouslyFetchedFaceholeProperties() const { return shownFaceholeProperties_; }

  void screenshotStreamDidGenerateScreenshotIsStale(MXKScreenshotStream& stream, const std::shared_ptr<MXKImage>& image,
                                                    bool isStale) override;

  std::shared_ptr<PFObject> copyObject() const override;
  // Observable keys: observableKeys() in the .cpp. All are stored and
  // announced by their setters but "validDropDestination", which follows the
  // member's "online".
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void start();
  void updateStream();
  void updatePlaceholder();
  void fetchStudentImage();
  void setWaiting(bool waiting);
  void observeStream();
  void showFrame(const std::shared_ptr<MXKImage>& image, bool isStale);
  void setCanRun(bool canRun);
  void setScreenshotStream(std::shared_ptr<MXKScreenshotStream> stream);

  std::shared_ptr<MXKClassMember> member_;
  std::shared_ptr<MXKCourse> course_;
  std::string studentName_;
  std::shared_ptr<MXKImage> studentImage_;
  MXKStudentDevicePairIdentifierRef pair_;
  std::int64_t status_ = LVMScreenViewModelStatusNone;
  std::string statusLabel_;
  std::shared_ptr<MXKImage> statusImage_;
  std::string statusImageName_;
  std::shared_ptr<MXKImage> screenshot_;
  std::uint64_t interfaceOrientation_ = 0;
  bool waiting_ = false;
  PFSize preferredSize_{0, 0};
  PFSize studentImageSize_{56, 56};
  std::shared_ptr<MXKScreenshotStream> stream_;
  PFCancelableRef streamObservation_;
  // While the member's manager makes a new stream: the frame it hands over.
  struct FirstFrame {
    const MXKScreenshotStream* stream;
    std::shared_ptr<MXKImage> image;
    bool isStale;
  };
  bool openingStream_ = false;
  std::optional<FirstFrame> firstFrame_;
  bool canRun_ = false;
  LVMFaceholeFetcher fetcher_{false};
  // The fetcher's properties as of the avatar shown, announced with it.
  LVMFaceholePropertiesRef shownFaceholeProperties_;
  std::vector<PFCancelableRef> memberObservations_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
