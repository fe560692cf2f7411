// Credential access sessions: keychain items kept by persistent ID, the
// directory class's identity read again once expired, and certificates the
// daemon learns reaching the live directory sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKPersistentIDBackedCredentialAccessSession.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogController.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/storage/MXKInMemoryObjectStore.h"
#include "MentorixKit/protocol/MXKVSMCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKVSMCredentialAccessSessionProvider.h"
#include "MentorixKit/catalog/tests/MXKFakeRosterProvider.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"

using namespace mxk_daemon_test;

namespace {

using Certificates = MXKCredentialAccessSession::Certificates;

// Keeps the order of the list, so comparing the result with a fixed vector checks the order too.
// Callers that do not care about order sort it first.
std::vector<std::string> fingerprintsOf(const Certificates& certificates) {
  std::vector<std::string> fingerprints;
  for (const auto& certificate : certificates) fingerprints.push_back(certificate->fingerprint());
  return fingerprints;
}

// Answers from plain members, so a test changes what the session sees by assigning to them between
// two reads. The course argument is ignored: one delegate stands for one course. The session is
// given a raw pointer, so the delegate has to be declared before the session and outlive it.
class KeychainDelegate : public MXKPersistentIDBackedCredentialAccessSessionDelegate {
 public:
  std::optional<PFData> active, staged;
  // Unset means the course is unknown, which is not the same as an empty set: the session passes
  // the difference on by returning no collection at all.
  std::optional<MXKPersistentIDSet> all;
  std::map<std::string, MXKPersistentIDSet> byStudent;

  std::optional<PFData> credentialAccessSessionMentorixActiveIdentityPersistentIDForCourseWithIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession*, const FWFControlGroupIdentifier&) override {
    return active;
  }
  std::optional<PFData> credentialAccessSessionMentorixStagedIdentityPersistentIDForCourseWithIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession*, const FWFControlGroupIdentifier&) override {
    return staged;
  }
  std::optional<MXKPersistentIDSet> credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession*, const FWFControlGroupIdentifier&) override {
    return all;
  }
  MXKPersistentIDSet credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession*, const FWFControlGroupIdentifier&,
      const std::string& studentIdentifier) override {
    // Looks up with find so that asking about an unknown student adds no entry. This answer is not
    // optional, so an unknown student and one without certificates look alike.
    auto it = byStudent.find(studentIdentifier);
    return it == byStudent.end() ? MXKPersistentIDSet() : it->second;
  }
};

class CredentialSessionTest : public ::testing::Test {
 protected:
  // Runs before each test body but after the fixture's members are constructed, so the course
  // identifier, and the roster in the derived fixture, already exist when the primitives are
  // installed.
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }
  // Comes from the same shared provider that makeIdentity uses, so the tests add and remove items
  // in the keychain they also make identities with.
  LSKKeychainRef keychain() const { return LSKKeychainProvider::sharedProvider().keychain(); }
  // Stores a newly made identity and returns its persistent ID. ASSERT cannot be used in a
  // function that returns a value, so a failed add is recorded with EXPECT and yields empty data,
  // which avoids reading an empty optional.
  PFData addIdentity(const std::string& name) {
    auto id = keychain()->addIdentityToAccessGroup(*makeIdentity(name), "com.vorel.lessonary");
    EXPECT_TRUE(id);
    return id.value_or(PFData());
  }
  // Adds just the certificate of a newly made identity to the access group; the identity itself is
  // not added there.
  PFData addCertificate(const std::string& name) {
    auto id = keychain()->addCertificateToAccessGroup(*makeIdentity(name)->certificate(), "com.vorel.lessonary");
    EXPECT_TRUE(id);
    return id.value_or(PFData());
  }
  FWFControlGroupIdentifierRef course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 3);
};

TEST_F(CredentialSessionTest, KeychainSessionAsksForIDsEachTimeAndKeepsTheItemsBehindThem) {
  // The rule under test has two halves. The delegate is asked for the ID on each read, so a
  // changed ID takes effect at once; the item behind an ID is cached, so an unchanged ID no longer
  // needs the keychain.
  KeychainDelegate delegate;
  MXKPersistentIDBackedCredentialAccessSession session(course, &delegate);
  // No persistent IDs: nothing, and no collection for an unknown course.
  EXPECT_EQ(session.mentorixActiveIdentity(), nullptr);
  EXPECT_EQ(session.mentorixActiveIdentityFingerprint(), std::nullopt);
  EXPECT_EQ(session.mentorixStagedIdentity(), nullptr);
  EXPECT_EQ(session.studentCertificates(), std::nullopt);
  EXPECT_TRUE(session.certificatesForStudentWithIdentifier("s1").empty());

  delegate.active = addIdentity("leader: t");
  auto identity = session.mentorixActiveIdentity();
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(session.mentorixActiveIdentityFingerprint(), identity->certificate()->fingerprint());
  // Once read, the identity and its fingerprint are kept: the keychain is not asked again.
  ASSERT_TRUE(keychain()->removeItemWithPersistentID(*delegate.active));
  // Compares references, so this has to be the very object returned before, not an equal one read
  // again.
  EXPECT_EQ(session.mentorixActiveIdentity(), identity);
  EXPECT_EQ(session.mentorixActiveIdentityFingerprint(), identity->certificate()->fingerprint());

  // A rotation brings a new persistent ID, and with it the new identity.
  delegate.active = addIdentity("leader: t");
  auto rotated = session.mentorixActiveIdentity();
  ASSERT_NE(rotated, nullptr);
  // Both identities carry the same common name, so the fingerprint is what tells the rotated one
  // from the first.
  EXPECT_NE(rotated->certificate()->fingerprint(), identity->certificate()->fingerprint());

  // An ID the keychain does not know answers nothing and is not kept.
  delegate.staged = PFData{9, 9, 9};
  EXPECT_EQ(session.mentorixStagedIdentity(), nullptr);
  EXPECT_EQ(session.mentorixStagedIdentityFingerprint(), std::nullopt);
}

// The class's certificates are made once for each state of the catalog (the
// hub asks on every connection) and follow every change of its anchors and
// courses.
TEST_F(CredentialSessionTest, CatalogSessionFollowsEveryChangeOfTheClassCertificates) {
  MXKCourseCatalog catalog(course->organizationUUID(), "adhoc.");
  catalog.upsertCourse(std::make_shared<MXKCourse>(course, "adhoc."));
  // The catalog itself acts as the session's delegate here, so changes made to the catalog reach
  // the session without any call on the session.
  MXKPersistentIDBackedCredentialAccessSession session(course, &catalog);
  const PFData a = addCertificate("member: a"), b = addCertificate("member: b");
  const std::string fa = keychain()->certificateWithPersistentID(a)->fingerprint();
  const std::string fb = keychain()->certificateWithPersistentID(b)->fingerprint();
  // Keeps nullopt, for a course that is not in the catalog, apart from an empty list, for a course
  // without certificates. Sorting removes the order from the comparison; the expected pair is
  // sorted the same way because the fingerprints differ from run to run and either may come first.
  auto sorted = [&] {
    auto certificates = session.studentCertificates();
    std::optional<std::vector<std::string>> fingerprints;
    if (certificates) fingerprints = fingerprintsOf(*certificates);
    if (fingerprints) std::sort(fingerprints->begin(), fingerprints->end());
    return fingerprints;
  };
  auto both = std::vector<std::string>{fa, fb};
  std::sort(both.begin(), both.end());

  catalog.addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(a, "s1", course);
  EXPECT_EQ(sorted(), std::vector<std::string>{fa});
  // Taken after one read and compared after another. The version stands for the state of the
  // contents, so a read that moved it would look like a change and defeat keeping the list.
  const auto version = catalog.studentCertificatesVersion();
  EXPECT_EQ(sorted(), std::vector<std::string>{fa});
  EXPECT_EQ(catalog.studentCertificatesVersion(), version) << "reading changes nothing";
  catalog.addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(b, "s2", course);
  EXPECT_EQ(sorted(), both);
  // An empty set takes away what s1 had, leaving the certificate of s2. A read follows each change
  // in this sequence, so a list kept from the state before would be caught at the next step.
  catalog.setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier({}, "s1", course);
  EXPECT_EQ(sorted(), std::vector<std::string>{fb});
  catalog.removeCourse(std::make_shared<MXKCourse>(course, "adhoc."));
  EXPECT_EQ(sorted(), std::nullopt) << "a course no longer there has none";
  // The course returns without its old anchors: removing it dropped the certificate of s2 as well,
  // so the list is now empty but present.
  catalog.upsertCourse(std::make_shared<MXKCourse>(course, "adhoc."));
  EXPECT_EQ(sorted(), std::vector<std::string>{});
  // Certificates can also be set for the catalog as a whole, naming neither student nor course;
  // the course then reports them although it has no anchors of its own.
  catalog.setStudentCertificatePersistentIDs(std::vector<PFData>{a});
  EXPECT_EQ(sorted(), std::vector<std::string>{fa});

  // Another catalog's contents taken in are another state.
  MXKCourseCatalog other(course->organizationUUID(), "adhoc.");
  other.upsertCourse(std::make_shared<MXKCourse>(course, "adhoc."));
  other.addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(b, "s2", course);
  // The contents are replaced, not merged: the list goes from a alone to b alone.
  catalog.takeContentsOf(std::move(other));
  EXPECT_EQ(sorted(), std::vector<std::string>{fb});
  // Two new catalogs with the same arguments must still differ in version. If the numbers began
  // alike in each catalog, contents taken over from another one could carry a version the session
  // had already seen, and it would go on serving the old list.
  EXPECT_NE(MXKCourseCatalog(course->organizationUUID(), "x.").studentCertificatesVersion(),
            MXKCourseCatalog(course->organizationUUID(), "x.").studentCertificatesVersion());
}

TEST_F(CredentialSessionTest, KeychainSessionSkipsUnknownCertificatesAndReadsEachOnce) {
  KeychainDelegate delegate;
  MXKPersistentIDBackedCredentialAccessSession session(course, &delegate);
  const PFData first = addCertificate("member: a"), second = addCertificate("member: b");
  // The middle ID belongs to no keychain item, so three IDs have to give two certificates.
  delegate.all = MXKPersistentIDSet{first, PFData{1, 2, 3}, second};
  delegate.byStudent["s1"] = {second, PFData{4}};

  auto all = session.studentCertificates();
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u) << "the unknown ID is skipped";
  // In the order of the delegate's IDs.
  std::vector<std::string> expected;
  // The set decides its own iteration order, so the expected list is built by walking that same
  // set, not by assuming first comes before second.
  for (const PFData& id : *delegate.all)
    if (auto certificate = keychain()->certificateWithPersistentID(id)) expected.push_back(certificate->fingerprint());
  EXPECT_EQ(fingerprintsOf(*all), expected);

  // Read before the removal below, because afterwards the keychain can no longer supply it.
  const std::string secondFingerprint = keychain()->certificateWithPersistentID(second)->fingerprint();
  ASSERT_TRUE(keychain()->removeItemWithPersistentID(second));
  // The certificate was first read through the list for the whole class and is now served to the
  // query for one student, so both share what was read by persistent ID. The unknown ID in this
  // student's set is skipped, which leaves one.
  auto mine = session.certificatesForStudentWithIdentifier("s1");
  ASSERT_EQ(mine.size(), 1u) << "a certificate read once is kept";
  EXPECT_EQ(mine[0]->fingerprint(), secondFingerprint);
}

class DirectorySessionTest : public CredentialSessionTest {
 protected:
  // Shared with the sessions under test, so assigning to its members changes what their next
  // directory read returns, and its counter shows whether a read took place.
  std::shared_ptr<FakeRosterProvider> roster = std::make_shared<FakeRosterProvider>();
  // The fake's class identifier, as the session looks it up without a resolver.
  FWFControlGroupIdentifierRef directoryCourse() {
    // Writes the identifier's string into the roster so that a lookup by that string finds the
    // class; call it before a session reads the roster. Organization and group are the same on
    // each call within a test, so calling it again does not cut off a session made earlier.
    auto identifier = std::make_shared<FWFControlGroupIdentifier>(roster->organization, 7);
    roster->classIdentifier = identifier->stringValue();
    return identifier;
  }
  PFData certificateData(const std::string& name) { return makeIdentity(name)->certificate()->dataRepresentation(); }
};

TEST_F(DirectorySessionTest, IdentityIsKeptUntilItsCertificateEnds) {
  MXKVSMCredentialAccessSession session(directoryCourse(), roster);
  EXPECT_EQ(session.mentorixActiveIdentity(), nullptr) << "the class has no identity yet";
  roster->classIdentity = makeIdentity("leader: vsm");
  auto identity = session.mentorixActiveIdentity();
  ASSERT_EQ(identity, roster->classIdentity) << "a missing identity is looked for again";
  EXPECT_EQ(session.mentorixActiveIdentityFingerprint(), identity->certificate()->fingerprint());
  EXPECT_EQ(session.mentorixActiveIdentityExpirationDate(), identity->certificate()->validityDateInterval().endDate());

  // A valid identity is kept even when the directory has a new one.
  roster->classIdentity = makeIdentity("leader: vsm");
  // Expects the first object, not its replacement: while the certificate is valid, the session
  // does not take over what the directory now holds.
  EXPECT_EQ(session.mentorixActiveIdentity(), identity);
  // The directory never stages a successor.
  EXPECT_EQ(session.mentorixStagedIdentity(), nullptr);
  EXPECT_EQ(session.mentorixStagedIdentityFingerprint(), std::nullopt);

  // An expired one is read again on every request.
  MXKVSMCredentialAccessSession expiring(directoryCourse(), roster);
  // The validity starts two days ago and lasts one day, so it ended a day ago: -172800 + 86400 =
  // -86400 seconds from now.
  roster->classIdentity = makeIdentity("leader: old", -2 * 86400.0, 86400.0);
  // With nothing newer in the directory, the expired identity is still handed out; expiry leads to
  // another read, not to a null answer.
  ASSERT_NE(expiring.mentorixActiveIdentity(), nullptr);
  auto renewed = makeIdentity("leader: new");
  roster->classIdentity = renewed;
  EXPECT_EQ(expiring.mentorixActiveIdentity(), renewed);
  EXPECT_EQ(expiring.mentorixActiveIdentityFingerprint(), renewed->certificate()->fingerprint());
}

TEST_F(DirectorySessionTest, LearnedCertificatesReachOnlyTheListsAlreadyRead) {
  auto course = directoryCourse();
  const PFData a = certificateData("member: a"), b = certificateData("member: b");
  roster->students = {{"s1", {a}}, {"s2", {b}}};
  MXKVSMCredentialAccessSessionProvider provider(roster);
  auto read = provider.credentialAccessSessionForCourseWithIdentifier(course);
  auto unread = provider.credentialAccessSessionForCourseWithIdentifier(course);
  EXPECT_NE(read, unread) << "every call makes a new session";
  auto released = provider.credentialAccessSessionForCourseWithIdentifier(course);
  // The weak pointer watches the session without owning it. Once the test drops its own reference,
  // expiry proves that the provider holds none, even though it can still reach live sessions later
  // on.
  std::weak_ptr<MXKVSMCredentialAccessSession> releasedWeak = released;
  released.reset();
  EXPECT_TRUE(releasedWeak.expired()) << "the provider keeps no session alive";

  EXPECT_EQ(read->certificatesForStudentWithIdentifier("s1").size(), 1u);
  EXPECT_EQ(read->studentCertificates()->size(), 2u);
  EXPECT_TRUE(read->certificatesForStudentWithIdentifier("nobody").empty());
  // Counted after the reads above have filled the lists, so any further roster read would show up
  // as a difference.
  const int readsBefore = roster->rosterReads;
  EXPECT_EQ(read->certificatesForStudentWithIdentifier("s1").size(), 1u);
  EXPECT_EQ(roster->rosterReads, readsBefore) << "a list read once is kept";

  // The directory learns a new certificate of s1 (the fake's roster holds it at once).
  auto learned = LSKCertificate::certificateWithData(certificateData("member: a2"));
  ASSERT_TRUE(learned);
  PFErrorRef error;
  // The order matters: the directory takes the certificate in first, then the provider tells its
  // sessions. A session that has read nothing can then ignore the news, because its first roster
  // read already includes the certificate.
  ASSERT_TRUE(roster->ingestCertificatesForTrustedUserIdentifier({learned->dataRepresentation()}, "s1", &error));
  provider.updateSessionsWithNewCertificatesForStudentWithIdentifier({learned}, "s1");

  // The learned certificate comes after the one read earlier. This session keeps its lists, so the
  // new entry arrived through the provider's update.
  EXPECT_EQ(fingerprintsOf(read->certificatesForStudentWithIdentifier("s1")),
            (std::vector<std::string>{LSKCertificate::certificateWithData(a)->fingerprint(), learned->fingerprint()}));
  EXPECT_EQ(read->studentCertificates()->size(), 3u);
  // The session that had read nothing reads the roster, once.
  EXPECT_EQ(unread->certificatesForStudentWithIdentifier("s1").size(), 2u);
  // Two of s1 and one of s2. Had the update also been stored in this unread session, the learned
  // certificate might be counted twice or hide the rest of the roster.
  EXPECT_EQ(unread->studentCertificates()->size(), 3u);
}

TEST_F(DirectorySessionTest, CatalogControllerHandsOutDirectorySessionsInDirectoryMode) {
  // The directory class's own identifier is not a control-group identifier:
  // the session finds it through the mirror's map.
  roster->classIdentity = makeIdentity("leader: vsm");
  roster->students = {{"s1", {certificateData("member: a")}}};
  auto directory = std::make_shared<MXKVSMCourseCatalogController>(roster);
  // Passing a directory controller along with the store is what puts this controller in directory
  // mode.
  auto controller = std::make_shared<MXKCourseCatalogController>(std::make_shared<MXKInMemoryObjectStore>(), directory);
  ASSERT_TRUE(controller->isVSM());
  auto courses = controller->courses();
  ASSERT_EQ(courses.size(), 1u);
  // Uses the identifier that the controller reports, because the roster's own class identifier,
  // "c-1", is not in that form.
  auto session = controller->credentialAccessSessionForCourseWithIdentifier(courses[0]->courseIdentifier());
  ASSERT_NE(std::dynamic_pointer_cast<MXKVSMCredentialAccessSession>(session), nullptr);
  EXPECT_EQ(session->mentorixActiveIdentity(), roster->classIdentity);
  EXPECT_EQ(session->certificatesForStudentWithIdentifier("s1").size(), 1u);
  // The first session is still held by the test, so asking again must return that same object.
  // This differs from the provider used directly, which makes a new session on each call.
  EXPECT_EQ(controller->credentialAccessSessionForCourseWithIdentifier(courses[0]->courseIdentifier()), session)
      << "one live session per course";

  // Certificates the controller ingests reach the live session.
  auto learned = makeIdentity("member: a2")->certificate();
  PFErrorRef error;
  ASSERT_TRUE(controller->ingestCertificatesForVSMStudentIdentifier({learned}, "s1", &error))
      << PFVerboseDescription(error);
  // The list of s1 was read and kept with one certificate above, so the second one shows that the
  // controller passed it on to this session.
  EXPECT_EQ(session->certificatesForStudentWithIdentifier("s1").size(), 2u);
}

}  // namespace
