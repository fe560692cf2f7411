/*
 * Checks the file manager against the real file system: folder paths, listing, moving, copying,
 * attributes, capped reads and atomic writes. Tests build a small tree in their own temporary
 * folder, run one operation, then look at both the reported error and what is left on disk.
 * Listings that include hidden names recur because staging files are hidden, and only such a
 * listing can reveal one left behind. Expected failures go through one helper that ties a POSIX
 * code to the path at fault.
 */
#include "platform/foundation/PFFileManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/PFPath.h"

namespace {

class PFFileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = PFPathByAppendingComponent(fm.temporaryDirectory(),
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(fm.createDirectoryAtPath(dir_, true));
  }
  void TearDown() override { (void)fm.removeItemAtPath(dir_); }  // clean-up only
  std::string path(std::string_view name) const { return PFPathByAppendingComponent(dir_, name); }
  void write(std::string_view name, std::string_view text) {
    ASSERT_TRUE(fm.writeDataAtomically(PFDataFromString(text), path(name)));
  }
  // Gives a marker text when the file cannot be read, so a comparison fails with a readable
  // message instead of dereferencing an empty result.
  std::string read(std::string_view p) {
    auto data = fm.contentsAtPath(p);
    return data ? PFStringFromData(*data) : "<unreadable>";
  }
  // Checks domain, code and path together. The first assertion leaves the helper on a null error,
  // before the lines below dereference it.
  static void expectPOSIX(const PFErrorRef& e, int code, const std::string& file) {
    ASSERT_TRUE(e);
    EXPECT_EQ(e->domain(), PFPOSIXErrorDomain);
    EXPECT_EQ(e->code(), code) << e->verboseDescription();
    EXPECT_EQ(e->userInfoValue(PFFilePathErrorKey), PFValue(file));
  }

  PFFileManager& fm = PFFileManager::defaultManager();
  std::string dir_;
};

}  // namespace

TEST_F(PFFileManagerTest, WellKnownFoldersLieUnderTheHome) {
  const std::string home = PFHomeDirectory();
  EXPECT_EQ(fm.libraryDirectory(), home + "/Library");
  EXPECT_EQ(fm.applicationSupportDirectory(), home + "/Library/Application Support");
  EXPECT_EQ(fm.cachesDirectory(), home + "/Library/Caches");
  EXPECT_EQ(fm.preferencesDirectory(), home + "/Library/Preferences");
  EXPECT_EQ(fm.documentsDirectory(), home + "/Documents");
  EXPECT_EQ(fm.ubiquityContainerDirectory(), home + "/Library/Mobile Documents/com~vorel~lessonary");
  EXPECT_EQ(fm.containerDirectoryForSecurityApplicationGroupIdentifier("group.com.vorel.lessonary"),
            home + "/Group Containers/group.com.vorel.lessonary");
  // Each slash becomes an underscore, so "../../x" turns into the single component ".._.._x" and
  // cannot climb out of the containers folder.
  EXPECT_EQ(fm.containerDirectoryForSecurityApplicationGroupIdentifier("../../x"), home + "/Group Containers/.._.._x");
}

TEST_F(PFFileManagerTest, CreatesListsAndRemovesFolders) {
  ASSERT_TRUE(fm.createDirectoryAtPath(path("a/b/c"), true, 0700));
  EXPECT_TRUE(fm.createDirectoryAtPath(path("a/b"), true));  // existing is fine with intermediates
  PFErrorRef error;
  // Without intermediates an existing folder is an error, the opposite of the call above.
  EXPECT_FALSE(fm.createDirectoryAtPath(path("a/b"), false, 0755, &error));
  expectPOSIX(error, EEXIST, path("a/b"));
  write("a/file", "x");
  EXPECT_FALSE(fm.createDirectoryAtPath(path("a/file/sub"), true, 0755, &error));
  // The path in the error is the component that blocked the way, a/file, not the a/file/sub that
  // was asked for.
  expectPOSIX(error, ENOTDIR, path("a/file"));
  EXPECT_EQ(fm.attributesOfItemAtPath(path("a/b/c"))->permissions, 0700u);

  write("a/.hidden", "h");
  write("a/Zed", "z");
  // Names sort by byte value, so "Zed" comes before "b" and, in the fuller listing, ".hidden"
  // before both. Hidden names appear only on request.
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(path("a")).value(), (std::vector<std::string>{"Zed", "b", "file"}));
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(path("a"), true).value(),
            (std::vector<std::string>{".hidden", "Zed", "b", "file"}));
  EXPECT_FALSE(fm.contentsOfDirectoryAtPath(path("missing"), false, &error));
  expectPOSIX(error, ENOENT, path("missing"));

  bool isDirectory = false;
  EXPECT_TRUE(fm.fileExistsAtPath(path("a"), &isDirectory));
  EXPECT_TRUE(isDirectory);
  // Removal takes the whole tree, including the hidden file and the nested folders.
  EXPECT_TRUE(fm.removeItemAtPath(path("a")));
  EXPECT_FALSE(fm.fileExistsAtPath(path("a")));
  // Removing what is already gone is reported as ENOENT, not treated as success.
  EXPECT_FALSE(fm.removeItemAtPath(path("a"), &error));
  expectPOSIX(error, ENOENT, path("a"));
}

// Removal must act on the link itself. Following it would delete the folder it points to, with the
// file inside.
TEST_F(PFFileManagerTest, RemovingALinkKeepsItsTarget) {
  ASSERT_TRUE(fm.createDirectoryAtPath(path("target"), true));
  write("target/keep", "k");
  ASSERT_EQ(::symlink(path("target").c_str(), path("link").c_str()), 0);
  EXPECT_TRUE(fm.removeItemAtPath(path("link")));
  EXPECT_EQ(read(path("target/keep")), "k");
}

TEST_F(PFFileManagerTest, MoveAndCopyNeverReplaceAnExistingItem) {
  write("source", "new");
  write("existing", "old");
  ASSERT_TRUE(fm.createDirectoryAtPath(path("tree/sub"), true));
  write("tree/sub/leaf", "leaf");
  // A relative target resolves from the folder that holds the link, so after the copy
  // treeCopy/link leads to treeCopy/sub/leaf, not back into the original tree.
  ASSERT_EQ(::symlink("sub/leaf", path("tree/link").c_str()), 0);
  ::chmod(path("tree/sub/leaf").c_str(), 0600);

  // Both passes use the same source and destination. That works because a refused operation must
  // leave both untouched, which the reads below confirm.
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    PFErrorRef error;
    const bool ok = move ? fm.moveItemAtPath(path("source"), path("existing"), &error)
                         : fm.copyItemAtPath(path("source"), path("existing"), &error);
    EXPECT_FALSE(ok);
    expectPOSIX(error, EEXIST, path("existing"));
    EXPECT_EQ(read(path("existing")), "old");
    EXPECT_EQ(read(path("source")), "new");
    // A folder onto an existing folder is refused too, even an empty one.
    ASSERT_TRUE(fm.createDirectoryAtPath(path("emptyFolder"), true));
    // POSIX rename() replaces an empty folder without complaint, so this refusal has to come from
    // the file manager itself.
    EXPECT_FALSE(move ? fm.moveItemAtPath(path("tree"), path("emptyFolder"))
                      : fm.copyItemAtPath(path("tree"), path("emptyFolder")));
    EXPECT_TRUE(fm.contentsOfDirectoryAtPath(path("emptyFolder"), true)->empty());
    (void)fm.removeItemAtPath(path("emptyFolder"));  // ready for the next case; not what is tested
  }

  ASSERT_TRUE(fm.copyItemAtPath(path("tree"), path("treeCopy")));
  EXPECT_EQ(read(path("treeCopy/sub/leaf")), "leaf");
  // The copy keeps the mode set by chmod above, and a link is copied as a link rather than as the
  // file it leads to.
  EXPECT_EQ(fm.attributesOfItemAtPath(path("treeCopy/sub/leaf"))->permissions, 0600u);
  EXPECT_EQ(fm.attributesOfItemAtPath(path("treeCopy/link"))->type, PFFileAttributes::Type::SymbolicLink);
  EXPECT_EQ(read(path("treeCopy/link")), "leaf");
  EXPECT_EQ(read(path("tree/sub/leaf")), "leaf");
  // Nothing is left behind from staging.
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(dir_, true).value(),
            (std::vector<std::string>{"existing", "source", "tree", "treeCopy"}));

  const auto before = fm.attributesOfItemAtPath(path("source")).value();
  ASSERT_TRUE(fm.moveItemAtPath(path("source"), path("moved")));
  EXPECT_FALSE(fm.fileExistsAtPath(path("source")));
  // The same inode under the new name shows that the item was renamed, not copied and then
  // deleted.
  EXPECT_EQ(fm.attributesOfItemAtPath(path("moved"))->inode, before.inode);

  PFErrorRef error;
  EXPECT_FALSE(fm.copyItemAtPath(path("nothing"), path("anything"), &error));
  // With a missing source, the error names the source and not the destination, for copy and move
  // alike.
  expectPOSIX(error, ENOENT, path("nothing"));
  EXPECT_FALSE(fm.moveItemAtPath(path("nothing"), path("anything"), &error));
  expectPOSIX(error, ENOENT, path("nothing"));
}

TEST_F(PFFileManagerTest, AttributesDescribeTheItem) {
  write("file", "12345");
  ::chmod(path("file").c_str(), 0640);
  ASSERT_EQ(::symlink("file", path("link").c_str()), 0);
  struct stat st;
  // Taken straight from the system, to give the size-independent fields below something to be
  // compared with that does not pass through the file manager.
  ASSERT_EQ(::stat(path("file").c_str(), &st), 0);

  auto a = fm.attributesOfItemAtPath(path("file")).value();
  EXPECT_EQ(a.type, PFFileAttributes::Type::Regular);
  EXPECT_EQ(a.size, 5u);
  EXPECT_EQ(a.permissions, 0640u);
  EXPECT_EQ(a.inode, st.st_ino);
  EXPECT_EQ(a.device, st.st_dev);
  // A double holding present-day seconds since 1970 has steps of about 0.24 microseconds, so
  // nanoseconds cannot survive exactly and the check allows one microsecond.
  EXPECT_NEAR(a.modificationDate.timeIntervalSince1970(), st.st_mtim.tv_sec + st.st_mtim.tv_nsec / 1e9, 1e-6);
  // The creation date is optional, as not every file system records one.
  if (a.creationDate) {
    EXPECT_LE(a.creationDate->timeIntervalSince1970(), a.modificationDate.timeIntervalSince1970() + 1e-6);
  }

  // A link is described as itself by default; passing true follows it, which the inode of the
  // target file proves.
  EXPECT_EQ(fm.attributesOfItemAtPath(path("link"))->type, PFFileAttributes::Type::SymbolicLink);
  EXPECT_EQ(fm.attributesOfItemAtPath(path("link"), true)->inode, st.st_ino);
  EXPECT_EQ(fm.attributesOfItemAtPath(dir_)->type, PFFileAttributes::Type::Directory);
}

TEST_F(PFFileManagerTest, ReadsAreCappedAndFailuresCarryThePath) {
  write("file", "0123456789");
  PFErrorRef error;
  EXPECT_EQ(fm.contentsAtPath(path("file"), 10).value(), PFDataFromString("0123456789"));
  // The cap is inclusive: 10 bytes pass a limit of 10, but a limit of 9 fails with EFBIG instead
  // of returning the first 9.
  EXPECT_FALSE(fm.contentsAtPath(path("file"), 9, &error));
  expectPOSIX(error, EFBIG, path("file"));
  EXPECT_FALSE(fm.contentsAtPath(dir_, 100, &error));
  expectPOSIX(error, EISDIR, dir_);
  EXPECT_FALSE(fm.writeDataAtomically({}, path("no/such/folder/file"), 0644, &error));
  // The error carries the destination the caller gave, not the name of a temporary file.
  expectPOSIX(error, ENOENT, path("no/such/folder/file"));
}

TEST_F(PFFileManagerTest, AtomicWriteReplacesWholeOrNotAtAll) {
  write("doc", "old content");
  ::chmod(path("doc").c_str(), 0600);
  ASSERT_TRUE(fm.writeDataAtomically(PFDataFromString("new"), path("doc"), 0644));
  EXPECT_EQ(read(path("doc")), "new");

  // A writer that dies after writing part of its temporary file and before
  // putting it in place leaves the old content.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on every path, so it never returns into the test runner or runs
  // the writer's destructor. Exit codes 2 and 3 tell a failed open from a failed write.
  if (child == 0) {
    PFAtomicFileWriter writer;
    if (!writer.open(path("doc"))) ::_exit(2);
    const std::string half(4096, 'x');
    if (!writer.write(half.data(), half.size())) ::_exit(3);
    ::_exit(0);  // no commit, no destructors
  }
  int status = 0;
  // Waiting first makes sure the child is dead before the folder is examined.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read(path("doc")), "new");
  // The dead writer's temporary file is hidden, so listings do not show it.
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(dir_).value(), std::vector<std::string>{"doc"});
  // Two entries: doc and the temporary file of the dead child, which nobody was left to remove.
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(dir_, true)->size(), 2u);

  // In-process, an abandoned writer cleans up after itself.
  {
    PFAtomicFileWriter writer;
    ASSERT_TRUE(writer.open(path("other")));
    ASSERT_TRUE(writer.write("abc", 3));
    // The temporary file exists while the writer is open, so the checks after the block show that
    // it was removed and not that it was never made.
    EXPECT_TRUE(fm.fileExistsAtPath(writer.temporaryPath()));
  }
  EXPECT_FALSE(fm.fileExistsAtPath(path("other")));
  // Still two, as before the block: the abandoned writer added nothing, and the dead child's file
  // is not touched.
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(dir_, true)->size(), 2u);
}

// A batch puts every file in place, replacing what was there, and leaves no
// staging file behind; a batch that cannot write one of its files puts none
// of them in place and names the file that failed. A batch and a single
// write that wait for no disk keep the same promises.
TEST_F(PFFileManagerTest, ABatchOfAtomicWritesPutsEveryFileInPlaceOrNone) {
  // Lets the first batch meet one existing file, so it has to replace b while creating the other
  // nine.
  write("b", "old b");
  // The texts differ between rounds, "new a" and then "newer a", so the second round cannot pass
  // on files left by the first.
  for (const bool syncToDisk : {true, false}) {
    SCOPED_TRACE(syncToDisk ? "synced to disk" : "waiting for no disk");
    std::vector<std::pair<std::string, PFData>> files;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
      files.emplace_back(path(name), PFDataFromString(std::string(syncToDisk ? "new " : "newer ") + name));
    ASSERT_TRUE(fm.writeDatasAtomically(files, 0600, nullptr, syncToDisk));
    for (const auto& [file, data] : files) EXPECT_EQ(read(file), PFStringFromData(data));
    EXPECT_EQ(fm.attributesOfItemAtPath(path("a"))->permissions, 0600u);
    auto names = fm.contentsOfDirectoryAtPath(dir_, true);
    ASSERT_TRUE(names);
    // Ten names give exactly ten entries, hidden ones included; replacing b must not add another.
    EXPECT_EQ(names->size(), files.size()) << "no staging file is left";

    // The file that cannot be written stands in the middle. The one before it would replace a and
    // the one after would create k, so both kinds of partial result would show.
    std::vector<std::pair<std::string, PFData>> failing{{path("a"), PFDataFromString("newest a")},
                                                        {path("missing/x"), PFDataFromString("x")},
                                                        {path("k"), PFDataFromString("k")}};
    PFErrorRef error;
    EXPECT_FALSE(fm.writeDatasAtomically(failing, 0600, &error, syncToDisk));
    expectPOSIX(error, ENOENT, path("missing/x"));
    // Here files[0] is a, which must still hold the text from this round's successful batch.
    EXPECT_EQ(read(path("a")), PFStringFromData(files[0].second));
    EXPECT_FALSE(fm.fileExistsAtPath(path("k")));
    names = fm.contentsOfDirectoryAtPath(dir_, true);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->size(), files.size()) << "the failed batch left nothing";
    // An empty batch counts as success.
    EXPECT_TRUE(fm.writeDatasAtomically({}, 0600, nullptr, syncToDisk));

    // Overwrites j alone, so the number of entries must stay at ten.
    ASSERT_TRUE(fm.writeDataAtomically(PFDataFromString("alone"), path("j"), 0600, nullptr, syncToDisk));
    EXPECT_EQ(read(path("j")), "alone");
    EXPECT_EQ(fm.contentsOfDirectoryAtPath(dir_, true)->size(), files.size()) << "no staging file is left";
  }
}
