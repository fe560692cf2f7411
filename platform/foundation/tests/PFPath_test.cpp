/*
 * Checks path handling on two levels: textual rules for standardizing, splitting and sanitizing,
 * and containment checks that follow symbolic links on the real file system. The textual tests are
 * mostly tables of input and expected output, while the containment test builds a small tree with
 * one link leading out and one staying within. The home directory test changes the process
 * environment and restores it as its last step.
 */
#include "platform/foundation/PFPath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/foundation/PFFileManager.h"

TEST(PFPathTest, HomeComesFromTheEnvironment) {
  // LESSONARY_HOME has to be set before this test runs, since a std::string cannot be built from
  // the null pointer getenv returns for a missing variable. It is copied because setenv may
  // invalidate the returned text.
  const std::string saved = std::getenv("LESSONARY_HOME");
  setenv("LESSONARY_HOME", "/srv/x/", 1);
  EXPECT_EQ(PFHomeDirectory(), "/srv/x");
  // An empty value counts as unset, so the path falls back to a folder below HOME.
  setenv("LESSONARY_HOME", "", 1);
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/";
  EXPECT_EQ(PFHomeDirectory(), PFStandardizedPath(home + "/.local/share/lessonary"));
  setenv("LESSONARY_HOME", saved.c_str(), 1);
}

TEST(PFPathTest, StandardizesLexically) {
  // A ".." removes the component before it. In "a/../../b" the second one has nothing left to
  // remove and stays, giving "../b", whereas at the root it is dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"/a/./b//c/", "/a/b/c"}, {"/a/b/../c", "/a/c"}, {"/../a", "/a"}, {"a/../../b", "../b"},
      {"", "."},                {"/", "/"},           {"./", "."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PFStandardizedPath(in), out) << in;
  EXPECT_EQ(PFPathExtension("/x/Agenda.lessonagenda/"), "lessonagenda");
  EXPECT_EQ(PFPathExtension("/x/.hidden"), "");
  EXPECT_EQ(PFLastPathComponent("/x/y/"), "y");
  EXPECT_EQ(PFPathByDeletingLastPathComponent("/x"), "/");
}

TEST(PFPathTest, SanitizesHostileNamesToOneComponent) {
  // Each slash, control byte or invalid UTF-8 byte becomes one underscore, so the two bytes
  // \xc0\xaf give two. Names that are just "." or ".." are replaced too, as they would name a
  // directory, but other leading dots stay.
  const std::pair<std::string, std::string> cases[] = {
      {"Report.pdf", "Report.pdf"},
      {"Grüße ✓.txt", "Grüße ✓.txt"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"/etc/passwd", "_etc_passwd"},
      {".", "_"},
      {"..", "__"},
      {"", "_"},
      {std::string("a\0b", 3), "a_b"},
      {"line\nbreak\ttab\x7f", "line_break_tab_"},
      {"\xff\xfe bad \xc3", "__ bad _"},
      {"\xc0\xaf overlong slash", "__ overlong slash"},
      {".hidden", ".hidden"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PFSanitizedPathComponent(in), out) << in;

  // Cut to 255 bytes without splitting a character.
  const std::string longName = std::string(254, 'a') + "é";
  // The last letter takes two bytes, making 256 in all. A cut at 255 would leave half of it, so it
  // goes entirely and 254 bytes remain.
  EXPECT_EQ(PFSanitizedPathComponent(longName), std::string(254, 'a'));
}

TEST(PFPathTest, InsideChecksResolveDotDotAndSymbolicLinks) {
  PFFileManager& fm = PFFileManager::defaultManager();
  const std::string root = PFPathByAppendingComponent(fm.homeDirectory(), "inside-test");
  const std::string folder = root + "/folder";
  // The links of an earlier run of this test in the same process go first.
  (void)fm.removeItemAtPath(root);
  ASSERT_TRUE(fm.createDirectoryAtPath(folder + "/sub", true));
  // This link leads to the parent of folder, so folder/escape/file really lies in root. The next
  // one is relative and resolves to folder/sub.
  ASSERT_EQ(::symlink(root.c_str(), (folder + "/escape").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (folder + "/inner").c_str()), 0);

  EXPECT_TRUE(PFPathIsInside(folder + "/sub", folder));
  EXPECT_TRUE(PFPathIsInside(folder + "/not-yet/file", folder));
  EXPECT_TRUE(PFPathIsInside(folder + "/inner/file", folder));
  EXPECT_FALSE(PFPathIsInside(folder, folder));
  EXPECT_FALSE(PFPathIsInside(folder + "/.", folder));
  EXPECT_FALSE(PFPathIsInside(folder + "/sub/../..", folder));
  // Shares its leading text with folder, so a plain prefix comparison would wrongly accept it.
  EXPECT_FALSE(PFPathIsInside(folder + "-sibling/file", folder));
  EXPECT_FALSE(PFPathIsInside(folder + "/escape/file", folder));
  EXPECT_FALSE(PFPathIsInside(root, folder));

  EXPECT_EQ(PFPathByJoiningInside(folder, "sub/a.txt").value(), folder + "/sub/a.txt");
  // The empty string and "." name the folder itself, which does not count as inside; "escape/x"
  // has no ".." and leaves through the link.
  for (const char* hostile : {"../x", "sub/../../x", "/etc/passwd", "escape/x", "", "."}) {
    auto joined = PFPathByJoiningInside(folder, hostile);
    ASSERT_FALSE(joined.ok()) << hostile;
    EXPECT_EQ(joined.error()->domain(), PFPOSIXErrorDomain);
  }
}
