/*
 * Exercises an in-memory tree of file nodes, its writing to disk, the value types for node
 * descriptions and URL pairs, and a file descriptor that closes itself. Nodes work on shared
 * PFFileWrapper objects, so an edit made through a child shows in its parent the next time
 * children() is called. Edits reach the disk through writeToURL, which replaces an old package as
 * a whole. The disk tests start from an empty temporary home, so its listing can be compared
 * exactly.
 */
#include "MentorixKit/core/files/MXKFileWrapperBackedFileSystemNode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "MentorixKit/core/files/MXKConcreteFileDescriptor.h"
#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKFileActionPair.h"
#include "MentorixKit/core/files/MXKFileSystemNodeDescriptor.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFURLResources.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

TEST(FileSystemNode, ChildrenShareTheirParentsWrapperAndCanBeRemoved) {
  auto folder = PFFileWrapper::directoryWithFileWrappers();
  MXKFileWrapperBackedFileSystemNode root(folder);
  ASSERT_TRUE(root.addChildWithDescriptor(*MXKFileSystemNodeDescriptor::dataDescriptorWithFileName(
      "a.txt", PFDataFromString("a"))));
  ASSERT_TRUE(root.addChildWithDescriptor(*MXKFileSystemNodeDescriptor::directoryDescriptorWithFileName("Assets")));
  // Type 7 is neither of the two types added above, so the node refuses the descriptor and the
  // count below stays at 2.
  EXPECT_FALSE(root.addChildWithDescriptor(MXKFileSystemNodeDescriptor(7, "odd", std::nullopt)));

  auto children = root.children();
  ASSERT_TRUE(children);
  ASSERT_EQ(children->size(), 2u);
  auto file = std::dynamic_pointer_cast<MXKFileWrapperBackedFileSystemNode>(children->at("a.txt"));
  EXPECT_EQ(file->parentFileWrapper(), folder);
  EXPECT_EQ(file->type(), MXKFileSystemNodeTypeRegularFile);
  EXPECT_EQ(file->content(), PFDataFromString("a"));
  EXPECT_FALSE(file->children());
  EXPECT_EQ(children->at("Assets")->type(), MXKFileSystemNodeTypeDirectory);

  // Removal acts on the wrapper shared with root, so a fresh children() call goes from 2 entries
  // to 1.
  file->removeFromParent();
  EXPECT_EQ(root.children()->size(), 1u);
  root.removeFromParent();  // a root has no parent: nothing happens
  EXPECT_EQ(root.children()->size(), 1u);
}

TEST(FileSystemNode, WritesTheTreeInOneStepAndHidesTheExtension) {
  PFTestHome home;
  auto fs = std::make_shared<MXKConcreteFileSystemPrimitives>();
  auto package = fs->emptyDirectoryNode();
  package->addChildWithDescriptor(
      *MXKFileSystemNodeDescriptor::dataDescriptorWithFileName("Agenda.plist", PFDataFromString("<plist/>")));
  const std::string target = PFPathByAppendingComponent(home.path(), "Lesson.agenda");
  const PFURL url = PFURL::fileURLWithPath(target, true);
  PFErrorRef error;
  ASSERT_TRUE(package->writeToURL(url, &error)) << error->verboseDescription();
  auto& fm = PFFileManager::defaultManager();
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(target, true), std::vector<std::string>{"Agenda.plist"});
  EXPECT_EQ(fs->displayNameAtURL(url), "Lesson");

  // Read back, changed and written over the old package in place.
  auto reread = fs->nodeForURL(url, &error);
  ASSERT_TRUE(reread);
  reread->children()->at("Agenda.plist")->removeFromParent();
  reread->addChildWithDescriptor(
      *MXKFileSystemNodeDescriptor::dataDescriptorWithFileName("Notes.txt", PFDataFromString("n")));
  ASSERT_TRUE(reread->writeToURL(url, &error)) << error->verboseDescription();
  // Merging into the old package would leave Agenda.plist here as well, so this proves a
  // replacement.
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(target, true), std::vector<std::string>{"Notes.txt"});
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(home.path(), true), std::vector<std::string>{"Lesson.agenda"})
      << "no staging item is left behind";

  EXPECT_FALSE(fs->nodeForURL(PFURL::fileURLWithPath(target + ".missing"), &error));
  EXPECT_TRUE(error->isErrorWithDomainCode(PFCocoaErrorDomain, MXKFileReadNoSuchFileError));
}

TEST(FileSystemNode, ChildNamesThatAreNotOneComponentAreRefusedOnWrite) {
  PFTestHome home;
  // Joined to the target pkg, the name ../escape.txt would land beside it in home, which is the
  // path the second check looks at.
  auto folder = PFFileWrapper::directoryWithFileWrappers(
      {{"../escape.txt", PFFileWrapper::regularFileWithContents(PFDataFromString("x"))}});
  MXKFileWrapperBackedFileSystemNode node(folder);
  PFErrorRef error;
  EXPECT_FALSE(node.writeToURL(PFURL::fileURLWithPath(PFPathByAppendingComponent(home.path(), "pkg")), &error));
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(PFPathByAppendingComponent(home.path(), "escape.txt")));
  // Home must stay empty: a refused write leaves neither pkg nor a half-written staging item.
  EXPECT_EQ(PFFileManager::defaultManager().contentsOfDirectoryAtPath(home.path(), true), std::vector<std::string>{});
}

TEST(FileSystemValues, EqualityIsByPropertiesAndExactClass) {
  class SubclassedDescriptor : public MXKFileSystemNodeDescriptor {
    using MXKFileSystemNodeDescriptor::MXKFileSystemNodeDescriptor;
  };
  auto a = MXKFileSystemNodeDescriptor::dataDescriptorWithFileName("x", PFDataFromString("1"));
  auto b = MXKFileSystemNodeDescriptor::dataDescriptorWithFileName("x", PFDataFromString("1"));
  auto other = MXKFileSystemNodeDescriptor::dataDescriptorWithFileName("x", PFDataFromString("2"));
  // Has the same three values as a, so the class is the one thing that can make them unequal.
  SubclassedDescriptor sub(MXKFileSystemNodeTypeRegularFile, "x", PFDataFromString("1"));
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(*other));
  EXPECT_FALSE(a->isEqual(sub));

  const PFURL s = PFURL::fileURLWithPath("/a"), d = PFURL::fileURLWithPath("/b");
  EXPECT_TRUE(MXKFileActionPair(s, d).isEqual(MXKFileActionPair(s, d)));
  EXPECT_EQ(MXKFileActionPair(s, d).hash(), MXKFileActionPair(s, d).hash());
  // The pair is ordered, so swapping its two URLs gives a different value.
  EXPECT_FALSE(MXKFileActionPair(s, d).isEqual(MXKFileActionPair(d, s)));
}

TEST(FileDescriptor, ClosesOnceAndOnRelease) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    MXKConcreteFileDescriptor reader(fds[0]);
    EXPECT_EQ(reader.rawValue(), fds[0]);
    reader.close();
    // A second close must do nothing, because the number could by then belong to another file
    // opened in the process.
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    // F_GETFD fails with -1 on a closed number. The check relies on nothing having opened a new
    // descriptor since, as POSIX hands out the lowest free number.
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
    EXPECT_DEATH(reader.rawValue(), "Attempted to access raw value after closing file descriptor");
  }
  { MXKConcreteFileDescriptor writer(fds[1]); }
  // The writer was not closed by hand; leaving its scope released it.
  EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);
}

TEST(FileDescriptor, FlagsFailAsPOSIXErrorsWhereUnsupported) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  // The object owns fds[0] from here on, so the test closes just the write end itself.
  MXKConcreteFileDescriptor pipe(fds[0]);
  // An arbitrary marker, so that a write to the output on failure would show.
  std::uint32_t flags = 12345;
  PFErrorRef error;
  EXPECT_FALSE(pipe.fetchFlags(&flags, &error));
  EXPECT_EQ(error->domain(), PFPOSIXErrorDomain);
  EXPECT_EQ(flags, 12345u) << "the flags are left untouched on failure";
}

}  // namespace
