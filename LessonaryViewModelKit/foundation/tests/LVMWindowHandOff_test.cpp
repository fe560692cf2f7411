// Handing a window's kind to the app root through a window activity that
// carries only an escrow identifier.
#include <gtest/gtest.h>

#include "LessonaryViewModelKit/foundation/windows/LVMWindowHandOff.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFUserActivity.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

// A kind whose payload is a course: the identity the hand-off must keep.
LVMWindowKind screenKindOf(const std::shared_ptr<MXKCourse>& course) {
  // Only the course is filled in; the hand-off is tested by whether this same object comes back.
  return LVMWindowKind{LVMWindowKind::ClassMemberScreen{nullptr, course, nullptr}};
}

// Gives null for no kind as well as for a kind of another sort, so one comparison with the
// expected course covers both.
std::shared_ptr<MXKCourse> courseOf(const std::optional<LVMWindowKind>& kind) {
  auto* screen = kind ? std::get_if<LVMWindowKind::ClassMemberScreen>(&kind->value) : nullptr;
  return screen ? screen->course : nullptr;
}

std::shared_ptr<MXKCourse> makeCourse() {
  return std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1), "handoff");
}

TEST(LVMWindowHandOffTest, AKindIsHandedOnceToAnActivityOfTheWindowTypeThatNamesIt) {
  PFScopedManualClock clock;
  auto course = makeCourse();
  // Two activities for the same course get entries of their own, which is why their identifiers
  // differ and each can be redeemed once.
  auto first = lvm_forWindowKind(screenKindOf(course));
  auto second = lvm_forWindowKind(screenKindOf(course));
  EXPECT_EQ(first->activityType(), "lessonary-window-activity");
  ASSERT_EQ(first->userInfo().size(), 1u) << "the identifier is all that travels";
  const PFValue& identifier = first->userInfo().at("escrow-identifier");
  ASSERT_TRUE(identifier.stringValue());
  auto uuid = PFUUID::fromString(*identifier.stringValue());
  ASSERT_TRUE(uuid) << *identifier.stringValue();
  EXPECT_EQ(uuid->UUIDString(), *identifier.stringValue()) << "the platform's upper-case form";
  EXPECT_NE(identifier, second->userInfo().at("escrow-identifier"));

  // Another type naming the entry, or the right type naming none, gets nothing.
  PFUserActivity stranger("org.example.other");
  stranger.setUserInfo(first->userInfo());
  // A refused activity must not use up the entry it names: the first activity still yields its
  // course below.
  EXPECT_FALSE(lvm_windowKind(stranger));
  PFUserActivity unknown("lessonary-window-activity");
  unknown.setUserInfo({{"escrow-identifier", PFValue(PFUUID::UUID().UUIDString())}});
  EXPECT_FALSE(lvm_windowKind(unknown));
  PFUserActivity notText("lessonary-window-activity");
  notText.setUserInfo({{"escrow-identifier", PFValue(7)}});
  EXPECT_FALSE(lvm_windowKind(notText));

  // Each activity yields the very objects once.
  EXPECT_EQ(courseOf(lvm_windowKind(*first)), course);
  // The first call took the entry out, so a repeat finds nothing, while the second activity's
  // entry is untouched.
  EXPECT_FALSE(lvm_windowKind(*first));
  EXPECT_EQ(courseOf(lvm_windowKind(*second)), course);
}

TEST(LVMWindowHandOffTest, AKindNoWindowTookLetsItsViewModelsGo) {
  PFScopedManualClock clock;
  // The count covers the whole process, so the test compares with the value at its start and not
  // with zero.
  const auto before = lvm_escrowedWindowKindCount();
  auto kind = screenKindOf(makeCourse());
  // A weak pointer, so the test itself does not keep the course alive.
  std::weak_ptr<MXKCourse> held = courseOf(kind);
  // Moved in, so that the escrow is left as the only owner of the course.
  auto activity = lvm_forWindowKind(std::move(kind));
  // One step short of the lifetime the kind is still held. The next step reaches it exactly and
  // releases the kind, without anyone asking for it.
  clock.advance(kWindowKindEscrowLifetime - 1);
  EXPECT_FALSE(held.expired());
  EXPECT_EQ(lvm_escrowedWindowKindCount(), before + 1);
  clock.advance(1);
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(lvm_escrowedWindowKindCount(), before);
  EXPECT_FALSE(lvm_windowKind(*activity));
}

}  // namespace
