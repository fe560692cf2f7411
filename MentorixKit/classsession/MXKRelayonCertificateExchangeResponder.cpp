/*
 * Answers certificate requests and connection managers' questions from the catalog and callbacks
 * in its Environment. A student's request must match the roles, the active course and a local
 * address; it is then answered with the mentorix certificate, while the student's own certificate
 * passes the roster lookup and the validator before it is ingested. The same roster lookup serves
 * the relay advertiser. For an untrusted device, a flush message goes out through the device's
 * task client first, and the certificate fetch starts when that send completes; flushes_ holds the
 * handles of sends under way.
 */
#include "MentorixKit/classsession/MXKRelayonCertificateExchangeResponder.h"

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogInterface.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKAuthorizingClientTracker.h"
#include "MentorixKit/classsession/MXKRelayonCertificateFetcher.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKConcreteCertificateValidator.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/transport/LSKLocalDeviceIPAddresses.h"
#include "platform/lessonarykit/relay/LSKRelayonMessageCannon.h"
#include "platform/lessonarykit/relay/LSKRelayonMessageOptions.h"
#include "platform/lessonarykit/relay/LSKRequestPerformerBackedRelayonPrimitives.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"
#include "platform/lessonarykit/relay/LSKYoRelayonMessage.h"

namespace {

// Adapts a device's task client to the request performer interface, so that relay primitives can
// run their requests through that device. It shares ownership of the client, which therefore lives
// at least as long as the performer.
class TaskClientPerformer : public LSKRequestPerformingProtocol {
 public:
  explicit TaskClientPerformer(std::shared_ptr<KXTTaskClient> client) : client_(std::move(client)) {}
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    return client_->prepareTaskOperationForRequest(request);
  }

 private:
  std::shared_ptr<KXTTaskClient> client_;
};
}  // namespace

MXKRelayonCertificateExchangeResponder::MXKRelayonCertificateExchangeResponder(Environment environment)
    : environment_(std::move(environment)) {
  PF_ASSERT(environment_.catalog, "Invalid parameter not satisfying: %@", "catalog");
  // These three members get defaults because the methods below call them without a check. The
  // remaining callbacks and objects, apart from the catalog, may stay empty and are tested
  // wherever they are used.
  if (!environment_.isLocalIPAddress)
    environment_.isLocalIPAddress = [](std::string_view address) { return LSKLocalDeviceIPAddresses::containsIPAddress(address); };
  if (!environment_.certificateValidator)
    environment_.certificateValidator = std::make_shared<const MXKConcreteCertificateValidator>();
  if (!environment_.primitivesOverTaskClient)
    environment_.primitivesOverTaskClient = [](const std::shared_ptr<KXTTaskClient>& client) {
      return std::make_shared<LSKRequestPerformerBackedRelayonPrimitives>(std::make_shared<TaskClientPerformer>(client),
                                                                          KXTOperationQueue::lsk_backgroundQueue());
    };
}

LSKCertificatesRequestResultRef MXKRelayonCertificateExchangeResponder::
    certificateExchangeHandlerNeedsCertificatesForRequesterSourceRoleDestinationRoleControlGroupIdentifierDestinationDeviceIdentifierRequesterCertificate(
        const std::shared_ptr<LSKCertificateExchangeBroadcastHandler>&, const std::string& requester, long sourceRole,
        long destinationRole, const FWFControlGroupIdentifierRef& controlGroupIdentifier,
        const std::string& destinationDeviceIdentifier, const std::optional<PFData>& requesterCertificate,
        PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  auto active = environment_.activeCourseIdentifier ? environment_.activeCourseIdentifier() : nullptr;
  // All conditions must hold, and the null checks come before isEqual dereferences either
  // identifier. With no active course nothing is served. The destination device is identified by
  // an IP address here, so a request for the right course that names another machine's address is
  // turned down too.
  bool served = sourceRole == kStudentSourceRole && destinationRole == kMentorixDestinationRole && active &&
                controlGroupIdentifier && active->isEqual(*controlGroupIdentifier) &&
                environment_.isLocalIPAddress(destinationDeviceIdentifier);
  // A request that is not for this teacher gets an invalid result and no error. That differs from
  // the missing certificate below, where the request is ours but fails with a null result and an
  // error.
  if (!served) return LSKCertificatesRequestResult::invalidResult();
  auto mentorixCertificate = environment_.mentorixCertificateData ? environment_.mentorixCertificateData() : std::nullopt;
  if (!mentorixCertificate || mentorixCertificate->empty()) {
    if (error) *error = LSKErrorWithCodeAndUserInfo(LSKErrorMissingMentorixCertificate);
    return nullptr;
  }
  // `requester` is the sender the relay service authenticated.
  ingestStudentCertificateDataStudentVorelIDCourseIdentifier(requesterCertificate, requester, controlGroupIdentifier);
  // The outcome of the ingest does not affect the answer: a student who sent no certificate, or
  // one that was refused, still receives the mentorix's.
  return LSKCertificatesRequestResult::resultWithCertificateDataCollection({*mentorixCertificate});
}

bool MXKRelayonCertificateExchangeResponder::ingestStudentCertificateDataStudentVorelIDCourseIdentifier(
    const std::optional<PFData>& data, const std::string& studentVorelID,
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  if (!data || data->empty()) {
    mxk_lessonaryVSM().info("Student did not provide its own certificate when requesting the mentorix's certificate");
    return false;
  }
  // The account is matched to a student of this course before the data is parsed, so a certificate
  // from an account outside the roster never reaches the validator or the catalog.
  auto student = identifierOfStudentWithVorelIDInCourseWithIdentifier(studentVorelID, courseIdentifier);
  if (!student) {
    mxk_lessonaryVSM().error("Unable to ingest student certificate because no student identifier was found for Vorel ID %@ in course %{public}@",
                   studentVorelID, courseIdentifier ? courseIdentifier->stringValue() : std::string("(null)"));
    return false;
  }
  PFErrorRef error;
  auto certificate = LSKCertificate::certificateWithData(*data, &error);
  // Resetting a refused certificate lets the single test below cover unreadable data, a refusal
  // and a failed ingest, with `error` passed to each of these steps in turn.
  if (certificate && !environment_.certificateValidator->isCertificateValid(certificate, &error)) certificate.reset();
  // The order of the tests matters: ingest runs only for a certificate that was parsed and
  // accepted. It receives the original bytes, not the parsed object.
  if (!certificate || !environment_.ingest || !environment_.ingest({*data}, *student, &error)) {
    mxk_lessonaryVSM().error("Failed to ingest student certificate provided as part of mentorix certificate request: %{public}@",
                   PFVerboseDescription(error, "(no catalog to keep it)"));
    return false;
  }
  return true;
}

std::optional<std::string> MXKRelayonCertificateExchangeResponder::identifierOfStudentWithVorelIDInCourseWithIdentifier(
    const std::string& vorelID, const FWFControlGroupIdentifierRef& courseIdentifier) const {
  // An empty account is refused up front, since it would otherwise match a student whose stored
  // account is an empty string.
  if (!courseIdentifier || vorelID.empty()) return std::nullopt;
  auto course = environment_.catalog->courseWithIdentifier(*courseIdentifier);
  if (!course || !course->studentIdentifiers()) return std::nullopt;
  // Identifiers the catalog cannot resolve, and students without an account, are passed over
  // rather than ending the search.
  for (const auto& identifier : *course->studentIdentifiers()) {
    auto student = environment_.catalog->studentWithIdentifier(identifier);
    if (student && student->vorelID() && *student->vorelID() == vorelID) return identifier;
  }
  return std::nullopt;
}

bool MXKRelayonCertificateExchangeResponder::doesRosterContainStudentVorelIDForClassSessionIdentifier(
    const std::string& vorelID, const FWFControlSessionIdentifierRef& session) const {
  if (!session) return false;
  return identifierOfStudentWithVorelIDInCourseWithIdentifier(vorelID, session->groupIdentifier()).has_value();
}

std::optional<std::string> MXKRelayonCertificateExchangeResponder::untrustedDeviceConnectionManagerVorelIDForStudentIdentifier(
    MXKUntrustedDeviceConnectionManager&, const std::string& studentIdentifier) {
  auto student = environment_.catalog->studentWithIdentifier(studentIdentifier);
  return student ? student->vorelID() : std::nullopt;
}

// Asks the whole catalog, so a student of any course is expected, not just one of the active
// course.
bool MXKRelayonCertificateExchangeResponder::untrustedDeviceConnectionManagerShouldExpectStudentWithIdentifier(
    MXKUntrustedDeviceConnectionManager&, const std::string& studentIdentifier) {
  return environment_.catalog->studentWithIdentifier(studentIdentifier) != nullptr;
}

bool MXKRelayonCertificateExchangeResponder::untrustedDeviceConnectionManagerCourseShouldFetchCertificates(
    MXKUntrustedDeviceConnectionManager&, const FWFControlGroupIdentifierRef& courseIdentifier) {
  // A null identifier and an unknown course end the same way: logged, and no certificates fetched.
  auto course = courseIdentifier ? environment_.catalog->courseWithIdentifier(*courseIdentifier) : nullptr;
  if (!course) {
    mxk_lessonaryVSM().error("Cannot find course from untrusted device connection manager with identifier: %@",
                   courseIdentifier ? courseIdentifier->stringValue() : std::string("(null)"));
    return false;
  }
  return course->shouldTransportCertificatesOverRelayon();
}

void MXKRelayonCertificateExchangeResponder::untrustedDeviceConnectionManagerDidInvalidate(
    MXKUntrustedDeviceConnectionManager& manager) {
  // The tracker hears of the loss only while certificates are traded over the relay; without that
  // callback it is not told at all.
  if (environment_.isTradingCertsUsingRelayon && environment_.isTradingCertsUsingRelayon() &&
      environment_.authorizingClientTracker)
    environment_.authorizingClientTracker->lostClientWithConnection(&manager);
}

void MXKRelayonCertificateExchangeResponder::
    untrustedDeviceConnectionManagerFetchCertificatesForVorelIDFromDeviceWithIdentifierStudentIdentifierClassSessionIdentifierTaskClientCompletion(
        MXKUntrustedDeviceConnectionManager&, const std::string& vorelID, const std::string& deviceIdentifier,
        const std::string& studentIdentifier, const FWFControlSessionIdentifierRef& classSessionIdentifier,
        const std::shared_ptr<KXTTaskClient>& taskClient, Completion completion) {
  // Held weakly, because the fetch may run from a send's completion after the responder is gone.
  std::weak_ptr<MXKRelayonCertificateExchangeResponder> weak = weakAs<MXKRelayonCertificateExchangeResponder>();
  auto fetch = [weak, vorelID, deviceIdentifier, studentIdentifier, classSessionIdentifier, completion] {
    auto self = weak.lock();
    if (!self || !self->environment_.certificateFetcher) {
      // The completion is still called when there is nothing to fetch with, so the caller is not
      // left waiting.
      if (completion) completion();
      return;
    }
    self->environment_.certificateFetcher
        ->fetchCertificatesForStudentVorelIDFromDeviceWithIdentifierStudentIdentifierClassSessionIdentifierCompletion(
            vorelID, deviceIdentifier, studentIdentifier, classSessionIdentifier, completion);
  };
  auto mentorix = environment_.mentorixVorelID ? environment_.mentorixVorelID() : std::nullopt;
  // Without a destination account or a client to send through, the flush is skipped and the fetch
  // starts at once.
  if (!mentorix || !taskClient) {
    mxk_lessonaryVSM().error("Failed to force untrusted student to send YO message. Error: %{public}@", "no mentorix Vorel ID");
    return fetch();
  }
  // The device sends one message to the teacher's own account, which
  // flushes what the relay holds for it.
  auto cannon = std::make_shared<LSKRelayonMessageCannon>(environment_.primitivesOverTaskClient(taskClient));
  auto options = std::make_shared<LSKRelayonMessageOptions>();
  options->setFireAndForget(true);
  // Taken before the send so the completion can capture it; the handle it will erase does not
  // exist yet.
  auto number = ++nextFlush_;
  // The send lives until it completes (dropping its handle would withdraw it).
  auto send = cannon->sendRelayonMessageDestinationAddressSourceVorelIDOptionsCompletion(
      std::make_shared<LSKYoRelayonMessage>(kRemoteFlushMessage), *mentorix, vorelID, options,
      [cannon, fetch, weak, number](PFErrorRef error) {
        // A failed flush is only logged, and the fetch below follows either way. The captured
        // cannon stays alive as long as this completion does.
        if (error)
          mxk_lessonaryVSM().error("Failed to force untrusted student to send YO message. Error: %{public}@",
                         error->verboseDescription());
        if (auto self = weak.lock()) self->flushes_.erase(number);
        fetch();
      });
  // A null handle is not stored, so flushes_ holds only handles that can keep a send alive.
  if (send) flushes_.emplace(number, std::move(send));
}
