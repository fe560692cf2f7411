/*
 * Posts under names that look like paths, then checks that the files stay directly in the notify
 * folder and that similar names keep separate state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/foundation/PFNotify.h"

namespace {

TEST(NotifyLayerTest, NamesNeverEscapeTheNotifyFolder) {
  // Hostile names are encoded into one file name inside the folder.
  for (const char* name : {"../../evil", "a/b", ".hidden", "..", "x\ny"}) {
    EXPECT_EQ(PFNotify::post(name), PFNotify::StatusOK) << name;
  }
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PFNotify::directory())) {
    EXPECT_EQ(entry.path().parent_path().string(), PFNotify::directory());
    ++files;
  }
  // Five different names need five files; a lower bound allows for others in the folder.
  EXPECT_GE(files, 5);
  int token = -1;
  ASSERT_EQ(PFNotify::registerCheck("a/b", &token), PFNotify::StatusOK);
  ASSERT_EQ(PFNotify::setState(token, 5), PFNotify::StatusOK);
  int other = -1;
  ASSERT_EQ(PFNotify::registerCheck("a_b", &other), PFNotify::StatusOK);
  // Starts at 1 so that the zero below must have been written by getState.
  std::uint64_t state = 1;
  ASSERT_EQ(PFNotify::getState(other, &state), PFNotify::StatusOK);
  EXPECT_EQ(state, 0u);  // distinct names never share a file
  EXPECT_EQ(PFNotify::cancel(token), PFNotify::StatusOK);
  EXPECT_EQ(PFNotify::cancel(token), PFNotify::StatusInvalidToken);
  EXPECT_EQ(PFNotify::cancel(other), PFNotify::StatusOK);
}

}  // namespace
