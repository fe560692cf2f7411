// The program lessonary-relay on a temporary home: accounts made by the
// keychain layer, the broker serving them over TLS, this home's relay setting
// pointing at it, and a clean end on SIGTERM.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestProcess.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceClient.h"

namespace {


// Blocks until the program exits and returns its status. The name becomes the path stem for that
// process's output in the home, so each call passes a different one.
int run(const PFTestHome& home, const std::string& name, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), RELAY_PATH);
  PFTestProcess process(home.path() + "/" + name, std::move(arguments));
  return process.waitForExitStatus();
}

TEST(LessonaryRelayProgram, ServesAccountsMadeHereAndStopsOnSIGTERM) {
  PFTestHome home;
  const std::string accounts = home.path() + "/accounts.plist";
  // Chosen before the broker runs, because add-account stores this address in the home's setting
  // and serve must later listen on the same one.
  const std::string address = "127.0.0.1:" + std::to_string(PFTestFreeLoopbackPort());
  ASSERT_EQ(run(home, "add-teacher", {"add-account", "--accounts", accounts, "Teacher@School.example", "--use-here", address}), 0);
  ASSERT_EQ(run(home, "add-ann", {"add-account", "--accounts", accounts, "ann@school.example"}), 0);
  // Status 1 is a refused account; status 2 below is a wrong command line, here serve without its
  // options.
  EXPECT_EQ(run(home, "add-bad", {"add-account", "--accounts", accounts, "not an account"}), 1);
  EXPECT_EQ(run(home, "usage", {"serve"}), 2);

  PFTestProcess relay(home.path() + "/serve", {RELAY_PATH, "serve", "--accounts", accounts, "--listen", address});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return relay.standardOutput().find("listening") != std::string::npos; }))
      << relay.standardError();
  // Teacher and Ann: the refused name left no entry in the table.
  EXPECT_NE(relay.standardOutput().find("for 2 accounts"), std::string::npos);

  // This home's setting names the broker and the teacher's account.
  PFErrorRef error;
  // No address is passed in, so this works only because --use-here ran above.
  auto client = LSKRelayonServiceClient::sharedClient(&error);
  ASSERT_NE(client, nullptr) << error->verboseDescription();
  bool done = false;
  // Ann has no client running here, so success does not depend on her being connected.
  client->sendMessage("vorelid:ann@school.example", {{"LSKRelayonPayload", PFValue::Dictionary{}}}, "",
                      [&](PFErrorRef e) {
                        error = e;
                        done = true;
                      });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return done; }));
  // The streamed text is evaluated only when the check fails, when error is not null.
  EXPECT_EQ(error, nullptr) << error->verboseDescription();
  EXPECT_EQ(client->address(), "vorelid:teacher@school.example");
  client->invalidate();

  relay.signal(SIGTERM);
  // An unhandled SIGTERM would kill the process, so status 0 shows that it caught the signal.
  EXPECT_EQ(relay.waitForExitStatus(), 0);
  EXPECT_NE(relay.standardOutput().find("stopped"), std::string::npos);
}

}  // namespace
