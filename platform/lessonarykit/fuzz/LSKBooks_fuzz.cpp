// The books service's answers to a books and a chapters fetch, as this
// process decodes them, walked whole.
#include <cstddef>
#include <cstdint>

#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/lessonarykit/requests/LSKFetchBooksRequest.h"

namespace {
// Decodes the input as either of two result classes and reads what came out: the fields of each
// book, or the chapter tree depth first. The sums serve only to make every title, image and URL be
// read; the total is dropped.
std::size_t walk(const std::vector<LSKChapterRef>& chapters) {
  std::size_t count = 0;
  for (const auto& chapter : chapters) {
    if (!chapter) continue;
    count += 1 + chapter->title().size() + walk(chapter->subchapters());
  }
  return count;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto object = PFKeyedUnarchiver::unarchiveObjectOfClasses({"LSKFetchBooksResultObject", "LSKFetchChaptersResultObject"},
                                                            bytes, nullptr);
  std::size_t count = 0;
  // A null object fails both casts, so undecodable input ends with a count of 0.
  if (auto books = std::dynamic_pointer_cast<LSKFetchBooksResultObject>(object)) {
    for (const auto& book : books->books()) {
      if (!book) continue;
      // The image may be absent and then adds 0: title "Ab", no image and chapters present give 2
      // + 0 + 1 = 3.
      count += book->title().size() + (book->image() ? book->image()->size() : 0) + (book->hasChapters() ? 1 : 0);
      if (book->webURL()) count += book->webURL()->absoluteString().size();
    }
  }
  if (auto chapters = std::dynamic_pointer_cast<LSKFetchChaptersResultObject>(object)) count += walk(chapters->chapters());
  (void)count;
  return 0;
}
