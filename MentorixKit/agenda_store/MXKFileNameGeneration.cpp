#include "MentorixKit/agenda_store/MXKFileNameGeneration.h"

#include "MentorixKit/core/setup/MXKLocalizedStrings.h"
#include "platform/foundation/PFFormat.h"

namespace {

// "The word you would expect to appear when duplicating a file (i.e. 'MyFile copy'"
std::string fileNameCopyWord() { return MXKBridgedLocalizedString("copy"); }

// The name, then "%@ copy", then "%@ copy %ld" with 2, 3, …; never ends by itself.
class FileNameCopySequence final : public MXKFileNameGeneration::Sequence {
 public:
  explicit FileNameCopySequence(std::string original) : original_(std::move(original)) {}
  std::optional<std::string> next() override {
    if (phase_ == 0) {
      phase_ = 1;
      return original_;
    }
    if (phase_ == 1) {
      phase_ = 2;
      // "The name of a duplicated file (i.e. 'MyFile' -> 'MyFile copy'"
      return PFFormat(MXKBridgedLocalizedString("%@ copy"), original_);
    }
    // "The name of a duplicate file of an already duplicated file (i.e. 'MyFile copy' -> 'MyFile copy 2'"
    return PFFormat(MXKBridgedLocalizedString("%@ copy %ld"), original_, static_cast<long>(phase_++));
  }

 private:
  std::string original_;
  // 0 the original, 1 the first copy, n >= 2 the n-th copy.
  std::int64_t phase_ = 0;
};

// The name, then "%@ %ld" with 2, 3, …; never ends by itself.
class FileNameCountSequence final : public MXKFileNameGeneration::Sequence {
 public:
  explicit FileNameCountSequence(std::string original) : original_(std::move(original)) {}
  std::optional<std::string> next() override {
    if (attemptCount_ == 0) {
      attemptCount_ = 1;
      return original_;
    }
    // "The name of a duplicate file excluding the word copy (i.e. 'MyFile' -> 'MyFile 2'"
    return PFFormat(MXKBridgedLocalizedString("%@ %ld"), original_, static_cast<long>(++attemptCount_));
  }

 private:
  std::string original_;
  std::int64_t attemptCount_ = 0;
};

// At most maxCandidateCount items of the wrapped sequence.
class FileNameClampSequence final : public MXKFileNameGeneration::Sequence {
 public:
  explicit FileNameClampSequence(MXKFileNameGeneration::SequenceRef sequence) : sequence_(std::move(sequence)) {}
  std::optional<std::string> next() override {
    if (count_ >= MXKFileNameGeneration::maxCandidateCount) return std::nullopt;
    ++count_;
    return sequence_->next();
  }

 private:
  MXKFileNameGeneration::SequenceRef sequence_;
  std::int64_t count_ = 0;
};

}  // namespace

MXKFileNameGeneration::SequenceRef MXKFileNameGeneration::fileNameSequenceFor(CollisionStrategy strategy,
                                                                            const std::string& baseName) {
  const std::string word = fileNameCopyWord();
  const bool isCopy = baseName.size() >= word.size() && baseName.compare(baseName.size() - word.size(), word.size(), word) == 0;
  SequenceRef raw;
  if (isCopy || strategy == CollisionStrategy::count)
    raw = std::make_shared<FileNameCountSequence>(baseName);
  else
    raw = std::make_shared<FileNameCopySequence>(baseName);
  return std::make_shared<FileNameClampSequence>(std::move(raw));
}
