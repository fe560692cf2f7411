/*
 * Changes run down a chain: a new provider or member list leads to updateClassMembers(), which
 * observes the members afresh and calls updateSharedLinks() to rebuild the merged list and its
 * unread count. A change in a member's links enters at updateSharedLinks(), and a changed read
 * flag at updateUnreadCount(), which leaves the list as it is.
 */
#include "LessonaryViewModelKit/session/shared_links/LVMSharedLinkAggregator.h"

#include <algorithm>

#include "platform/foundation/PFAssert.h"

LVMSharedLinkAggregator::~LVMSharedLinkAggregator() = default;

void LVMSharedLinkAggregator::setClassMemberProvider(std::shared_ptr<MXKClassMemberProviding> provider) {
  PF_ASSERT_MAIN_THREAD();
  if (provider == provider_) return;
  providerObservation_.reset();
  provider_ = std::move(provider);
  // The cast gives null both for no provider and for one that is not observable; the members of
  // the latter are read just once, below.
  if (auto* observable = dynamic_cast<PFObservable*>(provider_.get())) {
    providerObservation_ = observable->addObserver(
        "classMembers", PFKeyValueObservingOptionNew, [this](const PFKeyValueChange&) { updateClassMembers(); });
  }
  // The observation asks for no initial call, so the first reading happens here. With a null
  // provider it empties the members and links.
  updateClassMembers();
}

// Follows one source at a time: a second call replaces the first. The count is not taken again
// until the source announces the key.
void LVMSharedLinkAggregator::followLinkChangesOf(PFObservable& source, const std::string& key) {
  linkSourceObservation_ =
      source.addObserver(key, PFKeyValueObservingOptionNew, [this](const PFKeyValueChange&) { updateUnreadCount(); });
}

void LVMSharedLinkAggregator::updateClassMembers() {
  auto members = provider_ ? provider_->classMembers() : std::vector<MXKClassMemberRef>();
  // Observations of the former members go first, so a student who left no longer triggers
  // updateSharedLinks().
  memberObservations_.clear();
  willChangeValueForKey("classMembers");
  classMembers_ = std::move(members);
  didChangeValueForKey("classMembers");
  for (const auto& member : classMembers_) {
    if (!member) continue;
    memberObservations_.push_back(member->addObserver(
        "sharedLinks", PFKeyValueObservingOptionNew, [this](const PFKeyValueChange&) { updateSharedLinks(); }));
  }
  updateSharedLinks();
}

void LVMSharedLinkAggregator::updateSharedLinks() {
  // A link is one identifier: a student's device that reports a link again
  // (or two devices of one student) must not count it twice.
  std::vector<std::shared_ptr<MXKSharedLink>> links;
  for (const auto& member : classMembers_) {
    if (!member || !member->sharedLinks()) continue;
    for (const auto& link : *member->sharedLinks()) {
      if (!link) continue;
      // Of equal links the first one met is kept, and its read flag is the one counted. Members
      // holding {x, y} and {y, z} give x, y, z.
      const bool known = std::any_of(links.begin(), links.end(), [&](const auto& other) { return other->isEqual(*link); });
      if (!known) links.push_back(link);
    }
  }
  // Both values are in place before either is announced: an observer of
  // one that reads the other never sees a count of the old links.
  const auto unread = unreadCountOf(links);
  // Decided once, before unreadCount_ is overwritten: comparing again afterwards would find no
  // difference and leave the "will" call without its "did".
  const bool unreadChanges = unread != unreadCount_;
  if (unreadChanges) willChangeValueForKey("unreadCount");
  willChangeValueForKey("sharedLinks");
  sharedLinks_ = std::move(links);
  unreadCount_ = unread;
  didChangeValueForKey("sharedLinks");
  if (unreadChanges) didChangeValueForKey("unreadCount");
}

std::uint64_t LVMSharedLinkAggregator::unreadCountOf(const std::vector<std::shared_ptr<MXKSharedLink>>& links) {
  // Dereferences without a check, relying on updateSharedLinks() to leave null links out of the
  // list.
  return static_cast<std::uint64_t>(std::count_if(links.begin(), links.end(), [](const auto& link) { return !link->isRead(); }));
}

void LVMSharedLinkAggregator::updateUnreadCount() {
  const auto unread = unreadCountOf(sharedLinks_);
  // If one of two unread links is read, the count goes from 2 to 1 and is announced; a repeated
  // announcement by the source then changes nothing.
  if (unread != unreadCount_) setValueAnnouncing("unreadCount", unreadCount_, unread);
}

const LVMObservableKeyTable& LVMSharedLinkAggregator::observableKeys() {
  using Aggregator = LVMSharedLinkAggregator;
  static const LVMObservableKeyTable table = LVMObservableKeyList<Aggregator>()
                                                 .key("classMembers", &Aggregator::classMembers)
                                                 .key("sharedLinks", &Aggregator::sharedLinks)
                                                 .key("unreadCount", &Aggregator::unreadCount)
                                                 .done("LVMSharedLinkAggregator");
  return table;
}

PFValue LVMSharedLinkAggregator::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}
