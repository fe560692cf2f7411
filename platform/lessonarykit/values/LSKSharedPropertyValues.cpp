#include "platform/lessonarykit/values/LSKSharedPropertyValues.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace {

// Equal in every respect that reaches an archive: the same kinds all the
// way down, reals by their bits. A value holding a set or an object is
// identical to none (stored, never shared).
bool identical(const PFValue& a, const PFValue& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case PFValue::Type::Real:
      return std::bit_cast<std::uint64_t>(*a.realValue()) == std::bit_cast<std::uint64_t>(*b.realValue());
    case PFValue::Type::Array: {
      const auto& x = *a.arrayValue();
      const auto& y = *b.arrayValue();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!identical(x[i], y[i])) return false;
      return true;
    }
    case PFValue::Type::Dictionary: {
      const auto& x = *a.dictionaryValue();
      const auto& y = *b.dictionaryValue();
      if (x.size() != y.size()) return false;
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
        if (i->first != j->first || !identical(i->second, j->second)) return false;
      return true;
    }
    case PFValue::Type::Set:
    case PFValue::Type::Object:
      return false;
    default:
      return a == b;
  }
}

struct Pool {
  std::mutex mutex;
  std::unordered_multimap<std::size_t, std::weak_ptr<const PFValue>> byHash;
  // Entries of values no record holds any more go when the pool has doubled.
  std::size_t sweepAt = 64;
};

}  // namespace

std::shared_ptr<const PFValue> LSKSharedPropertyValue(const PFValue& value) {
  static auto* pool = new Pool();
  const std::size_t hash = value.hash();
  std::lock_guard lock(pool->mutex);
  auto [begin, end] = pool->byHash.equal_range(hash);
  for (auto it = begin; it != end; ++it)
    if (auto stored = it->second.lock(); stored && identical(*stored, value)) return stored;
  if (pool->byHash.size() >= pool->sweepAt) {
    std::erase_if(pool->byHash, [](const auto& entry) { return entry.second.expired(); });
    pool->sweepAt = std::max<std::size_t>(64, pool->byHash.size() * 2);
  }
  auto stored = std::make_shared<const PFValue>(value);
  pool->byHash.emplace(hash, stored);
  return stored;
}
