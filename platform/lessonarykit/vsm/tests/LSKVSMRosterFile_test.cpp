/*
 * Checks how a roster document becomes people, sites and classes, and how a bad one is turned
 * down. Some tests write text to the default path and read it back from disk; the others parse the
 * fixture's school, change one place in memory and hand the document straight to
 * `contentsFromDocument`. A rejected document is judged by the field path in its error, an
 * accepted one by the values in its contents. Tests that use the disk create a `PFTestHome` before
 * anything else, because the default path lies inside it.
 */
#include "platform/lessonarykit/vsm/LSKVSMRosterFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/vsm/tests/LSKVSMRosterFixture.h"

using namespace lsk_vsm_test;

namespace {

// Parses the text anew on each call, so a case can edit its copy without touching the next case.
PFValue schoolDocument() {
  PFErrorRef error;
  auto document = PFJSON::parse(std::string_view(kSchoolJSON), 0, &error);
  EXPECT_TRUE(document) << PFVerboseDescription(error);
  return *document;
}

// Returns a reference into the document itself, so assigning through it edits the roster in place.
// `key` must hold an array with more than `index` elements.
PFValue& at(PFValue& v, std::string_view key, std::size_t index) { return (*v[key].arrayValue())[index]; }

}  // namespace

TEST(LSKVSMRosterFile, ReadsTheSchoolWithEveryReferenceResolved) {
  PFTestHome home;
  auto path = LSKVSMRosterFile::defaultPath();
  EXPECT_EQ(path, home.path() + "/Library/SchoolDirectory/roster.json");
  writeText(path, kSchoolJSON);

  auto result = LSKVSMRosterFile::readAtPath(path);
  // Stops the test here on failure, because the lines below dereference the value.
  ASSERT_TRUE(result.ok()) << result.error()->verboseDescription();
  const auto& contents = *result.value();
  const auto& roster = *contents.roster;
  EXPECT_EQ(roster.organization()->name(), "Hillside School");
  EXPECT_EQ(roster.organization()->UUID().UUIDString(), "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8");
  ASSERT_TRUE(roster.user());
  EXPECT_EQ(roster.user()->identifier(), "t-1");
  EXPECT_EQ(roster.user()->vorelID(), "ghopper@hillside.example");

  ASSERT_EQ(roster.courses().size(), 2u);
  const auto& algebra = *roster.courses()[0];
  EXPECT_EQ(algebra.identifier(), "c-1");
  EXPECT_EQ(algebra.name(), "Algebra");
  EXPECT_EQ(algebra.color(), 3u);
  EXPECT_EQ(algebra.mascot(), 7u);
  // The Algebra entry has no "editable" key, so a class is editable unless the file says
  // otherwise, as it does for "c-locked".
  EXPECT_TRUE(algebra.isEditable());
  ASSERT_TRUE(algebra.location());
  EXPECT_EQ(algebra.location()->name(), "North Campus");
  // `users()` answers the class's "teachers" and `trustedUsers()` its "students", here "s-1" and
  // "s-3" in file order.
  ASSERT_EQ(algebra.users().size(), 1u);
  EXPECT_EQ(algebra.users()[0]->nameComponents()->fullName(), "Grace Hopper");
  ASSERT_EQ(algebra.trustedUsers().size(), 2u);
  EXPECT_EQ(algebra.trustedUsers()[0]->identifier(), "s-1");
  EXPECT_EQ(algebra.trustedUsers()[1]->identifier(), "s-3");
  EXPECT_FALSE(roster.courses()[1]->isEditable());
  EXPECT_EQ(roster.courseWithIdentifier("c-locked"), roster.courses()[1]);

  // The same person object everywhere the file names them.
  EXPECT_EQ(algebra.users()[0], roster.user());
  // Two teachers and five students: people who belong to no class, such as "t-2" and "s-2", are
  // kept too.
  EXPECT_EQ(contents.users.size(), 7u);
  // The south site has no "manage" key. A missing one means false here, the opposite of a missing
  // "editable" on a class.
  EXPECT_FALSE(contents.locations[1]->canManage());
}

TEST(LSKVSMRosterFile, NoFileIsNoRosterAndNoError) {
  PFTestHome home;
  auto result = LSKVSMRosterFile::readAtPath(LSKVSMRosterFile::defaultPath());
  ASSERT_TRUE(result.ok());
  // Success with a null value, so a caller has to test the value as well as `ok()` before using
  // the roster.
  EXPECT_EQ(result.value(), nullptr);
}

TEST(LSKVSMRosterFile, MalformedFilesAreErrorsNamingTheField) {
  // `change` spoils one place in a valid document, and `field` is the path the error must then
  // name, with indexes counted from zero.
  struct Case {
    const char* name;
    std::function<void(PFValue&)> change;
    const char* field;
  };
  // A duplicate is reported at its second appearance: giving users[3] the identifier "s-1", which
  // users[2] already has, names "users[3].identifier". An unknown reference is reported where it
  // is used, so "s-99" gives "courses[0].students[1]". The order of checks matters as well.
  // Renaming the second site to "north" also leaves "south" unresolved for some people, yet the
  // error names the site, so locations are checked before users; likewise users before courses. A
  // name with nothing left after cleaning fails like a missing one.
  const Case cases[] = {
      {"top level is an array", [](PFValue& d) { d = PFValue::array({1}); }, "roster"},
      {"no version", [](PFValue& d) { d.dictionaryValue()->erase("version"); }, "version"},
      {"a later version", [](PFValue& d) { d["version"] = 2; }, "version"},
      {"version as text", [](PFValue& d) { d["version"] = "1"; }, "version"},
      {"no organization", [](PFValue& d) { d.dictionaryValue()->erase("organization"); }, "organization"},
      {"organization UUID is no UUID", [](PFValue& d) { d["organization"]["uuid"] = "nope"; }, "organization.uuid"},
      {"locations is an object", [](PFValue& d) { d["locations"] = PFValue::dictionary({}); }, "locations"},
      {"two sites with one identifier", [](PFValue& d) { at(d, "locations", 1)["identifier"] = "north"; },
       "locations[1].identifier"},
      {"a person without identifier", [](PFValue& d) { at(d, "users", 2).dictionaryValue()->erase("identifier"); },
       "users[2].identifier"},
      {"a person listed twice", [](PFValue& d) { at(d, "users", 3)["identifier"] = "s-1"; }, "users[3].identifier"},
      {"an unknown role", [](PFValue& d) { at(d, "users", 2)["roles"] = PFValue::array({"student", "janitor"}); },
       "users[2].roles[1]"},
      {"a person at an unknown site", [](PFValue& d) { at(d, "users", 0)["locations"] = PFValue::array({"west"}); },
       "users[0].locations[0]"},
      {"a certificate that is no base64",
       [](PFValue& d) { at(d, "users", 2)["certificates"] = PFValue::array({"***"}); }, "users[2].certificates[0]"},
      {"a certificate that is no certificate",
       [](PFValue& d) { at(d, "users", 2)["certificates"] = PFValue::array({"aGVsbG8="}); },
       "users[2].certificates[0]"},
      {"a signed-in user who is not listed", [](PFValue& d) { d["user"] = "t-9"; }, "user"},
      {"a class without name", [](PFValue& d) { at(d, "courses", 0).dictionaryValue()->erase("name"); },
       "courses[0].name"},
      {"a class named only by format characters",
       [](PFValue& d) { at(d, "courses", 0)["name"] = "\u200B\u202E\u2066"; }, "courses[0].name"},
      {"a school named only by an escape sequence", [](PFValue& d) { d["organization"]["name"] = "\x1b[2J"; },
       "organization.name"},
      {"a negative colour", [](PFValue& d) { at(d, "courses", 0)["color"] = -1; }, "courses[0].color"},
      {"a fractional mascot", [](PFValue& d) { at(d, "courses", 0)["mascot"] = 1.5; }, "courses[0].mascot"},
      {"editable as a number", [](PFValue& d) { at(d, "courses", 0)["editable"] = 1; }, "courses[0].editable"},
      {"a class at an unknown site", [](PFValue& d) { at(d, "courses", 0)["location"] = "west"; },
       "courses[0].location"},
      {"a student who is not listed",
       [](PFValue& d) { at(d, "courses", 0)["students"] = PFValue::array({"s-1", "s-99"}); },
       "courses[0].students[1]"},
      {"a teacher listed twice", [](PFValue& d) { at(d, "courses", 0)["teachers"] = PFValue::array({"t-1", "t-1"}); },
       "courses[0].teachers[1]"},
      {"two classes with one identifier", [](PFValue& d) { at(d, "courses", 1)["identifier"] = "c-1"; },
       "courses[1].identifier"},
  };
  for (const auto& c : cases) {
    // Puts the case's name into any failure message, since all cases share the same assertions.
    SCOPED_TRACE(c.name);
    PFValue document = schoolDocument();
    c.change(document);
    auto result = LSKVSMRosterFile::contentsFromDocument(document);
    // Ends the whole test, not just this case, because the next lines need an error to inspect.
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidParameter));
    EXPECT_EQ(result.error()->userInfoValue(kLSKInvalidParameterErrorKey), PFValue(c.field));
  }
}

// The school's export is outside text: every name the directory shows is
// cleaned as the file is read, before a search, a picker row or a class
// record holds it. Identifiers are kept as written.
TEST(LSKVSMRosterFile, NamesAreCleanedAndBoundedAsTheFileIsRead) {
  using Contents = LSKVSMRosterContents;
  // 1,048,576 characters, far more than a name may keep. The expected result is one character less
  // than the maximum plus an ellipsis, so the cut name, ellipsis included, is exactly as long as
  // the limit. It is declared ahead of the cases because a lambda there captures it by reference.
  const std::string megabyte(1u << 20, 'x');
  struct Case {
    const char* name;
    std::function<void(PFValue&)> change;
    std::function<std::optional<std::string>(const Contents&)> read;
    std::string shown;
  };
  // Looks up "s-1", the person at users[2], which is the entry the cases below edit.
  auto student = [](const Contents& c) { return c.usersByIdentifier.at("s-1"); };
  // What is removed and what is replaced differ. Format characters vanish without a gap, so
  // "Hill", an override and "side" join into "Hillside", while a line break or tab becomes a
  // space, as in "North Campus". An escape sequence goes together with its payload: the title
  // "owned" disappears and only "Lovelace" stays. Dropping an override does not reorder the
  // letters after it, hence "adagro.elpmaxe@".
  const Case cases[] = {
      {"a school name with an override and a zero-width space",
       [](PFValue& d) { d["organization"]["name"] = "Hill\u202Eside\u200B School"; },
       [](const Contents& c) { return c.roster->organization()->name(); }, "Hillside School"},
      {"a site name with a line break and a screen-clearing sequence",
       [](PFValue& d) { at(d, "locations", 0)["name"] = "North\nCampus\x1b[2J"; },
       [](const Contents& c) { return c.locations[0]->name(); }, "North Campus"},
      {"a given name with marks and an isolate",
       [](PFValue& d) { at(d, "users", 2)["givenName"] = "\u200EA\u200Fda\u2066"; },
       [&](const Contents& c) { return student(c)->nameComponents()->givenName(); }, "Ada"},
      {"a family name after a title-setting sequence",
       [](PFValue& d) { at(d, "users", 2)["familyName"] = "\x1b]0;owned\x07Lovelace"; },
       [&](const Contents& c) { return student(c)->nameComponents()->familyName(); }, "Lovelace"},
      {"the full name is made of the cleaned parts",
       [](PFValue& d) { at(d, "users", 2)["familyName"] = "Love\u202Elace\u0007"; },
       [&](const Contents& c) { return student(c)->nameComponents()->fullName(); }, "Ada Lovelace"},
      {"a phonetic name with a soft hyphen and tag characters",
       [](PFValue& d) { at(d, "users", 2)["phoneticGivenName"] = "a\u00ADda\U000E0041"; },
       [&](const Contents& c) { return student(c)->nameComponents()->phoneticGivenName(); }, "ada"},
      {"an account name with an override",
       [](PFValue& d) { at(d, "users", 2)["vorelID"] = "ada\u202Egro.elpmaxe@"; },
       [&](const Contents& c) { return student(c)->vorelID(); }, "adagro.elpmaxe@"},
      {"a name of a megabyte", [&](PFValue& d) { at(d, "users", 2)["familyName"] = megabyte; },
       [&](const Contents& c) { return student(c)->nameComponents()->familyName(); },
       std::string(PFMaximumOutsideNameCharacters - 1, 'x') + "\u2026"},
      {"a class name with a tab and a bell",
       [](PFValue& d) { at(d, "courses", 0)["name"] = "\u0007Algebra\t2"; },
       [](const Contents& c) { return c.roster->courses()[0]->name(); }, "Algebra 2"},
      // What real names need stays: combining marks, other scripts, an emoji
      // sequence with its joiner, a joiner after a virama.
      {"a name with a combining mark", [](PFValue& d) { at(d, "users", 2)["givenName"] = "Zoe\u0308"; },
       [&](const Contents& c) { return student(c)->nameComponents()->givenName(); }, "Zoe\u0308"},
      {"a family name in another script", [](PFValue& d) { at(d, "users", 2)["familyName"] = "\u5F20\u4F1F"; },
       [&](const Contents& c) { return student(c)->nameComponents()->familyName(); }, "\u5F20\u4F1F"},
      {"an emoji sequence in a class name",
       [](PFValue& d) { at(d, "courses", 0)["name"] = "Algebra \U0001F469\u200D\U0001F3EB"; },
       [](const Contents& c) { return c.roster->courses()[0]->name(); }, "Algebra \U0001F469\u200D\U0001F3EB"},
      {"a joiner after a virama", [](PFValue& d) { at(d, "users", 2)["givenName"] = "\u0915\u094D\u200D\u0937"; },
       [&](const Contents& c) { return student(c)->nameComponents()->givenName(); }, "\u0915\u094D\u200D\u0937"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PFValue document = schoolDocument();
    // Each change still leaves a usable name, so the document must be accepted, unlike the names
    // in the malformed cases that clean down to nothing.
    c.change(document);
    auto result = LSKVSMRosterFile::contentsFromDocument(document);
    ASSERT_TRUE(result.ok()) << result.error()->verboseDescription();
    EXPECT_EQ(c.read(*result.value()), std::optional<std::string>(c.shown));
    EXPECT_EQ(result.value()->usersByIdentifier.count("s-1"), 1u) << "identifiers stay as written";
  }
}

TEST(LSKVSMRosterFile, UnreadableTextIsAnErrorWithThePath) {
  PFTestHome home;
  auto path = LSKVSMRosterFile::defaultPath();
  // These files exist but do not parse, among them one with a trailing comma and one starting with
  // bytes that are not UTF-8. Unlike an absent file, each is an error, and it carries the file's
  // path since there is no field to name.
  for (const char* text : {"", "{", "{\"version\": 1,}", "\xff\xfe{}", "[1, 2"}) {
    SCOPED_TRACE(text);
    // Replaces the previous text completely, so nothing of an earlier, longer one is left to
    // parse.
    writeText(path, text);
    auto result = LSKVSMRosterFile::readAtPath(path);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error()->code(), LSKErrorInvalidParameter);
    EXPECT_EQ(result.error()->userInfoValue(PFFilePathErrorKey), PFValue(path));
  }
}

TEST(LSKVSMRosterFile, CertificatesAreReadAsDER) {
  PFValue document = schoolDocument();
  // users[2] is "s-1", the person looked up below. The document holds base64 text, while
  // `certificates()` answers the decoded bytes.
  at(document, "users", 2)["certificates"] = PFValue::array({kCertificateA, kCertificateB});
  auto result = LSKVSMRosterFile::contentsFromDocument(document);
  ASSERT_TRUE(result.ok()) << result.error()->verboseDescription();
  auto certificates = result.value()->usersByIdentifier.at("s-1")->certificates();
  ASSERT_EQ(certificates.size(), 2u);
  EXPECT_TRUE(LSKVSMRosterFile::isCertificateData(certificates[0]));
  // A certificate with bytes after it is not one certificate.
  auto padded = certificates[0];
  // One extra zero byte after a valid certificate must make the check fail, so the check has to
  // account for the full length and not just a readable beginning.
  padded.push_back(0);
  EXPECT_FALSE(LSKVSMRosterFile::isCertificateData(padded));
}
