/*
 * Builds the fixed set of course colours and finds one of them by a stored property. Each colour
 * function calls make for a new value, while two lists, built once on first use, hold shared
 * instances. The lookups hand a test to findIn, which walks allBackgrounds and falls back to
 * orange, so a lookup does not return null. A match is the shared instance but the fallback is a
 * fresh object, so compare results with isEqual and not by pointer.
 */
#include "MentorixKit/catalog/MXKCourseBackground.h"

#include <algorithm>
#include <functional>

#include "MentorixKit/core/setup/MXKLocalizedStrings.h"

namespace {

using BackgroundRef = std::shared_ptr<const MXKCourseBackground>;

// The label is looked up by its key when the value is made, so the instances in the static lists
// keep the label they got when the lists were first built.
BackgroundRef make(const char* name, std::uint64_t type, const char* labelKey, const char* word,
                   std::vector<std::string> imageNames, bool warm) {
  return std::make_shared<MXKCourseBackground>(name, type, MXKBridgedLocalizedString(labelKey), word,
                                               std::move(imageNames), warm);
}

BackgroundRef findIn(const std::function<bool(const MXKCourseBackground&)>& matches) {
  for (const auto& background : MXKCourseBackground::allBackgrounds()) {
    if (matches(*background)) return background;
  }
  return MXKCourseBackground::defaultBackground();
}

// Changes only the bytes A to Z: "Red" becomes "red" because 'R' is 82 and 82 - 65 + 97 = 114,
// which is 'r'. Taking each byte as unsigned char keeps bytes above 127 from turning negative, and
// they pass through unchanged.
std::string asciiLowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

}  // namespace

MXKCourseBackground::MXKCourseBackground(std::string backgroundName, std::uint64_t colorType,
                                         std::string accessibilityLabel, std::string nonLocalizedHumanName,
                                         std::vector<std::string> imageNames, bool isWarmColor)
    : warmColor_(isWarmColor),
      backgroundName_(std::move(backgroundName)),
      colorType_(colorType),
      accessibilityLabel_(std::move(accessibilityLabel)),
      nonLocalizedHumanName_(std::move(nonLocalizedHumanName)),
      imageNames_(std::move(imageNames)) {}

BackgroundRef MXKCourseBackground::orangeBackground() {
  // Several image names may lead to one colour: both "background3" and "background7" resolve to
  // orange. An image name must stay in one colour's list only, since the first match wins.
  return make("MXKCourseBackgroundName1", 4, "Orange", "orange", {"background3", "background7"}, true);
}
BackgroundRef MXKCourseBackground::redBackground() {
  return make("MXKCourseBackgroundName2", 7, "Red", "red", {"background5"}, true);
}
BackgroundRef MXKCourseBackground::pinkBackground() {
  // With no image names, pink cannot be the result of backgroundForImageName; the same holds for
  // gray.
  return make("MXKCourseBackgroundName3", 5, "Pink", "pink", {}, true);
}
BackgroundRef MXKCourseBackground::purpleBackground() {
  return make("MXKCourseBackgroundName4", 6, "Purple", "purple", {"background4", "background9"}, false);
}
BackgroundRef MXKCourseBackground::blueBackground() {
  return make("MXKCourseBackgroundName5", 2, "Blue", "blue", {"background1", "background6"}, false);
}
BackgroundRef MXKCourseBackground::aquaBackground() {
  return make("MXKCourseBackgroundName6", 1, "Aqua", "aqua", {"background8"}, false);
}
BackgroundRef MXKCourseBackground::greenBackground() {
  return make("MXKCourseBackgroundName7", 3, "Green", "green", {"background2"}, false);
}
BackgroundRef MXKCourseBackground::grayBackground() {
  return make("MXKCourseBackgroundName8", 8, "Gray", "gray", {}, false);
}
BackgroundRef MXKCourseBackground::defaultBackground() { return orangeBackground(); }

const std::vector<BackgroundRef>& MXKCourseBackground::VSMBackgrounds() {
  static const std::vector<BackgroundRef> backgrounds{orangeBackground(), redBackground(),  pinkBackground(),
                                                      purpleBackground(), blueBackground(), aquaBackground(),
                                                      greenBackground()};
  return backgrounds;
}

const std::vector<BackgroundRef>& MXKCourseBackground::allBackgrounds() {
  static const std::vector<BackgroundRef> backgrounds = [] {
    // Copies the pointers and not the backgrounds, so the first seven entries of both lists are
    // the same objects and gray comes last.
    auto all = VSMBackgrounds();
    all.push_back(grayBackground());
    return all;
  }();
  return backgrounds;
}

const std::vector<BackgroundRef>& MXKCourseBackground::backgroundsForCollectionType(std::uint64_t type) {
  return type == 1 ? VSMBackgrounds() : allBackgrounds();
}

BackgroundRef MXKCourseBackground::backgroundForName(const std::string& name) {
  return findIn([&](const MXKCourseBackground& b) { return b.backgroundName() == name; });
}
BackgroundRef MXKCourseBackground::backgroundForColorType(std::uint64_t colorType) {
  return findIn([&](const MXKCourseBackground& b) { return b.colorType() == colorType; });
}
BackgroundRef MXKCourseBackground::backgroundForNonLocalizedHumanName(const std::string& name) {
  // The colour words are plain ASCII; folding other letters would not make a match.
  const std::string lowered = asciiLowercase(name);
  // Only the argument is folded, so the words given to make must stay in lower case or they could
  // not match.
  return findIn([&](const MXKCourseBackground& b) { return b.nonLocalizedHumanName() == lowered; });
}
BackgroundRef MXKCourseBackground::backgroundForImageName(const std::string& imageName) {
  return findIn([&](const MXKCourseBackground& b) {
    return std::find(b.imageNames().begin(), b.imageNames().end(), imageName) != b.imageNames().end();
  });
}

bool MXKCourseBackground::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The exact type must be checked before the cast below, which does no check of its own.
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const MXKCourseBackground&>(other);
  return backgroundName_ == o.backgroundName_ && colorType_ == o.colorType_ &&
         accessibilityLabel_ == o.accessibilityLabel_ && nonLocalizedHumanName_ == o.nonLocalizedHumanName_;
}

// Uses the same four fields as isEqual, so that equal backgrounds hash alike; change the two
// together.
std::size_t MXKCourseBackground::hash() const {
  std::hash<std::string> h;
  return h(backgroundName_) ^ std::hash<std::uint64_t>()(colorType_) ^ h(accessibilityLabel_) ^
         h(nonLocalizedHumanName_);
}
