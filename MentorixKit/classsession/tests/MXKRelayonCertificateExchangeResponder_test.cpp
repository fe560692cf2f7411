// The hub's answers on the relay certificate path: certificate requests from
// students (served only for the active course, this computer and the
// student-to-teacher roles; the requester's certificate kept only for the
// authenticated account and only when the validators accept it), the roster
// question and the untrusted device's questions, with a failed flush that
// still fetches.

#include <gtest/gtest.h>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKRelayonCertificateExchangeResponder.h"
#include "MentorixKit/classsession/MXKRelayonCertificateFetcher.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "MentorixKit/protocol/MXKCertificateValidating.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"

namespace {

// Makes a new identity on each call and returns the encoded form of its certificate alone. Two
// calls with the same name therefore do not give the same certificate.
PFData certificateData(const std::string& commonName) {
  LSKIdentityConfiguration configuration(commonName);
  // Starts a minute in the past, so the certificate is already valid when the test uses it. It
  // then lasts 365 x 86 400 = 31 536 000 seconds.
  configuration.setValidityStartDate(PFDate::now().dateByAddingTimeInterval(-60));
  configuration.setValidityInterval(365 * 86400.0);
  return LSKIdentity::makeIdentityWithConfiguration(configuration)->certificate()->dataRepresentation();
}

// The responder shares this object with the fixture, so a test can flip accepts between two
// requests without building a new responder.
class SwitchableValidator : public MXKCertificateValidating {
 public:
  bool accepts = true;
  bool isCertificateValid(const LSKCertificateRef&, PFErrorRef* error) const override {
    // The caller may pass no error pointer, and an accepted certificate leaves the error
    // untouched.
    if (!accepts && error) *error = LSKErrorWithCodeAndUserInfo(11);
    return accepts;
  }
};

// Sets up one course with three students, two of them on the same account, and a fourth student
// known to the catalog alone. The responder reaches the outside through closures that record what
// they are given or read the fixture's members.
class CertificateExchangeResponderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    auto add = [&](const std::string& id, std::optional<std::string> account) {
      auto student = std::make_shared<MXKStudent>(id);
      student->setVorelID(std::move(account));
      catalog->upsertStudent(student);
    };
    add("s-ann", "ann@school");
    add("s-ann-again", "ann@school");  // the same account twice: the first in course order counts
    add("s-bob", "bob@school");
    add("s-out", "out@school");        // in the catalog, not in the course
    auto course = std::make_shared<MXKCourse>(session->groupIdentifier(), "test");
    // The order matters: looking up ann@school must end at s-ann because it stands before
    // s-ann-again in this list.
    course->setStudentIdentifiers(std::vector<std::string>{"s-ann", "s-ann-again", "s-bob"});
    // Later the responder must answer that certificates are to be fetched for this course, and
    // that they are not for a course the catalog does not have.
    course->setTransportCertificatesOverRelayon(true);
    catalog->upsertCourse(course);

    MXKRelayonCertificateExchangeResponder::Environment environment;
    environment.catalog = catalog;
    // Notes the student and the number of certificates instead of storing them. An empty list
    // therefore proves that nothing was kept.
    environment.ingest = [this](const std::vector<PFData>& datas, const std::string& student, PFErrorRef*) {
      ingested.emplace_back(student, datas.size());
      return true;
    };
    environment.activeCourseIdentifier = [this] { return session->groupIdentifier(); };
    // Reads the member at the time of the request, so a test can take the teacher's certificate
    // away after the responder has been built.
    environment.mentorixCertificateData = [this] { return teacherCertificate; };
    environment.mentorixVorelID = [] { return std::optional<std::string>("teacher@school"); };
    // Just this one address counts as this computer; a request for any other is meant for someone
    // else.
    environment.isLocalIPAddress = [](std::string_view address) { return address == "192.0.2.10"; };
    environment.certificateValidator = validator;
    environment.certificateFetcher = fetcher;
    // No primitives for any task client, so the flush on the device cannot be done. The last test
    // depends on this.
    environment.primitivesOverTaskClient = [](const std::shared_ptr<KXTTaskClient>&) { return nullptr; };
    responder = std::make_shared<MXKRelayonCertificateExchangeResponder>(environment);
  }
  // Shortens the long handler call. The handler itself is passed as null, and the error pointer
  // may be left out where a test looks at the result alone.
  LSKCertificatesRequestResultRef ask(const std::string& requester, long source, long destination,
                                      FWFControlGroupIdentifierRef course, const std::string& address,
                                      std::optional<PFData> certificate, PFErrorRef* error = nullptr) {
    return responder
        ->certificateExchangeHandlerNeedsCertificatesForRequesterSourceRoleDestinationRoleControlGroupIdentifierDestinationDeviceIdentifierRequesterCertificate(
            nullptr, requester, source, destination, course, address, certificate, error);
  }

  // Members are initialised in the order they are declared, and the catalog on the next line
  // already needs the session's organization.
  FWFControlSessionIdentifierRef session = mxk_test::makeSession();
  std::shared_ptr<MXKCourseCatalog> catalog = std::make_shared<MXKCourseCatalog>(session->organizationUUID(), "test");
  std::optional<PFData> teacherCertificate = certificateData("leader: teacher");
  std::shared_ptr<SwitchableValidator> validator = std::make_shared<SwitchableValidator>();
  std::vector<std::pair<std::string, std::size_t>> ingested;
  std::vector<MXKRelayonCertificateFetchParameters> fetches;
  // Records the parameters and returns an operation that was cancelled beforehand, so a fetch runs
  // to its end without touching the network.
  std::shared_ptr<MXKRelayonCertificateFetcher> fetcher = std::make_shared<MXKRelayonCertificateFetcher>(
      nullptr, nullptr,
      [this](const MXKRelayonCertificateFetchParameters& p) {
        fetches.push_back(p);
        auto operation = std::make_shared<KXTOperation>();
        operation->cancel();  // ends at once when started
        return operation;
      },
      [] { return std::optional<std::string>("teacher@school"); });
  // Declared last and so destroyed first, while the members that its closures reach through this
  // still exist.
  std::shared_ptr<MXKRelayonCertificateExchangeResponder> responder;
};

// A refused request still gets a result, one that is not valid. That differs from a failure, which
// gives no result and sets the error.
TEST_F(CertificateExchangeResponderTest, OnlyRequestsForTheActiveCourseThisComputerAndTheRightRolesAreServed) {
  // Same organization, another number, so the refusal must rest on the group and not on the
  // organization alone.
  auto other = std::make_shared<FWFControlGroupIdentifier>(session->organizationUUID(), 99);
  auto student = certificateData("member: VSM s-ann A");
  // A row departs from the accepted request in a single point, so its refusal can be traced to
  // that point. Source 0 with destination 1 is the direction from student to teacher.
  struct Case {
    const char* name;
    long source, destination;
    FWFControlGroupIdentifierRef course;
    const char* address;
  } refused[] = {
      {"another course", 0, 1, other, "192.0.2.10"},
      {"another computer", 0, 1, session->groupIdentifier(), "192.0.2.99"},
      {"teacher to student", 1, 0, session->groupIdentifier(), "192.0.2.10"},
      {"no course", 0, 1, nullptr, "192.0.2.10"},
  };
  for (const auto& c : refused) {
    auto result = ask("ann@school", c.source, c.destination, c.course, c.address, student);
    // Must hold before isValid() is called, as a null result here would mean an error and not a
    // refusal.
    ASSERT_TRUE(result) << c.name;
    EXPECT_FALSE(result->isValid()) << c.name;
  }
  // The requester is on the roster and the validator accepts, so a refused request must stop
  // before its certificate is kept.
  EXPECT_TRUE(ingested.empty());

  auto served = ask("ann@school", 0, 1, session->groupIdentifier(), "192.0.2.10", student);
  ASSERT_TRUE(served && served->isValid());
  EXPECT_EQ(served->certificateDatas(), std::vector<PFData>{*teacherCertificate});
  // Kept once and under s-ann, the first of the two students with this account.
  EXPECT_EQ(ingested, (std::vector<std::pair<std::string, std::size_t>>{{"s-ann", 1}}));
}

// Answering and keeping are separate decisions: the requests up to the removal of the teacher's
// certificate are all answered with a valid result, and yet none leaves a certificate behind.
TEST_F(CertificateExchangeResponderTest, TheCertificateIsKeptOnlyForTheAuthenticatedSenderInTheCourseAndWhenValid) {
  auto student = certificateData("member: VSM s-out A");
  // A sender outside the course gets the teacher's certificate but anchors nothing.
  auto outsider = ask("out@school", 0, 1, session->groupIdentifier(), "192.0.2.10", student);
  EXPECT_TRUE(outsider && outsider->isValid());
  // bob is in the course, so with the validator refusing, his certificate is turned down for that
  // reason and not for his place on the roster.
  validator->accepts = false;
  auto refused = ask("bob@school", 0, 1, session->groupIdentifier(), "192.0.2.10", student);
  EXPECT_TRUE(refused && refused->isValid());
  // Accepting again, so the next two requests show the effect of a missing certificate and of an
  // unreadable one, not of the validator.
  validator->accepts = true;
  auto withoutCertificate = ask("bob@school", 0, 1, session->groupIdentifier(), "192.0.2.10", std::nullopt);
  EXPECT_TRUE(withoutCertificate && withoutCertificate->isValid());
  // Bytes that are no certificate count like none at all: nothing is kept, and the requester is
  // still answered.
  auto garbage = ask("bob@school", 0, 1, session->groupIdentifier(), "192.0.2.10", PFDataFromString("junk"));
  EXPECT_TRUE(garbage && garbage->isValid());
  EXPECT_TRUE(ingested.empty());

  // Without the teacher's certificate there is nothing to answer with, so the result is null and
  // the error says why. This is a failure and not a refusal.
  teacherCertificate.reset();
  PFErrorRef error;
  EXPECT_FALSE(ask("bob@school", 0, 1, session->groupIdentifier(), "192.0.2.10", student, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), LSKErrorMissingMentorixCertificate);
}

// The questions differ in what they look at. The roster question asks for membership in the
// session's course, while the untrusted device's questions about a student go by the catalog as a
// whole.
TEST_F(CertificateExchangeResponderTest, RosterAndUntrustedDeviceQuestionsAnswerFromTheCatalog) {
  EXPECT_TRUE(responder->doesRosterContainStudentVorelIDForClassSessionIdentifier("bob@school", session));
  // In the catalog but not in the course, so the roster question says no.
  EXPECT_FALSE(responder->doesRosterContainStudentVorelIDForClassSessionIdentifier("out@school", session));
  // The right student, but the session belongs to a course that the catalog does not have.
  EXPECT_FALSE(responder->doesRosterContainStudentVorelIDForClassSessionIdentifier("bob@school", mxk_test::makeSession(9)));
  // Two students share this account; the answer is the one that comes first in the course.
  EXPECT_EQ(responder->identifierOfStudentWithVorelIDInCourseWithIdentifier("ann@school", session->groupIdentifier()),
            "s-ann");

  MXKUntrustedDeviceConnectionManager manager(session, {});
  EXPECT_EQ(responder->untrustedDeviceConnectionManagerVorelIDForStudentIdentifier(manager, "s-bob"), "bob@school");
  // An unknown student gives an empty answer rather than an empty account name.
  EXPECT_FALSE(responder->untrustedDeviceConnectionManagerVorelIDForStudentIdentifier(manager, "s-eve"));
  // s-out is expected although he is in no course: being in the catalog is enough here, unlike for
  // the roster question above.
  EXPECT_TRUE(responder->untrustedDeviceConnectionManagerShouldExpectStudentWithIdentifier(manager, "s-out"));
  EXPECT_FALSE(responder->untrustedDeviceConnectionManagerShouldExpectStudentWithIdentifier(manager, "s-eve"));
  EXPECT_TRUE(responder->untrustedDeviceConnectionManagerCourseShouldFetchCertificates(manager, session->groupIdentifier()));
  EXPECT_FALSE(responder->untrustedDeviceConnectionManagerCourseShouldFetchCertificates(
      manager, std::make_shared<FWFControlGroupIdentifier>(session->organizationUUID(), 99)));
}

// The flush cannot work, since the fixture provides no primitives for the task client. The fetch
// must go ahead all the same and the completion must be called, or the caller would wait for ever.
TEST_F(CertificateExchangeResponderTest, AFailedFlushStillFetchesTheCertificates) {
  MXKUntrustedDeviceConnectionManager manager(session, {});
  bool completed = false;
  responder
      ->untrustedDeviceConnectionManagerFetchCertificatesForVorelIDFromDeviceWithIdentifierStudentIdentifierClassSessionIdentifierTaskClientCompletion(
          manager, "bob@school", "192.0.2.44", "s-bob", session, std::make_shared<KXTTaskClient>(),
          [&] { completed = true; });
  // The completion is waited for on the main loop, as it need not have come by the time the call
  // returns.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return completed; }));
  // Exactly one fetch: the failed flush neither prevents it nor leads to a second try.
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].studentVorelID, "bob@school");
  EXPECT_EQ(fetches[0].deviceIdentifier, "192.0.2.44");
  // The teacher's account is not part of the call above; it comes from the closures set up in the
  // fixture.
  EXPECT_EQ(fetches[0].mentorixVorelID, "teacher@school");
}

}  // namespace
