/*
 * Follows the lists that the agenda sources publish while folders and the account change. A test
 * sets up the account and the packages, subscribes to a source's publisher, and then runs the main
 * loop until a list with the expected content arrives. Lists are collected in order, so a test can
 * tell what was delivered during the subscription itself from what needed the loop. The descriptor
 * test reads /proc, so it depends on Linux.
 */
#include <gtest/gtest.h>

#include "MentorixKit/agenda_store/MXKCloudAgendaSource.h"
#include "MentorixKit/agenda_store/MXKLocalAgendaSource.h"
#include "MentorixKit/agenda_store/MXKSampleDataAgendaSource.h"
#include "MentorixKit/agenda_store/tests/MXKAgendaLibraryTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"

using MXKAgendaSourcesTest = MXKAgendaLibraryTest;

namespace {

// Keeps the order of the list, so a caller that doesn't care about order has to sort the names.
std::vector<std::string> agendaSourcesNames(const MXKAgendaFilePointers& pointers) {
  std::vector<std::string> out;
  for (const auto& pointer : pointers) out.push_back(pointer->url().lastPathComponent());
  return out;
}

// Open descriptors of this process on the path.
int agendaSourcesDescriptorsOn(const std::string& path) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The overload with an error code doesn't throw when a descriptor is gone before its link is
    // read; the empty path it returns simply doesn't match.
    if (std::filesystem::read_symlink(entry.path(), error) == path) ++count;
  }
  return count;
}

}  // namespace

TEST_F(MXKAgendaSourcesTest, LocalSourceWaitsForTheCloudAnswerThenFollowsTheFolder) {
  signIn();
  makePackage(localFolder(), "A");
  auto source = std::make_shared<MXKLocalAgendaSource>();
  std::vector<MXKAgendaFilePointers> lists;
  auto subscription = source->filePointerPublisher().sink([&](const MXKAgendaFilePointers& list) { lists.push_back(list); });
  EXPECT_TRUE(lists.empty()) << "nothing before the first cloud answer";
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return lists.size() == 1; }));
  EXPECT_EQ(agendaSourcesNames(lists[0]), (std::vector<std::string>{"A.lessonagenda"}));
  EXPECT_TRUE(lists[0][0]->descriptor()->canMigrateToCloud());

  makePackage(localFolder(), "B");
  // Waits for the content of the latest list, not for a number of lists, because adding one
  // package may publish more than once.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !lists.empty() && lists.back().size() == 2; }));
  const std::size_t before = lists.size();
  std::ofstream(localFolder() + "/A.lessonagenda/Notes.txt") << "inside the package";
  // Running until idle gives a wrongly published list the time to arrive; without it the unchanged
  // count would prove nothing.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(lists.size(), before) << "a change inside a package is no change of the folder";
  source->forceReload();
  // The count is read without running the loop: forceReload publishes before it returns, and does
  // so even though the folder is unchanged.
  EXPECT_EQ(lists.size(), before + 1);

  signOut();
  // Signing out publishes the folder again, with descriptors that no longer offer the move to the
  // cloud.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !lists.back().empty() && !lists.back()[0]->descriptor()->canMigrateToCloud(); }));
  subscription.cancel();
}

TEST_F(MXKAgendaSourcesTest, AMissingFolderGivesOneEmptyListAndNothingMore) {
  signOut();
  auto source = std::make_shared<MXKLocalAgendaSource>();
  std::vector<MXKAgendaFilePointers> lists;
  bool finished = false;
  // The first function receives the end of the stream and the second its values. Both have run by
  // the time sink returns, so the checks below don't run the loop.
  auto subscription = source->filePointerPublisher().sink([&](const auto&) { finished = true; },
                                                         [&](const MXKAgendaFilePointers& list) { lists.push_back(list); });
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_TRUE(lists[0].empty());
  EXPECT_TRUE(finished);
  // The stream has already finished, so a folder that appears later isn't picked up by it. A new
  // publisher is needed for that.
  makePackage(localFolder(), "Late");
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(lists.size(), 1u);

  auto cloud = std::make_shared<MXKCloudAgendaSource>();
  auto bootstrap = cloud->bootstrapForWriting();
  ASSERT_FALSE(bootstrap.ok()) << "no cloud folder while signed out";
  EXPECT_EQ(bootstrap.error()->code(), MXKErrorCodeDirectoryURLRequired);
  // By now the folder exists, because the package "Late" was put into it above.
  EXPECT_TRUE(source->bootstrapForWriting().ok()) << "an existing folder is no failure";
}

TEST_F(MXKAgendaSourcesTest, APublisherNeverSubscribedClosesItsFolder) {
  std::filesystem::create_directories(localFolder());
  auto source = std::make_shared<MXKLocalAgendaSource>();
  {
    auto publisher = source->filePointerPublisher();
    // The folder is opened when the publisher is made, not at the first subscription, so dropping
    // the publisher has to close it.
    EXPECT_EQ(agendaSourcesDescriptorsOn(localFolder()), 1);
  }
  EXPECT_EQ(agendaSourcesDescriptorsOn(localFolder()), 0);
  source->forceReload();  // no subscribed publisher: nothing happens

  // A subscription that is cancelled closes it too, while its publisher lives on.
  auto publisher = source->filePointerPublisher();
  int lists = 0;
  auto subscription = publisher.sink([&](const MXKAgendaFilePointers&) { ++lists; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return lists == 1; }));
  subscription.cancel();
  // Closing after a cancel may need a turn of the main loop, unlike the release of an unused
  // publisher above, which is checked at once.
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return agendaSourcesDescriptorsOn(localFolder()) == 0; }));
}

TEST_F(MXKAgendaSourcesTest, CloudSourceListsOnlyWhileSignedIn) {
  signOut();
  makePackage(cloudFolder(), "Plan");
  // These two names test the suffix match. The upper-case one isn't listed after signing in, while
  // the one without a dot is, so of three packages two appear: the match is on the exact ending
  // "lessonagenda", case included.
  std::filesystem::rename(makePackage(cloudFolder(), "Upper").path(), cloudFolder() + "/Upper.LESSONAGENDA");
  std::filesystem::rename(makePackage(cloudFolder(), "Plain").path(), cloudFolder() + "/Plainlessonagenda");
  auto source = std::make_shared<MXKCloudAgendaSource>();
  std::vector<MXKAgendaFilePointers> lists;
  auto subscription = source->filePointerPublisher().sink([&](const MXKAgendaFilePointers& list) { lists.push_back(list); });
  ASSERT_FALSE(lists.empty()) << "an empty list at once";
  EXPECT_TRUE(lists[0].empty());
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(lists.back().empty()) << "nothing while signed out";

  signIn();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return lists.back().size() == 2; }));
  EXPECT_EQ(sorted(agendaSourcesNames(lists.back())), (std::vector<std::string>{"Plainlessonagenda", "Plan.lessonagenda"}));
  EXPECT_EQ(lists.back()[0]->descriptor()->locationKind(), MXKAgendaLocationKindNimbra);
  EXPECT_FALSE(lists.back()[0]->descriptor()->canMigrateToCloud());

  ASSERT_TRUE(
      MXKNimbraDrive::setStatusOfItem(cloudFolder() + "/Plan.lessonagenda", MXKNimbraDrive::ItemStatus::NotDownloaded));
  // The new package brings the count to three, which gives the test a list to wait for that was
  // made after the status was set.
  makePackage(cloudFolder(), "New");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return lists.back().size() == 3; }));
  for (const auto& pointer : lists.back()) {
    if (pointer->url().lastPathComponent() == "Plan.lessonagenda") {
      EXPECT_EQ(pointer->descriptor()->downloadStatus(), MXKAgendaDownloadStatusNotDownloaded);
    }
  }

  signOut();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return lists.back().empty(); }));
}

TEST_F(MXKAgendaSourcesTest, SampleDataWithoutResourcesIsOneEmptyList) {
  auto source = std::make_shared<MXKSampleDataAgendaSource>();
  // Counting the values tells one empty list from none at all; the stream must deliver exactly one
  // and then end, all within the subscription.
  int values = 0;
  bool finished = false;
  auto subscription = source->filePointerPublisher().sink([&](const auto&) { finished = true; },
                                                         [&](const MXKAgendaFilePointers& list) {
                                                           ++values;
                                                           EXPECT_TRUE(list.empty());
                                                         });
  EXPECT_EQ(values, 1);
  EXPECT_TRUE(finished);
}
