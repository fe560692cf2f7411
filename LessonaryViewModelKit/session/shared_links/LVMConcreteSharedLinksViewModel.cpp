/*
 * Mirrors two values of the link aggregator as signed counters. Observations of "sharedLinks" and
 * "unreadCount" both lead to refresh(), which reads the two values together and announces the
 * differences in an order that keeps them consistent.
 */
#include "LessonaryViewModelKit/session/shared_links/LVMConcreteSharedLinksViewModel.h"

#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

LVMConcreteSharedLinksViewModel::LVMConcreteSharedLinksViewModel(
    std::shared_ptr<LVMSharedLinkAggregator> aggregator, std::shared_ptr<MXKClassMemberProviding> classMemberProvider,
    std::shared_ptr<MXKCourse> course, std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy)
    : aggregator_(std::move(aggregator)),
      classMemberProvider_(std::move(classMemberProvider)),
      course_(std::move(course)),
      daemonProxy_(std::move(daemonProxy)) {
  PF_PARAMETER_ASSERT(aggregator_ != nullptr);
  const auto options = PFKeyValueObservingOptionNew | PFKeyValueObservingOptionInitial;
  // Both keys are needed: a new link that is already read leaves the unread count alone, and a
  // link being read leaves the list alone. When both change, the first call updates both counters
  // and the second finds nothing to do.
  linksObservation_ = aggregator_->addObserver("sharedLinks", options, [this](const PFKeyValueChange&) { refresh(); });
  unreadObservation_ = aggregator_->addObserver("unreadCount", options, [this](const PFKeyValueChange&) { refresh(); });
}

void LVMConcreteSharedLinksViewModel::refresh() {
  const auto all = static_cast<std::int64_t>(aggregator_->sharedLinks().size());
  const auto unread = static_cast<std::int64_t>(aggregator_->unreadCount());
  // Never more unread than shared, even between the two announcements.
  auto setAll = [&] {
    if (all != all_) setValueAnnouncing("countOfAllSharedItems", all_, all);
  };
  auto setUnread = [&] {
    if (unread != unread_) setValueAnnouncing("countOfUnreadSharedItems", unread_, unread);
  };
  // Growing, the total goes first; shrinking, the unread count does. From 5 shared and 4 unread to
  // 2 and 2, observers see 5/2 and then 2/2; the other order would show 2/4.
  if (all >= all_) {
    setAll();
    setUnread();
  } else {
    setUnread();
    setAll();
  }
}

const LVMObservableKeyTable& LVMConcreteSharedLinksViewModel::observableKeys() {
  using Counters = LVMConcreteSharedLinksViewModel;
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Counters>()
          .key("countOfAllSharedItems", &Counters::countOfAllSharedItems)
          .key("countOfUnreadSharedItems", &Counters::countOfUnreadSharedItems)
          .done("LVMConcreteSharedLinksViewModel");
  return table;
}

PFValue LVMConcreteSharedLinksViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}
