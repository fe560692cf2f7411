#pragma once
// Items sorted into buckets (the cases of an enumeration), each bucket
// keeping the items in the order they came. Made by mxk_bucket; not changed
// afterwards.

#include <unordered_map>
#include <utility>
#include <vector>

template <class Bucket, class Item>
class MXKBucketedItems {
 public:
  explicit MXKBucketedItems(std::unordered_map<Bucket, std::vector<Item>> itemsByIndexType)
      : itemsByIndexType_(std::move(itemsByIndexType)) {}

  // The bucket's items; empty for a bucket without items.
  const std::vector<Item>& operator[](const Bucket& bucket) const {
    static const std::vector<Item> empty;
    auto found = itemsByIndexType_.find(bucket);
    return found == itemsByIndexType_.end() ? empty : found->second;
  }
  // Only the buckets that have items.
  const std::unordered_map<Bucket, std::vector<Item>>& itemsByIndexType() const { return itemsByIndexType_; }

 private:
  std::unordered_map<Bucket, std::vector<Item>> itemsByIndexType_;
};

// Each element goes into the bucket `bucketOf` gives it, in sequence order.
template <class Sequence, class BucketOf>
auto mxk_bucket(const Sequence& sequence, BucketOf&& bucketOf) {
  using Item = std::decay_t<decltype(*std::begin(sequence))>;
  using Bucket = std::decay_t<std::invoke_result_t<BucketOf&, const Item&>>;
  std::unordered_map<Bucket, std::vector<Item>> items;
  for (const auto& element : sequence) items[bucketOf(element)].push_back(element);
  return MXKBucketedItems<Bucket, Item>(std::move(items));
}
