// The student device list as the class-session hub observes it: each upsert,
// removal and change of the allowed students arrives as one to-many change
// with the pairs concerned, or not at all.
#include <gtest/gtest.h>

#include "MentorixKit/classsession/MXKStudentDeviceManager.h"
#include "platform/lessonarykit/values/LSKDevice.h"

namespace {

std::shared_ptr<LSKDevice> makeDevice(const std::string& identifier, std::optional<std::string> user) {
  auto device = std::make_shared<LSKDevice>(identifier);
  device->setUserIdentifier(std::move(user));
  return device;
}

PFValue pairs(std::initializer_list<std::pair<const char*, const char*>> members) {
  PFValue::Array array;
  for (const auto& [student, device] : members)
    array.emplace_back(std::make_shared<MXKStudentDevicePairIdentifier>(student, device));
  return PFValue(std::move(array));
}

PFKeyValueChange change(PFKeyValueChangeKind kind, std::size_t index, std::optional<PFValue> oldValue,
                        std::optional<PFValue> newValue) {
  PFKeyValueChange change;
  change.kind = kind;
  change.indexes = PFIndexSet(index);
  change.oldValue = std::move(oldValue);
  change.newValue = std::move(newValue);
  return change;
}

class StudentDeviceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager->setEnrolledStudentIdentifiers({"ann", "bo", "cy"});
    token = manager->addObserver(MXKStudentDevicePairsKey, PFKeyValueObservingOptionOld | PFKeyValueObservingOptionNew,
                                 [this](const PFKeyValueChange& change) { changes.push_back(change); });
  }
  // The changes since the last call.
  std::vector<PFKeyValueChange> takeChanges() { return std::exchange(changes, {}); }

  std::shared_ptr<MXKStudentDeviceManager> manager = std::make_shared<MXKStudentDeviceManager>();
  std::vector<PFKeyValueChange> changes;
  PFCancelableRef token;
};

using K = PFKeyValueChangeKind;

TEST_F(StudentDeviceManagerTest, UpsertsArriveAsInsertionsAndReplacementsInPlace) {
  EXPECT_TRUE(manager->upsertDevice(*makeDevice("d1", "ann")));
  EXPECT_TRUE(manager->upsertDevice(*makeDevice("d2", "bo")));
  EXPECT_EQ(takeChanges(), (std::vector{change(K::Insertion, 0, std::nullopt, pairs({{"ann", "d1"}})),
                                        change(K::Insertion, 1, std::nullopt, pairs({{"bo", "d2"}}))}));

  // The same device for the same student again: nothing to tell.
  EXPECT_TRUE(manager->upsertDevice(*makeDevice("d1", "ann")));
  EXPECT_TRUE(takeChanges().empty());

  // d1 now belongs to cy: one replacement where ann's pair was.
  EXPECT_TRUE(manager->upsertDevice(*makeDevice("d1", "cy")));
  EXPECT_EQ(takeChanges(), (std::vector{change(K::Replacement, 0, pairs({{"ann", "d1"}}), pairs({{"cy", "d1"}}))}));
  EXPECT_EQ(manager->studentIdentifierForDeviceIdentifier("d1"), "cy");
  EXPECT_EQ(manager->valueForKey(MXKStudentDevicePairsKey), pairs({{"cy", "d1"}, {"bo", "d2"}}));
}

TEST_F(StudentDeviceManagerTest, DevicesOfOtherStudentsLeaveOrNeverEnter) {
  ASSERT_TRUE(manager->upsertDevice(*makeDevice("d1", "ann")));
  ASSERT_TRUE(manager->upsertDevice(*makeDevice("d2", "bo")));
  takeChanges();

  // Unknown user, no pair: NO and silence. No user at all: the same.
  EXPECT_FALSE(manager->upsertDevice(*makeDevice("d9", "stranger")));
  EXPECT_FALSE(manager->upsertDevice(*makeDevice("d8", std::nullopt)));
  // A device that reports an allowed student but no identifier of its own
  // names no device: NO and silence, not a stop of the daemon.
  LSKDevice anonymous;
  anonymous.setUserIdentifier("cy");
  EXPECT_FALSE(manager->upsertDevice(anonymous));
  EXPECT_TRUE(takeChanges().empty());

  // A paired device whose user is no longer allowed loses its pair.
  EXPECT_FALSE(manager->upsertDevice(*makeDevice("d1", "stranger")));
  EXPECT_EQ(takeChanges(), (std::vector{change(K::Removal, 0, pairs({{"ann", "d1"}}), std::nullopt)}));
  EXPECT_FALSE(manager->studentDevicePairIdentifierForDeviceWithIdentifier("d1"));

  manager->removeDevice(*makeDevice("d2", "bo"));
  manager->removeDevice(*makeDevice("d2", "bo"));
  EXPECT_EQ(takeChanges(), (std::vector{change(K::Removal, 0, pairs({{"bo", "d2"}}), std::nullopt)}));
  EXPECT_TRUE(manager->studentDevicePairs().empty());
}

TEST_F(StudentDeviceManagerTest, NarrowingTheAllowedStudentsPrunesTheirPairs) {
  ASSERT_TRUE(manager->upsertDevice(*makeDevice("d1", "ann")));
  ASSERT_TRUE(manager->upsertDevice(*makeDevice("d2", "bo")));
  ASSERT_TRUE(manager->upsertDevice(*makeDevice("d3", "cy")));
  takeChanges();

  manager->setEnrolledStudentIdentifiers({"bo"});
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, K::Removal);
  EXPECT_EQ(changes[0].indexes, (PFIndexSet{0, 2}));
  EXPECT_EQ(changes[0].oldValue, pairs({{"ann", "d1"}, {"cy", "d3"}}));
  takeChanges();
  EXPECT_FALSE(manager->studentIdentifierForDeviceIdentifier("d1"));
  EXPECT_EQ(manager->studentIdentifierForDeviceIdentifier("d2"), "bo");

  // The pruned device comes back for an allowed student: a new pair at the end.
  manager->setEnrolledStudentIdentifiers({"bo", "dee"});
  EXPECT_TRUE(takeChanges().empty());
  EXPECT_TRUE(manager->upsertDevice(*makeDevice("d1", "dee")));
  EXPECT_EQ(takeChanges(), (std::vector{change(K::Insertion, 1, std::nullopt, pairs({{"dee", "d1"}}))}));
  auto indexes = PFIndexSet{0, 1};
  auto listed = manager->studentDevicePairsAtIndexes(indexes);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1]->studentIdentifier(), "dee");
}

}  // namespace
