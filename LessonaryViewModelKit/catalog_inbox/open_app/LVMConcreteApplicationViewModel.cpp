/*
 * Presents one application record as a picker row by forwarding each question to the record held
 * from construction. Only the two images have state of their own: each is made from the record's
 * bitmap on first read and then kept. Equality and hash compare those images by pointer, so
 * keeping them lets a row give the same answer each time it is asked.
 */
#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMConcreteApplicationViewModel.h"

#include <functional>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Open %@ on this Deskon", "Open %@ on this Deskon"},
                                    {"Open %@ on this Slatex", "Open %@ on this Slatex"}});

LVMConcreteApplicationViewModel::LVMConcreteApplicationViewModel(std::shared_ptr<MXKApplication> application)
    : application_(std::move(application)) {
  // The methods below dereference the record without a null check, so a row has to be made with
  // one.
  PF_ASSERT(application_ != nullptr, "Invalid parameter not satisfying: %@", std::string("application"));
}

std::string LVMConcreteApplicationViewModel::bundleIdentifier() const { return application_->bundleIdentifier(); }
std::string LVMConcreteApplicationViewModel::name() const { return application_->name(); }
bool LVMConcreteApplicationViewModel::isWebClip() const { return application_->isWebClip(); }
std::uint64_t LVMConcreteApplicationViewModel::platform() const { return application_->platform(); }
bool LVMConcreteApplicationViewModel::iconRequiresBorder() const { return application_->iconRequiresBorder(); }

std::string LVMConcreteApplicationViewModel::formatString() const {
  auto platform = MXK::P()->platform();
  constexpr const char* comment = "Format string for `Take me there too` link after open app action";
  // The choice rests on the platform object from MXK::P(), not on the record's platform() number;
  // without such an object the Slatex text is used.
  return platform && platform->isVarnix() ? LVMLocalizedString("Open %@ on this Deskon", comment)
                                          : LVMLocalizedString("Open %@ on this Slatex", comment);
}

std::shared_ptr<MXKImage> LVMConcreteApplicationViewModel::icon() {
  // The flag, not the pointer, says the work was done: a record without a bitmap leaves the image
  // null and is not asked again, and a bitmap it gains later does not show in this row.
  if (!iconMade_) {
    iconMade_ = true;
    if (auto bitmap = application_->icon()) icon_ = MXKImages::imageWithCGImage(bitmap);
  }
  return icon_;
}

std::shared_ptr<MXKImage> LVMConcreteApplicationViewModel::badgeIcon() {
  if (!badgeMade_) {
    badgeMade_ = true;
    if (auto bitmap = application_->badgeIcon()) badgeIcon_ = MXKImages::imageWithCGImage(bitmap);
  }
  return badgeIcon_;
}

bool LVMConcreteApplicationViewModel::containsIdenticalBackingApplicationAsObject(
    const LVMApplicationViewModel& other) const {
  // A row of another class makes the cast null and the answer false.
  auto* row = dynamic_cast<const LVMConcreteApplicationViewModel*>(&other);
  return row && row->application_ == application_;
}

bool LVMConcreteApplicationViewModel::isEqualToRow(LVMApplicationViewModel& other) {
  // Tried first because it settles the common case without making any image.
  if (containsIdenticalBackingApplicationAsObject(other)) return true;
  if (&other == this) return true;
  if (typeid(other) != typeid(*this)) return false;
  // The images are compared as pointers, so rows of different records match only when they share
  // the image objects or both lack them.
  return badgeIcon() == other.badgeIcon() && bundleIdentifier() == other.bundleIdentifier() &&
         icon() == other.icon() && name() == other.name() && platform() == other.platform() &&
         iconRequiresBorder() == other.iconRequiresBorder() && isWebClip() == other.isWebClip();
}

std::size_t LVMConcreteApplicationViewModel::hash() {
  // Reads, and so makes, both images. When a row has neither, the two null-pointer hashes are
  // equal and cancel out under XOR, leaving the identifier, name, platform and border flag.
  return std::hash<MXKImage*>{}(badgeIcon().get()) ^ std::hash<std::string>{}(bundleIdentifier()) ^
         std::hash<MXKImage*>{}(icon().get()) ^ std::hash<std::string>{}(name()) ^
         std::hash<std::uint64_t>{}(platform()) ^ std::hash<bool>{}(iconRequiresBorder());
}
