// The class-session, invitation, life-cycle and event-log commands: against
// the process's daemon where it answers (starting and ending a class, the
// active class), against a stand-in daemon for what it does not serve yet
// (what each request carries, progress, interrupts), and the tables and
// texts the commands print for answers of every shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKCourseInvitationSessionDelegate.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKInvitationSessionState.h"
#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/protocol/tests/MXKIdentityItemDamage.h"
#include "MentorixKit/tool/MXKBroadcastCourseInvitationCommand.h"
#include "MentorixKit/tool/MXKCreateInvitationCommand.h"
#include "MentorixKit/tool/MXKFetchClassSessionActivityCommand.h"
#include "MentorixKit/tool/MXKFetchConnectedDevicesCommand.h"
#include "MentorixKit/tool/MXKFetchStudentEventLogCommand.h"
#include "MentorixKit/tool/tests/MXKToolFakeDaemon.h"
#include "platform/foundation/PFDateFormatter.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/values/LSKCourseInvitation.h"
#include "platform/lessonarykit/values/LSKEventLog.h"
#include "platform/lessonarykit/values/LSKLogEvent.h"

namespace {

using Lines = std::vector<std::string>;

// Runs `body` with the tool's output captured; what it printed.
MXKToolRun captureToolOutput(const std::function<void()>& body) {
  // LSKToolSetOutputSink hands back the sink that was in place, which has to go back in after the
  // body; otherwise the output of later runs would still land in this capture.
  auto sink = std::make_shared<LSKToolCapturingOutputSink>();
  auto previous = LSKToolSetOutputSink(sink);
  body();
  LSKToolSetOutputSink(previous);
  // No host runs here, so the 0 is a constant and tells nothing about the command. Tests that care
  // about the outcome read exitStatus() from the command object.
  return MXKToolRun{0, sink->standardOutput(), sink->standardError()};
}

// What the host prints for arguments that do not fit: the reason, then the usage.
void expectUsageError(const MXKToolRun& run, const std::string& reason) {
  // Status 2 is kept for arguments that do not fit; a refusal by the daemon or a failed write
  // gives 1, so the two kinds of failure cannot be mistaken for each other in these tests.
  EXPECT_EQ(run.status, 2);
  // rfind with position 0 can match only at the very start, so this is a prefix test. What follows
  // "usage: lessonary " is left open, which lets one helper serve the different commands.
  EXPECT_EQ(run.standardError.rfind(reason + "\nusage: lessonary ", 0), 0u) << run.standardError;
}

// Fixture for the tests below. The daemon is shared by the whole process, so the active class
// would carry over from one test to the next; it is cleared on both sides of a test. The classes
// that addCourse makes are not removed, so a test must not assume an empty catalog.
class MXKClassSessionCommandsTest : public MXKToolTest {
 protected:
  void SetUp() override {
    MXKToolTest::SetUp();
    // The error text is not looked at: the returned bool already fails the expectation. A null
    // identifier means that no class is active, and clearing must succeed even when none was.
    PFErrorRef ignored;
    EXPECT_TRUE(MXKDaemon::sharedDaemon()->lessonaryManager()->setActiveCourseIdentifier(nullptr, &ignored));
  }
  void TearDown() override {
    // Cleared again, so that a class started by this test is not still active for tests of other
    // fixtures in the same process.
    PFErrorRef ignored;
    EXPECT_TRUE(MXKDaemon::sharedDaemon()->lessonaryManager()->setActiveCourseIdentifier(nullptr, &ignored));
  }

  // `withIdentity`: the class has a teacher identity, which an invitation needs.
  static std::string addCourse(bool withIdentity = false) {
    // Adds a class to the shared daemon's catalog and returns its identifier as text, the form the
    // command lines take. Asking the controller for the next available identifier keeps the
    // classes of earlier tests and loop turns from being overwritten by the upsert.
    auto controller = MXKDaemon::sharedDaemon()->courseCatalogController();
    auto course = std::make_shared<MXKCourse>(controller->nextAvailableCourseIdentifier(), "adhoc.");
    course->setCourseName("Chemistry");
    if (withIdentity)
      course->setPrivateIdentity(
          MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier(controller->mentorixIdentifier().value_or("")));
    // The name and the identity are set before this call, so the catalog receives the finished
    // class rather than one that gains its identity later.
    controller->upsertCourse(course);
    return course->courseIdentifier()->stringValue();
  }

  static std::string activeCourse() {
    // Asks the daemon directly instead of running a command, so a test can check a command's
    // effect apart from what it prints. An empty string stands for no active class.
    const auto& active = MXKDaemon::sharedDaemon()->lessonaryManager()->activeCourseIdentifier();
    return active ? active->stringValue() : "";
  }

  // A stand-in daemon that answers every request of `classes` with success
  // and no result.
  static std::shared_ptr<MXKFakeDaemon> acceptingDaemon(const std::vector<std::string>& classes) {
    // Builds a daemon for tests that look at what was sent. A command that needs a result object
    // still fails against it, because the answer is null, so such tests leave the exit status
    // unchecked or expect 1.
    auto daemon = MXKFakeDaemon::make();
    for (const auto& name : classes)
      daemon->on(name, [](MXKFakeDaemonTask& task) { task.endOperationWithResultObject(nullptr); });
    return daemon;
  }

  template <class R>
  static std::shared_ptr<R> onlyRequest(const MXKFakeDaemon& daemon) {
    // EXPECT is used because ASSERT works only in functions that return void. Execution therefore
    // goes on after a mismatch, and the next line has to guard against front() on an empty list.
    EXPECT_EQ(daemon.received().size(), 1u);
    // The cast gives null when the request is of another type than R, so callers assert the
    // pointer before they read from it.
    return daemon.received().empty() ? nullptr : std::dynamic_pointer_cast<R>(daemon.received().front());
  }
};

}  // namespace

// Walks one class through its whole life. The long and short command names are mixed on purpose of
// coverage: "fac" and "fetchActiveCourse" must give the same kind of answer, as must "e" and
// "end".
TEST_F(MXKClassSessionCommandsTest, StartShowAndEndAClassAgainstTheDaemon) {
  const auto id = addCourse();

  auto idle = MXKToolTest::run({"mxk", "fac"});
  EXPECT_EQ(idle.status, 0) << idle.standardError;
  EXPECT_EQ(idle.standardOutput, "No class is running.\n");

  auto start = MXKToolTest::run({"mxk", "start", id});
  ASSERT_EQ(start.status, 0) << start.standardError;
  EXPECT_EQ(start.standardOutput, "");
  // "start" prints nothing on success, so the daemon's own state is the proof that it did
  // something.
  EXPECT_EQ(activeCourse(), id);

  auto active = MXKToolTest::run({"mxk", "fetchActiveCourse"});
  EXPECT_EQ(active.status, 0) << active.standardError;
  EXPECT_EQ(active.standardOutput, id + "\n");

  // "end" ignores whatever follows it and always ends the class.
  auto end = MXKToolTest::run({"mxk", "e", "whatever", id});
  ASSERT_EQ(end.status, 0) << end.standardError;
  EXPECT_EQ(end.standardOutput, "");
  EXPECT_EQ(activeCourse(), "");
  EXPECT_EQ(MXKToolTest::run({"mxk", "fac"}).standardOutput, "No class is running.\n");

  // Ending when nothing runs is no failure either.
  EXPECT_EQ(MXKToolTest::run({"mxk", "end"}).status, 0);
}

// Damages the stored identity behind the daemon's back, once for each kind of damage in the shared
// table, then starts the class. A new class is made on every turn, so one turn's replaced identity
// does not affect the next.
TEST_F(MXKClassSessionCommandsTest, StartSaysWhenTheClassesTeacherIdentityWasDamagedAndReplaced) {
  auto controller = MXKDaemon::sharedDaemon()->courseCatalogController();
  for (const auto& damage : mxk_test::identityItemDamages()) {
    SCOPED_TRACE(damage.name);
    const auto id = addCourse(true);
    auto course = controller->courseWithIdentifier(*FWFControlGroupIdentifier::initWithString(id));
    // Taken as a copy before the start, because starting replaces the identity. The last
    // comparison in this turn needs the old persistent identifier to show that a different one is
    // now in use.
    const PFData damaged = *course->privateIdentity()->activeIdentityPersistentID();
    // The keychain keeps an item in a file named after its persistent identifier in hex, with
    // ".item" appended. If that naming changes, this path must change too, or the damage would
    // miss the item.
    const std::string path = PFPathByAppendingComponent(LSKKeychainProvider::sharedProvider().keychain()->directory(),
                                                        PFHexEncode(damaged) + ".item");
    damage.apply(path);
    // Read after the damage and before the start: this is the content that must turn up again at
    // the place where the item is kept. It has no value where the damage left something that
    // cannot be read as a file.
    const auto bytes = PFFileManager::defaultManager().contentsAtPath(path);

    // The class starts, with a new identity, and the command says what that means.
    auto start = MXKToolTest::run({"mxk", "start", id});
    // Status 1 although the class did start, as the next check shows. A caller must not take this
    // status as proof that no class is running.
    EXPECT_EQ(start.status, 1);
    EXPECT_EQ(activeCourse(), id);
    // The compared text stops at the opening parenthesis, because the reason inside it depends on
    // the kind of damage.
    EXPECT_EQ(start.standardError.rfind("Error: The class started. The teacher identity of class \"Chemistry\" (" + id +
                                            ") could not be used (",
                                        0),
              0u)
        << start.standardError;
    const std::string keptMarker = "The damaged item is kept at ";
    // Asserted, not expected: with npos the arithmetic below would cut out a meaningless path.
    const auto at = start.standardError.find(keptMarker);
    ASSERT_NE(at, std::string::npos) << start.standardError;
    std::string kept = start.standardError.substr(at + keptMarker.size());
    // Cuts at a full stop followed by a line break, not at the first full stop, since the path has
    // dots of its own. From "/k/ab.item.\n" this leaves "/k/ab.item".
    kept = kept.substr(0, kept.find(".\n"));
    // With readable bytes, the kept item must equal the damaged one, byte for byte. Without them
    // the damage put a directory in the item's place, and the kept path must be that directory.
    if (bytes) {
      EXPECT_EQ(PFFileManager::defaultManager().contentsAtPath(kept), bytes) << kept;
    }
    else EXPECT_TRUE(std::filesystem::is_directory(kept)) << kept;
    auto now = controller->courseWithIdentifier(*FWFControlGroupIdentifier::initWithString(id));
    EXPECT_NE(now->privateIdentity()->activeIdentityPersistentID(), damaged);

    // The daemon's state says it too, as long as it runs.
    auto state = MXKToolTest::run({"mxk", "fetchState"});
    ASSERT_EQ(state.status, 0) << state.standardError;
    EXPECT_NE(state.standardOutput.find("\"TeacherIdentityProblems\""), std::string::npos) << state.standardOutput;
    // Only the last part of the path is searched for, so the check does not depend on how the
    // state writes the folders before it.
    EXPECT_NE(state.standardOutput.find(PFLastPathComponent(kept)), std::string::npos) << state.standardOutput;
  }
  // A class whose identity is sound starts quietly.
  auto sound = MXKToolTest::run({"mxk", "start", addCourse(true)});
  EXPECT_EQ(sound.status, 0) << sound.standardError;
  EXPECT_EQ(sound.standardError, "");
}

TEST_F(MXKClassSessionCommandsTest, StartRefusesWhatNamesNoClassAndLeavesTheActiveOne) {
  const auto id = addCourse();
  // A class is started first, so the refusals below have something to leave alone; without it the
  // checks on the active class would hold trivially.
  ASSERT_EQ(MXKToolTest::run({"mxk", "s", id}).status, 0);

  expectUsageError(MXKToolTest::run({"mxk", "start"}), "missing the class identifier");
  expectUsageError(MXKToolTest::run({"mxk", "start", id, id}), "too many arguments");
  expectUsageError(MXKToolTest::run({"mxk", "start", "physics"}), "'physics' is not a class identifier");
  EXPECT_EQ(activeCourse(), id) << "a refused start must not end the class";

  // A well-formed identifier of no class: the daemon's refusal, status 1.
  auto unknown = FWFControlGroupIdentifier::initWithString(id);
  ASSERT_TRUE(unknown);
  // Same organization as a real class and only another number, so the text parses and the refusal
  // has to come from the lookup. This relies on no class in the catalog having the number 60000.
  auto missing = std::make_shared<FWFControlGroupIdentifier>(unknown->organizationUUID(), 60000);
  auto refused = MXKToolTest::run({"mxk", "start", missing->stringValue()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.standardError.rfind("Error: ", 0), 0u) << refused.standardError;
  EXPECT_EQ(activeCourse(), id);
}

TEST_F(MXKClassSessionCommandsTest, WithoutAnActiveClassEveryCommandEndsWithItsAnswer) {
  // Each ends within its bound: with success, or with the daemon's
  // refusal as an error line and status 1; none waits for an answer that
  // cannot come (a class that is not active, no invitation session).
  const auto id = addCourse();
  // The pair names a student but no device. Since status 2 fails the check below, this also shows
  // that such a pair is accepted as an identifier.
  const std::string pair = R"({"studentIdentifier":"s-1"})";
  for (const LSKToolArgumentList& line :
       {LSKToolArgumentList{"mxk", "devices"}, LSKToolArgumentList{"mxk", "invite", "1234"},
        LSKToolArgumentList{"mxk", "ci", id}, LSKToolArgumentList{"mxk", "relayon", "ri", "ada@school"},
        LSKToolArgumentList{"mxk", "cifis", "bedci", "1"}, LSKToolArgumentList{"mxk", "cifis", "eedci"},
        LSKToolArgumentList{"mxk", "cifis", "bbci", "route"}, LSKToolArgumentList{"mxk", "cifis", "ebci"},
        LSKToolArgumentList{"mxk", "felsi"}, LSKToolArgumentList{"mxk", "fcsa", id},
        LSKToolArgumentList{"mxk", "fsel", id, pair}}) {
    auto run = MXKToolTest::run(line);
    // Any other status fails, including 2, so the lines in the list must also have arguments that
    // fit. line[1] is the command's name, since line[0] is "mxk".
    EXPECT_TRUE(run.status == 0 || run.status == 1) << line[1] << " did not end";
    // A refusal has to say something. Success is allowed without a look at the output, because
    // some of these commands have nothing to print.
    if (run.status == 1) {
      EXPECT_NE(run.standardError.find("Error: "), std::string::npos) << line[1] << ": " << run.standardError;
    }
  }
}

namespace {

// Asks on every turn of the main loop whether the run has printed; once it
// has, calls `onPrinted` and interrupts the run.
void interruptOncePrinted(std::weak_ptr<LSKToolHost> host, std::shared_ptr<LSKToolCapturingOutputSink> sink,
                          std::function<void()> onPrinted, std::shared_ptr<bool> done) {
  // Each check is queued as a new block instead of looping in place, so the main loop gets to do
  // the run's own work between two checks. Waiting inside a block would keep that work from
  // happening.
  PFRunLoop::main().performBlock([host, sink, onPrinted, done] {
    auto strong = host.lock();
    // Ends the chain when the host is gone or the run is over. Without this, a run that ended
    // without printing would leave a block that queues itself again and again during later tests.
    if (!strong || *done) return;
    if (sink->standardOutput().empty()) return interruptOncePrinted(host, sink, onPrinted, done);
    // Called before the interrupt, so the callback sees the daemon's state while the command is
    // still in progress.
    if (onPrinted) onPrinted();
    strong->interrupt();
  });
}

// Runs `commandLine` against the process's daemon until it has printed
// something, then interrupts it.
MXKToolRun runUntilPrinted(const LSKToolArgumentList& commandLine, std::function<void()> onPrinted = nullptr) {
  // Like captureToolOutput, but around a full host run. The sink must be in place before the run
  // starts, because the interrupt is triggered by what arrives in it.
  auto sink = std::make_shared<LSKToolCapturingOutputSink>();
  auto previous = LSKToolSetOutputSink(sink);
  auto host = std::make_shared<LSKToolHost>(std::make_shared<MXKLocalMentorixdTransportProvider>());
  // Shared with the queued blocks, which may outlive this call; a plain local captured by
  // reference would dangle.
  auto done = std::make_shared<bool>(false);
  // Queued before the run, since runWithArguments does not return until the command has ended. The
  // host is passed on weakly, so a waiting block does not keep it alive.
  interruptOncePrinted(host, sink, std::move(onPrinted), done);
  MXKToolRun result;
  result.status = host->runWithArguments(commandLine, 10.0);
  *done = true;
  // By now the flag is set, so a block still in the queue stops at its first test and neither
  // interrupts nor queues itself again.
  LSKToolSetOutputSink(previous);
  result.standardOutput = sink->standardOutput();
  result.standardError = sink->standardError();
  return result;
}

}  // namespace

// Broadcasts twice against the real daemon: first with a given PIN, then with one the command
// makes up. Both runs end through the interrupt, and an interrupted broadcast counts as success
// with status 0.
TEST_F(MXKClassSessionCommandsTest, BroadcastPrintsThePinOnceTheDaemonRunsItAndEndsQuietlyWhenInterrupted) {
  // The broadcast lasts until it is interrupted, which the test does once
  // the PIN is out.
  auto hub = MXKDaemon::sharedDaemon()->lessonaryManager();
  const auto id = addCourse(true);
  ASSERT_EQ(MXKToolTest::run({"mxk", "start", id}).status, 0);

  // Starts out empty, so the final comparison tells three cases apart: the callback did not run,
  // it ran without a live session, or it ran with one.
  std::optional<std::string> runningWhenPrinted;
  // "0042" shows that the PIN is handled as text; as a number it would lose its leading zeros and
  // print as 42.
  auto own = runUntilPrinted({"mxk", "invite", "0042"}, [&] {
    auto state = hub->currentState()->invitationSessionState();
    runningWhenPrinted = state && !state->isSessionComplete() ? "running" : "not running";
  });
  EXPECT_EQ(own.status, 0) << own.standardError;
  EXPECT_EQ(own.standardOutput, "Pin: 0042\n");
  EXPECT_EQ(own.standardError, "");
  EXPECT_EQ(runningWhenPrinted, "running");
  // The session may still be there when the command returns, so the main loop is turned until the
  // daemon has dropped it. The second broadcast needs this, as a session that still holds the
  // class would get it refused.
  EXPECT_TRUE(PFRunLoop::main().runUntil([&] { return hub->currentState()->invitationSessionState() == nullptr; }, 10))
      << "the interrupted broadcast ends its session";

  auto made = runUntilPrinted({"mxk", "broadcastInvitation"});
  EXPECT_EQ(made.status, 0) << made.standardError;
  const auto lines = MXKToolLines(made.standardOutput);
  ASSERT_EQ(lines.size(), 1u) << made.standardOutput;
  // Nine characters: five for "Pin: " and four for the digits. The length is asserted first so
  // that the checks on the parts have the positions they need.
  ASSERT_EQ(lines[0].size(), 9u) << lines[0];
  EXPECT_EQ(lines[0].substr(0, 5), "Pin: ");
  // The search starts at position 5, just behind the label; npos means that nothing but digits
  // follows.
  EXPECT_EQ(lines[0].find_first_not_of("0123456789", 5), std::string::npos) << lines[0];
  EXPECT_TRUE(PFRunLoop::main().runUntil([&] { return hub->currentState()->invitationSessionState() == nullptr; }, 10));
}

// Goes through the reasons for a refusal in turn. Each step removes the reason of the step before,
// so the refusal can be put down to the one named. Empty standard output is the main point: a PIN
// must not be shown for a broadcast that did not start.
TEST_F(MXKClassSessionCommandsTest, ARefusedBroadcastPrintsNoPin) {
  // Each is refused by the daemon: only its error, status 1.
  auto expectRefused = [](const LSKToolArgumentList& line, const std::string& why) {
    auto run = MXKToolTest::run(line);
    EXPECT_EQ(run.status, 1) << why;
    EXPECT_EQ(run.standardOutput, "") << why;
    EXPECT_EQ(run.standardError.rfind("Error: ", 0), 0u) << why << ": " << run.standardError;
  };
  expectRefused({"mxk", "invite", "1234"}, "no active class");
  const auto bare = addCourse(false);
  // An active class is now there, so what is left to refuse is its missing identity. Starting the
  // next class further down simply takes over from this one.
  ASSERT_EQ(MXKToolTest::run({"mxk", "start", bare}).status, 0);
  expectRefused({"mxk", "invite", "1234"}, "a class without a teacher identity");
  const auto id = addCourse(true);
  ASSERT_EQ(MXKToolTest::run({"mxk", "start", id}).status, 0);
  // Active class and identity are both in order here, which leaves the letters in the PIN as the
  // cause.
  expectRefused({"mxk", "invite", "12ab"}, "a PIN that is not all digits");

  // Another invitation session holds the class: this one is refused, even
  // though the daemon's state shows a session running.
  class OtherSession : public MXKCourseInvitationSessionDelegate {
   public:
    // Returns a state instead of null, so the daemon has a session to show that does not belong to
    // the command. The other callbacks can stay empty, as the test needs the session only to
    // occupy the class.
    MXKInvitationSessionStateRef currentState() override { return std::make_shared<MXKInvitationSessionState>(); }
    void invitationSessionDidAddNewInvitationTransport(const KXTTransportRef&) override {}
    void invitationSessionDidAddNewInvitationClient(const std::shared_ptr<KXTTaskClient>&) override {}
    void invitationSessionDidEnd() override {}
  };
  auto hub = MXKDaemon::sharedDaemon()->lessonaryManager();
  PFErrorRef error;
  // Asserted, because without a session holding the class the broadcast below would be accepted
  // and run on instead of being refused.
  ASSERT_TRUE(hub->startInvitationSessionWithDelegate(std::make_shared<OtherSession>(), &error))
      << PFVerboseDescription(error);
  expectRefused({"mxk", "invite", "1234"}, "another session runs");
  // Gives the class free again; the daemon outlives this test, and a leftover session would block
  // broadcasts in later ones.
  EXPECT_TRUE(hub->stopInvitationSessionWithError(&error));
}

TEST_F(MXKClassSessionCommandsTest, BroadcastArgumentsThatDoNotFitSendNothing) {
  // No handlers are registered. The empty list of received requests at the end shows that the
  // arguments are checked before anything is sent.
  auto none = MXKFakeDaemon::make();
  auto refused = none->run({"mxk", "broadcastInvite", "1", "2"});
  expectUsageError(refused, "too many arguments");
  EXPECT_EQ(refused.standardOutput, "");
  expectUsageError(none->run({"mxk", "invite", ""}), "the PIN is empty");
  EXPECT_TRUE(none->received().empty());
}

TEST_F(MXKClassSessionCommandsTest, RandomPasscodesAreFourDigitsWithEveryDigitInEveryPlace) {
  // 4000 PINs: every digit turns up in every place (a digit missing from a
  // place by chance has a probability far below 1e-150), leading zeros
  // included; no PIN is shorter or holds anything but digits.
  std::vector<std::set<char>> seen(4);
  // How often each PIN came up. With 4000 draws from 10000 possible PINs the mean is 0.4, so a
  // high count points to a source that repeats itself or favours some PINs.
  std::map<std::string, int> counts;
  for (int i = 0; i < 4000; ++i) {
    PFErrorRef error;
    auto pin = MXKBroadcastCourseInvitationCommand::randomPasscode(&error);
    ASSERT_TRUE(pin) << (error ? error->verboseDescription() : "");
    // Asserted before the loop, which indexes four places without a further check.
    ASSERT_EQ(pin->size(), 4u);
    for (std::size_t place = 0; place < 4; ++place) {
      ASSERT_TRUE((*pin)[place] >= '0' && (*pin)[place] <= '9') << *pin;
      seen[place].insert((*pin)[place]);
    }
    ++counts[*pin];
  }
  // A given digit stays out of a given place through all 4000 draws with a chance of 0.9 to the
  // power of 4000, about 1e-183. Over the 40 pairs of digit and place that is still only about
  // 4e-182.
  for (const auto& digits : seen) EXPECT_EQ(digits.size(), 10u);
  // 4000 draws from 10000 PINs: a PIN drawn eight times is beyond chance.
  for (const auto& [pin, count] : counts) EXPECT_LT(count, 8) << pin;
}

TEST_F(MXKClassSessionCommandsTest, RemoteInviteReportsRingingOnceThenTheAnswer) {
  auto daemon = MXKFakeDaemon::make();
  // Plays a student who answers: progress first, then success. The counts change several times,
  // yet the expected output has a single ringing line.
  daemon->on("MXKRemoteInviteRequest", [](MXKFakeDaemonTask& task) {
    task.setTotalUnitCount(2);
    task.setCompletedUnitCount(1);
    task.setTotalUnitCount(3);  // again at one unit: no second line
    task.setCompletedUnitCount(2);
    // The block below runs after this handler has returned, so it holds the task through a shared
    // pointer instead of the handler's reference.
    auto self = task.sharedAs<MXKFakeDaemonTask>();
    // Ending on a later turn of the main loop gives the progress a chance to arrive before the
    // result, so the ringing line can come out ahead of the answer.
    PFRunLoop::main().performBlock([self] { self->endOperationWithResultObject(nullptr); });
  });
  auto accepted = daemon->run({"mxk", "relayon", "remoteInvite", "ada@school"});
  EXPECT_EQ(accepted.status, 0) << accepted.standardError;
  EXPECT_EQ(accepted.standardOutput, "Ringing student...\nStudent accepted!\n");
  auto sent = onlyRequest<MXKRemoteInviteRequest>(*daemon);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->studentVorelID(), "ada@school");

  auto declining = MXKFakeDaemon::make();
  declining->on("MXKRemoteInviteRequest", [](MXKFakeDaemonTask& task) {
    // Fails at once without touching the progress, so neither the ringing line nor the accepted
    // line may appear, and the output must be empty.
    task.endOperationWithError(
        KXTErrorWithCodeAndUserInfo(KXTErrorNoHandler, {{PFLocalizedDescriptionKey, "The student declined."}}));
  });
  auto declined = declining->run({"mxk", "relayon", "ri", "ada@school"});
  EXPECT_EQ(declined.status, 1);
  EXPECT_EQ(declined.standardOutput, "");
  EXPECT_EQ(declined.standardError.rfind("Error: ", 0), 0u) << declined.standardError;

  auto none = MXKFakeDaemon::make();
  expectUsageError(none->run({"mxk", "relayon", "ri"}), "missing the student's account identifier");
  expectUsageError(none->run({"mxk", "relayon", "ri", "a", "b"}), "too many arguments");
  expectUsageError(none->run({"mxk", "relayon", "ri", ""}), "the student's account identifier is empty");
  EXPECT_TRUE(none->received().empty());
}

TEST_F(MXKClassSessionCommandsTest, ClassInfoDisplaysBeginOnTheNamedTargetAndEndWithoutOne) {
  // Begin and end share one request type per kind of display, which is why two handlers are enough
  // for four commands.
  auto daemon = acceptingDaemon(
      {"MXKExternalDisplayClassInfoForInvitationSessionRequest", "MXKBeamcastClassInfoForInvitationSessionRequest"});
  for (const LSKToolArgumentList& line :
       {LSKToolArgumentList{"mxk", "cifis", "bedci", "screen-2"}, LSKToolArgumentList{"mxk", "cifis", "eedci", "x"},
        LSKToolArgumentList{"mxk", "cifis", "beginBeamcastClassInfo", "route-7", "extra"},
        LSKToolArgumentList{"mxk", "cifis", "endBeamcastClassInfo"}}) {
    // Two of these lines carry a surplus argument: "eedci" gets "x" and "beginBeamcastClassInfo"
    // gets "extra". Both must be ignored rather than refused. line[2] names the command here,
    // since line[1] is the group "cifis".
    auto run = daemon->run(line);
    EXPECT_EQ(run.status, 0) << line[2] << ": " << run.standardError;
    EXPECT_EQ(run.standardOutput, "") << line[2];
  }
  // Asserted because the four lines below index the list. The requests stand in the order of the
  // runs above.
  ASSERT_EQ(daemon->received().size(), 4u);
  auto begin = std::dynamic_pointer_cast<MXKExternalDisplayClassInfoForInvitationSessionRequest>(daemon->received()[0]);
  auto end = std::dynamic_pointer_cast<MXKExternalDisplayClassInfoForInvitationSessionRequest>(daemon->received()[1]);
  auto cast = std::dynamic_pointer_cast<MXKBeamcastClassInfoForInvitationSessionRequest>(daemon->received()[2]);
  auto uncast = std::dynamic_pointer_cast<MXKBeamcastClassInfoForInvitationSessionRequest>(daemon->received()[3]);
  ASSERT_TRUE(begin && end && cast && uncast);
  EXPECT_EQ(begin->screenIdentifier(), "screen-2");
  // A request without a target is the one that ends the display. The "x" given on the command line
  // must therefore not reach the request, or it would begin a display on that screen instead.
  EXPECT_EQ(end->screenIdentifier(), std::nullopt);
  EXPECT_EQ(cast->routeUID(), "route-7");
  EXPECT_EQ(uncast->routeUID(), std::nullopt);

  auto none = MXKFakeDaemon::make();
  expectUsageError(none->run({"mxk", "cifis", "bedci"}), "missing the screen identifier");
  expectUsageError(none->run({"mxk", "cifis", "bbci"}), "missing the route identifier");
  expectUsageError(none->run({"mxk", "cifis", "bbci", ""}), "the route identifier is empty");
  EXPECT_TRUE(none->received().empty());
}

TEST_F(MXKClassSessionCommandsTest, BrowsingRunsUntilInterruptedAndConnectedDevicesAsksForEveryDevice) {
  auto daemon = MXKFakeDaemon::make();
  // The handler leaves the task open, so the command has no answer to end on and goes on until the
  // interrupt.
  daemon->on("MXKBrowseForNearbyDevicesRequest", [](MXKFakeDaemonTask&) {});
  auto browse = daemon->run({"mxk", "browseNearbyManaged"}, [&](LSKToolHost& host) {
    // Holds back the interrupt until the request has arrived; the test would otherwise show only
    // that a run can be stopped before it has begun browsing.
    if (daemon->received().empty()) return false;
    host.interrupt();
    return true;
  });
  EXPECT_EQ(browse.status, 0) << browse.standardError;
  EXPECT_EQ(browse.standardOutput + browse.standardError, "");

  auto devices = acceptingDaemon({"MXKFetchDevicesRequest"});
  auto listed = devices->run({"mxk", "connectedDevices", "ignored"});
  auto sent = onlyRequest<MXKFetchDevicesRequest>(*devices);
  ASSERT_TRUE(sent);
  // No list of identifiers means that all devices are asked for. The stray argument "ignored" must
  // not turn into a filter.
  EXPECT_EQ(sent->deviceIdentifiers(), std::nullopt);
  // A request that names its answer class and got none is a failure.
  EXPECT_EQ(listed.status, 1);

  // The printing is tested on its own, since the accepting daemon has no devices to give. The null
  // entry in the middle must be skipped without leaving an empty line.
  auto printed = captureToolOutput([] {
    MXKFetchConnectedDevicesCommand::printDevices(
        {std::make_shared<MXKDevice>("device-1"), nullptr, std::make_shared<MXKDevice>("device-2")});
  });
  EXPECT_EQ(printed.standardOutput, "device-1\ndevice-2\n");
}

TEST_F(MXKClassSessionCommandsTest, CreateInvitationArgumentsAndWhereTheInvitationGoes) {
  const auto id = addCourse();
  auto daemon = acceptingDaemon({"MXKCreateCourseInvitationRequest"});
  // The status is left unchecked: this daemon answers without an invitation, and only the request
  // that was sent matters here.
  daemon->run({"mxk", "ci", id});
  auto sent = onlyRequest<MXKCreateCourseInvitationRequest>(*daemon);
  ASSERT_TRUE(sent && sent->groupIdentifier());
  EXPECT_EQ(sent->groupIdentifier()->stringValue(), id);

  auto none = MXKFakeDaemon::make();
  expectUsageError(none->run({"mxk", "createInvitation"}), "missing the class identifier");
  // This command words a bad identifier in its own way; "start" and the activity commands say "'x'
  // is not a class identifier".
  expectUsageError(none->run({"mxk", "mki", "nope"}), "Failed to parse group identifier");
  expectUsageError(none->run({"mxk", "ci", id, "out", "third"}), "too many arguments");
  expectUsageError(none->run({"mxk", "ci", id, ""}), "the output file name is empty");
  EXPECT_TRUE(none->received().empty());

  // The second argument names the file; "-" is standard output.
  struct Case {
    LSKToolArgumentList arguments;
    std::optional<std::string> outputPath;
  } cases[] = {{{id}, std::nullopt}, {{id, "-"}, std::nullopt}, {{id, "class.invite"}, "class.invite"}};
  for (const auto& c : cases) {
    // A new command for each case, so that an output path from one case cannot show up in the
    // next.
    MXKCreateInvitationCommand command;
    // Besides building the request, this call stores the output path in the command. It has to
    // come before logInvitation, which takes its destination from there.
    EXPECT_TRUE(command.requestWithArguments(c.arguments));
    EXPECT_EQ(command.outputPath(), c.outputPath) << c.arguments.size();
  }

  auto identifier = FWFControlGroupIdentifier::initWithString(id);
  // Built here and handed straight to logInvitation, so the output can be checked without a
  // daemon. The values are distinct enough to be found again in the printed text.
  auto invitation = std::make_shared<LSKCourseInvitation>(identifier, "Chemistry", "Lab day", 3, 2, "Ms. Curie",
                                                          std::vector<PFData>{PFDataFromString("certificate")});

  // Printed: the archive as an XML property list that reads back.
  MXKCreateInvitationCommand printing;
  ASSERT_TRUE(printing.requestWithArguments({id}));
  auto printed = captureToolOutput([&] { printing.logInvitation(invitation); });
  EXPECT_EQ(printing.exitStatus(), 0) << printed.standardError;
  EXPECT_EQ(printed.standardOutput.rfind("<?xml", 0), 0u) << printed.standardOutput;
  EXPECT_NE(printed.standardOutput.find("Ms. Curie"), std::string::npos);
  // This is how an XML property list writes the references between objects of a keyed archive.
  // Finding it shows that the archive's structure was printed, not just a summary of the fields.
  EXPECT_NE(printed.standardOutput.find("<key>CF$UID</key>"), std::string::npos);
  EXPECT_NE(printed.standardOutput.find("LSKCourseInvitation"), std::string::npos);
  auto plist = PFPropertyList::propertyListWithData(std::string_view(printed.standardOutput));
  ASSERT_TRUE(plist.ok()) << printed.standardOutput;
  // "$objects" is the table in which a keyed archive keeps its contents, so text that is merely
  // some valid property list would not pass.
  EXPECT_TRUE(plist.value()["$objects"].arrayValue());

  // Written: the keyed archive itself.
  // A folder of the test's home (the test binary's own temporary one).
  const std::string folder = std::string(std::getenv("LESSONARY_HOME")) + "/invitations";
  // The folder has to exist beforehand: the command does not create missing folders, which the
  // failing case at the end of this test depends on.
  std::filesystem::create_directories(folder);
  const auto path = folder + "/class.invite";
  MXKCreateInvitationCommand writing;
  ASSERT_TRUE(writing.requestWithArguments({id, path}));
  auto written = captureToolOutput([&] { writing.logInvitation(invitation); });
  EXPECT_EQ(written.standardOutput + written.standardError, "");
  EXPECT_EQ(writing.exitStatus(), 0);
  auto data = PFFileManager::defaultManager().contentsAtPath(path);
  ASSERT_TRUE(data);
  // Reading the file back through the unarchiver checks its form and its content together, and
  // would fail on a file that holds something other than an archive of this class.
  auto fromFile = kxt_unarchiveObjectOfClass<LSKCourseInvitation>(*data);
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->mentorixName(), "Ms. Curie");
  EXPECT_EQ(fromFile->courseIdentifier()->stringValue(), id);

  // A file that cannot be written: the message and status 1.
  MXKCreateInvitationCommand failing;
  // The arguments are accepted although the folder does not exist. The path is tried only when the
  // invitation is written, so the failure shows in the exit status and not as a usage error.
  ASSERT_TRUE(failing.requestWithArguments({id, folder + "/no/such/folder/class.invite"}));
  auto failed = captureToolOutput([&] { failing.logInvitation(invitation); });
  EXPECT_EQ(failing.exitStatus(), 1);
  EXPECT_EQ(failed.standardError.rfind("Failed to write invitation to output file: ", 0), 0u) << failed.standardError;
}

TEST_F(MXKClassSessionCommandsTest, CreateInvitationAgainstTheDaemonPrintsTheClassOrFails) {
  // A class made as the app makes one, with the teacher's identity for it.
  auto created = MXKToolTest::run({"mxk", "c", "create", "-n", "Chemistry"});
  ASSERT_EQ(created.status, 0) << created.standardError;
  // The create command prints the new class's identifier and a line break. The break is stripped
  // below, so that the bare identifier can be passed on as an argument and parsed.
  auto id = created.standardOutput;
  while (!id.empty() && id.back() == '\n') id.pop_back();
  auto printed = MXKToolTest::run({"mxk", "ci", id});
  ASSERT_EQ(printed.status, 0) << printed.standardError;
  EXPECT_EQ(printed.standardOutput.rfind("<?xml", 0), 0u) << printed.standardOutput;
  EXPECT_NE(printed.standardOutput.find("Chemistry"), std::string::npos) << printed.standardOutput;
  EXPECT_TRUE(PFPropertyList::propertyListWithData(std::string_view(printed.standardOutput)).ok());

  // A well-formed identifier of no class is the daemon's refusal, status 1.
  auto known = FWFControlGroupIdentifier::initWithString(id);
  ASSERT_TRUE(known);
  // The organization of the class just made with a number that no class may have, so that parsing
  // succeeds and the daemon has to do the refusing.
  auto missing = std::make_shared<FWFControlGroupIdentifier>(known->organizationUUID(), 60001);
  auto refused = MXKToolTest::run({"mxk", "ci", missing->stringValue()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.standardOutput, "");
  EXPECT_NE(refused.standardError, "");
}

TEST_F(MXKClassSessionCommandsTest, EventLogStoreInfoPrintsSortedJSONOrNothing) {
  auto daemon = MXKFakeDaemon::make();
  std::optional<PFValue::Dictionary> info =
      PFValue::Dictionary{{"version", PFValue(std::int64_t(4))}, {"path", PFValue("/a/b")}};
  // The handler captures info by reference, so changing the variable later in the test changes the
  // next answer without a new daemon.
  daemon->on("MXKFetchEventLogStoreInfoRequest", [&info](MXKFakeDaemonTask& task) {
    auto result = std::make_shared<MXKFetchEventLogStoreInfoResultObject>();
    result->setInfo(info);
    task.endOperationWithResultObject(result);
  });
  auto shown = daemon->run({"mxk", "fetchEventLogStoreInfo", "-json"});
  EXPECT_EQ(shown.status, 0) << shown.standardError;
  auto parsed = PFJSON::parse(shown.standardOutput, 0, nullptr);
  ASSERT_TRUE(parsed) << shown.standardOutput;
  EXPECT_EQ((*parsed)["path"], PFValue("/a/b")) << "slashes are not escaped";
  // Parsing would turn an escaped slash back into a plain one, so the comparison above cannot tell
  // the two apart. The raw text is searched for that reason.
  EXPECT_NE(shown.standardOutput.find("\"/a/b\""), std::string::npos);
  // The info was given with "version" first, while the printed text must have "path" first, in the
  // sorted order.
  EXPECT_LT(shown.standardOutput.find("path"), shown.standardOutput.find("version"));

  // The daemon now answers with a result object whose info is empty. That is a success with
  // nothing to print, unlike a missing result object, which is a failure.
  info.reset();
  auto empty = daemon->run({"mxk", "felsi"});
  EXPECT_EQ(empty.status, 0) << empty.standardError;
  EXPECT_EQ(empty.standardOutput, "");
}

TEST_F(MXKClassSessionCommandsTest, ActivityAndEventLogArgumentsMustNameAClassAndAStudentDevice) {
  const auto id = addCourse();
  // The student device is named by JSON with two keys. Different values for device and student
  // make a mix-up of the two visible in the checks below.
  const std::string pair = R"({"deviceIdentifier":"d-1","studentIdentifier":"s-1"})";
  auto daemon = acceptingDaemon({"MXKFetchClassSessionActivityRequest", "MXKFetchStudentEventLogRequest"});
  daemon->run({"mxk", "fa", id});
  daemon->run({"mxk", "fsel", id, pair});
  ASSERT_EQ(daemon->received().size(), 2u);
  auto activity = std::dynamic_pointer_cast<MXKFetchClassSessionActivityRequest>(daemon->received()[0]);
  auto log = std::dynamic_pointer_cast<MXKFetchStudentEventLogRequest>(daemon->received()[1]);
  // The order matters: both casts are tested before pairIdentifier() is called through log.
  ASSERT_TRUE(activity && log && log->pairIdentifier());
  EXPECT_EQ(activity->courseIdentifier()->stringValue(), id);
  EXPECT_EQ(log->courseIdentifier()->stringValue(), id);
  EXPECT_EQ(log->pairIdentifier()->studentIdentifier(), "s-1");
  EXPECT_EQ(log->pairIdentifier()->deviceIdentifier(), "d-1");

  auto none = MXKFakeDaemon::make();
  expectUsageError(none->run({"mxk", "fcsa"}), "missing the class identifier");
  expectUsageError(none->run({"mxk", "fcsa", id, id}), "too many arguments");
  expectUsageError(none->run({"mxk", "fcsa", "x"}), "'x' is not a class identifier");
  expectUsageError(none->run({"mxk", "fsel", id}), "missing the class and the student device identifiers");
  expectUsageError(none->run({"mxk", "fsel", "x", pair}), "'x' is not a class identifier");
  // The bare student identifier is not enough; the argument has to be in the JSON form.
  expectUsageError(none->run({"mxk", "fsel", id, "s-1"}), "'s-1' is not a student device identifier");
  expectUsageError(none->run({"mxk", "fsel", id, pair, pair}), "too many arguments");
  EXPECT_TRUE(none->received().empty());
}

TEST_F(MXKClassSessionCommandsTest, ActivityPrintsTheSummaryThenEachStudentsTimeline) {
  // A fixed start makes the expected texts computable. The helpers below take offsets in seconds
  // from it, so the ranges can be read as seconds into the session.
  const PFDate start(800000000.0);
  auto at = [&](double offset) { return PFDate(start.timeIntervalSinceReferenceDate() + offset); };
  auto range = [&](double from, double to) { return std::make_shared<MXKDateRange>(at(from), at(to)); };
  auto app = [](const char* bundle, std::uint64_t platform) {
    return std::make_shared<MXKApplicationDescriptor>(bundle, platform);
  };
  auto ada = std::make_shared<MXKStudentDevicePairIdentifier>("ada", "d-1");
  auto bo = std::make_shared<MXKStudentDevicePairIdentifier>("bo", "d-2");
  MXKToolClassSessionActivity activity;
  // 3725 seconds are 3600 + 2 * 60 + 5, so a duration with hours, minutes and seconds that all
  // differ from zero.
  activity.dateRange = range(0, 3725);
  // Given out of order; two start together: the shorter first.
  activity.attendedPairs = {
      {ada,
       "Ada Lovelace",
       {{app("com.example.late", 2), range(600, 700), "Late App"},
        {app("com.example.long", 1), range(0, 3725), ""},
        {app("com.example.short", 2), range(0, 60), "Short App"}}},
      {bo, "", {}},
  };

  // Uses the command's own formatter, so the line checks hold in whatever locale the test runs.
  // The format itself is checked separately near the end.
  auto date = [&](double offset) { return MXKFetchClassSessionActivityCommand::stringFromDate(at(offset)); };
  // Names first: the student's and each app's where known, identifiers only
  // where no name is at hand.
  auto printed = captureToolOutput([&] { MXKFetchClassSessionActivityCommand::printClassSessionActivity(activity); });
  auto lines = MXKToolLines(printed.standardOutput);
  // Asserted because the checks below index into the lines, up to number 10.
  ASSERT_GE(lines.size(), 12u) << printed.standardOutput;
  EXPECT_EQ(lines[0], "Start Date: " + date(0));
  EXPECT_EQ(lines[1], "End Date: " + date(3725));
  EXPECT_EQ(lines[2], "Attended Member Count: 2");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "Event data for Ada Lovelace");
  EXPECT_EQ(lines[5], "App timeline");
  EXPECT_EQ(lines[6].rfind("App", 0), 0u) << lines[6];
  EXPECT_EQ(lines[6].find("Bundle ID"), std::string::npos) << lines[6];
  EXPECT_NE(lines[6].find("Duration"), std::string::npos);
  EXPECT_EQ(lines[8].rfind("Short App", 0), 0u) << lines[8];
  EXPECT_EQ(lines[9].rfind("com.example.long", 0), 0u) << lines[9];
  EXPECT_EQ(lines[10].rfind("Late App", 0), 0u) << lines[10];
  // The long app was given platform 1 and must show as Tabrix; the short one was given 2 and must
  // show as Varnix.
  EXPECT_NE(lines[9].find("Tabrix"), std::string::npos) << lines[9];
  EXPECT_NE(lines[8].find("Varnix"), std::string::npos) << lines[8];
  EXPECT_NE(lines[9].find(MXKFetchClassSessionActivityCommand::stringFromTimeInterval(3725)), std::string::npos);
  // The second student, unknown by name: its identifier, then "None".
  const std::string tail = "Event data for bo\nNone\n\n";
  // The subtraction below is unsigned. With output shorter than the tail it would wrap to a huge
  // position and substr would throw, so the size is asserted first.
  ASSERT_GE(printed.standardOutput.size(), tail.size());
  EXPECT_EQ(printed.standardOutput.substr(printed.standardOutput.size() - tail.size()), tail) << printed.standardOutput;

  // With -v the identifiers follow the names, and the bundle identifiers have their column.
  auto verbose =
      captureToolOutput([&] { MXKFetchClassSessionActivityCommand::printClassSessionActivity(activity, true); });
  auto verboseLines = MXKToolLines(verbose.standardOutput);
  ASSERT_GE(verboseLines.size(), 12u) << verbose.standardOutput;
  // The name stays in front and the identifiers of student and device follow in parentheses.
  // Without -v the same line ends at the name.
  EXPECT_EQ(verboseLines[4], "Event data for Ada Lovelace (student ada, device d-1)");
  EXPECT_NE(verboseLines[6].find("Bundle ID"), std::string::npos) << verboseLines[6];
  EXPECT_NE(verboseLines[8].find("com.example.short"), std::string::npos) << verboseLines[8];

  // Short date style for the session; hours, minutes and seconds, and days
  // once a duration reaches one.
  EXPECT_EQ(date(0),
            PFDateFormatter::localizedStringFromDate(start, PFDateFormatterStyle::Short, PFDateFormatterStyle::Medium));
  EXPECT_EQ(MXKFetchClassSessionActivityCommand::stringFromTimeInterval(3725), "1 hr, 2 min, 5 sec");
  // 90000 seconds are 86400 + 3600. The minutes and seconds are zero here and are left out of the
  // text.
  EXPECT_EQ(MXKFetchClassSessionActivityCommand::stringFromTimeInterval(90000), "1 day, 1 hr");
}

TEST_F(MXKClassSessionCommandsTest, EventLogPrintsItsDatesThenTheEventsOldestFirst) {
  const PFDate start(800000000.0);
  auto at = [&](double offset) { return PFDate(start.timeIntervalSinceReferenceDate() + offset); };
  // The events are passed newest first, 60 seconds before 1 second, so the order checked below can
  // only come from the printing.
  LSKEventLog log(start, at(120),
                  {std::make_shared<LSKLogEvent>("LSKOpenAppsDidChange", at(60),
                                                 PFValue::Dictionary{{"apps", PFValue(PFValue::Array{PFValue("a")})}}),
                   std::make_shared<LSKLogEvent>("MXKEventNameDidConnect", at(1))});
  auto printed = captureToolOutput([&] { MXKFetchStudentEventLogCommand::printEventLog(log); });
  auto lines = MXKToolLines(printed.standardOutput);
  const auto medium = [&](double offset) {
    return MXKFetchStudentEventLogCommand::formattedStringFromDate(at(offset));
  };
  // Two dates, the column header, one line below it that is not checked, and the two events.
  ASSERT_EQ(lines.size(), 6u) << printed.standardOutput;
  EXPECT_EQ(lines[0], "Start Date: " + medium(0));
  EXPECT_EQ(lines[1], "End Date: " + medium(120));
  EXPECT_EQ(lines[2].rfind("Date", 0), 0u);
  EXPECT_NE(lines[2].find("Event Name"), std::string::npos);
  EXPECT_NE(lines[2].find("User Info"), std::string::npos);
  // The connection (one second in) before the apps (a minute in); an event
  // without user info ends at its name.
  EXPECT_EQ(lines[4], medium(1) + "  MXKEventNameDidConnect") << lines[4];
  // Only the beginning is compared. This name has 20 characters and the other event's 22, so there
  // may be padding before the user info, which is searched for on its own.
  EXPECT_EQ(lines[5].rfind(medium(60) + "  LSKOpenAppsDidChange  ", 0), 0u) << lines[5];
  EXPECT_NE(lines[5].find(R"({"apps":["a"]})"), std::string::npos) << lines[5];
  // The event log uses the medium style for the date as well as the time, while the activity
  // summary uses the short style for the date.
  EXPECT_EQ(medium(0), PFDateFormatter::localizedStringFromDate(start, PFDateFormatterStyle::Medium,
                                                                PFDateFormatterStyle::Medium));
}

TEST_F(MXKClassSessionCommandsTest, UsageTextsNameEachCommandWhereItSits) {
  // "--help" prints the usage and sends nothing, even to a daemon that
  // would broadcast or end the class.
  auto daemon = MXKFakeDaemon::make();
  // Most rows type a short name, and the usage must answer with the full one, such as "start" for
  // "s". The group, "relayon" or "cifis", has to be kept in front of the commands that belong to
  // it.
  const std::vector<std::pair<LSKToolArgumentList, std::string>> cases{
      {{"mxk", "s", "--help"}, "usage: lessonary mxk start <groupIdentifier>\n"},
      {{"mxk", "e", "--help"}, "usage: lessonary mxk end\n"},
      {{"mxk", "fac", "--help"}, "usage: lessonary mxk fetchActiveCourse\n"},
      {{"mxk", "devices", "--help"}, "usage: lessonary mxk connectedDevices\n"},
      {{"mxk", "browseNearbyManaged", "--help"}, "usage: lessonary mxk browseNearbyManaged\n"},
      {{"mxk", "invite", "--help"}, "usage: lessonary mxk broadcastInvitation [pin]\n"},
      {{"mxk", "mki", "--help"}, "usage: lessonary mxk createInvitation <classIdentifier> [output file]\n"},
      {{"mxk", "relayon", "ri", "--help"}, "usage: lessonary mxk relayon remoteInvite <student-vorelID>\n"},
      {{"mxk", "cifis", "bedci", "--help"},
       "usage: lessonary mxk cifis beginExternalDisplayClassInfo <screen-identifier>\n"},
      {{"mxk", "cifis", "eedci", "--help"}, "usage: lessonary mxk cifis endExternalDisplayClassInfo\n"},
      {{"mxk", "cifis", "bbci", "--help"}, "usage: lessonary mxk cifis beginBeamcastClassInfo <routeUID>\n"},
      {{"mxk", "cifis", "ebci", "--help"}, "usage: lessonary mxk cifis endBeamcastClassInfo\n"},
      {{"mxk", "felsi", "--help"}, "usage: lessonary mxk fetchEventLogStoreInfo\n"},
      {{"mxk", "fa", "--help"}, "usage: lessonary mxk fetchClassSessionActivity <classIdentifier> [-v]\n"},
      {{"mxk", "fsel", "--help"},
       "usage: lessonary mxk fetchStudentEventLog <classIdentifier> <studentDevicePairIdentifier>\n"},
  };
  for (const auto& [line, usage] : cases) {
    // "--help" must be dealt with before the arguments are checked: "s" alone would complain about
    // a missing class, and "e" ignores what follows it and would go on to end the class.
    auto run = daemon->run(line);
    EXPECT_EQ(run.status, 0) << line[1];
    EXPECT_EQ(run.standardOutput, usage);
    EXPECT_EQ(run.standardError, "") << line[1];
  }
  // One daemon served all the rows, so this single check covers every command in the table.
  EXPECT_TRUE(daemon->received().empty());
}
