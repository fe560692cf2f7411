/*
 * Exercises document identities, which are kept in an extended attribute and exist while a
 * document carries a flag. A mark creates the identifier, a rename keeps it, and clearing the flag
 * drops it. The same attribute bytes on another item must not count, so a lookup has to tell whose
 * record it is reading. The last test covers the text form of that record by itself, without
 * touching the disk.
 */
#include "platform/foundation/PFDocumentIdentity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFURLResources.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

// The document under test is a directory, and it starts out with no flags.
class PFDocumentIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = PFPathByAppendingComponent(home_.path(), "docs");
    ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(folder_ + "/Plan.lessonagenda", true));
  }
  std::string package() const { return folder_ + "/Plan.lessonagenda"; }
  bool mark(const std::string& path, std::uint32_t flags) {
    // Opened for reading only, because a directory cannot be opened for writing; the flags are
    // changed through the descriptor all the same.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = PFChangeDocumentFlags(fd, flags);
    ::close(fd);
    return ok;
  }
  std::uint32_t flagsOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Starts as a non-zero value, so a fetch that failed to fill it in could not pass for "no
    // flags".
    std::uint32_t flags = 0xdead;
    EXPECT_TRUE(PFFetchDocumentFlags(fd, &flags));
    ::close(fd);
    return flags;
  }

  PFTestHome home_;
  std::string folder_;
};

}  // namespace

TEST_F(PFDocumentIdentityTest, AnIdentifierExistsOnlyWhileMarkedAndFollowsRenames) {
  EXPECT_EQ(flagsOf(package()), 0u);
  EXPECT_FALSE(PFDocumentIdentifierAtPath(package()));
  // A missing identifier is no error: the query succeeds and simply leaves the key out.
  auto values = PFResourceValuesForKeys(package(), {PFURLDocumentIdentifierKey});
  ASSERT_TRUE(values);
  EXPECT_EQ(values->count(PFURLDocumentIdentifierKey), 0u) << "no identifier before the mark";

  ASSERT_TRUE(mark(package(), PFDocumentVersioningFlag));
  EXPECT_EQ(flagsOf(package()), PFDocumentVersioningFlag);
  auto identifier = PFDocumentIdentifierAtPath(package());
  ASSERT_TRUE(identifier);
  EXPECT_GT(*identifier, 0);
  ASSERT_TRUE(mark(package(), PFDocumentVersioningFlag));
  EXPECT_EQ(PFDocumentIdentifierAtPath(package()), identifier) << "marking again keeps the identifier";

  const std::string renamed = folder_ + "/Renamed.lessonagenda";
  // A rename within the folder leaves the directory and its attributes as they are, so only the
  // path used for the lookup changes.
  ASSERT_TRUE(PFFileManager::defaultManager().moveItemAtPath(package(), renamed));
  EXPECT_EQ(PFDocumentIdentifierAtPath(renamed), identifier);
  values = PFResourceValuesForKeys(renamed, {PFURLDocumentIdentifierKey});
  EXPECT_EQ((*values)[PFURLDocumentIdentifierKey].integerValue(), identifier);

  ASSERT_TRUE(mark(renamed, 0));
  EXPECT_FALSE(PFDocumentIdentifierAtPath(renamed)) << "clearing the flag drops the identifier";
}

TEST_F(PFDocumentIdentityTest, ACopyNeverInheritsAnIdentity) {
  ASSERT_TRUE(mark(package(), PFDocumentVersioningFlag));
  const auto identifier = PFDocumentIdentifierAtPath(package());
  ASSERT_TRUE(identifier);
  // A copy that brought the attribute along, as `cp -a` does.
  const std::string copy = folder_ + "/Plan copy.lessonagenda";
  ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(copy, true));
  char value[128];
  // The value comes back without a terminating zero, so its length n must be passed on when it is
  // written to the copy.
  const ssize_t n = ::getxattr(package().c_str(), "user.com.vorel.lessonary.document-identity", value, sizeof value);
  ASSERT_GT(n, 0);
  ASSERT_EQ(::setxattr(copy.c_str(), "user.com.vorel.lessonary.document-identity", value, static_cast<size_t>(n), 0), 0);
  EXPECT_FALSE(PFDocumentIdentifierAtPath(copy));
  // The flags are refused along with the identifier, so the copy looks as if it had never been
  // marked.
  EXPECT_EQ(flagsOf(copy), 0u);
  // Marking replaces the foreign record with one of the copy's own, under a new identifier, and
  // leaves the original's alone.
  ASSERT_TRUE(mark(copy, PFDocumentVersioningFlag));
  auto copyIdentifier = PFDocumentIdentifierAtPath(copy);
  ASSERT_TRUE(copyIdentifier);
  EXPECT_NE(copyIdentifier, identifier);
  EXPECT_EQ(PFDocumentIdentifierAtPath(package()), identifier);

  // A malformed attribute counts as none; a link is never followed.
  ASSERT_EQ(::setxattr(copy.c_str(), "user.com.vorel.lessonary.document-identity", "v1 x", 4, 0), 0);
  EXPECT_FALSE(PFDocumentIdentifierAtPath(copy));
  const std::string link = folder_ + "/Link.lessonagenda";
  // The target still has a valid identifier, so a lookup that followed the link would return it
  // and fail the check.
  ASSERT_EQ(::symlink(package().c_str(), link.c_str()), 0);
  EXPECT_FALSE(PFDocumentIdentifierAtPath(link));
}

TEST_F(PFDocumentIdentityTest, ItemsWithoutAttributesFail) {
  // A pipe gives valid descriptors for something that takes no such attribute, so the calls
  // themselves must fail and not the opening of a file.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::uint32_t flags = 7;
  PFErrorRef error;
  EXPECT_FALSE(PFFetchDocumentFlags(fds[0], &flags, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), PFPOSIXErrorDomain);
  // A failed fetch must leave the caller's value untouched.
  EXPECT_EQ(flags, 7u);
  // Cleared so that the second failure has to report an error of its own.
  error = nullptr;
  EXPECT_FALSE(PFChangeDocumentFlags(fds[0], PFDocumentVersioningFlag, &error));
  EXPECT_TRUE(error);
  ::close(fds[0]);
  ::close(fds[1]);
}

// Parsing is strict: one version mark and four unsigned numbers, with single spaces and nothing
// before or after. 4294967296 is 2^32, one too many for the third number, and twenty nines exceed
// 64 bits in the fourth. The last string is built with length 11 to keep its trailing zero byte,
// which must be refused as well.
TEST(PFDocumentIdentityRecord, ReadsOnlyTheExactForm) {
  const PFDocumentIdentityRecord record{2049, 1234567, 64, 987654321};
  const std::string text = PFFormatDocumentIdentityRecord(record);
  EXPECT_EQ(text, "v1 2049 1234567 64 987654321");
  EXPECT_EQ(PFParseDocumentIdentityRecord(text.data(), text.size()), record);
  for (const std::string& bad : std::vector<std::string>{"", "v1", "v2 1 2 3 4", "v1 1 2 3", "v1 1 2 3 4 5", " v1 1 2 3 4", "v1 1 2 3 4 ",
                                "v1  1 2 3 4", "v1 -1 2 3 4", "v1 1 2 3 -4", "v1 1 2 4294967296 4",
                                "v1 1 2 3 99999999999999999999", "v1 1 2 3 4x", std::string("v1 1 2 3 4\0", 11)})
    EXPECT_FALSE(PFParseDocumentIdentityRecord(bad.data(), bad.size())) << bad;
}
