/*
 * Turns a session's event log into app activities, one for each stretch an app stayed open, and
 * makes random ones for sample data. The log is replayed in order: each open-apps event is reduced
 * to a set of bundle identifiers, which is compared with a map from open apps to their start
 * dates. An app that drops out of the set becomes an activity, and a disconnection closes all that
 * are open. Results are sets, so equal activities merge.
 */
#include "MentorixKit/classsession/MXKAppActivity.h"

#include <map>

#include "MentorixKit/classsession/MXKEventLogAdditions.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"

PF_REGISTER_CLASS(MXKAppActivity, MXKActivity);

namespace {
constexpr std::uint64_t kAppActivityDesktopPlatform = 2;
constexpr std::uint64_t kAppActivityMobilePlatform = 1;
}  // namespace

MXKAppActivity::MXKAppActivity(MXKApplicationDescriptorRef appDescriptor, MXKDateRangeRef dateRange)
    : MXKActivity(std::move(dateRange)), appDescriptor_(std::move(appDescriptor)) {
  PF_ASSERT(appDescriptor_ != nullptr, "Invalid parameter not satisfying: %@", "descriptor");
}

MXKAppActivity::MXKAppActivity(MXKDateRangeRef dateRange)
    : MXKAppActivity(MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform("com.vorel.invalid", 0),
                     std::move(dateRange)) {}

// The base decodes first; if it has failed, its error stands and the missing app isn't reported
// over it.
MXKAppActivity::MXKAppActivity(PFCoder& coder)
    : MXKActivity(coder), appDescriptor_(coder.decodeObjectOfClass<MXKApplicationDescriptor>("appDescriptor")) {
  if (!appDescriptor_ && !coder.error())
    coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderValueNotFoundError,
                                                 {{PFLocalizedDescriptionKey, "An app activity lacks its app."}}));
}

void MXKAppActivity::encodeWithCoder(PFCoder& coder) const {
  MXKActivity::encodeWithCoder(coder);
  coder.encodeObject(appDescriptor_, "appDescriptor");
}

MXKActivityRef MXKAppActivity::activityWithDateRange(MXKDateRangeRef dateRange) const {
  return std::make_shared<MXKAppActivity>(appDescriptor_, std::move(dateRange));
}

// Yields the apps an event counts as open. Missing user info, or values of an unexpected type,
// give an empty or shorter set, not an error.
std::set<std::string> MXKAppActivity::bundleIdentifiersForEvent(const LSKLogEvent& event) {
  std::set<std::string> identifiers;
  if (!event.userInfo()) return identifiers;
  const auto& info = *event.userInfo();
  auto platform = info.find(LSKOpenAppsDidChangeEventPlatformUserInfoKey);
  auto primary = info.find(LSKOpenAppsDidChangeEventPrimaryBundleIdentifierUserInfoKey);
  // On desktop only the frontmost app counts, even if the event also lists others. A desktop event
  // without a primary key falls through to the full list.
  if (platform != info.end() && platform->second.integerValue() == static_cast<std::int64_t>(kAppActivityDesktopPlatform) &&
      primary != info.end()) {
    if (const std::string* frontmost = primary->second.stringValue()) identifiers.insert(*frontmost);
    return identifiers;
  }
  auto all = info.find(LSKOpenAppsDidChangeEventBundleIdentifiersUserInfoKey);
  if (all == info.end()) return identifiers;
  if (const PFValue::Array* array = all->second.arrayValue())
    for (const auto& element : *array)
      if (const std::string* identifier = element.stringValue()) identifiers.insert(*identifier);
  return identifiers;
}

// The platform argument only labels the resulting descriptors. It filters no events, and
// bundleIdentifiersForEvent reads the platform from the event itself.
MXKActivitySet MXKAppActivity::appActivitiesWithEventLogPlatform(const std::shared_ptr<LSKEventLog>& eventLog,
                                                                 std::uint64_t platform) {
  MXKActivitySet activities;
  if (!eventLog) return activities;
  auto events = mxk_sortedEvents(*eventLog);
  // Whatever is still open when the log ends closes there.
  if (auto end = mxk_usableLogDate(mxk_correctedEndDate(*eventLog))) events.push_back(mxk_disconnectionEventWithDate(*end));
  std::map<std::string, PFDate> openSince;
  for (const auto& event : events) {
    const bool openApps = event->name() == std::string(LSKOpenAppsDidChangeEventName);
    if (!openApps && event->name() != std::string(MXKEventNameDidDisconnect)) continue;
    const PFDate date = *event->date();
    // A disconnection gives an empty set, so the loop below closes every open app.
    const std::set<std::string> current = openApps ? bundleIdentifiersForEvent(*event) : std::set<std::string>{};
    // Example: {A, B} at 10:00, {B, C} at 10:05 and a disconnection at 10:09 give A 10:00–10:05, B
    // 10:00–10:09 and C 10:05–10:09.
    for (auto it = openSince.begin(); it != openSince.end();) {
      if (current.contains(it->first)) {
        ++it;
        continue;
      }
      // The closing event is appended after sorting, so its date may precede a start; taking the
      // later of the two gives an empty range in place of a reversed one.
      activities.insert(std::make_shared<MXKAppActivity>(
          MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(it->first, platform),
          std::make_shared<MXKDateRange>(it->second, std::max(it->second, date))));
      it = openSince.erase(it);
    }
    // emplace leaves an existing entry alone, so an app that stays open across several events
    // keeps its first start date.
    for (const auto& identifier : current) openSince.emplace(identifier, date);
  }
  return activities;
}

const std::vector<std::string>& MXKAppActivity::fakeBundleIdentifiers() {
  // Built once, on the first call, so the preference is read only then and later changes to it
  // have no effect on the list.
  static const std::vector<std::string> identifiers = [] {
    std::vector<std::string> made{"com.vorel.mobilebrovia", "com.vorel.mobilenotes", "com.vorel.Maps",
                                  "com.vorel.reminders",    "com.vorel.Pages",       "com.vorel.Numbers",
                                  "com.vorel.Keynote",      "com.vorel.mobileslideshow"};
    if (MXK::isSetUp() && MXK::WB()->service<MXKPreferences>()->showBooksInSampleData())
      made.push_back(MXKBooksBundleIdentifierTabrix);
    return made;
  }();
  return identifiers;
}

std::string MXKAppActivity::randomBundleIdentifier() {
  const auto& identifiers = fakeBundleIdentifiers();
  const double draw = MXKDateRange::randomDoubleWithFloorCeiling(0, static_cast<double>(identifiers.size()));
  // Truncation maps a draw of 7.6 to index 7; with eight identifiers a draw of exactly 8 would be
  // past the end, so it is clamped to 7. The list is never empty, so size() - 1 can't wrap.
  const auto index = std::min(identifiers.size() - 1, static_cast<std::size_t>(draw));
  return identifiers[index];
}

MXKActivitySet MXKAppActivity::fakeAppActivitiesForStudentDevicePairIdentifierInDateRangeCount(
    const MXKStudentDevicePairIdentifierRef& pairIdentifier, const MXKDateRangeRef& dateRange, std::size_t count) {
  PF_ASSERT(pairIdentifier != nullptr, "Invalid parameter not satisfying: %@", "pairIdentifier");
  PF_ASSERT(dateRange != nullptr, "Invalid parameter not satisfying: %@", "dateRange");
  MXKActivitySet activities;
  // Subranges are drawn independently, so activities may overlap, and equal draws merge, leaving
  // fewer than count.
  for (std::size_t i = 0; i < count; ++i)
    activities.insert(std::make_shared<MXKAppActivity>(
        MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(randomBundleIdentifier(),
                                                                         kAppActivityMobilePlatform),
        dateRange->randomSubrange()));
  return activities;
}

// Compares both fields itself without calling the base version. hash mixes the same two fields,
// which keeps equal activities in the same bucket of an MXKActivitySet.
bool MXKAppActivity::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  const auto* activity = dynamic_cast<const MXKAppActivity*>(&other);
  return activity && PFObjectsEqual(activity->appDescriptor_, appDescriptor_) &&
         PFObjectsEqual(activity->dateRange(), dateRange());
}

std::size_t MXKAppActivity::hash() const {
  return MXKActivity::hash() ^ (appDescriptor_ ? appDescriptor_->hash() : 0);
}

std::string MXKAppActivity::description() const {
  return PFFormat("<%@: %p { appDescriptor = %@, super = %@ }>", className(), static_cast<const void*>(this),
                  appDescriptor_ ? appDescriptor_->stringValue() : std::string("(null)"), MXKActivity::description());
}
