#pragma once
// Candidate names for a file whose name may be taken: the name itself, then
// "<name> copy", "<name> copy 2", … (copy) or "<name> 2", "<name> 3", …
// (count), at most 200 in all. A name that already ends with the word "copy"
// is numbered like a copy whatever the strategy. Names are base names,
// without the path extension; the texts are localized.
//
// A sequence is produced lazily, one candidate per next(), and can be walked
// once: after the 200th candidate, and on every call after that, it answers
// nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class MXKFileNameGeneration {
 public:
  MXKFileNameGeneration() = delete;

  enum class CollisionStrategy : std::int64_t { copy = 0, count = 1 };

  class Sequence {
   public:
    virtual ~Sequence() = default;
    virtual std::optional<std::string> next() = 0;
  };
  using SequenceRef = std::shared_ptr<Sequence>;

  static constexpr std::int64_t maxCandidateCount = 200;

  static SequenceRef fileNameSequenceFor(CollisionStrategy strategy, const std::string& baseName);
};
