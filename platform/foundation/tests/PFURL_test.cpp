/*
 * Runs PFURL against tables of literal URLs and the results expected for them, from parsing and
 * refusal of bad text through path, query and file URLs to path edits and equality. Text becomes a
 * value through the url helper or URLWithString, and loops then compare the accessors or the
 * edited absoluteString with the table. Expected URLs are written out to the last slash and
 * escape, because a PFURL keeps its text as given and compares by it. Several tests also parse a
 * result again, to show that built URLs obey the parser's own rules.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PFURL.h"

namespace {
// A non-fatal check is used because the function returns a value, where gtest's ASSERT macros
// cannot be used. Text that fails to parse is reported and an empty PFURL is returned, so the
// caller's own checks run on and fail too.
PFURL url(std::string_view text) {
  auto u = PFURL::URLWithString(text);
  EXPECT_TRUE(u.has_value()) << text;
  return u.value_or(PFURL());
}
}  // namespace

TEST(PFURL, ParsesComponents) {
  struct Case {
    std::string text, scheme, host;
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query, fragment;
  };
  const Case cases[] = {
      {"https://example.com", "https", "example.com", {}, "", {}, {}},
      {"https://example.com/", "https", "example.com", {}, "/", {}, {}},
      {"http://example.com:8080/a/b/?x=1#top", "http", "example.com", 8080, "/a/b", "x=1", "top"},
      {"https://user:pw@host.example/p", "https", "host.example", {}, "/p", {}, {}},
      {"http://[::1]:80/x", "http", "::1", 80, "/x", {}, {}},
      {"file:///Users/a%20b/c.txt", "file", "", {}, "/Users/a b/c.txt", {}, {}},
      {"mailto:someone@example.com", "mailto", "", {}, "someone@example.com", {}, {}},
      {"lessonary-app:open?course=7", "lessonary-app", "", {}, "open", "course=7", {}},
      {"http://h?", "http", "h", {}, "", "", {}},
      {"http://h/#", "http", "h", {}, "/", {}, ""},
      {"http://h:/p", "http", "h", {}, "/p", {}, {}},
      {"http://h/%E2%82%AC", "http", "h", {}, "/\xE2\x82\xAC", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PFURL u = url(c.text);
    // The text must come back unchanged, including what no accessor checked here returns, such as
    // "user:pw@", the brackets round "::1" or a trailing slash.
    EXPECT_EQ(u.absoluteString(), c.text);
    EXPECT_EQ(u.scheme(), c.scheme);
    EXPECT_EQ(u.host(), c.host);
    EXPECT_EQ(u.port(), c.port);
    EXPECT_EQ(u.path(), c.path);
    EXPECT_EQ(u.query(), c.query);
    EXPECT_EQ(u.fragment(), c.fragment);
  }
}

TEST(PFURL, RejectsMalformedAndHostileText) {
  // Bad text is refused outright and never repaired by escaping it, so a caller has to encode
  // spaces or non-ASCII bytes before parsing.
  const char* rejected[] = {
      "",
      "example.com/path",          // no scheme
      "1http://x",                 // scheme must start with a letter
      "ht tp://x",
      "http://exa mple.com",       // space
      "http://x/a\nb",             // control characters
      "http://x/\t",
      "http://x/%",                // bad escapes
      "http://x/%4",
      "http://x/%zz",
      "http://x/%00",              // encoded NUL
      "http://x/\xC3\xA9",         // raw non-ASCII
      "http://x/<script>",
      "http://x/a#b#c",
      "http://x:99999/",           // port out of range
      "http://x:8o/",
      "http://[::1/",
      "http://a]b/",
  };
  for (const char* text : rejected) EXPECT_FALSE(PFURL::URLWithString(text).has_value()) << text;
  // A NUL inside the text (not at its end) is refused too.
  EXPECT_FALSE(PFURL::URLWithString(std::string_view("http://x/a\0b", 12)).has_value());
}

TEST(PFURL, PathComponentsAndExtensions) {
  struct Case {
    std::string text;
    std::vector<std::string> components;
    std::string last, extension;
    bool directory;
  };
  // A rooted path starts with the component "/", and doubled slashes add no empty one. Splitting
  // comes before decoding, so "x%2Fy" stays one component, "x/y". The extension follows the last
  // dot: "c.tar.gz" gives "gz", while a leading or a final dot gives none. A trailing slash is
  // what makes a directory.
  const Case cases[] = {
      {"file:///a/b/c.tar.gz", {"/", "a", "b", "c.tar.gz"}, "c.tar.gz", "gz", false},
      {"file:///a/b/", {"/", "a", "b"}, "b", "", true},
      {"file:///", {"/"}, "/", "", true},
      {"file:///a/.hidden", {"/", "a", ".hidden"}, ".hidden", "", false},
      {"file:///a/trailing.", {"/", "a", "trailing."}, "trailing.", "", false},
      {"http://h//x%2Fy", {"/", "x/y"}, "x/y", "", false},
      {"http://h", {}, "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PFURL u = url(c.text);
    EXPECT_EQ(u.pathComponents(), c.components);
    EXPECT_EQ(u.lastPathComponent(), c.last);
    EXPECT_EQ(u.pathExtension(), c.extension);
    EXPECT_EQ(u.hasDirectoryPath(), c.directory);
  }
}

TEST(PFURL, QueryItemsAreDecoded) {
  // The query is split at "&", then at the first "=", and decoded last: "q=a%20b%26c" gives "a
  // b&c", which decoding first would have cut in two. "flag" has no value, "empty=" has an empty
  // one, and the empty piece in "&&" is dropped. A plus sign stays a plus, not a space.
  PFURL u = url("https://h/s?q=a%20b%26c&flag&empty=&=v&&x=1=2&plus=a+b#frag");
  const std::vector<PFURLQueryItem> want = {
      {"q", "a b&c"}, {"flag", std::nullopt}, {"empty", ""}, {"", "v"}, {"x", "1=2"}, {"plus", "a+b"}};
  EXPECT_EQ(u.queryItems(), want);
  EXPECT_TRUE(url("https://h/s").queryItems().empty());
}

TEST(PFURL, AppendedQueryItemsRoundTrip) {
  const std::vector<PFURLQueryItem> items = {
      {"name", "Anna & Bo=1+2 #3 ?"}, {"bare", std::nullopt}, {"sp ace", "\xE2\x82\xAC/x"}};
  // The new query has to go in front of the existing fragment. Within names and values "&", "=",
  // "+", "#" and spaces are escaped, since they could otherwise be read as separators or spaces,
  // while "?" and "/" may stand as they are in a query.
  PFURL u = url("https://h/p#frag").URLByAppendingQueryItems(items);
  EXPECT_EQ(u.absoluteString(),
            "https://h/p?name=Anna%20%26%20Bo%3D1%2B2%20%233%20?&bare&sp%20ace=%E2%82%AC/x#frag");
  EXPECT_EQ(u.queryItems(), items);
  EXPECT_EQ(u.fragment(), "frag");
  EXPECT_EQ(PFURL::URLWithString(u.absoluteString()), u);

  // With a query already present, the new items are joined by "&" instead of a second "?".
  PFURL more = url("https://h/p?a=1").URLByAppendingQueryItems({{"b", "2"}});
  EXPECT_EQ(more.absoluteString(), "https://h/p?a=1&b=2");
}

TEST(PFURL, PercentEncodingRoundTrips) {
  // Letters and "~-._" pass through unescaped; the second argument names further characters to
  // leave alone, such as "/" when a whole path is encoded.
  EXPECT_EQ(PFURL::percentEncode("a b/c?d#e%f~-._"), "a%20b%2Fc%3Fd%23e%25f~-._");
  EXPECT_EQ(PFURL::percentEncode("a b/c", "/"), "a%20b/c");
  // '%' is always encoded, even when asked to keep it, so decoding gives the text back.
  EXPECT_EQ(PFURL::percentEncode("100%", "%"), "100%25");
  // Encoding works on bytes, so 0xFF, which is not valid UTF-8, survives as well. The text "%41"
  // becomes "%2541" and decodes back to "%41"; with its percent sign left bare it would come back
  // as "A".
  for (std::string text : {std::string("plain"), std::string("\xE2\x82\xAC \x01\xFF/?&="), std::string("%41")}) {
    EXPECT_EQ(PFURL::percentDecode(PFURL::percentEncode(text)), text);
  }
  EXPECT_EQ(PFURL::percentDecode("%41%62c"), "Abc");
  // A cut-off escape, a non-hex digit or an encoded NUL fails the whole decode, so no partly
  // decoded text is returned.
  for (const char* bad : {"%", "%4", "%G1", "a%0", "%00"}) EXPECT_EQ(PFURL::percentDecode(bad), std::nullopt) << bad;
}

TEST(PFURL, FileURLsFromPaths) {
  // In a file path "#" and "?" are ordinary characters. They must become %23 and %3F, or the
  // parser would take the rest for a fragment or query.
  PFURL file = PFURL::fileURLWithPath("/tmp/a b/#1?.txt");
  EXPECT_EQ(file.absoluteString(), "file:///tmp/a%20b/%231%3F.txt");
  EXPECT_TRUE(file.isFileURL());
  EXPECT_EQ(file.path(), "/tmp/a b/#1?.txt");
  EXPECT_EQ(file.pathExtension(), "txt");
  EXPECT_FALSE(file.hasDirectoryPath());

  // Passing true marks a directory by one trailing slash, which is not doubled if the path already
  // ends in one. path() leaves it out, so hasDirectoryPath() is the way to tell.
  PFURL dir = PFURL::fileURLWithPath("/tmp/dir", true);
  EXPECT_EQ(dir.absoluteString(), "file:///tmp/dir/");
  EXPECT_EQ(dir.path(), "/tmp/dir");
  EXPECT_TRUE(dir.hasDirectoryPath());
  EXPECT_EQ(PFURL::fileURLWithPath("/tmp/dir/", true).absoluteString(), "file:///tmp/dir/");

  // A relative path is made absolute. Just the leading slash is checked, not the folder it was
  // resolved against.
  EXPECT_TRUE(PFURL::fileURLWithPath("relative/x").path().starts_with("/"));
  // A path with a NUL cannot name a file; it gives no URL at all.
  EXPECT_TRUE(PFURL::fileURLWithPath(std::string_view("/tmp/a\0b", 8)).isEmpty());
  // The scheme is compared without regard to case.
  EXPECT_TRUE(url("FILE:///x").isFileURL());
  EXPECT_FALSE(url("https://h/x").isFileURL());
}

TEST(PFURL, AppendingAndDeleting) {
  struct Case {
    PFURL got;
    std::string want;
  };
  const PFURL base = url("https://h/a/b?q=1#f");
  const PFURL dir = PFURL::fileURLWithPath("/d", true);
  // Edits change the path alone; "?q=1#f" stays behind it. Appending "/abs" to "/d/" gives one
  // slash, not two. A directory keeps its slash after a new extension: "/d/" becomes "/d.bundle/".
  // An extension holding a slash, or one added to the root, leaves the URL unchanged. Deleting the
  // last component leaves the parent as a directory, so "/a/b" becomes "/a/", and the root stays
  // the root.
  const Case cases[] = {
      {base.URLByAppendingPathComponent("c d"), "https://h/a/b/c%20d?q=1#f"},
      {base.URLByAppendingPathComponent("x?y#z", true), "https://h/a/b/x%3Fy%23z/?q=1#f"},
      {dir.URLByAppendingPathComponent("sub/file"), "file:///d/sub/file"},
      {dir.URLByAppendingPathComponent("/abs"), "file:///d/abs"},
      {url("https://h").URLByAppendingPathComponent("x"), "https://h/x"},
      {base.URLByAppendingPathExtension("plist"), "https://h/a/b.plist?q=1#f"},
      {dir.URLByAppendingPathExtension("bundle"), "file:///d.bundle/"},
      {base.URLByAppendingPathExtension("a/b"), "https://h/a/b?q=1#f"},
      {url("file:///").URLByAppendingPathExtension("x"), "file:///"},
      {base.URLByDeletingLastPathComponent(), "https://h/a/?q=1#f"},
      {dir.URLByDeletingLastPathComponent(), "file:///"},
      {url("file:///").URLByDeletingLastPathComponent(), "file:///"},
      {url("file:///a/b.tar.gz").URLByDeletingPathExtension(), "file:///a/b.tar"},
      {url("file:///a.d/b").URLByDeletingPathExtension(), "file:///a.d/b"},
      {url("file:///a/pkg.bundle/").URLByDeletingPathExtension(), "file:///a/pkg/"},
      {url("file:///a/.hidden").URLByDeletingPathExtension(), "file:///a/.hidden"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got.absoluteString(), c.want);

  // The name holds a non-ASCII letter, a space and "#". It must read back decoded, and the
  // resulting text must parse to an equal URL.
  const PFURL appended = dir.URLByAppendingPathComponent("caf\xC3\xA9 #1");
  EXPECT_EQ(appended.lastPathComponent(), "caf\xC3\xA9 #1");
  EXPECT_EQ(PFURL::URLWithString(appended.absoluteString()), appended);
  EXPECT_TRUE(dir.URLByAppendingPathComponent(std::string_view("a\0b", 3)).isEmpty());
}

TEST(PFURL, StandardizingResolvesDotSegments) {
  struct Case {
    std::string text, want;
  };
  // A ".." removes the component before it: in "/a/./b/../c" it takes out "b", leaving "/a/c". At
  // the root it has nothing to remove and is dropped. A final dot segment leaves a trailing slash,
  // because it names a directory. Dots in the query or fragment, and in a path with no leading
  // slash such as mailto's, are not touched.
  const Case cases[] = {
      {"file:///a/./b/../c", "file:///a/c"},
      {"file:///a/b/..", "file:///a/"},
      {"file:///a/b/.", "file:///a/b/"},
      {"file:///../../etc/passwd", "file:///etc/passwd"},
      {"file:///a/%2E%2E/%2e/b", "file:///b"},  // encoded dots are dots
      {"https://h/a/../b?x=../y#..", "https://h/b?x=../y#.."},
      {"file:///a..b/c.", "file:///a..b/c."},
      {"mailto:a/../b", "mailto:a/../b"},
  };
  for (const auto& c : cases) EXPECT_EQ(url(c.text).URLByStandardizingPath().absoluteString(), c.want) << c.text;
}

TEST(PFURL, EqualityIsByAbsoluteString) {
  EXPECT_EQ(url("https://h/a"), url("https://h/a"));
  // Both have the path() "/a"; the trailing slash alone makes them differ.
  EXPECT_NE(url("https://h/a"), url("https://h/a/"));
  EXPECT_NE(url("https://h/a%20b"), url("https://h/a%20B"));
  EXPECT_EQ(PFURL::fileURLWithPath("/x y"), url("file:///x%20y"));
}
