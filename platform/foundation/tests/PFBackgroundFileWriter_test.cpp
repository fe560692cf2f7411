/*
 * Checks a file writer that takes contents through write and may finish them later, and that also
 * writes at once through writeNow. The tests wait with flush or by destroying the writer, then
 * read the file back or list its folder. Failures are looked for in both places they surface: the
 * handler given to the constructor and the error filled in by writeNow.
 */
#include "platform/foundation/PFBackgroundFileWriter.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

class PFBackgroundFileWriterTest : public ::testing::Test {
 protected:
  std::string path(std::string_view name) const { return PFPathByAppendingComponent(home.path(), name); }
  std::string read(const std::string& file) const {
    auto data = PFFileManager::defaultManager().contentsAtPath(file);
    return data ? PFStringFromData(*data) : "<unreadable>";
  }
  // Everything in the folder: a temporary file left behind would show.
  std::vector<std::string> names() const {
    return PFFileManager::defaultManager().contentsOfDirectoryAtPath(home.path(), true).value_or(std::vector<std::string>{});
  }
  PFTestHome home;
};

TEST_F(PFBackgroundFileWriterTest, TheNewestContentsReachTheFileWithNothingLeftBeside) {
  PFBackgroundFileWriter writer(path("record"), 0600);
  for (const char* text : {"one", "two", "three"}) writer.write(PFDataFromString(text));
  writer.flush();
  // Holds whether or not the first two texts ever reached the disk, since only the last one is
  // asked for.
  EXPECT_EQ(read(path("record")), "three");
  EXPECT_EQ(names(), std::vector<std::string>{"record"});
  auto attributes = PFFileManager::defaultManager().attributesOfItemAtPath(path("record"));
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->permissions, 0600u);

  // A write on the caller's thread is newer than any not yet begun.
  writer.write(PFDataFromString("older"));
  PFErrorRef error;
  EXPECT_TRUE(writer.writeNow(PFDataFromString("newest"), &error)) << PFVerboseDescription(error);
  writer.flush();
  EXPECT_EQ(read(path("record")), "newest");
}

TEST_F(PFBackgroundFileWriterTest, AWriterGoingAwayWaitsForWhatItWasGiven) {
  {
    // The inner block destroys the writer without a flush, so the destructor alone must see the
    // pending write through before the file is read.
    PFBackgroundFileWriter writer(path("record"), 0600);
    writer.write(PFDataFromString("kept"));
  }
  EXPECT_EQ(read(path("record")), "kept");
}

TEST_F(PFBackgroundFileWriterTest, AFailedWriteIsToldAndLeavesNoFile) {
  // Declared before the writer, so it outlives the handler that captures it by reference; atomic
  // in case the handler runs on another thread.
  std::atomic<int> failures = 0;
  const std::string missing = path("missing/record");
  PFBackgroundFileWriter writer(missing, 0600, [&](const PFErrorRef& error) {
    EXPECT_NE(error, nullptr);
    ++failures;
  });
  writer.write(PFDataFromString("lost"));
  writer.flush();
  EXPECT_EQ(failures, 1);
  PFErrorRef error;
  EXPECT_FALSE(writer.writeNow(PFDataFromString("lost"), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), PFPOSIXErrorDomain);
  EXPECT_TRUE(names().empty());
}

}  // namespace
