/*
 * Presents one student's screen, either as a screenshot from a stream or as a placeholder that
 * says why there is none. After construction start() fetches the avatar and observes the member;
 * startStreaming() then permits and opens a stream. Frames arrive through the delegate method and
 * end in showFrame, while changes of the member or of the stream's status end in
 * updatePlaceholder, which removes the screenshot until another frame comes. Both paths write
 * through setters that announce real changes only. Stream callbacks are matched against stream_,
 * so a replaced stream no longer affects what is shown.
 */
#include "LessonaryViewModelKit/members/screens/LVMConcreteScreenViewModel.h"

#include <cmath>
#include <utility>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKScreenshotStream.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFAssert.h"

namespace {

// The fraction dropped; a negative or not-a-number size asks for 0.
std::uint64_t streamDimension(double value) {
  // Written as a negated comparison because every comparison with a NaN is false, so "value <= 0"
  // would let one through to the cast.
  if (!(value > 0)) return 0;
  // Casting a double beyond the integer's range is undefined, so sizes near the 64-bit maximum of
  // about 1.84e19 are capped first. An ordinary 640.7 becomes 640.
  if (value >= 1.8e19) return UINT64_MAX;
  return static_cast<std::uint64_t>(std::floor(value));
}

// A size as a view reads it: its width and height.
PFValue sizeValue(PFSize size) {
  return PFValue::dictionary({{"width", PFValue(size.width)}, {"height", PFValue(size.height)}});
}

// What one placeholder rule yields. In the rules below, status 0 goes together with waiting and
// status 1 with not waiting.
struct Placeholder {
  std::string label;
  const char* imageName;  // none: no image
  std::int64_t status;
  bool waiting;
};

}  // namespace

// start() cannot run in the constructor, because it takes a weak reference to the object and that
// needs an owning shared_ptr.
std::shared_ptr<LVMConcreteScreenViewModel> LVMConcreteScreenViewModel::initWithClassMemberCourse(
    std::shared_ptr<MXKClassMember> member, std::shared_ptr<MXKCourse> course) {
  auto viewModel = std::make_shared<LVMConcreteScreenViewModel>(std::move(member), std::move(course));
  viewModel->start();
  return viewModel;
}

LVMConcreteScreenViewModel::LVMConcreteScreenViewModel(std::shared_ptr<MXKClassMember> member,
                                                       std::shared_ptr<MXKCourse> course)
    : member_(std::move(member)), course_(std::move(course)) {
  PF_ASSERT_MAIN_THREAD();
  // The other methods dereference member_ without testing it, so a member is a precondition for
  // the whole class.
  PF_ASSERT(member_, "Invalid parameter not satisfying: %@", std::string("classMember"));
  // Starting values are assigned directly and not announced.
  studentName_ = member_->fullName().value_or("");
  pair_ = member_->studentDevicePairIdentifier();
  interfaceOrientation_ = member_->interfaceOrientation();
}

// Ends the observations along with the object; stopStreaming() need not have been called.
LVMConcreteScreenViewModel::~LVMConcreteScreenViewModel() {
  for (auto& observation : memberObservations_) observation->cancel();
  if (streamObservation_) streamObservation_->cancel();
}

void LVMConcreteScreenViewModel::start() {
  fetchStudentImage();
  std::weak_ptr<LVMConcreteScreenViewModel> weak = sharedAs<LVMConcreteScreenViewModel>();
  // The stored closure holds the view model weakly, so observing the member does not keep it
  // alive. The handler is copied into the closure, since the parameter is gone once start()
  // returns.
  auto observe = [&](const char* key, std::function<void(LVMConcreteScreenViewModel&)> handler) {
    memberObservations_.push_back(member_->addObserver(key, 0, [weak, handler](const PFKeyValueChange&) {
      if (auto self = weak.lock()) handler(*self);
    }));
  };
  observe("fullName", [](LVMConcreteScreenViewModel& self) {
    self.setStudentName(self.member_->fullName().value_or(""));
    // The avatar may be drawn from the name, so a new name fetches it again.
    self.fetchStudentImage();
  });
  observe("studentImageDescriptor", [](LVMConcreteScreenViewModel& self) { self.fetchStudentImage(); });
  // The member announces a new full name before its new monogram, so the
  // avatar fetched on "fullName" would still carry the old initials.
  observe("monogram", [](LVMConcreteScreenViewModel& self) { self.fetchStudentImage(); });
  observe("interfaceOrientation", [](LVMConcreteScreenViewModel& self) {
    const std::uint64_t orientation = self.member_->interfaceOrientation();
    if (orientation != self.interfaceOrientation_)
      self.setValueAnnouncing("interfaceOrientation", self.interfaceOrientation_, orientation);
  });
  // A change of one of these keys replaces a visible screenshot with a placeholder, even when the
  // new state blocks nothing; the label is then blank and waiting is set until the next frame.
  for (const char* key : {"online", "lockState", "screenState", "loginState"})
    observe(key, [](LVMConcreteScreenViewModel& self) { self.updatePlaceholder(); });
  // Not watched by the stream's manager either, but it changes the placeholder
  // the same way.
  for (const char* key : {"authorizing", "beingRemoved", "screenSaverActive"})
    observe(key, [](LVMConcreteScreenViewModel& self) { self.updatePlaceholder(); });
  // Has an effect only if canRun_ is already set.
  updateStream();
}

// The permission is set first because updateStream() returns without it. Calling this again while
// running opens a new stream.
void LVMConcreteScreenViewModel::startStreaming() {
  setCanRun(true);
  updateStream();
}

// Clearing canRun_ first keeps later size changes from opening a stream. The observation is
// cancelled before the stream is let go. The last screenshot, label and status stay as they were.
void LVMConcreteScreenViewModel::stopStreaming() {
  setCanRun(false);
  if (streamObservation_) streamObservation_->cancel();
  streamObservation_.reset();
  setScreenshotStream(nullptr);
}

void LVMConcreteScreenViewModel::setPreferredSize(PFSize size) {
  if (size == preferredSize_) return;
  // The size is stored even while stopped, and the next startStreaming() uses it.
  setValueAnnouncing("preferredSize", preferredSize_, size);
  updateStream();
}

void LVMConcreteScreenViewModel::setStudentImageSize(PFSize size) {
  if (size == studentImageSize_) return;
  setValueAnnouncing("studentImageSize", studentImageSize_, size);
  fetchStudentImage();
}

// Replaces the stream with one for the current preferred size. The old one stays in stream_ until
// the new one has been obtained.
void LVMConcreteScreenViewModel::updateStream() {
  if (!canRun_) return;
  setWaiting(true);
  if (streamObservation_) streamObservation_->cancel();
  streamObservation_.reset();
  // The manager hands a new stream the screenshot it keeps before it
  // returns the stream: that first frame is held and shown once the stream
  // is this view model's, so a new thumbnail needs no fetch.
  openingStream_ = true;
  // Clears any frame left from an earlier opening, so that only one delivered during the call
  // below can be shown.
  firstFrame_.reset();
  auto stream = member_->screenshotStreamWithPreferredWidthPreferredHeightDelegate(
      streamDimension(preferredSize_.width), streamDimension(preferredSize_.height),
      sharedAs<LVMConcreteScreenViewModel>());
  openingStream_ = false;
  // Taken out of the member before the stream is announced, so observers that react to the new
  // stream find no held frame.
  auto firstFrame = std::exchange(firstFrame_, std::nullopt);
  // The old stream ends when the new one replaces it.
  setScreenshotStream(std::move(stream));
  if (!stream_) return;
  // While opening, a frame from the old stream is held as well, and the last one delivered wins.
  // Comparing addresses keeps only a frame of the stream just returned.
  if (firstFrame && firstFrame->stream == stream_.get()) showFrame(firstFrame->image, firstFrame->isStale);
  stream_->promptIfNeeded();
  observeStream();
}

// Requires stream_ to be set. updateStream() has already cancelled the previous observation, so at
// most one is active.
void LVMConcreteScreenViewModel::observeStream() {
  std::weak_ptr<LVMConcreteScreenViewModel> weak = sharedAs<LVMConcreteScreenViewModel>();
  streamObservation_ = stream_->addObserver("status", 0, [weak](const PFKeyValueChange&) {
    if (auto self = weak.lock()) self->updatePlaceholder();
  });
}

void LVMConcreteScreenViewModel::screenshotStreamDidGenerateScreenshotIsStale(MXKScreenshotStream& stream,
                                                                             const std::shared_ptr<MXKImage>& image,
                                                                             bool isStale) {
  PF_ASSERT_MAIN_THREAD();
  // The new stream is not in stream_ yet, so the identity test below would discard its first
  // frame. The stream pointer is held for comparison only.
  if (openingStream_) {
    firstFrame_ = FirstFrame{&stream, image, isStale};
    return;
  }
  // A frame of a stream this view model has let go of.
  if (&stream != stream_.get()) return;
  showFrame(image, isStale);
}

// The screenshot is set before the status, so an observer of "status" finds the image in place. A
// stale frame is shown too, but waiting stays on until a fresh one arrives. A null image brings
// back the placeholder.
void LVMConcreteScreenViewModel::showFrame(const std::shared_ptr<MXKImage>& image, bool isStale) {
  setScreenshot(image);
  if (!image) {
    updatePlaceholder();
    return;
  }
  setStatus(LVMScreenViewModelStatusScreenshot);
  setWaiting(isStale);
}

// The first rule that holds decides. An online member with lockState 3 whose stream is still
// prompting shows "Requesting Permission…", not "Locked", because the stream's status is tested
// earlier.
void LVMConcreteScreenViewModel::updatePlaceholder() {
  const MXKClassMember& m = *member_;
  // Without a stream the status counts as normal, so the member's own state decides.
  const std::uint64_t streamStatus = stream_ ? stream_->status() : MXKScreenshotStreamStatusNormal;
  auto text = [](const char* key, const char* comment) { return LVMLocalizedString(key, comment); };
  Placeholder p;
  if (m.isBeingRemoved()) {
    p = {text("Removing…", "Status of a student being removed from the class"), nullptr, 1, false};
  } else if (!m.isOnline()) {
    p = {text("Offline", "Status of a student whose device is not connected"), nullptr, 1, false};
  } else if (m.isAuthorizing()) {
    p = {text("Authorizing…", "Status of a student whose device is being authorized"), "ScreensDisallowed-Large", 1,
         false};
  } else if (streamStatus == MXKScreenshotStreamStatusPrompting) {
    p = {text("Requesting Permission…", "Status while the student is asked to allow screen viewing"), nullptr, 0,
         true};
  } else if (streamStatus == MXKScreenshotStreamStatusDenied) {
    p = {text("Student has Denied Permission to View Screen", "Status after the student denied screen viewing"),
         "ScreensDisallowed-Large", 1, false};
  } else if (m.lockState() == 3) {
    p = {text("Locked", "Status of a device the teacher locked"), "LockAction-Large", 1, false};
  } else if (m.loginState() != 0) {
    // Any non-zero login state shares this text, where the tile's status line tells three of them
    // apart.
    p = {text("Login Screen", "Status of a device at its login window"), "MoreAction-Large", 1, false};
  } else if (m.isScreenSaverActive()) {
    p = {text("Screen Saver", "Status of a device showing its screen saver"), "ScreenSaver-Large", 1, false};
  } else if (m.screenState() == 1 && m.lockState() == 2) {
    // Needs screenState 1 as well as lockState 2; with screenState 0 the last rule applies.
    p = {text("Lock Screen", "Status of a device at its own lock screen"), "PasswordAction-Large", 1, false};
  } else if (m.screenState() != 0) {
    // Nothing prevents viewing, so the label is blank and the view waits for a frame.
    p = {"", nullptr, 0, true};
  } else {
    p = {text("Display Off", "Status of a device whose display is off"), "ScreensDisallowed-Large", 1, false};
  }

  if (p.imageName) {
    // The name is remembered so that repeated updates with the same placeholder do not look the
    // image up again.
    if (statusImageName_ != p.imageName) {
      statusImageName_ = p.imageName;
      setStatusImage(MXKImages::mentorixKitImageNamed(p.imageName));
    }
  } else if (!statusImageName_.empty() || statusImage_) {
    statusImageName_.clear();
    setStatusImage(nullptr);
  }
  // Dropped before the label and status are set, so their observers do not see a placeholder text
  // beside an old screenshot.
  if (screenshot_) setScreenshot(nullptr);
  setStatusLabel(std::move(p.label));
  setStatus(p.status);
  setWaiting(p.waiting);
}

// Called whenever something the avatar depends on changes, including its size. The weak reference
// lets the view model go away while a fetch is pending.
void LVMConcreteScreenViewModel::fetchStudentImage() {
  std::weak_ptr<LVMConcreteScreenViewModel> weak = sharedAs<LVMConcreteScreenViewModel>();
  fetcher_.fetch(member_, studentImageSize_, [weak](const std::shared_ptr<MXKImage>& image) {
    auto self = weak.lock();
    if (!self) return;
    // The fetcher updates its properties without an announcement here, so a separate copy records
    // what observers were last told. It is brought up to date before the image is announced.
    if (self->shownFaceholeProperties_ != self->fetcher_.previouslyFetchedFaceholeProperties())
      self->setValueAnnouncing("previouslyFetchedFaceholeProperties", self->shownFaceholeProperties_,
                               self->fetcher_.previouslyFetchedFaceholeProperties());
    self->setStudentImage(image);
  });
}

void LVMConcreteScreenViewModel::setStudentName(std::string name) {
  if (name != studentName_) setValueAnnouncing("studentName", studentName_, std::move(name));
}
// Images are compared by pointer, so an identical picture in a new object is announced again.
void LVMConcreteScreenViewModel::setStudentImage(std::shared_ptr<MXKImage> image) {
  if (image != studentImage_) setValueAnnouncing("studentImage", studentImage_, std::move(image));
}
void LVMConcreteScreenViewModel::setStatus(std::int64_t status) {
  if (status != status_) setValueAnnouncing("status", status_, status);
}
void LVMConcreteScreenViewModel::setStatusImage(std::shared_ptr<MXKImage> image) {
  if (image != statusImage_) setValueAnnouncing("statusImage", statusImage_, std::move(image));
}
void LVMConcreteScreenViewModel::setStatusLabel(std::string label) {
  if (label != statusLabel_) setValueAnnouncing("statusLabel", statusLabel_, std::move(label));
}
void LVMConcreteScreenViewModel::setScreenshot(std::shared_ptr<MXKImage> screenshot) {
  if (screenshot != screenshot_) setValueAnnouncing("screenshot", screenshot_, std::move(screenshot));
}
void LVMConcreteScreenViewModel::setWaiting(bool waiting) {
  if (waiting != waiting_) setValueAnnouncing("waiting", waiting_, waiting);
}
void LVMConcreteScreenViewModel::setCanRun(bool canRun) {
  if (canRun != canRun_) setValueAnnouncing("canRun", canRun_, canRun);
}
void LVMConcreteScreenViewModel::setScreenshotStream(std::shared_ptr<MXKScreenshotStream> stream) {
  // The old stream ends once observers were told and it is let go of.
  if (stream != stream_) setValueAnnouncing("screenshotStream", stream_, std::move(stream));
}

// Read from the member at each call; its notices come from the "classMember.online" dependency in
// the table.
bool LVMConcreteScreenViewModel::isValidDropDestination() const { return member_->isOnline(); }

// An instance owns its stream and observations, so copying is treated as a programming error and
// ends in PFFatal.
std::shared_ptr<PFObject> LVMConcreteScreenViewModel::copyObject() const {
  PFFatal("LVMConcreteScreenViewModel should not be copied");
}

// The two sizes go through sizeValue, so observers receive dictionaries; 320 by 240 reads as width
// 320 and height 240.
const LVMObservableKeyTable& LVMConcreteScreenViewModel::observableKeys() {
  using Screen = LVMConcreteScreenViewModel;
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Screen>()
          .key("studentName", &Screen::studentName)
          .key("studentImage", &Screen::studentImage)
          .key("studentDevicePairIdentifier", &Screen::studentDevicePairIdentifier)
          .key("status", &Screen::status)
          .key("statusLabel", &Screen::statusLabel)
          .key("statusImage", &Screen::statusImage)
          .key("screenshot", &Screen::screenshot)
          .key("interfaceOrientation", &Screen::interfaceOrientation)
          .key("waiting", &Screen::isWaiting)
          .key("preferredSize", [](const Screen& screen) { return sizeValue(screen.preferredSize()); })
          .key("studentImageSize", [](const Screen& screen) { return sizeValue(screen.studentImageSize()); })
          .key("classMember", &Screen::classMember)
          .key("course", &Screen::course)
          .key("screenshotStream", &Screen::screenshotStream)
          .key("canRun", &Screen::canRun)
          .key("previouslyFetchedFaceholeProperties", &Screen::previouslyFetchedFaceholeProperties)
          .key("validDropDestination", &Screen::isValidDropDestination, {"classMember.online"})
          // The member never changes; followed for its "online".
          .link("classMember", [](const Screen& screen) -> PFObservable* { return screen.member_.get(); })
          .done("LVMConcreteScreenViewModel");
  return table;
}

PFValue LVMConcreteScreenViewModel::valueForKey(std::string_view key) const {
  // Keys missing from the table are left to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteScreenViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // Tells keys_ that an observer is coming; the dependencies stay in the table, so no paths are
  // returned.
  keys_.keyWillBeObserved(key);
  return {};
}
