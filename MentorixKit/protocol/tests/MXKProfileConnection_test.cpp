/*
 * Checks that screen observation is allowed unless the screenshot restriction or the remote
 * observation restriction is set to not allowed. The test changes the restrictions on installed
 * test primitives and asks the one shared connection again after each change.
 */
#include "MentorixKit/protocol/MXKProfileConnection.h"

#include <gtest/gtest.h>

#include "MentorixKit/protocol/tests/MXKDaemonTestPrimitives.h"

namespace {

TEST(MXKProfileConnection, ScreenObservationFollowsBothRestrictions) {
  auto primitives = MXKTestPrimitives::install();
  auto& connection = *MXKProfileConnection::sharedConnection();
  EXPECT_EQ(&connection, MXKProfileConnection::sharedConnection().get());
  EXPECT_FALSE(connection.isEphemeralMultiUser());

  using V = LSKRestrictionValue;
  // A restriction that is not set does not block, so only an explicit NotAllowed on either side
  // turns the answer to false.
  struct Case {
    V screenShot;
    V remote;
    bool allowed;
  } cases[] = {{V::NotSet, V::NotSet, true},       {V::NotAllowed, V::Allowed, false},
               {V::Allowed, V::NotAllowed, false}, {V::Allowed, V::Allowed, true},
               {V::NotSet, V::Allowed, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.screenShot) << " " << static_cast<int>(c.remote));
    // The whole map is replaced, so nothing carries over from the case before.
    primitives->features->restrictions = {{LSKRestrictions::screenShotAllowed, c.screenShot},
                                          {LSKRestrictions::remoteScreenObservationAllowed, c.remote}};
    EXPECT_EQ(connection.isScreenObservationAllowed(), c.allowed);
  }
}

}  // namespace
