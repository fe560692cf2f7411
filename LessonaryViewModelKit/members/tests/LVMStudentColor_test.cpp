#include <gtest/gtest.h>

#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "LessonaryViewModelKit/members/colors/MXKClassMemberLVMAdditions.h"
#include "LessonaryViewModelKit/members/tests/LVMMemberTestSupport.h"

TEST(LVMStudentColorTest, TheIndexIsTheNamesHashModuloTheCount) {
  struct Row {
    std::optional<std::string> name;
    std::uint64_t index;
  };
  // Worked out by hand from the hash (times 31 plus each UTF-8 byte, 32 bits).
  const Row rows[] = {{std::nullopt, 0}, {"", 0},          {"A", 2},         {"Ada Quill", 2}, {"Zoë Ølund", 6},
                      {"李小龙", 3},     {"\U0001F600\U0001F600", 1}, {"€€€", 3}};
  for (const Row& row : rows) {
    EXPECT_EQ(lvm_colorIndexForColorCountStudentName(7, row.name), row.index) << row.name.value_or("(none)");
  }
  EXPECT_EQ(lvm_colorIndexForColorCountStudentName(1000, "AB"), (65u * 31 + 66) % 1000);
  // Three-byte characters fill the byte budget (two bytes per UTF-16 unit)
  // before the name ends: what does not fit is not hashed.
  EXPECT_EQ(lvm_colorIndexForColorCountStudentName(1000003, "€€€x"),
            lvm_colorIndexForColorCountStudentName(1000003, "€€€"));
  EXPECT_NE(lvm_colorIndexForColorCountStudentName(1000003, "€€€"),
            lvm_colorIndexForColorCountStudentName(1000003, "€€"));
  EXPECT_EQ(lvm_colorIndexForColorCountStudentName(0, "Ada"), 0u);
}

TEST(LVMStudentColorTest, AMembersColourFollowsItsFullName) {
  lvmSetUpDrawing();
  auto member = lvmMember("s1", "Ada", "Quill");
  ASSERT_EQ(member->fullName(), std::optional<std::string>("Ada Quill"));
  EXPECT_TRUE(LVMColorsAreEqual(lvm_studentColor(*member), LVMColors::yellowColor()));

  int told = 0;
  auto token = lvm_observeStudentColor(*member, [&] { ++told; });
  member->updateWithStudent(*lvmStudent("s1", "Zoë", "Ølund"));
  EXPECT_GE(told, 1);
  EXPECT_TRUE(LVMColorsAreEqual(lvm_studentColor(*member), LVMColors::pinkColor()));
}
