/*
 * Checks where the file helpers place the daemon's folders, caches and shared container, and how
 * they remove, stash and lock files. The fixture's tests call install() before the helper under
 * test, and a later install() replaces the primitives of the earlier one. The expected paths hang
 * off home_, while the LESSONARY_BEING_TESTED variable decides whether the shared container is the
 * substitute folder under that home. ScopedEnvironment sets or clears the variable for the length
 * of a test and then puts the old value back.
 */
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

// With this platform installed the group identifier is expected in its short form, without the
// leading part seen under the default platform. The simulator flag is public so that a test can
// flip it after installation.
class TabletPlatform : public MXKConcretePlatformPrimitives {
 public:
  bool simulator = false;
  bool isTabrixSimulator() override { return simulator; }
  bool isDeskonKestrix() override { return false; }
};

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string because the pointer from getenv may stop being valid
    // once setenv or unsetenv changes the variable.
    if (const char* old = std::getenv(name)) previous_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // A variable that was unset before is unset again rather than left as an empty string, which
  // getenv would report as present.
  ~ScopedEnvironment() { previous_ ? ::setenv(name_, previous_->c_str(), 1) : ::unsetenv(name_); }

 private:
  // Kept as a bare pointer, so the name must outlive this object; the string literals passed here
  // do.
  const char* name_;
  std::optional<std::string> previous_;
};

class FileManagerAdditions : public testing::Test {
 protected:
  void install(std::shared_ptr<MXKPlatformPrimitives> platform = nullptr) {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, platform));
  }
  std::string path(std::string_view relative) { return PFPathByAppendingComponent(home_.path(), relative); }
  PFTestHome home_;
};

TEST_F(FileManagerAdditions, FoldersOfTheDaemonAndCaches) {
  install();
  EXPECT_EQ(mxk_mentorixdLibraryURL()->path(), path("Library/mentorixd"));
  EXPECT_EQ(mxk_courseCatalogDirectoryURL()->path(), path("Library/mentorixd/CourseCatalog"));
  // The trailing slash marks a directory, so relative names resolve inside it instead of replacing
  // its last component.
  EXPECT_EQ(mxk_eventLogDatabaseDirectoryURL()->absoluteString().back(), '/');
  EXPECT_EQ(mxk_faceholeImageCacheURL()->path(), path("Library/Caches/FaceHoleImages"));
  // Asking for the URLs above must not create the folder on disk.
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(path("Library/mentorixd")));
}

TEST_F(FileManagerAdditions, ProcessUnderTestUsesTheSubstituteContainer) {
  ScopedEnvironment testing("LESSONARY_BEING_TESTED", "1");
  install();
  EXPECT_TRUE(mxk_processIsIneligibleForSharedContainer());
  const std::string faux = path("Library/mentorixd/FauxSharedContainer");
  EXPECT_EQ(mxk_lessonarySharedContainerURL()->path(), faux);
  EXPECT_EQ(mxk_groupImageCacheURL()->path(), faux + "/Library/Caches/GroupImages");
  EXPECT_EQ(mxk_installedApplicationsCacheURL()->path(), faux + "/Library/Caches/InstalledApplications");
  EXPECT_EQ(mxk_sharedLinksManifestDirectoryURL()->path(), faux + "/SharedLinks/Manifest");
  EXPECT_EQ(mxk_sharedLinksResourcesDirectoryURL()->path(), faux + "/SharedLinks/Resources");
}

TEST_F(FileManagerAdditions, ApplicationGroupByPlatform) {
  // A null value clears the variable, so a setting inherited from the shell cannot make this test
  // take the substitute container.
  ScopedEnvironment notTesting("LESSONARY_BEING_TESTED", nullptr);
  install();
  EXPECT_EQ(mxk_applicationGroupIdentifier(), "VOREL00000.group.com.vorel.lessonary");
  EXPECT_FALSE(mxk_processIsIneligibleForSharedContainer());
  EXPECT_EQ(mxk_lessonarySharedContainerURL()->path(),
            PFFileManager::defaultManager().containerDirectoryForSecurityApplicationGroupIdentifier(
                "VOREL00000.group.com.vorel.lessonary"));

  auto tablet = std::make_shared<TabletPlatform>();
  install(tablet);
  EXPECT_EQ(mxk_applicationGroupIdentifier(), "group.com.vorel.lessonary");
  // The installed primitives hold this same object, so the new flag takes effect without another
  // install().
  tablet->simulator = true;
  EXPECT_TRUE(mxk_processIsIneligibleForSharedContainer());
}

TEST_F(FileManagerAdditions, SafeRemove) {
  install();
  const auto& files = PFFileManager::defaultManager();
  PFErrorRef error;
  // An item that is already gone counts as removed: the result is true and no error is set.
  EXPECT_TRUE(mxk_safeRemoveItemAtURL(files, PFURL::fileURLWithPath(path("never-there")), &error));
  EXPECT_EQ(error, nullptr);

  ASSERT_TRUE(files.createDirectoryAtPath(path("locked/inner"), true));
  ASSERT_TRUE(files.writeDataAtomically(PFDataFromString("x"), path("locked/inner/file")));
  // Mode 0500 takes write permission from the directory, not from the file, because on POSIX
  // removing a name needs write access to the directory that holds it.
  ASSERT_EQ(::chmod(path("locked/inner").c_str(), 0500), 0);
  if (::geteuid() != 0) {  // root ignores permissions
    EXPECT_FALSE(mxk_safeRemoveItemAtURL(files, PFURL::fileURLWithPath(path("locked/inner/file")), &error));
    EXPECT_NE(error, nullptr);
  }
  ::chmod(path("locked/inner").c_str(), 0700);
  EXPECT_TRUE(mxk_safeRemoveItemAtURL(files, PFURL::fileURLWithPath(path("locked")), &error));
}

TEST_F(FileManagerAdditions, UniqueTempDirectoriesAndStash) {
  ScopedEnvironment testing("LESSONARY_BEING_TESTED", "1");
  install();
  const auto& files = PFFileManager::defaultManager();
  auto first = mxk_uniqueTempDirectory();
  auto second = mxk_uniqueTempDirectory();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->path(), second->path());
  bool isDirectory = false;
  EXPECT_TRUE(files.fileExistsAtPath(first->path(), &isDirectory) && isDirectory);
  EXPECT_TRUE(PFPathIsInside(first->path(), mxk_lessonarySharedContainerCachesURL()->path()));

  ASSERT_TRUE(files.writeDataAtomically(PFDataFromString("shared"), path("report.pdf")));
  auto stashed = mxk_stashFileURL(PFURL::fileURLWithPath(path("report.pdf")));
  ASSERT_TRUE(stashed.has_value());
  EXPECT_EQ(stashed->lastPathComponent(), "report.pdf");
  EXPECT_EQ(files.contentsAtPath(stashed->path()), PFDataFromString("shared"));
  EXPECT_EQ(mxk_stashFileURL(PFURL::fileURLWithPath(path("missing.pdf"))), std::nullopt);
}

TEST_F(FileManagerAdditions, ImmutableFlagRemovesAndRestoresWriting) {
  install();
  const auto& files = PFFileManager::defaultManager();
  ASSERT_TRUE(files.writeDataAtomically(PFDataFromString("x"), path("agenda")));
  ASSERT_EQ(::chmod(path("agenda").c_str(), 0664), 0);
  auto url = PFURL::fileURLWithPath(path("agenda"));
  PFErrorRef error;
  ASSERT_TRUE(mxk_makeFileAtURLImmutable(files, url, true, &error)) << error;
  EXPECT_TRUE(mxk_isFileAtURLImmutable(url));
  // Locking clears the three write bits: 0664 without 0222 is 0444.
  EXPECT_EQ(files.attributesOfItemAtPath(path("agenda"))->permissions, 0444u);
  // Locking twice keeps the original mode for the unlock.
  ASSERT_TRUE(mxk_makeFileAtURLImmutable(files, url, true, &error));
  ASSERT_TRUE(mxk_makeFileAtURLImmutable(files, url, false, &error)) << error;
  EXPECT_FALSE(mxk_isFileAtURLImmutable(url));
  // Had the second lock recorded the 0444 it found, unlocking would end at 0444 instead of 0664.
  EXPECT_EQ(files.attributesOfItemAtPath(path("agenda"))->permissions, 0664u);

  EXPECT_FALSE(mxk_makeFileAtURLImmutable(files, PFURL::fileURLWithPath(path("none")), true, &error));
}

TEST_F(FileManagerAdditions, UnlockingAReadOnlyFileKeepsItReadOnly) {
  install();
  const auto& files = PFFileManager::defaultManager();
  ASSERT_TRUE(files.writeDataAtomically(PFDataFromString("x"), path("handout")));
  ASSERT_EQ(::chmod(path("handout").c_str(), 0444), 0);
  auto url = PFURL::fileURLWithPath(path("handout"));
  PFErrorRef error;
  ASSERT_TRUE(mxk_makeFileAtURLImmutable(files, url, true, &error)) << error;
  ASSERT_TRUE(mxk_makeFileAtURLImmutable(files, url, false, &error)) << error;
  // Unlocking restores the earlier mode instead of adding write bits, so a file that began at 0444
  // ends there.
  EXPECT_EQ(files.attributesOfItemAtPath(path("handout"))->permissions, 0444u);
}

TEST(FileManagerAdditionsDeathTest, ImmutableFlagOfAWebURLIsFatal) {
  // The statement runs in a child process, so its abort leaves the other tests running.
  EXPECT_DEATH((void)mxk_makeFileAtURLImmutable(PFFileManager::defaultManager(),
                                                *PFURL::URLWithString("https://example.com/a"), true, nullptr),
               "not a file URL");
}

}  // namespace
