// The real mentorixd-varnix process on a temporary home, driven through the
// app-side daemon proxy over its admin socket.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <vector>


#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseExpiration.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKInjectBloatedStudentRequest.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKDaemonState.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "extension_host/MXDAdminSocketHost.h"
#include "extension_host/tests/MXDDaemonProcess.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestProcess.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"

namespace {
using DaemonProcess = MXDDaemonProcess;

// Fixture for tests that run the real daemon as a child process. Each test starts a daemon on the
// fixture's home, waits until it listens, then sends requests through a proxy that finds the
// socket from that same home. googletest builds a new fixture for every test, so catalogs, sockets
// and logs are not shared between tests. Daemons and proxies are locals of the test body, so they
// are destroyed before the home is.
class MXDDaemonProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }

  std::shared_ptr<MXKMentorixDaemonProxy> connectedProxy() { return MXDConnectedProxy(); }

  // Goes through MXDPerform, so it returns only after the request has finished or its wait has
  // timed out. An error is recorded as a failure without ending the test, and the caller gets
  // null, which is why callers check the result before using it.
  std::shared_ptr<MXKDaemonState> fetchState(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy) {
    auto operation = MXDPerform(proxy, std::make_shared<MXKFetchMentorixDaemonStateRequest>());
    EXPECT_FALSE(operation->error()) << operation->error()->verboseDescription();
    auto result = std::dynamic_pointer_cast<MXKFetchMentorixDaemonStateResultObject>(operation->resultObject());
    return result ? result->daemonState() : nullptr;
  }

  // Asks the daemon's own host class for the path, so the tests follow it if the socket's place in
  // the home changes.
  std::string socketPath() const { return MXDAdminSocketHost::socketPathInHome(home_.path()); }

  PFTestHome home_;
};
}  // namespace

TEST_F(MXDDaemonProcessTest, AnswersTheAppSideProxyAndQuitsWithStatusZero) {
  DaemonProcess daemon(home_.path(), "daemon");
  ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
  struct stat info {};
  ASSERT_EQ(::stat(MXDAdminSocketHost::runDirectoryInHome(home_.path()).c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits: a
  // directory's 040700 becomes 0700. Any group or other access fails the check.
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  auto proxy = connectedProxy();
  auto state = fetchState(proxy);
  ASSERT_TRUE(state) << daemon.log();
  EXPECT_TRUE(state->dictionaryRepresentation().contains("LessonaryManagerState"));

  // The daemon ends its process at once: the request ends with the connection.
  auto quit = MXDPerform(proxy, std::make_shared<MXKQuitMentorixdRequest>());
  // Only the end of the request is checked, not its error, because the connection may close before
  // a reply arrives. The exit status below tells whether the quit was orderly.
  ASSERT_TRUE(quit->isFinished());
  EXPECT_EQ(daemon.waitForExitStatus(), 0) << daemon.log();
}

TEST_F(MXDDaemonProcessTest, ASecondDaemonOnTheSameHomeRefusesToStart) {
  DaemonProcess first(home_.path(), "first");
  // The first daemon must be listening before the second is launched; otherwise either of them
  // could be the one that gets the home.
  ASSERT_TRUE(first.waitUntilListening()) << first.log();

  DaemonProcess second(home_.path(), "second");
  // Waiting for the exit also completes the second daemon's output before its log is searched.
  EXPECT_EQ(second.waitForExitStatus(), 1);
  EXPECT_NE(second.log().find("already running"), std::string::npos) << second.log();

  // The first still serves, on the same socket.
  auto proxy = connectedProxy();
  EXPECT_TRUE(fetchState(proxy));
}

TEST_F(MXDDaemonProcessTest, EndsCleanlyOnTerminationSignals) {
  for (int signal : {SIGTERM, SIGINT}) {
    // The signal number goes into the name, so the two runs keep separate output: SIGTERM gives
    // daemon-15 and SIGINT daemon-2. Both use the same home, so the second pass also needs the
    // first to have left it usable.
    DaemonProcess daemon(home_.path(), "daemon-" + std::to_string(signal));
    ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
    ASSERT_EQ(::kill(daemon.pid(), signal), 0);
    EXPECT_EQ(daemon.waitForExitStatus(), 0) << "signal " << signal << "\n" << daemon.log();
    // An orderly end removes the socket file, in contrast to the SIGKILL case in the next test,
    // where it stays behind.
    EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(socketPath())) << "signal " << signal;
  }
}

TEST_F(MXDDaemonProcessTest, StartsOverTheSocketOfADaemonThatDied) {
  {
    DaemonProcess killed(home_.path(), "killed");
    ASSERT_TRUE(killed.waitUntilListening()) << killed.log();
    // SIGKILL cannot be caught, so the daemon gets no chance to remove its socket. The helper
    // reports a death by signal as -1, unlike any status from a normal exit.
    ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
    EXPECT_EQ(killed.waitForExitStatus(), -1);
  }
  // The leftover socket is the precondition of this test. Without it the second start would be an
  // ordinary one and prove nothing.
  ASSERT_TRUE(PFFileManager::defaultManager().fileExistsAtPath(socketPath()));

  DaemonProcess daemon(home_.path(), "daemon");
  ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
  auto proxy = connectedProxy();
  EXPECT_TRUE(fetchState(proxy));
}

TEST_F(MXDDaemonProcessTest, AnotherUserCannotReachTheSocket) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user; the peer check is tested with an injected user id";
  DaemonProcess daemon(home_.path(), "daemon");
  ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
  // The path and the address are prepared before the fork, because building a string may allocate
  // memory and the child must not do that.
  const std::string path = socketPath();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // The child only makes async-signal-safe calls.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group is changed first: once the user id is no longer root, the process may not change
    // its group. Leaving through _exit skips the destructors and exit handlers, which belong to
    // the parent's daemon and test run.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Only EACCES counts as a refusal. A missing socket (ENOENT), nobody listening (ECONNREFUSED)
    // or a failed socket call (EBADF from connect) gives exit code 1, so the test cannot pass just
    // because the daemon is absent.
    const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EACCES;
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit code to read, so this is checked before WEXITSTATUS is
  // used.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a second user reached the socket (2: could not become that user)";
}

// A catalog file cut short (a disk that filled up, a copy stopped midway) is
// kept beside itself, never written over, and the daemon starts empty and
// serves; the new catalog is the owner's only.
TEST_F(MXDDaemonProcessTest, KeepsACatalogFileItCannotReadAndServes) {
  const std::string folder = PFPathByAppendingComponent(home_.path(), "Library/mentorixd/CourseCatalog");
  const std::string file = PFPathByAppendingComponent(folder, "MXKAdHocCourseCatalogKey");
  const auto create = [&](const std::shared_ptr<MXKMentorixDaemonProxy>& proxy, const std::string& name) {
    auto operation = MXDPerform(proxy, std::make_shared<MXKCreateCourseRequest>(name, std::nullopt, std::nullopt,
                                                                             std::nullopt, std::nullopt, MXKStringList(),
                                                                             MXKStringList(), std::nullopt));
    EXPECT_FALSE(operation->error()) << operation->error()->verboseDescription();
  };
  const auto courseNames = [&](const std::shared_ptr<MXKMentorixDaemonProxy>& proxy) {
    std::vector<std::string> names;
    auto operation = MXDPerform(proxy, std::make_shared<MXKFetchCoursesRequest>());
    EXPECT_FALSE(operation->error()) << operation->error()->verboseDescription();
    auto result = std::dynamic_pointer_cast<MXKFetchCoursesResultObject>(operation->resultObject());
    // The decltype expression is not evaluated, so a null result is not dereferenced; it only
    // supplies an empty value of the right type. A missing answer therefore reads as no courses.
    const auto courses = result ? result->courses() : decltype(result->courses())();
    if (courses)
      for (const auto& course : *courses) names.push_back(course->courseName().value_or(""));
    return names;
  };
  {
    // The first run exists only to have the daemon write a genuine catalog. Its exit is awaited
    // before the file is touched, so no late save can replace the shortened copy.
    DaemonProcess daemon(home_.path(), "first");
    ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
    auto proxy = connectedProxy();
    create(proxy, "Biology");
    MXDPerform(proxy, std::make_shared<MXKQuitMentorixdRequest>());
    ASSERT_EQ(daemon.waitForExitStatus(), 0) << daemon.log();
  }
  auto bytes = PFFileManager::defaultManager().contentsAtPath(file);
  // More than two bytes guarantees that the half is neither empty nor whole: 3 bytes are cut to 1,
  // and 101 to 50.
  ASSERT_TRUE(bytes && bytes->size() > 2);
  const PFData half(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(bytes->size() / 2));
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(half, file, 0600));

  DaemonProcess daemon(home_.path(), "second");
  ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
  auto proxy = connectedProxy();
  // Biology was in the damaged file, so an empty list shows that the daemon started afresh instead
  // of using part of the data.
  EXPECT_EQ(courseNames(proxy), std::vector<std::string>{});
  // This create makes the daemon save, which puts a new catalog at the original path. The checks
  // below look at both that file and the one set aside.
  create(proxy, "Chemistry");
  EXPECT_EQ(courseNames(proxy), std::vector<std::string>{"Chemistry"});

  std::vector<std::string> kept;
  const auto names = PFFileManager::defaultManager().contentsOfDirectoryAtPath(folder);
  ASSERT_TRUE(names);
  for (const auto& name : *names)
    if (name.rfind("MXKAdHocCourseCatalogKey.unreadable-", 0) == 0) kept.push_back(name);
  // Exactly one file may be set aside. A second would mean that the catalog saved for Chemistry
  // had also been taken as unreadable.
  ASSERT_EQ(kept.size(), 1u) << daemon.log();
  const std::string keptPath = PFPathByAppendingComponent(folder, kept[0]);
  // The kept copy must match the shortened bytes exactly, so whatever can still be recovered from
  // it is not lost.
  EXPECT_EQ(PFFileManager::defaultManager().contentsAtPath(keptPath), half);
  // The log has to name the full path of the kept file, which is how an owner can find it.
  EXPECT_NE(daemon.log().find(keptPath), std::string::npos) << daemon.log();

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// The catalog's file taken by a folder while the daemon runs (a restore gone
// wrong, another program's mistake): every request that would change the
// classes fails with the file error and changes nothing the daemon shows;
// once the path is free again changes are saved, and a restart finds what
// the daemon showed.
TEST_F(MXDDaemonProcessTest, AChangeThatCannotBeSavedFailsTheRequestAndChangesNothing) {
  const std::string file = PFPathByAppendingComponent(home_.path(), "Library/mentorixd/CourseCatalog/MXKAdHocCourseCatalogKey");
  // Held by pointer because a second daemon takes its place at the end of the test.
  auto daemon = std::make_unique<DaemonProcess>(home_.path(), "first");
  ASSERT_TRUE(daemon->waitUntilListening()) << daemon->log();
  auto proxy = connectedProxy();
  // Captures the proxy variable by reference, so after the restart the same helper, and shown()
  // which uses it, talk to the new daemon. On an error it records a failure and still returns the
  // result object, so callers check what they cast.
  const auto expectSuccess = [&](std::shared_ptr<KXTTaskRequest> request) {
    auto operation = MXDPerform(proxy, std::move(request));
    EXPECT_EQ(operation->error(), nullptr) << operation->error()->verboseDescription();
    return operation->resultObject();
  };

  // A class with a student, a group and the teacher's name.
  auto create = std::make_shared<MXKCreateCourseRequest>();
  create->setCourseName(std::string("Biology"));
  auto created = std::dynamic_pointer_cast<MXKCreateCourseResultObject>(expectSuccess(create));
  ASSERT_TRUE(created && created->course());
  const auto course = created->course()->courseIdentifier();
  auto inject = std::make_shared<MXKInjectBloatedStudentRequest>();
  inject->setCourseIdentifier(course);
  inject->setPrefixCount(1);
  auto injected = std::dynamic_pointer_cast<MXKInjectBloatedStudentResultObject>(expectSuccess(inject));
  ASSERT_TRUE(injected && injected->student());
  const auto student = injected->student()->studentIdentifier();
  // The class's expirations as the app asks for them: the injected
  // student's certificates are fresh.
  auto expirations = std::make_shared<MXKFetchCourseExpirationsRequest>();
  expirations->setCourseIdentifiers(std::vector<FWFControlGroupIdentifierRef>{course});
  auto expired = std::dynamic_pointer_cast<MXKFetchCourseExpirationsResultObject>(expectSuccess(expirations));
  ASSERT_TRUE(expired && expired->courseExpirationsByCourseIdentifier());
  auto entry = expired->courseExpirationsByCourseIdentifier()->find(course);
  // The class must have an entry of its own. A reply that left it out would otherwise look the
  // same as one with no expired students.
  ASSERT_NE(entry, expired->courseExpirationsByCourseIdentifier()->end());
  EXPECT_TRUE(entry->second->expiredStudents().empty());
  auto group = std::make_shared<MXKCreateStudentGroupRequest>();
  group->setCourseIdentifier(course);
  group->setGroupName(std::string("Front row"));
  group->setStudentIdentifiers(std::vector<std::string>{student});
  group->setDisplayRank(1);
  auto madeGroup = std::dynamic_pointer_cast<MXKCreateStudentGroupResultObject>(expectSuccess(group));
  ASSERT_TRUE(madeGroup && madeGroup->groupIdentifier());
  auto fetchTeacher = [&] {
    auto result = std::dynamic_pointer_cast<MXKFetchMentorixsResultObject>(expectSuccess(std::make_shared<MXKFetchMentorixsRequest>()));
    return result ? result->currentMentorix() : nullptr;
  };
  auto teacher = fetchTeacher();
  ASSERT_NE(teacher, nullptr);

  // Ends each word with a comma, so the words a and b give "a,b," and an empty list gives an empty
  // text.
  const auto joined = [](const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += word + ",";
    return text;
  };
  // What the daemon shows, as one text.
  const auto shown = [&] {
    // Built only from fresh requests, so it reflects the daemon's answers and nothing remembered
    // by the test. A class with one student and one group reads like "course Biology ID,;group
    // Front row ID,;display N;teacher NAME". Comparing two such texts covers every kind of change
    // made below.
    std::string text;
    auto courses = std::dynamic_pointer_cast<MXKFetchCoursesResultObject>(expectSuccess(std::make_shared<MXKFetchCoursesRequest>()));
    const auto list = courses ? courses->courses() : decltype(courses->courses())();
    if (list)
      for (const auto& each : *list)
        text += "course " + each->courseName().value_or("") + " " +
                joined(each->studentIdentifiers().value_or(std::vector<std::string>{})) + ";";
    auto groups = std::make_shared<MXKFetchStudentGroupsRequest>();
    groups->setCourseIdentifier(course);
    auto fetched = std::dynamic_pointer_cast<MXKFetchStudentGroupsResultObject>(expectSuccess(groups));
    const auto found = fetched ? fetched->groupsByIdentifier() : MXKGroupsByIdentifier();
    if (found)
      for (const auto& [identifier, each] : *found)
        text += "group " + each->groupName().value_or("") + " " + joined(each->studentIdentifiers()) + ";";
    auto aux = std::make_shared<MXKFetchCourseAuxiliaryInfoRequest>();
    aux->setCourseIdentifier(course);
    auto info = std::dynamic_pointer_cast<MXKFetchCourseAuxiliaryInfoResultObject>(expectSuccess(aux));
    if (info && info->auxiliaryInfo()) text += PFFormat("display %@;", info->auxiliaryInfo()->classMemberDisplayMode());
    auto own = fetchTeacher();
    text += "teacher " + (own ? own->displayName().value_or("") : std::string("none"));
    return text;
  };
  const std::string before = shown();
  // Guards the comparisons that follow: if the group were missing from the text, a lost or altered
  // group could go unnoticed.
  ASSERT_NE(before.find("group Front row"), std::string::npos) << before;

  // The path is taken.
  ASSERT_EQ(::rename(file.c_str(), (file + ".moved").c_str()), 0);
  // A regular file cannot be written or renamed over a directory; the system answers EISDIR, the
  // code expected from each request below. The real catalog waits under the .moved name.
  ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);

  // The requests are built first and sent one by one later. Since none may take effect, they can
  // share one class, student and group, and the order does not matter: deleting the group does not
  // spoil the create that follows it.
  std::vector<std::shared_ptr<KXTTaskRequest>> changes;
  auto another = std::make_shared<MXKCreateCourseRequest>();
  another->setCourseName(std::string("Chemistry"));
  changes.push_back(another);
  auto rename = std::make_shared<MXKUpdateCourseRequest>();
  rename->setCourseIdentifier(course);
  rename->setCourseName(std::string("Marine Biology"));
  changes.push_back(rename);
  auto display = std::make_shared<MXKUpdateCourseAuxiliaryInfoRequest>();
  display->setCourseIdentifier(course);
  display->setClassMemberDisplayMode(PFValue(2));
  changes.push_back(display);
  // Carries the existing group's identifier with a new name, so the update and the delete both aim
  // at the group made above.
  auto edited = std::make_shared<MXKTeacherCreatedGroup>(*madeGroup->groupIdentifier(), course);
  edited->setGroupName(std::string("Back row"));
  auto updateGroup = std::make_shared<MXKUpdateStudentGroupRequest>();
  updateGroup->setGroup(edited);
  changes.push_back(updateGroup);
  auto deleteGroup = std::make_shared<MXKDeleteStudentGroupRequest>();
  deleteGroup->setGroup(edited);
  changes.push_back(deleteGroup);
  // The same request object that succeeded earlier is sent again, so its failure can only come
  // from the state of the catalog path. The inject request is reused in the same way.
  changes.push_back(group);
  auto leave = std::make_shared<MXKDeleteStudentsRequest>();
  leave->setCourseIdentifier(course);
  leave->setStudentIdentifiers(std::vector<std::string>{student});
  changes.push_back(leave);
  // Unlike the request before it, this one names no class, only the student, so both forms of the
  // delete are covered.
  auto forget = std::make_shared<MXKDeleteStudentsRequest>();
  forget->setStudentIdentifiers(std::vector<std::string>{student});
  changes.push_back(forget);
  // The new name is put on a copy, leaving the fetched teacher as it was.
  auto renamedTeacher = teacher->copy();
  renamedTeacher->setDisplayName(std::string("Ms Jones"));
  auto setTeacher = std::make_shared<MXKSetMentorixRequest>();
  setTeacher->setMentorix(renamedTeacher);
  changes.push_back(setTeacher);
  changes.push_back(inject);
  auto remove = std::make_shared<MXKDeleteCourseRequest>();
  remove->setCourseIdentifier(course);
  changes.push_back(remove);
  for (const auto& change : changes) {
    auto operation = MXDPerform(proxy, change);
    // Fatal, because the next check reads the error and would dereference null.
    ASSERT_NE(operation->error(), nullptr) << change->className() << " succeeded";
    EXPECT_TRUE(operation->error()->isErrorWithDomainCode(PFPOSIXErrorDomain, EISDIR))
        << change->className() << ": " << operation->error()->verboseDescription();
    // Compared after each request, so a failure names the change that leaked. It also shows that
    // reads keep working while saves fail, since shown() expects its own requests to succeed.
    EXPECT_EQ(shown(), before) << change->className();
  }

  // The path is free again: a change is saved, and a restart shows it.
  ASSERT_EQ(::rmdir(file.c_str()), 0);
  ASSERT_EQ(::rename((file + ".moved").c_str(), file.c_str()), 0);
  // The same rename that failed before is sent again and must now succeed without a restart of the
  // daemon.
  expectSuccess(rename);
  const std::string after = shown();
  EXPECT_NE(after.find("course Marine Biology"), std::string::npos) << after;
  MXDPerform(proxy, std::make_shared<MXKQuitMentorixdRequest>());
  // The exit must be complete before the next daemon starts, since one still running on this home
  // would make the new one refuse. Assigning the new process below builds it before the old object
  // is destroyed, so that destructor cannot be relied on for this.
  ASSERT_EQ(daemon->waitForExitStatus(), 0) << daemon->log();
  proxy.reset();

  daemon = std::make_unique<DaemonProcess>(home_.path(), "second");
  ASSERT_TRUE(daemon->waitUntilListening()) << daemon->log();
  proxy = connectedProxy();
  // The text includes student identifiers, so the restarted daemon must bring back the same
  // records and not merely the same names.
  EXPECT_EQ(shown(), after) << daemon->log();
  MXDPerform(proxy, std::make_shared<MXKQuitMentorixdRequest>());
  EXPECT_EQ(daemon->waitForExitStatus(), 0) << daemon->log();
}

// The daemon killed at any point of a burst of creates loses none it
// answered: ten rounds of twenty creates sent at once, the process killed as
// soon as half of them are answered (the rest in flight, some in the middle
// of their save), and every answered class is there when it starts again.
TEST_F(MXDDaemonProcessTest, KeepsEveryAnsweredCreateWhenKilledMidBurst) {
  constexpr int kRounds = 10, kPerRound = 20;
  const auto courseNames = [&](const std::shared_ptr<MXKMentorixDaemonProxy>& proxy) {
    std::set<std::string> names;
    auto operation = MXDPerform(proxy, std::make_shared<MXKFetchCoursesRequest>());
    EXPECT_FALSE(operation->error()) << operation->error()->verboseDescription();
    auto result = std::dynamic_pointer_cast<MXKFetchCoursesResultObject>(operation->resultObject());
    if (auto courses = result ? result->courses() : std::nullopt)
      for (const auto& course : *courses) names.insert(course->courseName().value_or(""));
    return names;
  };
  std::set<std::string> answered;
  // Runs eleven times: rounds 0 to 9 check, create and kill, while round 10 only starts the daemon
  // and checks what the last kill left.
  for (int round = 0; round <= kRounds; ++round) {
    DaemonProcess daemon(home_.path(), "round-" + std::to_string(round));
    ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
    auto proxy = connectedProxy();
    const auto stored = courseNames(proxy);
    // Checks one direction only. The stored set may hold more than the answered names, because a
    // create can be saved just before the kill without its answer arriving.
    for (const auto& name : answered) ASSERT_TRUE(stored.count(name)) << name << " lost after round " << round - 1;
    if (round == kRounds) break;

    std::vector<std::pair<std::string, KXTRemoteTaskOperationRef>> creates;
    for (int i = 0; i < kPerRound; ++i) {
      // Round and index make each name unique, as in "Round 3 class 7", so a name found later
      // identifies exactly one create.
      std::string name = PFFormat("Round %d class %d", round, i);
      auto operation = proxy->operationForRequest(std::make_shared<MXKCreateCourseRequest>(
          name, std::nullopt, std::nullopt, std::nullopt, std::nullopt, MXKStringList(), MXKStringList(), std::nullopt));
      // Queued without waiting, unlike MXDPerform, so all twenty are under way together and the
      // kill can land in the middle of a save.
      KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
      creates.emplace_back(std::move(name), std::move(operation));
    }
    const auto answeredNow = [&] {
      int count = 0;
      // Each finished create without an error adds one. A failed create is finished too but
      // promises nothing, so it is not counted.
      for (const auto& [name, operation] : creates) count += operation->isFinished() && !operation->error();
      return count;
    };
    // Stops at ten or more of twenty. More may already be answered when the predicate is next
    // evaluated, so the number is a minimum.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return answeredNow() >= kPerRound / 2; }, 30.0)) << daemon.log();
    ASSERT_EQ(::kill(daemon.pid(), SIGKILL), 0);
    // What the client saw answered before the kill: later answers cannot come.
    for (const auto& [name, operation] : creates)
      if (operation->isFinished() && !operation->error()) answered.insert(name);
    EXPECT_EQ(daemon.waitForExitStatus(), -1);
    // The creates cut off by the kill must also finish, rather than hang on a dead connection,
    // before this round's proxy goes and the next daemon starts.
    ASSERT_TRUE(PFRunMainLoopUntil([&] {
      for (const auto& [name, operation] : creates)
        if (!operation->isFinished()) return false;
      return true;
    }, 30.0));
  }
  // Ten rounds with at least ten answers each give 100 or more names. This keeps the test from
  // passing with little or nothing to look for.
  EXPECT_GE(answered.size(), static_cast<std::size_t>(kRounds * kPerRound / 2));
}
