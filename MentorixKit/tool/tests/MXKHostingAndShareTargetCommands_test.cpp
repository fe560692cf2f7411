// The resource-hosting and share-target commands against a stand-in daemon
// (the process's daemon does not host files or browse targets yet): what the
// hosting request carries, the streamed events as they print, the quiet end
// of an interrupted stream, and the share-target list printed only when it
// changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "MentorixKit/tool/tests/MXKToolFakeDaemon.h"
#include "platform/lessonarykit/requests/LSKBrowseForShareTargetsRequest.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/values/LSKShareTarget.h"

namespace {

using Strings = std::vector<std::string>;

// Types the "mxk hr" and "mxk bst" command lines and lets a handler, registered under the
// request's class name, play the daemon's side. Each handler posts notifications and then ends the
// task, and the tests compare the printed text with what was posted; a handler that does nothing
// keeps the command open until it is interrupted. Expected file URLs are built here from the
// working directory, with the path normalized, because relative names on the command line are
// resolved that way. Share targets travel as dictionaries in a notification's user info.
std::string hostedFileURL(const std::string& relative) {
  return PFURL::fileURLWithPath((std::filesystem::current_path() / relative).lexically_normal().string())
      .absoluteString();
}

// Builds the dictionary through LSKShareTarget itself, so the keys are the ones that class writes.
// Every target made here is a group; the identifier and the name are what the tests vary.
PFValue shareTargetDictionary(const std::string& identifier, const std::string& name) {
  LSKShareTarget target;
  target.setType("group");
  target.setGroup(true);
  target.setIdentifier(identifier);
  target.setDisplayName(name);
  return PFValue(target.dictionaryRepresentation());
}

class MXKHostingAndShareTargetCommandsTest : public MXKToolTest {};

}  // namespace

TEST_F(MXKHostingAndShareTargetCommandsTest, HostingArgumentsBecomeTheRequestOrSendNothing) {
  struct Case {
    Strings arguments;
    Strings urls;  // empty: refused
    // Absent when no limit was given, which the request must keep apart from a number.
    std::optional<std::int64_t> maximum;
  } cases[] = {
      {{"-m", "5", "a.txt", "b.txt"}, {hostedFileURL("a.txt"), hostedFileURL("b.txt")}, 5},
      // "-m" counts only as the first argument.
      {{"a.txt", "-m", "5"}, {hostedFileURL("a.txt"), hostedFileURL("-m"), hostedFileURL("5")}, std::nullopt},
      {{"/srv/share/./worksheet one.pdf"}, {PFURL::fileURLWithPath("/srv/share/worksheet one.pdf").absoluteString()},
       std::nullopt},
      {{"-m", "5"}, {}, std::nullopt},
      {{"-m"}, {}, std::nullopt},
      {{"-m", "2", ""}, {}, std::nullopt},
      {{}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    // A new daemon for each case, so that its list of received requests holds this case's request
    // or nothing.
    auto daemon = MXKFakeDaemon::make();
    daemon->on("MXKHostResourcesRequest", [](MXKFakeDaemonTask& task) { task.endOperationWithResultObject(nullptr); });
    Strings line{"mxk", "hr"};
    line.insert(line.end(), c.arguments.begin(), c.arguments.end());
    auto run = daemon->run(line);
    // Refused lines are those without a usable file name. "-m 5" spends both words on the limit
    // and leaves no file, and an empty name after "-m 2" is refused as well. The request must not
    // be sent in part, so the daemon's list stays empty.
    if (c.urls.empty()) {
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.standardError.find("usage: lessonary mxk hostResources [-m maxAllowedDownloads]"), std::string::npos)
          << run.standardError;
      EXPECT_TRUE(daemon->received().empty());
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.standardError;
    ASSERT_EQ(daemon->received().size(), 1u);
    auto request = std::dynamic_pointer_cast<MXKHostResourcesRequest>(daemon->received().front());
    ASSERT_NE(request, nullptr);
    // Without this flag on the request the events of the stream would not be asked for.
    EXPECT_TRUE(request->handlesNotifications());
    EXPECT_EQ(request->maximumAllowedDownloads(), c.maximum);
    Strings urls;
    // Compares the URLs as text and in the order typed. A missing list turns into an empty one,
    // which cannot match here because cases without URLs have already left the loop.
    for (const auto& url : request->resourceURLs().value_or(std::vector<PFURL>{})) urls.push_back(url.absoluteString());
    EXPECT_EQ(urls, c.urls);
  }
}

TEST_F(MXKHostingAndShareTargetCommandsTest, HostingPrintsEachStreamedEventAndEndsQuietlyWhenInterrupted) {
  auto daemon = MXKFakeDaemon::make();
  daemon->on("MXKHostResourcesRequest", [](MXKFakeDaemonTask& task) {
    task.postNotificationWithName("MXKHostedResourcesAvailableNotification",
                                  {{"URLs", PFValue::array({"http://127.0.0.1:8123/a.txt", "http://127.0.0.1:8123/b.txt"})}});
    task.postNotificationWithName("MXKHostedResourcesDownloadStartedNotification",
                                  {{"connectionName", "Ada's Slatex"}, {"path", "/a.txt"}});
    // Carries a path like the real events, so it would show up in the output if the tool went by
    // the user info and not by the notification's name.
    task.postNotificationWithName("SomethingElse", {{"path", "/ignored"}});
    task.postNotificationWithName("MXKHostedResourcesDownloadFinishedNotificationName",
                                  {{"connectionName", "Ada's Slatex"}, {"path", "/a.txt"}});
    // The same notification name as a good finish: the error entry alone turns the line into
    // "Download Failed". The cast drops const from the shared error so that a PFValue can be made
    // of it.
    task.postNotificationWithName(
        "MXKHostedResourcesDownloadFinishedNotificationName",
        {{"connectionName", "Carl's Slatex"},
         {"path", "/b.txt"},
         {"error", PFValue(std::const_pointer_cast<PFError>(MXKErrorWithCodeAndUserInfo(10, nullptr)))}});
    // A download event without its names still prints, with placeholders.
    task.postNotificationWithName("MXKHostedResourcesDownloadStartedNotification", {});
    task.endOperationWithResultObject(nullptr);
  });
  auto run = daemon->run({"mxk", "hostResources", "-m", "2", "a.txt", "b.txt"});
  EXPECT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  auto lines = MXKToolLines(run.standardOutput);
  // One heading, two URLs and four download events make seven lines; the unrelated notification
  // adds none.
  ASSERT_EQ(lines.size(), 7u) << run.standardOutput;
  EXPECT_EQ(lines[0], "Available at:");
  EXPECT_EQ(lines[1], "http://127.0.0.1:8123/a.txt");
  EXPECT_EQ(lines[2], "http://127.0.0.1:8123/b.txt");
  EXPECT_EQ(lines[3], "Download Started (Ada's Slatex) - /a.txt");
  EXPECT_EQ(lines[4], "Download Finished (Ada's Slatex) - /a.txt");
  // The text after the colon describes the error and is not compared word for word, but it has to
  // contain the error domain checked next.
  EXPECT_EQ(lines[5].rfind("Download Failed (Carl's Slatex) - /b.txt: ", 0), 0u) << lines[5];
  EXPECT_NE(lines[5].find("MentorixKit.error"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[6], "Download Started (-) - -");

  // Hosting lasts until the tool is interrupted: that is no failure.
  auto hosting = MXKFakeDaemon::make();
  // Never ends its task, so nothing but the interrupt can finish this run.
  hosting->on("MXKHostResourcesRequest", [](MXKFakeDaemonTask&) {});
  auto interrupted = hosting->run({"mxk", "hr", "a.txt"}, [&](LSKToolHost& host) {
    // Holds the interrupt back until the request has arrived; an earlier one would not test an
    // open stream.
    if (hosting->received().empty()) return false;
    host.interrupt();
    return true;
  });
  EXPECT_EQ(interrupted.status, 0) << interrupted.standardError;
  EXPECT_EQ(interrupted.standardOutput, "");
  EXPECT_EQ(interrupted.standardError, "");

  // A daemon that cannot host says why.
  auto refused = MXKFakeDaemon::make()->run({"mxk", "hr", "a.txt"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.standardError.rfind("Error: The operation is not implemented.", 0), 0u) << refused.standardError;
}

TEST_F(MXKHostingAndShareTargetCommandsTest, ShareTargetsPrintSortedAndOnlyWhenTheyChange) {
  auto daemon = MXKFakeDaemon::make();
  daemon->on("LSKBrowseForShareTargetsRequest", [](MXKFakeDaemonTask& task) {
    // g2 is sent ahead of g1 on purpose: the output has to list g1 first, which it could not do by
    // printing in the order of arrival.
    const auto first = PFValue::array({shareTargetDictionary("g2", "Reds"), shareTargetDictionary("g1", "Blues")});
    task.postNotificationWithName(LSKShareTargetsDidChangeNotificationName, {{LSKShareTargetsUserInfoKey, first}});
    // The same targets in another order and twice over: no change.
    task.postNotificationWithName(
        LSKShareTargetsDidChangeNotificationName,
        {{LSKShareTargetsUserInfoKey, PFValue::array({shareTargetDictionary("g1", "Blues"),
                                                       shareTargetDictionary("g2", "Reds"),
                                                       shareTargetDictionary("g1", "Blues")})}});
    // A renamed group is a change: the whole list again.
    task.postNotificationWithName(
        LSKShareTargetsDidChangeNotificationName,
        {{LSKShareTargetsUserInfoKey,
          PFValue::array({shareTargetDictionary("g2", "Greens"), shareTargetDictionary("g1", "Blues"), "not a target"})}});
    // No entry counts as no targets.
    task.postNotificationWithName("AnyName", {});
    task.postNotificationWithName("AnyName", {{LSKShareTargetsUserInfoKey, PFValue::Array{}}});
    task.endOperationWithResultObject(nullptr);
  });
  // The extra word after "bst" is accepted and has no effect.
  auto run = daemon->run({"mxk", "bst", "ignored"});
  EXPECT_EQ(run.status, 0) << run.standardError;
  ASSERT_EQ(daemon->received().size(), 1u);
  EXPECT_TRUE(daemon->received().front()->handlesNotifications());

  const auto& out = run.standardOutput;
  std::vector<std::size_t> blocks;
  // Collects where each printed block starts. The search goes on one character past the last hit,
  // so it cannot find the same heading again.
  for (auto at = out.find("Targets did change: "); at != std::string::npos; at = out.find("Targets did change: ", at + 1))
    blocks.push_back(at);
  // Five notifications, three blocks: the first list, the renamed group and the empty list. The
  // reordered list and the second empty one add nothing.
  ASSERT_EQ(blocks.size(), 3u) << out;
  // A block runs from its heading to the next one, and the last runs to the end of the output.
  const auto first = out.substr(blocks[0], blocks[1] - blocks[0]);
  const auto second = out.substr(blocks[1], blocks[2] - blocks[1]);
  const auto third = out.substr(blocks[2]);
  EXPECT_LT(first.find("g1"), first.find("g2")) << first;
  EXPECT_NE(first.find("Reds"), std::string::npos) << first;
  EXPECT_LT(second.find("g1"), second.find("g2")) << second;
  // The new name is there and the old one is gone, so the block shows the present state and not a
  // merge of both lists. The string among the targets did not keep the others from printing.
  EXPECT_NE(second.find("Greens"), std::string::npos) << second;
  EXPECT_EQ(second.find("Reds"), std::string::npos) << second;
  EXPECT_EQ(third.find("g1"), std::string::npos) << third;
}
