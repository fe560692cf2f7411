/*
 * Checks that an object known only as a PFObject can be shared again as its own class or a base of
 * it, and that builds with assertions stop on an unrelated class.
 */
#include "platform/foundation/PFObject.h"

#include <gtest/gtest.h>

namespace {
class PFObjectTestBase : public PFObject {};
class PFObjectTestDerived : public PFObjectTestBase {};
class PFObjectTestOther : public PFObject {};
}  // namespace

TEST(PFObject, SharedAsGivesTheObjectAsItsClassOrABaseAndRefusesAnotherInDebugBuilds) {
  auto object = std::make_shared<PFObjectTestDerived>();
  PFObject& root = *object;
  EXPECT_EQ(root.sharedAs<PFObjectTestDerived>(), object);
  EXPECT_EQ(root.sharedAs<PFObjectTestBase>().get(), object.get());
  const PFObject& constRoot = *object;
  EXPECT_EQ(constRoot.sharedAs<PFObjectTestDerived>().get(), object.get());
#ifdef NDEBUG
  GTEST_SKIP() << "optimised builds cast unchecked";
#else
  // The wildcard lets the message carry a namespace prefix before the class name.
  EXPECT_DEATH(root.sharedAs<PFObjectTestOther>(), "sharedAs<.*PFObjectTestOther> on an object of class");
  EXPECT_DEATH(constRoot.sharedAs<PFObjectTestOther>(), "sharedAs<.*PFObjectTestOther>");
#endif
}
