// The bloated-student handler, driven through a daemon proxy into the
// process's daemon and its request table; the certificates are read back
// from the keychain the daemon wrote them to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKInjectBloatedStudentOperation.h"
#include "MentorixKit/catalog/MXKInjectBloatedStudentRequest.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

namespace {

using Strings = std::vector<std::string>;

// How many times "member: " opens `name`.
int memberPrefixes(const std::string& name) {
  // The prefix is 8 characters long, so the n-th one is looked for at n * 8: "member: member: x"
  // matches at 0 and 8, fails at 16 and gives 2. Each match has used up 8 characters, so the
  // position never passes the end of the name, where compare would throw.
  int count = 0;
  while (name.compare(static_cast<std::size_t>(count) * 8, 8, "member: ") == 0) ++count;
  return count;
}

// Counts the entries in the keychain's folder, whatever they hold. Tests take the number before
// and after a request and compare the two, so entries that were already there do no harm.
std::size_t keychainItemCount() {
  const auto directory = LSKKeychainProvider::sharedProvider().keychain()->directory();
  std::error_code ignored;
  // A folder that does not exist yet counts as an empty keychain.
  if (!std::filesystem::exists(directory, ignored)) return 0;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    (void)entry;
    ++count;
  }
  return count;
}

// Returns the name of the refused parameter, or a text in parentheses when the error is absent, of
// another kind or without that key. A failing comparison then prints which of these happened.
std::string bloatedInvalidParameter(const PFErrorRef& error) {
  if (!error || error->domain() != LSKErrorDomain || error->code() != LSKErrorInvalidParameter) return "(not error 2)";
  auto entry = error->userInfo().find(kLSKInvalidParameterErrorKey);
  auto* text = entry == error->userInfo().end() ? nullptr : entry->second.stringValue();
  return text ? *text : "(no key)";
}

// Fails to make the second certificate, the staged one.
class StagedCertificateFails : public MXKInjectBloatedStudentOperation {
 public:
  using MXKInjectBloatedStudentOperation::MXKInjectBloatedStudentOperation;
  std::optional<PFData> makeCertificatePersistentIDWithCommonName(const std::string& commonName) override {
    // The first call goes to the real method and makes the active certificate; the second gives up
    // before anything is made.
    if (++calls == 2) return std::nullopt;
    return MXKInjectBloatedStudentOperation::makeCertificatePersistentIDWithCommonName(commonName);
  }
  // Read by the test to show that the operation got as far as the staged certificate and did not
  // try again.
  int calls = 0;
};

// Requests go through the proxy, while the controller is the daemon's own, so tests can set up
// courses and check what was stored without going through the code under test.
class InjectBloatedStudentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    controller = MXKDaemon::sharedDaemon()->courseCatalogController();
    proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; }));
  }

  // Each course takes the next free identifier, so courses added to the shared catalog do not
  // replace one another. "s1" and "s2" are only names in its list; no student records are made for
  // them here.
  std::shared_ptr<MXKCourse> addCourse(bool modifiable = true) {
    auto course = std::make_shared<MXKCourse>(controller->nextAvailableCourseIdentifier(), "adhoc.");
    course->setStudentIdentifiers(Strings{"s1", "s2"});
    course->setModifiable(modifiable);
    controller->upsertCourse(course);
    return course;
  }

  // Checks nothing, so that the validation test can pass a null course or a count out of range.
  static std::shared_ptr<MXKInjectBloatedStudentRequest> request(const FWFControlGroupIdentifierRef& course,
                                                                 std::uint64_t prefixCount, std::uint64_t options) {
    auto inject = std::make_shared<MXKInjectBloatedStudentRequest>();
    inject->setCourseIdentifier(course);
    inject->setPrefixCount(prefixCount);
    inject->setOptions(options);
    return inject;
  }

  // A refusal by the daemon arrives as the operation's error, so callers read either error() or
  // resultObject() from what is returned.
  KXTRemoteTaskOperationRef perform(std::shared_ptr<KXTTaskRequest> task) {
    auto operation = proxy->operationForRequest(std::move(task));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    return operation;
  }

  // Asks the catalog again instead of reading the object the test holds, so it shows what was
  // really stored. The course has to be in the catalog; one without a list gives an empty vector.
  Strings members(const std::shared_ptr<MXKCourse>& course) const {
    return controller->courseWithIdentifier(*course->courseIdentifier())->studentIdentifiers().value_or(Strings{});
  }

  std::shared_ptr<MXKCourseCatalogController> controller;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
};

TEST_F(InjectBloatedStudentTest, ActiveBloatedStudentIsAddedWithBothAnchors) {
  auto course = addCourse();
  // Option 2 bloats the active certificate only, so the count of 3 applies to that name and the
  // staged one keeps a single prefix.
  auto operation = perform(request(course->courseIdentifier(), 3, 2));
  ASSERT_EQ(operation->error(), nullptr) << operation->error()->verboseDescription();
  auto result = std::dynamic_pointer_cast<MXKInjectBloatedStudentResultObject>(operation->resultObject());
  ASSERT_NE(result, nullptr);
  ASSERT_NE(result->student(), nullptr);
  const auto studentIdentifier = result->student()->studentIdentifier();

  // A missing name becomes an empty string, which counts 0 prefixes and fails the checks below.
  const auto active = result->activeCertificateCommonName().value_or("");
  const auto staged = result->stagedCertificateCommonName().value_or("");
  EXPECT_EQ(memberPrefixes(active), 3) << active;
  EXPECT_EQ(memberPrefixes(staged), 1) << staged;
  // Prefix, student identifier, a blank, a fresh UUID of its own.
  for (const auto& [name, prefixes] : {std::pair{active, 3}, std::pair{staged, 1}}) {
    // Cuts off 24 characters for the active name and 8 for the staged one, leaving the identifier,
    // the blank and the UUID.
    const auto rest = name.substr(8 * prefixes);
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // a leading identifier.
    EXPECT_EQ(rest.rfind(studentIdentifier + " ", 0), 0u) << name;
    EXPECT_TRUE(PFUUID::fromString(rest.substr(studentIdentifier.size() + 1))) << name;
  }
  // A UUID is 36 characters as text. Only these tails are compared, because the whole names
  // already differ in their prefixes.
  EXPECT_NE(active.substr(active.size() - 36), staged.substr(staged.size() - 36));

  // At the end of the course's list, with its given name, stored.
  EXPECT_EQ(members(course), (Strings{"s1", "s2", studentIdentifier}));
  auto stored = controller->studentWithIdentifier(studentIdentifier);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->givenName(), "Bloated: " + studentIdentifier);
  EXPECT_EQ(result->student()->givenName(), stored->givenName());

  // The two anchors are recorded for the student and name the two certificates.
  auto anchors = controller->targetUserCatalog()->studentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
      studentIdentifier, *course->courseIdentifier());
  ASSERT_EQ(anchors.size(), 2u);
  std::vector<std::string> names;
  for (const auto& id : anchors) {
    // Following each anchor into the keychain shows that it leads to a stored certificate and is
    // not just a recorded identifier.
    auto certificate = LSKKeychainProvider::sharedProvider().keychain()->certificateWithPersistentID(id);
    ASSERT_NE(certificate, nullptr);
    ASSERT_EQ(certificate->commonNames().size(), 1u);
    names.push_back(certificate->commonNames().front());
  }
  // No order is assumed for the anchors, so both lists are sorted before they are compared.
  std::sort(names.begin(), names.end());
  Strings expected{active, staged};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

TEST_F(InjectBloatedStudentTest, OptionsChooseWhichCertificateIsBloated) {
  auto course = addCourse();
  // The options work as two bits: 1 bloats the staged certificate, 2 the active one, and 3 both. A
  // bloated name gets the requested 4 prefixes, any other exactly one.
  struct Case {
    std::uint64_t options;
    int active, staged;
  } cases[] = {{0, 1, 1}, {1, 1, 4}, {2, 4, 1}, {3, 4, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    auto operation = perform(request(course->courseIdentifier(), 4, c.options));
    auto result = std::dynamic_pointer_cast<MXKInjectBloatedStudentResultObject>(operation->resultObject());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(memberPrefixes(result->activeCertificateCommonName().value_or("")), c.active);
    EXPECT_EQ(memberPrefixes(result->stagedCertificateCommonName().value_or("")), c.staged);
  }
  // All four requests go to the same course and each adds a student of its own, so the two initial
  // members grow to six.
  EXPECT_EQ(members(course).size(), 2u + std::size(cases));
}

TEST_F(InjectBloatedStudentTest, RefusedCoursesWriteNothing) {
  auto locked = addCourse(false);
  // Taken after the course is added, since the catalog and the keychain are shared and need not be
  // empty; only a change from here on counts.
  const auto studentsBefore = controller->students().size();
  const auto itemsBefore = keychainItemCount();

  // A fresh UUID makes this identifier unknown to the catalog, and its number is looked for in the
  // error's description below.
  auto unknown = perform(request(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 4242), 3, 3))->error();
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->domain(), MXKErrorDomain);
  EXPECT_EQ(unknown->code(), MXKErrorCodeCourseNotFound);
  EXPECT_NE(unknown->localizedDescription().find("4242"), std::string::npos) << unknown->localizedDescription();

  // A class the catalog may not change (managed, school directory) keeps its list.
  auto managed = perform(request(locked->courseIdentifier(), 3, 3))->error();
  ASSERT_NE(managed, nullptr);
  EXPECT_EQ(managed->domain(), LSKErrorDomain);
  EXPECT_EQ(managed->code(), LSKErrorItemNotModifiable);
  EXPECT_EQ(members(locked), (Strings{"s1", "s2"}));

  // The certificates are what an injection writes to the keychain, so an unchanged count means
  // both refusals came before any was left there.
  EXPECT_EQ(keychainItemCount(), itemsBefore);
  EXPECT_EQ(controller->students().size(), studentsBefore);
}

TEST_F(InjectBloatedStudentTest, ValidationNamesTheParameter) {
  auto course = addCourse();
  const auto itemsBefore = keychainItemCount();
  // field is the name that the error must carry for the request beside it.
  struct Case {
    std::shared_ptr<KXTTaskRequest> request;
    const char* field;
  } cases[] = {
      {std::make_shared<MXKDeleteCourseRequest>(), "request"},
      {request(nullptr, 3, 3), "request.courseIdentifier"},
      {request(course->courseIdentifier(), 0, 3), "request.prefixCount"},
      // A count that would only exhaust the daemon's memory.
      {request(course->courseIdentifier(), MXKInjectBloatedStudentOperation::kMaximumPrefixCount + 1, 3),
       "request.prefixCount"},
      {request(course->courseIdentifier(), UINT64_MAX, 3), "request.prefixCount"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    PFErrorRef error;
    EXPECT_FALSE(MXKInjectBloatedStudentOperation::validateRequest(c.request, &error));
    EXPECT_EQ(bloatedInvalidParameter(error), c.field);
    // Callers may leave out the error pointer; the verdict has to be the same without it.
    EXPECT_FALSE(MXKInjectBloatedStudentOperation::validateRequest(c.request, nullptr));
  }
  // No request at all: the framework's own refusal.
  EXPECT_FALSE(MXKInjectBloatedStudentOperation::validateRequest(nullptr, nullptr));
  // Through the daemon's table as well.
  EXPECT_EQ(bloatedInvalidParameter(perform(request(course->courseIdentifier(), 0, 2))->error()), "request.prefixCount");
  // The parameter's name must survive the way back through the proxy, not just the direct call to
  // the validator.
  EXPECT_EQ(bloatedInvalidParameter(perform(request(nullptr, 2, 2))->error()), "request.courseIdentifier");
  EXPECT_EQ(keychainItemCount(), itemsBefore);
  EXPECT_EQ(members(course), (Strings{"s1", "s2"}));
}

TEST_F(InjectBloatedStudentTest, FailedStagedCertificateLeavesNoActiveOneBehind) {
  auto course = addCourse();
  const auto itemsBefore = keychainItemCount();
  const auto studentsBefore = controller->students().size();
  // Built and queued directly, because a request sent through the proxy would be handled by the
  // operation from the daemon's table and not by this subclass.
  auto operation = std::make_shared<StagedCertificateFails>(request(course->courseIdentifier(), 2, 3));
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_EQ(operation->calls, 2);
  ASSERT_NE(operation->error(), nullptr);
  EXPECT_EQ(operation->error()->domain(), LSKErrorDomain);
  EXPECT_EQ(operation->error()->code(), 27);
  EXPECT_EQ(operation->resultObject(), nullptr);
  // The first call did make the active certificate, so an equal count means that it was taken out
  // again when the staged one failed.
  EXPECT_EQ(keychainItemCount(), itemsBefore);
  EXPECT_EQ(controller->students().size(), studentsBefore);
  // The course's list is untouched as well: neither it nor the catalog names a student whose
  // certificates are incomplete.
  EXPECT_EQ(members(course), (Strings{"s1", "s2"}));
}

}  // namespace
