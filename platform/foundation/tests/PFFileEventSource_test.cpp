/*
 * Checks file watching against a real temporary folder, first through raw event sources on one
 * path and then through a metadata query that turns folder changes into added, removed and changed
 * lists. Handlers run from the main run loop, so a test changes the disk and then pumps the loop
 * until a captured local shows the effect. Those locals are captured by reference and must outlive
 * the source or query that writes to them. The last test calls the name predicates directly and
 * waits for nothing.
 */
#include "platform/foundation/PFFileEventSource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFMetadataQuery.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

class PFFileEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so tests of this fixture do not share files. Passing true
    // below also accepts a folder left by a run that died before TearDown.
    dir_ = PFPathByAppendingComponent(fm.temporaryDirectory(),
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(fm.createDirectoryAtPath(dir_, true));
  }
  void TearDown() override { (void)fm.removeItemAtPath(dir_); }  // clean-up only
  void write(std::string_view name, std::string_view text) {
    // ASSERT_TRUE returns from this helper only; the test body goes on after a failed write, with
    // the failure recorded.
    ASSERT_TRUE(fm.writeDataAtomically(PFDataFromString(text), PFPathByAppendingComponent(dir_, name)));
  }
  PFFileManager& fm = PFFileManager::defaultManager();
  std::string dir_;
};

}  // namespace

TEST_F(PFFileEventsTest, FolderAndFileEventsArriveOnTheMainLoop) {
  std::uint32_t folderEvents = 0;
  // One delivery can carry several event bits and several can arrive in one pump, so the handler
  // ORs them together instead of keeping the last.
  auto folderWatch = PFFileEventSource::watchPath(dir_, PFFileEventSource::All, [&](std::uint32_t e) { folderEvents |= e; });
  ASSERT_TRUE(folderWatch.ok());

  write("added", "1");
  EXPECT_EQ(folderEvents, 0u);  // never inline
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return folderEvents & PFFileEventSource::Write; }));

  const std::string file = dir_ + "/added";
  std::uint32_t fileEvents = 0;
  // The file must exist by now, since watching a missing path fails with ENOENT, as the end of
  // this test shows.
  auto fileWatch = PFFileEventSource::watchPath(file, PFFileEventSource::All, [&](std::uint32_t e) { fileEvents |= e; });
  ASSERT_TRUE(fileWatch.ok());
  ::chmod(file.c_str(), 0600);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fileEvents & PFFileEventSource::Attribute; }));
  // Appends to the watched file itself. The write() helper would put another file under the same
  // name instead.
  FILE* f = std::fopen(file.c_str(), "a");
  std::fputs("more", f);
  std::fclose(f);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fileEvents & PFFileEventSource::Write; }));
  // Needs no pump of its own: the turns spent waiting for the file's events delivered the folder's
  // as well.
  EXPECT_TRUE(folderEvents & PFFileEventSource::ChildChanged);

  ASSERT_TRUE(fm.removeItemAtPath(file));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fileEvents & PFFileEventSource::Delete; }));

  // A cancelled source hears nothing more; the other one still does.
  folderWatch.value()->cancel();
  // Cleared after the cancel, so a bit found here later can only come from a delivery after it.
  folderEvents = 0;
  std::uint32_t laterEvents = 0;
  auto later = PFFileEventSource::watchPath(dir_, PFFileEventSource::Write, [&](std::uint32_t e) { laterEvents |= e; });
  write("second", "2");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return laterEvents != 0; }));
  // One more pass gives a late event for the cancelled source its chance; without it the zero
  // below could merely mean "not yet".
  PFRunLoop::main().runPending();
  EXPECT_EQ(folderEvents, 0u);
  EXPECT_EQ(laterEvents, static_cast<std::uint32_t>(PFFileEventSource::Write));  // only the asked-for kinds

  auto missing = PFFileEventSource::watchPath(dir_ + "/nothing", PFFileEventSource::All, [](std::uint32_t) {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error()->code(), ENOENT);
}

TEST_F(PFFileEventsTest, MetadataQueryReportsInitialResultsAndChanges) {
  const std::string other = dir_ + "/other";
  ASSERT_TRUE(fm.createDirectoryAtPath(other, true));
  write("one.lessonagenda", "1");
  write("notes.txt", "x");
  write(".hidden.lessonagenda", "h");
  write("other/two.LessonAgenda", "2");

  // The absent folder must not keep the query from reporting what it finds in the other two.
  auto query = std::make_shared<PFMetadataQuery>(std::vector<std::string>{dir_, other, dir_ + "/absent"},
                                                 PFMetadataQuery::pathExtension("lessonagenda"));
  std::vector<PFMetadataQuery::Update> updates;
  query->setHandler([&](const PFMetadataQuery::Update& u) { updates.push_back(u); });
  query->start();
  EXPECT_TRUE(updates.empty());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !updates.empty(); }));
  ASSERT_TRUE(updates[0].initial);
  auto names = [](const std::vector<PFMetadataItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.name);
    return out;
  };
  // The extension matches in any letter case, while the hidden file is left out although its
  // extension fits. Comparing vectors makes the order count too.
  EXPECT_EQ(names(updates[0].results), (std::vector<std::string>{"one.lessonagenda", "two.LessonAgenda"}));

  write("three.lessonagenda", "3");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return updates.size() >= 2; }));
  EXPECT_FALSE(updates.back().initial);
  EXPECT_EQ(names(updates.back().added), std::vector<std::string>{"three.lessonagenda"});
  EXPECT_EQ(updates.back().results.size(), 3u);

  ASSERT_TRUE(fm.removeItemAtPath(other + "/two.LessonAgenda"));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !updates.back().removed.empty(); }));
  EXPECT_EQ(names(updates.back().removed), std::vector<std::string>{"two.LessonAgenda"});

  // Grows the file from 1 byte to 6 under the same name, which has to come out as a change, not as
  // a removal and an addition.
  FILE* f = std::fopen((dir_ + "/one.lessonagenda").c_str(), "a");
  std::fputs("grown", f);
  std::fclose(f);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !updates.back().changed.empty(); }));
  EXPECT_EQ(names(updates.back().changed), std::vector<std::string>{"one.lessonagenda"});
  EXPECT_EQ(names(query->results()), (std::vector<std::string>{"one.lessonagenda", "three.lessonagenda"}));

  // Changes to items that do not match report nothing; a stopped query neither.
  // A second source on the folder tells when the kernel's events have been
  // handled (both read from the same queue).
  int batches = 0;
  auto sentinel = PFFileEventSource::watchPath(dir_, PFFileEventSource::Write, [&](std::uint32_t) { ++batches; });
  const std::size_t count = updates.size();
  write("ignored.txt", "i");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return batches >= 1; }));
  EXPECT_EQ(updates.size(), count);
  query->stop();
  // One write may cause more than one batch, so the wait below is for growth beyond this number,
  // not for a fixed total.
  const int seen = batches;
  write("four.lessonagenda", "4");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return batches > seen; }));
  PFRunLoop::main().runPending();
  EXPECT_EQ(updates.size(), count);
}

TEST_F(PFFileEventsTest, NamePatternsFollowShellRules) {
  // Only the name is filled in, as that is what these predicates are tested on.
  PFMetadataItem item;
  auto matches = [&](const char* pattern, const char* name) {
    item.name = name;
    return PFMetadataQuery::nameMatching(pattern)(item);
  };
  EXPECT_TRUE(matches("*.txt", "a.txt"));
  // The pattern has to cover the whole name, so a match on the leading "a.txt" is not enough.
  EXPECT_FALSE(matches("*.txt", "a.txt.bak"));
  EXPECT_TRUE(matches("Report ?.pdf", "Report 1.pdf"));
  // As in a shell, a wildcard does not match a leading dot.
  EXPECT_FALSE(matches("*", ".hidden"));
}
