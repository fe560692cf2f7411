/*
 * Groups the online members' devices by app and platform, ranks them, and picks one device to ask
 * for each app. The constructor does the grouping and ranking once, so later changes of the
 * members are not seen. descriptorsBySource then draws from the stored classes and gathers the
 * picks by device.
 */
#include "MentorixKit/apps_sharing/MXKApplicationInformationProvider.h"

#include <algorithm>
#include <iterator>

#include "MentorixKit/apps_sharing/MXKApplicationComparisonContext.h"
#include "MentorixKit/core/collections/MXKSetAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

MXKApplicationInformationProvider::MXKApplicationInformationProvider(
    const std::vector<MXKApplicationClassMemberRef>& classMembers) {
  // The key includes the platform, so one bundle identifier installed on platforms 1 and 2 gives
  // two descriptors, each with its own sources.
  MXKApplicationDescriptorMap<MXKApplicationSourceSet> sourcesByDescriptor;
  for (const auto& member : classMembers) {
    if (!member || !member->isOnline()) continue;
    auto source = MXKApplicationSource::initWithClassMember(*member);
    for (const auto& [bundleIdentifier, version] : member->installedApplicationVersionByBundleIdentifier())
      sourcesByDescriptor[MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(bundleIdentifier,
                                                                                           member->platform())]
          .insert(source);
  }
  const PFLocale locale = PFLocale::current();
  for (const auto& [descriptor, sources] : sourcesByDescriptor) {
    const MXKApplicationComparisonContext context(descriptor->bundleIdentifier(), locale);
    // Sources that compare as 0 share a class and the best class comes last, which
    // descriptorsBySource relies on when it takes back().
    classes_[descriptor] = mxk_sortedIntoEquivalenceClassesUsingComparator(
        sources, [&](const MXKApplicationSourceRef& a, const MXKApplicationSourceRef& b) {
          return static_cast<PFComparisonResult>(a->compareToSourceInContext(*b, context));
        });
  }
}

// With classes {A}, {B, C} the pick is B or C, never A. The draw is made anew on each call, so two
// calls may answer differently.
MXKApplicationInformationProvider::DescriptorsBySource MXKApplicationInformationProvider::descriptorsBySource() const {
  DescriptorsBySource result;
  for (const auto& [descriptor, classes] : classes_) {
    std::optional<MXKApplicationSourceRef> source;
    if (!classes.empty()) source = mxk_randomObject(classes.back());
    PF_ASSERT(source.has_value(), "unexpected missing source for application %@", descriptor->description());
    // Sources are matched with isEqual, not by pointer, so equal sources share one entry and their
    // descriptors are asked for together.
    auto entry = std::find_if(result.begin(), result.end(),
                              [&](const auto& pair) { return pair.first->isEqual(**source); });
    if (entry == result.end()) {
      result.emplace_back(*source, std::vector<MXKApplicationDescriptorRef>{});
      entry = std::prev(result.end());
    }
    entry->second.push_back(descriptor);
  }
  return result;
}

std::string MXKApplicationInformationProvider::description() const {
  std::string text = "{";
  for (const auto& [descriptor, classes] : classes_)
    text += PFFormat(" %@: %lu classes;", descriptor->stringValue(), static_cast<unsigned long>(classes.size()));
  text += " }";
  return PFFormat("<%@ %p>: %@", className(), static_cast<const void*>(this), text);
}
