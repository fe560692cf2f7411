#pragma once
// Keeps an ordered to-many property (an LSKIndexedArrayProperty of its owner)
// equal to an incoming array, one published item per incoming item, through
// indexed changes only, so a list on screen animates the rows that changed
// and keeps the ones that did not.
//
// Incoming and published items are matched by identifier: a published item
// whose identifier comes again is kept (the update block sees it with its
// incoming item; answering true announces it as replaced in place), an
// incoming item with no match is lifted into a new published item, and a
// published item whose identifier is gone is removed. The result follows the
// comparator when one is set (equal items keep the incoming order), else the
// incoming order. One update makes at most one removal, one insertion and
// the replacements of changed items: kept items whose order changed are
// removed and inserted again, as few as keep the rest in order.
//
// Main thread. The engine refers to the property: keep both in one owner.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFComparisonResult.h"
#include "platform/foundation/PFIndexSet.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/LSKIndexedArrayProperty.h"

namespace lsk_detail {
struct ArrayDifferencePlan {
  PFIndexSet removals;    // in the published array before the update
  PFIndexSet insertions;  // in the array after it
};
// `sources[t]` is the index in the published array of the item that ends at
// target index t, or none for a new item; each published index appears at
// most once. Keeps the longest run of kept items already in order.
ArrayDifferencePlan planArrayDifference(std::size_t publishedCount,
                                        const std::vector<std::optional<std::size_t>>& sources);
}  // namespace lsk_detail

template <class Published, class Incoming = Published, class Identifier = PFValue>
class LSKArrayDifferenceEngineConfiguration {
 public:
  using IncomingIdentifierFunction = std::function<Identifier(const Incoming&)>;
  using PublishedIdentifierFunction = std::function<Identifier(const Published&)>;
  using LiftingFunction = std::function<Published(const Incoming&)>;
  using UpdateBlock = std::function<bool(const Published&, const Incoming&)>;
  using Comparator = std::function<PFComparisonResult(const Published&, const Published&)>;

  static LSKArrayDifferenceEngineConfiguration configurationWithIncomingItemsIdentifierFunctionPublishedItemsIdentifierFunction(
      IncomingIdentifierFunction incoming, PublishedIdentifierFunction published) {
    PF_PARAMETER_ASSERT(incoming != nullptr);
    PF_PARAMETER_ASSERT(published != nullptr);
    LSKArrayDifferenceEngineConfiguration configuration;
    configuration.incomingIdentifier_ = std::move(incoming);
    configuration.publishedIdentifier_ = std::move(published);
    return configuration;
  }

  // Items compare by identity: the same object is the same item.
  static LSKArrayDifferenceEngineConfiguration identityConfiguration()
    requires std::is_same_v<Identifier, PFValue>
  {
    return configurationWithIncomingItemsIdentifierFunctionPublishedItemsIdentifierFunction(
        [](const Incoming& item) { return addressOf(item); }, [](const Published& item) { return addressOf(item); });
  }

  void setLiftingFunction(LiftingFunction function) { lifting_ = std::move(function); }
  void setUpdateBlock(UpdateBlock block) { update_ = std::move(block); }
  void setPublishedItemsComparator(Comparator comparator) { comparator_ = std::move(comparator); }

  const IncomingIdentifierFunction& incomingItemsIdentifierFunction() const { return incomingIdentifier_; }
  const PublishedIdentifierFunction& publishedItemsIdentifierFunction() const { return publishedIdentifier_; }
  const LiftingFunction& liftingFunction() const { return lifting_; }
  const UpdateBlock& updateBlock() const { return update_; }
  const Comparator& publishedItemsComparator() const { return comparator_; }

 private:
  template <class P>
  static PFValue addressOf(const P& item) {
    return PFValue(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(&*item)));
  }

  IncomingIdentifierFunction incomingIdentifier_;
  PublishedIdentifierFunction publishedIdentifier_;
  LiftingFunction lifting_;
  UpdateBlock update_;
  Comparator comparator_;
};

template <class Published, class Incoming = Published, class Identifier = PFValue>
class LSKArrayDifferenceEngine {
 public:
  using Configuration = LSKArrayDifferenceEngineConfiguration<Published, Incoming, Identifier>;

  LSKArrayDifferenceEngine(LSKIndexedArrayProperty<Published>& property, Configuration configuration)
      : property_(property), configuration_(std::move(configuration)) {
    PF_PARAMETER_ASSERT(configuration_.incomingItemsIdentifierFunction() != nullptr);
  }

  const Configuration& configuration() const { return configuration_; }

  void updateWithNewArray(const std::vector<Incoming>& incoming) {
    const std::vector<Published>& published = property_.array();
    // Each published item matches at most one incoming item, the first.
    std::unordered_multimap<Identifier, std::size_t> unmatched;
    unmatched.reserve(published.size());
    for (std::size_t i = 0; i < published.size(); ++i)
      unmatched.emplace(configuration_.publishedItemsIdentifierFunction()(published[i]), i);

    struct Entry {
      Published item;
      std::optional<std::size_t> source;
      bool changed;
    };
    std::vector<Entry> target;
    target.reserve(incoming.size());
    for (const Incoming& item : incoming) {
      auto match = unmatched.find(configuration_.incomingItemsIdentifierFunction()(item));
      if (match != unmatched.end()) {
        const std::size_t source = match->second;
        unmatched.erase(match);
        const bool changed = configuration_.updateBlock() && configuration_.updateBlock()(published[source], item);
        target.push_back(Entry{published[source], source, changed});
      } else {
        target.push_back(Entry{lift(item), std::nullopt, false});
      }
    }
    if (const auto& comparator = configuration_.publishedItemsComparator()) {
      std::stable_sort(target.begin(), target.end(), [&](const Entry& a, const Entry& b) {
        return comparator(a.item, b.item) == PFComparisonResult::Ascending;
      });
    }

    std::vector<std::optional<std::size_t>> sources;
    sources.reserve(target.size());
    for (const Entry& entry : target) sources.push_back(entry.source);
    const lsk_detail::ArrayDifferencePlan plan = lsk_detail::planArrayDifference(published.size(), sources);

    property_.removeObjectsAtIndexes(plan.removals);
    std::vector<Published> inserted;
    inserted.reserve(plan.insertions.count());
    for (std::size_t t : plan.insertions) inserted.push_back(target[t].item);
    property_.insertObjectsAtIndexes(std::move(inserted), plan.insertions);
    for (std::size_t t = 0; t < target.size(); ++t)
      if (target[t].changed && !plan.insertions.containsIndex(t)) property_.replaceObjectAtIndexWithObject(t, target[t].item);
  }

 private:
  Published lift(const Incoming& item) const {
    if (configuration_.liftingFunction()) return configuration_.liftingFunction()(item);
    if constexpr (std::is_convertible_v<const Incoming&, Published>) {
      return item;
    } else {
      PFFatal("An array difference engine needs a lifting function for new items");
    }
  }

  LSKIndexedArrayProperty<Published>& property_;
  Configuration configuration_;
};
