/*
 * Turns a class member's record into the values a student tile shows and announces them to
 * observers. Binding a member stores the record, computes the derived values once and then
 * attaches one accumulator per row of a key table. When an accumulator drains, its identifier
 * picks the update method to run again. The update methods read classMember_, so the record has to
 * be stored before they run. Callers that know a real width and font use the two methods that take
 * them; the stored name and status come from the same methods with an unlimited width.
 */
#include "LessonaryViewModelKit/members/member/LVMConcreteClassMemberViewModel.h"

#include <algorithm>
#include <limits>

#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/members/member/LVMConcreteClassMemberStatusViewModel.h"
#include "LessonaryViewModelKit/members/screens/LVMConcreteScreenViewModel.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKTemplateImageProvider.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKFont.h"
#include "MentorixKit/core/primitives/MXKFontPrimitives.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

// Text for the shortest form of the app status line. The caller returns earlier for a single name,
// so the count it passes is at least 2.
LVM_LOCALIZED_PLURALS("Localizable", {{"%lu apps", {{"one", "%lu app"}, {"other", "%lu apps"}}}});

namespace {

enum Accumulation : std::size_t {
  statusAccumulation,
  faceholeImageAccumulation,
  faceholeAlphaAccumulation,
  nameAccumulation,
  appThumbnailImagesAccumulation,
  beamcastingAccumulation,
  deviceIdentifierAccumulation,
};

// One row of the table: the identifier an accumulator reports back when it drains, and the member
// keys whose changes make it drain.
struct AccumulatorKeys {
  const char* identifier;
  std::set<std::string> keyPaths;
};

// Row order gives the slot in accumulators_, and both arrays hold seven entries, because
// updateWithClassMember walks them with one index. Each identifier also needs a branch in
// accumulatorDidDrainWithAffectedKeyPaths, or its drain ends in PFFatal. A key may stand in
// several rows: a change of "online" recomputes the status, the avatar and the alpha.
const std::array<AccumulatorKeys, 7>& accumulatorKeys() {
  static const std::array<AccumulatorKeys, 7> table{{
      {"status",
       {"openApplications", "online", "beamcasting", "lockState", "screenState", "loginState", "appLocked",
        "lowBattery", "authorizing", "beingRemoved"}},
      {"faceholeImage", {"studentImageDescriptor", "online", "monogram"}},
      {"faceholeAlpha", {"online"}},
      {"name", {"fullName", "displayName", "givenName", "familyName", "nameNeedsDisambiguation", "phoneticName"}},
      {"appThumbnailImages", {"topFourOpenApplications", "screenState", "lockState"}},
      {"beamcasting", {"beamcasting"}},
      {"deviceIdentifier", {"studentDevicePairIdentifier"}},
  }};
  return table;
}

// Passed where no tile width is known, so the stored status keeps the full list of app names
// instead of a shortened form.
constexpr double kUnlimitedWidth = std::numeric_limits<double>::max();
constexpr PFSize kFaceholeSize{100, 100};

std::shared_ptr<MXKFont> systemFont() { return MXK::P()->UI()->font()->systemFont(); }

// Null is handled first: two null pairs match, and a null never matches a real pair. Without that
// test isEqual would be reached through a null reference.
bool samePair(const MXKStudentDevicePairIdentifierRef& a, const MXKStudentDevicePairIdentifierRef& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->isEqual(*b);
}

// Without a font nothing can be measured, so the text counts as fitting and the longest form wins.
// A text exactly as wide as the limit fits.
bool fits(const std::string& text, double width, const std::shared_ptr<MXKFont>& font) {
  return !font || font->widthOfString(text) <= width;
}

}  // namespace

// Binding is a separate step after make_shared because updateWithClassMember hands out shared and
// weak references to the object, which needs an owner by then. With a null member the update
// returns at once, so status() stays null and name() stays empty until a member is bound.
std::shared_ptr<LVMConcreteClassMemberViewModel> LVMConcreteClassMemberViewModel::initWithClassMemberCourseDaemonProxy(
    const std::shared_ptr<MXKClassMember>& member, std::shared_ptr<MXKCourse> course,
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  auto viewModel = std::make_shared<LVMConcreteClassMemberViewModel>(std::move(course), std::move(daemonProxy));
  viewModel->updateWithClassMember(member);
  return viewModel;
}

LVMConcreteClassMemberViewModel::LVMConcreteClassMemberViewModel(std::shared_ptr<MXKCourse> course,
                                                                 std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy)
    : course_(std::move(course)), daemonProxy_(std::move(daemonProxy)) {
  PF_ASSERT_MAIN_THREAD();
}

LVMConcreteClassMemberViewModel::~LVMConcreteClassMemberViewModel() = default;

// Works in a fixed order: drop the old accumulators, store the record, recompute the values from
// it, then watch it. Passing null after a member recomputes the values for an unbound tile and
// leaves nothing watched.
void LVMConcreteClassMemberViewModel::updateWithClassMember(const std::shared_ptr<MXKClassMember>& member) {
  PF_ASSERT_MAIN_THREAD();
  // Compares with the pair of the previous binding, so it has to run before the pair is replaced.
  // It does not apply when either side is missing: after a binding to null, pair_ is null and a
  // different student is accepted.
  PF_ASSERT(!(pair_ && member && studentIdentifier() != member->studentIdentifier()),
            "The studentIdentifier shouldn't change, that implies this is a different student");
  // Tests for the same object, not isEqual: a new record object for the same student goes through
  // the full rebinding.
  if (member == classMember_) return;
  // These were made for the previous record, so they go before anything is recomputed from the new
  // one.
  for (auto& accumulator : accumulators_) accumulator.reset();

  setValueAnnouncing("classMember", classMember_, member);
  // Set ahead of the derived values, so that observers of those already find the new identity.
  setStudentDevicePairIdentifier(member ? member->studentDevicePairIdentifier() : nullptr);
  updateStatus();
  updateFaceholeImage();
  updateFaceholeAlpha();
  updateName();
  updateAppThumbnailImages();
  updateBeamcasting();
  updateDeviceIdentifier();
  // The values are up to date by now, and without a record there are no keys to watch.
  if (!member) return;

  auto delegate = sharedAs<LVMConcreteClassMemberViewModel>();
  for (std::size_t index = 0; index < accumulators_.size(); ++index) {
    const auto& keys = accumulatorKeys()[index];
    accumulators_[index] =
        std::make_shared<MXKAffectingKeysKVOAccumulator>(member, keys.identifier, keys.keyPaths, delegate);
  }
}

// Runs the one update method that belongs to the accumulator's identifier. The affected keys are
// ignored, since the method reads what it needs from the record again.
void LVMConcreteClassMemberViewModel::accumulatorDidDrainWithAffectedKeyPaths(MXKAffectingKeysKVOAccumulator& accumulator,
                                                                              const std::set<std::string>&) {
  const std::string& identifier = accumulator.identifier();
  if (identifier == "status") return updateStatus();
  if (identifier == "faceholeImage") return updateFaceholeImage();
  if (identifier == "faceholeAlpha") return updateFaceholeAlpha();
  if (identifier == "name") return updateName();
  if (identifier == "appThumbnailImages") return updateAppThumbnailImages();
  if (identifier == "beamcasting") return updateBeamcasting();
  if (identifier == "deviceIdentifier") return updateDeviceIdentifier();
  PFFatal(PFFormat("Accumulation for %@ was not handled", identifier));
}

// MARK: - Identity

void LVMConcreteClassMemberViewModel::setStudentDevicePairIdentifier(MXKStudentDevicePairIdentifierRef pair) {
  // An equal pair in a new object is not announced, and the old object is kept.
  if (samePair(pair, pair_)) return;
  // Only a pair with both a device and a student replaces the remembered one. Going from student
  // s1 on device d1 to s1 without a device changes pair_, but listIdentifier() still returns the
  // pair of s1 and d1. The pair is copied here and moved only afterwards; the other order would
  // store an empty pointer.
  if (pair && pair->deviceIdentifier() && !pair->studentIdentifier().empty())
    setValueAnnouncing("lastNondegenerateStudentDevicePair", lastNondegeneratePair_, pair);
  setValueAnnouncing("studentDevicePairIdentifier", pair_, std::move(pair));
}

void LVMConcreteClassMemberViewModel::updateDeviceIdentifier() {
  // The pair is refreshed first because the device identifier below is taken from pair_, not from
  // the record.
  setStudentDevicePairIdentifier(classMember_ ? classMember_->studentDevicePairIdentifier() : nullptr);
  std::optional<std::string> device = pair_ ? pair_->deviceIdentifier() : std::nullopt;
  if (device != deviceIdentifier_) setValueAnnouncing("deviceIdentifier", deviceIdentifier_, std::move(device));
}

std::string LVMConcreteClassMemberViewModel::studentIdentifier() const {
  // A missing pair gives an empty string, which a caller cannot tell from a pair whose student
  // identifier is empty.
  return pair_ ? pair_->studentIdentifier() : std::string();
}

// MARK: - Status

void LVMConcreteClassMemberViewModel::updateStatus() {
  // Counts runs, including those whose text comes out the same.
  ++statusRecomputations_;
  // This call also settles the ring, so changes of showsRing and ringColor are announced before
  // the new status is.
  auto status = statusTextWithAvailableWidthFontIsRightToLeft(kUnlimitedWidth, systemFont(), false);
  // Replaced on every recomputation: a tile redraws its line.
  setValueAnnouncing("status", status_, std::move(status));
}

// The first rule that holds decides, so the order of the branches is their priority. An online
// member that passes the earlier rules and is both casting and low on battery shows "Beamcast"
// with the ring; once offline it shows "Offline" and the ring goes away. Width, font and direction
// matter only to the branch that lists open apps. With no member the text is empty.
std::shared_ptr<LVMClassMemberStatusViewModel> LVMConcreteClassMemberViewModel::statusTextWithAvailableWidthFontIsRightToLeft(
    double width, const std::shared_ptr<MXKFont>& font, bool isRightToLeft) {
  auto color = LVMColors::defaultStatusTextColor();
  std::shared_ptr<MXKImage> icon;
  std::uint64_t lineBreakMode = LVMLineBreakByWordWrapping;
  bool ring = false;
  std::string text;
  if (const MXKClassMember* m = classMember_.get()) {
    auto localized = [](const char* key, const char* comment) { return LVMLocalizedString(key, comment); };
    if (m->isBeingRemoved()) {
      text = localized("Removing…", "Status of a student being removed from the class");
    } else if (!m->isOnline()) {
      text = localized("Offline", "Status of a student whose device is not connected");
    } else if (m->isAuthorizing()) {
      text = localized("Authorizing…", "Status of a student whose device is being authorized");
    } else if (!m->deviceIdentifier()) {
      // There is no device to describe, so the line stays blank, and stopping here keeps the
      // device rules below from being tried.
      text.clear();
    } else if (m->loginState() == 3) {
      text = localized("Login Screen", "Status of a device at its login window");
    } else if (m->loginState() == 1) {
      text = localized("Logging In…", "Status of a shared device while a student logs in");
    } else if (m->loginState() == 2) {
      text = localized("Logging Out…", "Status of a shared device while a student logs out");
    } else if (m->isBeamcasting()) {
      text = localized("Beamcast", "Status of a student whose screen is being cast");
      color = LVMColors::beamcastingTextColor();
      icon = MXKImages::mentorixKitImageNamed("MXKBeamcastStatusIcon");
      ring = true;
    } else if (m->hasLowBattery()) {
      text = localized("Low Battery", "Status of a device whose battery is low");
      color = LVMColors::lowBatteryTextColor();
    } else if (m->lockState() == 3) {
      // This rule ignores the app lock, while the next three give way to it. With lockState 3 an
      // app-locked member still reads "Locked"; with screenState 0 it goes on to its open app
      // names and gets the app-lock icon.
      text = localized("Locked", "Status of a device the teacher locked");
    } else if (m->screenState() == 0 && !m->isAppLocked()) {
      text = localized("Display Off", "Status of a device whose display is off");
    } else if (m->isScreenSaverActive() && !m->isAppLocked()) {
      text = localized("Screen Saver", "Status of a device showing its screen saver");
    } else if (m->lockState() == 2 && !m->isAppLocked()) {
      text = localized("Lock Screen", "Status of a device at its own lock screen");
    } else if (!m->openApplications().empty()) {
      // The only branch that can change the line-break mode, which it does through the pointer.
      text = appStatusTextWithAvailableWidthFontIsRightToLeft(width, font, isRightToLeft, &lineBreakMode);
      if (m->isAppLocked()) icon = MXKImages::mentorixKitImageNamed("MXKAppLockedStatusIcon");
    } else if (!m->isReady()) {
      text = localized("Not Ready", "Status of a device still in its setup assistant");
    }
  }
  // The ring belongs to the tile, not to the returned line, so a call made for some other width
  // refreshes it too. It depends on the member alone; the width cannot change it.
  if (ring != showsRing_) setValueAnnouncing("showsRing", showsRing_, ring);
  auto ringColor = ring ? LVMColors::beamcastingTextColor() : nullptr;
  // Pointers are compared here, not colour values. No ring means a null colour.
  if (ringColor != ringColor_) setValueAnnouncing("ringColor", ringColor_, std::move(ringColor));
  return std::make_shared<LVMConcreteClassMemberStatusViewModel>(std::move(text), std::move(color), std::move(icon),
                                                                 lineBreakMode);
}

// Tries shorter and shorter forms until one fits. For apps listed as Maps, Notes, Safari and read
// left to right, the untranslated texts give "Safari + Notes + Maps", then "Safari + 2", then "3
// apps"; the last is returned without measuring. A member must be bound, because it is
// dereferenced here.
std::string LVMConcreteClassMemberViewModel::appStatusTextWithAvailableWidthFontIsRightToLeft(
    double width, const std::shared_ptr<MXKFont>& font, bool isRightToLeft, std::uint64_t* lineBreakMode) const {
  std::vector<std::string> names;
  // Apps without a name are left out and not counted, so the result can be empty although the
  // member has open apps.
  for (const auto& application : classMember_->openApplications())
    if (application && !application->name().empty()) names.push_back(application->name());
  // The most recent app is the last one the member lists; read left to
  // right, it comes first.
  if (!isRightToLeft) std::reverse(names.begin(), names.end());
  *lineBreakMode = names.size() == 1 ? LVMLineBreakByWordWrapping : LVMLineBreakByCharWrapping;
  // The break mode is written before the early returns, so the caller has it on every path.
  if (names.empty()) return "";
  if (names.size() == 1) return names.front();
  const std::string separator = LVMLocalizedString(" + ", "Separates the names of a student's open apps");
  std::string joined = names.front();
  for (std::size_t index = 1; index < names.size(); ++index) joined += separator + names[index];
  if (fits(joined, width, font)) return joined;
  std::string counted = PFFormat(LVMLocalizedString("%@ + %lu", "The first open app and the count of the others"),
                                 names.front(), static_cast<unsigned long>(names.size() - 1));
  if (fits(counted, width, font)) return counted;
  return LVMLocalizedStringsDictBridge("%lu apps", {static_cast<unsigned long>(names.size())});
}

// MARK: - Names

void LVMConcreteClassMemberViewModel::updateName() {
  std::optional<std::string> full = classMember_ ? classMember_->fullName() : std::nullopt;
  std::optional<std::string> phonetic = classMember_ ? classMember_->phoneticName() : std::nullopt;
  // The full and phonetic names are stored before the fitted one, so an observer of "name" reads
  // matching values.
  if (full != fullName_) setValueAnnouncing("fullName", fullName_, std::move(full));
  if (phonetic != phoneticName_) setValueAnnouncing("phoneticName", phoneticName_, std::move(phonetic));
  std::string name = nameThatFitsAvailableWidthWithFont(kUnlimitedWidth, systemFont());
  if (name != name_) setValueAnnouncing("name", name_, std::move(name));
}

// With alwaysShowsFullName_ set, width and font are ignored and a missing full name gives an empty
// string. Otherwise the member chooses the form that fits.
std::string LVMConcreteClassMemberViewModel::nameThatFitsAvailableWidthWithFont(double width,
                                                                               const std::shared_ptr<MXKFont>& font) const {
  if (!classMember_) return "";
  if (alwaysShowsFullName_) return classMember_->fullName().value_or("");
  return classMember_->nameThatFitsInWidthWithFont(width, font);
}

void LVMConcreteClassMemberViewModel::setAlwaysShowsFullName(bool value) {
  if (value == alwaysShowsFullName_) return;
  setValueAnnouncing("alwaysShowsFullName", alwaysShowsFullName_, value);
  // No member key changes when the flag does, so no accumulator would recompute the name.
  updateName();
}

// MARK: - Avatar, thumbnails, casting

void LVMConcreteClassMemberViewModel::updateFaceholeImage() {
  // The weak reference lets a late fetch finish without keeping the tile alive. Its result is
  // announced without being compared with the old image.
  std::weak_ptr<LVMConcreteClassMemberViewModel> weak = sharedAs<LVMConcreteClassMemberViewModel>();
  fetcher_.fetch(classMember_, kFaceholeSize, [weak](const std::shared_ptr<MXKImage>& image) {
    if (auto self = weak.lock()) self->setValueAnnouncing("faceholeImage", self->faceholeImage_, image);
  });
}

std::shared_ptr<MXKImage> LVMConcreteClassMemberViewModel::faceholeImage() const {
  // The silhouette is substituted on reading and never stored, so faceholeImage_ still tells
  // whether there is a fetched image.
  return faceholeImage_ ? faceholeImage_ : MXKTemplateImageProvider::sharedProvider()->userSilhouette();
}

void LVMConcreteClassMemberViewModel::updateFaceholeAlpha() {
  // Only a bound member that is offline is dimmed; an unbound tile stays at 1.0.
  const double alpha = classMember_ && !classMember_->isOnline() ? 0.5 : 1.0;
  if (alpha != faceholeAlpha_) setValueAnnouncing("faceholeAlpha", faceholeAlpha_, alpha);
}

void LVMConcreteClassMemberViewModel::updateAppThumbnailImages() {
  std::vector<std::shared_ptr<MXKImage>> images;
  const MXKClassMember* m = classMember_.get();
  // An app lock overrides all three states here, including lockState 3, so such a member keeps its
  // icons while its status line reads "Locked".
  const bool hidden =
      !m || ((m->screenState() == 0 || m->lockState() == 2 || m->lockState() == 3) && !m->isAppLocked());
  if (!hidden) {
    // The outline shows only if each listed app wants a border: one that does and one that does
    // not give false, and an empty list gives true. While the icons are hidden the previous value
    // stays.
    bool outline = true;
    for (const auto& application : m->topFourOpenApplications()) {
      if (!application) continue;
      // An app whose icon yields no image adds none, but its border flag still counts below.
      if (auto image = MXKImages::imageWithCGImage(application->badgeIcon())) images.push_back(std::move(image));
      outline = outline && application->iconRequiresBorder();
    }
    if (outline != showsIconOutline_) setValueAnnouncing("showsIconOutline", showsIconOutline_, outline);
  }
  // Announced on each run, since the new images are not compared with the old ones.
  setValueAnnouncing("appThumbnailImages", appThumbnailImages_, std::move(images));
}

void LVMConcreteClassMemberViewModel::updateBeamcasting() {
  const bool casting = classMember_ && classMember_->isBeamcasting();
  if (casting != beamcasting_) setValueAnnouncing("beamcasting", beamcasting_, casting);
}

// MARK: - The rest

void LVMConcreteClassMemberViewModel::setDisplayMode(std::uint64_t mode) {
  if (mode != displayMode_) setValueAnnouncing("displayMode", displayMode_, mode);
}

// This and the next two getters read the record at each call and store nothing, unlike
// isBeamcasting(). Their change notices come from the dependency paths in observableKeys().
// Without a member they return false.
bool LVMConcreteClassMemberViewModel::isBeingRemoved() const { return classMember_ && classMember_->isBeingRemoved(); }
bool LVMConcreteClassMemberViewModel::isOnline() const { return classMember_ && classMember_->isOnline(); }
bool LVMConcreteClassMemberViewModel::isRemote() const { return classMember_ && classMember_->isRemote(); }
// Depends on the course alone; without one the answer is false.
bool LVMConcreteClassMemberViewModel::isRemovable() const { return course_ && course_->isModifiable(); }

std::shared_ptr<LVMScreenViewModel> LVMConcreteClassMemberViewModel::screenViewModel() {
  // Nothing is made while no member is bound, because the screen view model asserts that it gets
  // one. A later call tries again.
  if (!screenViewModel_ && classMember_)
    screenViewModel_ = LVMConcreteScreenViewModel::initWithClassMemberCourse(classMember_, course_);
  return screenViewModel_;
}

void LVMConcreteClassMemberViewModel::setScreenshotPollInterval(double seconds) {
  // Passed on and not remembered, so the value is dropped when no member is bound.
  if (classMember_) classMember_->setScreenshotPollInterval(seconds);
}

// Tiles are equal when their members are; display mode and the name flag play no part. Requiring
// the exact type makes the cast below valid. Two unbound tiles are equal, which agrees with hash()
// giving 0 for both.
bool LVMConcreteClassMemberViewModel::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (typeid(other) != typeid(*this)) return false;
  const auto& that = static_cast<const LVMConcreteClassMemberViewModel&>(other);
  if (!classMember_ || !that.classMember_) return !classMember_ && !that.classMember_;
  return classMember_->isEqual(*that.classMember_);
}

std::size_t LVMConcreteClassMemberViewModel::hash() const { return classMember_ ? classMember_->hash() : 0; }

std::string LVMConcreteClassMemberViewModel::description() const {
  return classMember_ ? classMember_->description() : PFObject::description();
}

// The copy is bound afresh to the same record, course and proxy and has accumulators of its own.
// Its display mode and full-name flag start from their defaults.
std::shared_ptr<PFObject> LVMConcreteClassMemberViewModel::copyObject() const {
  return initWithClassMemberCourseDaemonProxy(classMember_, course_, daemonProxy_);
}

// One table serves all tiles, so its getters take the tile as an argument. A key's list names the
// paths it is derived from: "online" and "validDropDestination" both follow "classMember.online".
// The link says which object such a path continues into.
const LVMObservableKeyTable& LVMConcreteClassMemberViewModel::observableKeys() {
  using Tile = LVMConcreteClassMemberViewModel;
  // The "faceholeImage" key exposes the stored image and can be null, whereas faceholeImage()
  // answers with the silhouette then.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Tile>()
          .key("classMember", &Tile::classMember)
          .key("studentDevicePairIdentifier", &Tile::studentDevicePairIdentifier)
          .key("lastNondegenerateStudentDevicePair", &Tile::lastNondegenerateStudentDevicePair)
          .key("deviceIdentifier", &Tile::deviceIdentifier)
          .key("name", &Tile::name)
          .key("fullName", &Tile::fullName)
          .key("phoneticName", &Tile::phoneticName)
          .key("status", &Tile::status)
          .key("showsRing", &Tile::showsRing)
          .key("ringColor", &Tile::ringColor)
          .key("showsIconOutline", &Tile::showsIconOutline)
          .key("faceholeImage", [](const Tile& tile) { return tile.faceholeImage_; })
          .key("faceholeAlpha", &Tile::faceholeAlpha)
          .key("displayMode", &Tile::displayMode)
          .key("beamcasting", &Tile::isBeamcasting)
          .key("appThumbnailImages", &Tile::appThumbnailImages)
          .key("alwaysShowsFullName", &Tile::alwaysShowsFullName)
          .key("backingClassMember", &Tile::backingClassMember, {"classMember"})
          .key("beingRemoved", &Tile::isBeingRemoved, {"classMember.beingRemoved"})
          .key("online", &Tile::isOnline, {"classMember.online"})
          .key("remote", &Tile::isRemote, {"classMember.remote"})
          .key("studentIdentifier", &Tile::studentIdentifier, {"studentDevicePairIdentifier"})
          .key("removable", &Tile::isRemovable)
          .key("validDropDestination", &Tile::isValidDropDestination, {"classMember.online"})
          .link("classMember", [](const Tile& tile) -> PFObservable* { return tile.classMember_.get(); })
          .done("LVMConcreteClassMemberViewModel");
  return table;
}

PFValue LVMConcreteClassMemberViewModel::valueForKey(std::string_view key) const {
  // The table is asked first; a key it does not know falls through to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteClassMemberViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // Lets keys_ prepare for an observer of this key. The empty result leaves the dependencies to
  // the table instead of naming them twice.
  keys_.keyWillBeObserved(key);
  return {};
}
