#include "platform/lessonarykit/vsm/LSKVSMRosterFile.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/PFJSON.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/vsm/tests/LSKVSMRosterFixture.h"

using namespace lsk_vsm_test;

namespace {

PFValue schoolDocument() {
  PFErrorRef error;
  auto document = PFJSON::parse(std::string_view(kSchoolJSON), 0, &error);
  EXPECT_TRUE(document) << PFVerboseDescription(error);
  return *document;
}

PFValue& at(PFValue& v, std::string_view key, std::size_t index) { return (*v[key].arrayValue())[index]; }

}  // namespace

TEST(LSKVSMRosterFile, ReadsTheSchoolWithEveryReferenceResolved) {
  PFTestHome home;
  auto path = LSKVSMRosterFile::defaultPath();
  EXPECT_EQ(path, home.path() + "/Library/SchoolDirectory/roster.json");
  writeText(path, kSchoolJSON);

  auto result = LSKVSMRosterFile::readAtPath(path);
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
  EXPECT_TRUE(algebra.isEditable());
  ASSERT_TRUE(algebra.location());
  EXPECT_EQ(algebra.location()->name(), "North Campus");
  ASSERT_EQ(algebra.users().size(), 1u);
  EXPECT_EQ(algebra.users()[0]->nameComponents()->fullName(), "Grace Hopper");
  ASSERT_EQ(algebra.trustedUsers().size(), 2u);
  EXPECT_EQ(algebra.trustedUsers()[0]->identifier(), "s-1");
  EXPECT_EQ(algebra.trustedUsers()[1]->identifier(), "s-3");
  EXPECT_FALSE(roster.courses()[1]->isEditable());
  EXPECT_EQ(roster.courseWithIdentifier("c-locked"), roster.courses()[1]);

  // The same person object everywhere the file names them.
  EXPECT_EQ(algebra.users()[0], roster.user());
  EXPECT_EQ(contents.users.size(), 7u);
  EXPECT_FALSE(contents.locations[1]->canManage());
}

TEST(LSKVSMRosterFile, NoFileIsNoRosterAndNoError) {
  PFTestHome home;
  auto result = LSKVSMRosterFile::readAtPath(LSKVSMRosterFile::defaultPath());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), nullptr);
}

TEST(LSKVSMRosterFile, MalformedFilesAreErrorsNamingTheField) {
  struct Case {
    const char* name;
    std::function<void(PFValue&)> change;
    const char* field;
  };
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
    SCOPED_TRACE(c.name);
    PFValue document = schoolDocument();
    c.change(document);
    auto result = LSKVSMRosterFile::contentsFromDocument(document);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidParameter));
    EXPECT_EQ(result.error()->userInfoValue(kLSKInvalidParameterErrorKey), PFValue(c.field));
  }
}

TEST(LSKVSMRosterFile, UnreadableTextIsAnErrorWithThePath) {
  PFTestHome home;
  auto path = LSKVSMRosterFile::defaultPath();
  for (const char* text : {"", "{", "{\"version\": 1,}", "\xff\xfe{}", "[1, 2"}) {
    SCOPED_TRACE(text);
    writeText(path, text);
    auto result = LSKVSMRosterFile::readAtPath(path);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error()->code(), LSKErrorInvalidParameter);
    EXPECT_EQ(result.error()->userInfoValue(PFFilePathErrorKey), PFValue(path));
  }
}

TEST(LSKVSMRosterFile, CertificatesAreReadAsDER) {
  PFValue document = schoolDocument();
  at(document, "users", 2)["certificates"] = PFValue::array({kCertificateA, kCertificateB});
  auto result = LSKVSMRosterFile::contentsFromDocument(document);
  ASSERT_TRUE(result.ok()) << result.error()->verboseDescription();
  auto certificates = result.value()->usersByIdentifier.at("s-1")->certificates();
  ASSERT_EQ(certificates.size(), 2u);
  EXPECT_TRUE(LSKVSMRosterFile::isCertificateData(certificates[0]));
  // A certificate with bytes after it is not one certificate.
  auto padded = certificates[0];
  padded.push_back(0);
  EXPECT_FALSE(LSKVSMRosterFile::isCertificateData(padded));
}
