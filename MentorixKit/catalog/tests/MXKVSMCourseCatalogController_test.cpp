// The school-directory catalog over the school's roster file: the mirror of
// its classes, class edits as property sets, joined removals and certificate
// ingestion.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/catalog/InMemoryVSMRosterProvider.h"
#include "MentorixKit/catalog/LSKVSMCourseUpdatePropertiesAdditions.h"
#include "MentorixKit/protocol/MXKCertificateValidating.h"
#include "MentorixKit/protocol/MXKConcreteCertificateValidator.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/catalog/MXKLocationProviding.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogController.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/storage/MXKInMemoryObjectStore.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/vsm/LSKVSMFileRosterProvider.h"
#include "platform/lessonarykit/vsm/tests/LSKVSMRosterFixture.h"

namespace {

using Strings = std::vector<std::string>;

// A user fetcher that counts its calls and answers from the roster provider.
class CountingFetcher : public LSKVSMUserFetcher {
 public:
  // Passes each request on to a real fetcher, so the answers are those of the roster and only the
  // counting is added.
  explicit CountingFetcher(LSKVSMUserFetcherRef inner) : inner_(std::move(inner)) {}
  void fetchVSMUsersWithIdentifiersCompletion(const std::vector<std::string>& identifiers,
                                              Completion completion) override {
    ++calls;
    // Keeps the identifiers of each call, so a test can check what was asked for as well as how
    // often.
    asked.push_back(identifiers);
    inner_->fetchVSMUsersWithIdentifiersCompletion(identifiers, std::move(completion));
  }
  int calls = 0;
  std::vector<Strings> asked;

 private:
  LSKVSMUserFetcherRef inner_;
};

// Sorted, so that comparisons do not depend on the order in which users are listed.
Strings identifiersOf(const std::vector<LSKVSMUserRef>& users) {
  Strings identifiers;
  for (const auto& user : users) identifiers.push_back(user->identifier());
  std::sort(identifiers.begin(), identifiers.end());
  return identifiers;
}

// Runs the controller over a real roster file, written anew for each test, so an edit made by one
// test does not reach the next.
class VSMCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the primitives come first, the file has to exist before the provider
    // reads it, and the controller is built on a provider that already has its roster.
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    lsk_vsm_test::writeText(LSKVSMRosterFile::defaultPath(), lsk_vsm_test::kSchoolJSON);
    provider = std::make_shared<LSKVSMFileRosterProvider>(LSKVSMRosterFile::defaultPath());
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an empty roster.
    ASSERT_TRUE(provider->isPopulated());
    controller = std::make_shared<MXKVSMCourseCatalogController>(provider);
  }
  // The override is static, so without this a test that spins forever would make the edits of
  // later tests wait too.
  void TearDown() override { MXKVSMCourseCatalogController::setSpinForeverForTesting(std::nullopt); }

  // Searches the catalog the controller holds at the moment of the call, so a test must ask again
  // after an edit to see its effect. The result is null both without a catalog and without a class
  // of that name.
  std::shared_ptr<MXKCourse> courseNamed(const std::string& name) const {
    if (!controller->catalog()) return nullptr;
    for (const auto& course : controller->catalog()->courses())
      if (course->courseName() == name) return course;
    return nullptr;
  }

  // Starts an edit and runs the main loop until its completion has been called. The separate flag
  // is needed because a null error is the answer of a successful edit and cannot also mean "not
  // yet".
  PFErrorRef waitFor(const std::function<void(MXKVSMCourseCatalogSource::Completion)>& edit) {
    bool done = false;
    PFErrorRef result;
    edit([&](PFErrorRef error) {
      done = true;
      result = error;
    });
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return done; }));
    return result;
  }

  std::shared_ptr<LSKVSMFileRosterProvider> provider;
  std::shared_ptr<MXKVSMCourseCatalogController> controller;
};

TEST_F(VSMCatalogTest, TheMirrorShowsTheRosterClasses) {
  auto catalog = controller->catalog();
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->organizationUUID()->UUIDString(), "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8");
  EXPECT_EQ(catalog->courses().size(), 2u);
  EXPECT_EQ(controller->organizationName(), "Hillside School");
  EXPECT_EQ(controller->vorelID(), "ghopper@hillside.example");

  auto algebra = courseNamed("Algebra");
  ASSERT_TRUE(algebra);
  EXPECT_EQ(algebra->mentorixIdentifiers(), (Strings{"t-1"}));
  EXPECT_EQ(algebra->studentIdentifiers(), (Strings{"s-1", "s-3"}));
  // The roster holds colour and mascot as numbers, here 3 and 7, and the mirror translates them
  // into names.
  EXPECT_EQ(algebra->courseBackgroundName(), MXKCourseBackground::backgroundForColorType(3)->backgroundName());
  EXPECT_EQ(algebra->courseMascotImageName(), MXKCourseMascot::courseMascotNameForCourseMascotType(7));
  ASSERT_TRUE(algebra->location());
  EXPECT_EQ(algebra->location()->identifier(), "north");
  EXPECT_EQ(algebra->courseSubtitle(), "");
  EXPECT_TRUE(algebra->isModifiable());
  // This value goes along with the class being modifiable: 2 here, and 0 for the locked class
  // below.
  EXPECT_EQ(algebra->studentAddType(), 2);
  EXPECT_EQ(algebra->loggingPrefix(), "vsm.");
  EXPECT_TRUE(algebra->shouldTransportCertificatesOverRelayon());
  EXPECT_TRUE(algebra->isRemoteConnectable());
  EXPECT_FALSE(algebra->canExpireStudents());
  EXPECT_FALSE(algebra->isBeingRemoved());
  // A mirrored class has a course identifier of its own, so the controller is asked for the one
  // the directory knows, "c-1".
  EXPECT_EQ(controller->directoryIdentifierForCourse(*algebra), "c-1");

  auto locked = courseNamed("Exam Hall");
  ASSERT_TRUE(locked);
  EXPECT_FALSE(locked->isModifiable());
  EXPECT_EQ(locked->studentAddType(), 0);

  // The teacher and every class member are student records of the catalog.
  ASSERT_TRUE(catalog->studentWithIdentifier("s-3"));
  EXPECT_EQ(catalog->studentWithIdentifier("s-3")->familyName(), "Noether");
  // The signed-in teacher of the roster is the mentor of the whole catalog.
  EXPECT_EQ(catalog->mentorixIdentifier(), "t-1");
}

TEST_F(VSMCatalogTest, TheCatalogControllerInstallsTheMirror) {
  auto catalogController =
      std::make_shared<MXKCourseCatalogController>(std::make_shared<MXKInMemoryObjectStore>(), controller);
  // Building the catalog controller is enough to install the mirror; no further call is needed.
  ASSERT_TRUE(catalogController->VSMCatalog());
  EXPECT_EQ(catalogController->VSMCatalog()->courses().size(), 2u);
  EXPECT_TRUE(catalogController->isVSM());
  ASSERT_TRUE(catalogController->locationProvider());
  auto locations = catalogController->locationProvider()->locations();
  // The locations come from the directory behind the controller, not from the empty-handed store
  // passed beside it.
  ASSERT_EQ(locations.size(), 1u);
  EXPECT_EQ(locations[0]->identifier(), "north");
}

TEST_F(VSMCatalogTest, ARosterWithoutASignedInTeacherGivesNoCatalogAndNoNilToNilChange) {
  auto inMemory = std::make_shared<MXKVSMCourseCatalogController>(std::make_shared<InMemoryVSMRosterProvider>());
  EXPECT_EQ(inMemory->catalog(), nullptr);
  // Having roster data and having a catalog are separate things: this provider counts as populated
  // although it gives no catalog.
  EXPECT_TRUE(inMemory->hasPopulatedVSMData());
  int changes = 0;
  auto token = inMemory->addObserver("catalog", 0, [&](const PFKeyValueChange&) { ++changes; });
  // This pair announces a roster change without changing anything. The catalog is null before and
  // after, so observers must hear nothing.
  inMemory->rosterProvider()->willChangeValueForKey("roster");
  inMemory->rosterProvider()->didChangeValueForKey("roster");
  EXPECT_EQ(changes, 0);
}

TEST_F(VSMCatalogTest, EditDeltasFetchOnlyWhatChangesInOneCall) {
  // Wraps the provider's own fetcher, so the students found below are real roster users.
  auto fetcher = std::make_shared<CountingFetcher>(provider->userFetcher());
  auto existing = courseNamed("Algebra");
  ASSERT_TRUE(existing);

  // Shared with the completion by value, so the result outlives the lambda that started the work,
  // whenever the answer comes.
  struct Outcome {
    LSKVSMCourseUpdatePropertiesRef properties;
    PFErrorRef error;
    bool done = false;
  };
  auto compute = [&](const std::shared_ptr<MXKCourse>& from, const std::shared_ptr<MXKCourse>& to) {
    auto outcome = std::make_shared<Outcome>();
    mxk_updatePropertiesFromCourseToCourseUserFetcherCompletion(from, to, fetcher, [outcome](auto properties, auto error) {
      outcome->properties = properties;
      outcome->error = error;
      outcome->done = true;
    });
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return outcome->done; }));
    return outcome;
  };

  // Only a new name: nothing fetched.
  auto renamed = existing->copy();
  // The copy is changed and the original stays as it was, which gives the comparison its two
  // sides.
  renamed->setCourseName(std::string("Algebra II"));
  auto rename = compute(existing, renamed);
  ASSERT_TRUE(rename->properties);
  EXPECT_EQ(rename->properties->name(), "Algebra II");
  // A field that did not change stays unset in the properties, and unset means "leave as it is".
  EXPECT_FALSE(rename->properties->color());
  EXPECT_FALSE(rename->properties->mascot());
  EXPECT_TRUE(rename->properties->usersToAdd().empty() && rename->properties->usersToRemove().empty() &&
              rename->properties->trustedUsersToAdd().empty() && rename->properties->trustedUsersToRemove().empty());
  // Nobody joins or leaves, so there is no person to look up.
  EXPECT_EQ(fetcher->calls, 0);

  // One student out, another in, a new colour: one fetch of both students.
  auto moved = existing->copy();
  moved->setStudentIdentifiers(Strings{"s-1", "s-4"});
  moved->setCourseBackgroundName(MXKCourseBackground::backgroundForColorType(5)->backgroundName());
  auto move = compute(existing, moved);
  ASSERT_TRUE(move->properties);
  EXPECT_FALSE(move->properties->name());
  // The background name set on the course is turned back into the directory's number.
  EXPECT_EQ(move->properties->color(), 5u);
  // The students go from s-1 and s-3 to s-1 and s-4. The one on both sides appears in neither
  // list.
  EXPECT_EQ(identifiersOf(move->properties->trustedUsersToAdd()), (Strings{"s-4"}));
  EXPECT_EQ(identifiersOf(move->properties->trustedUsersToRemove()), (Strings{"s-3"}));
  // Mentors travel as users and students as trusted users, so moving a student leaves this list
  // empty.
  EXPECT_TRUE(move->properties->usersToAdd().empty());
  EXPECT_EQ(fetcher->calls, 1);
  // The order inside the request is not fixed, so it is sorted before the comparison.
  std::sort(fetcher->asked[0].begin(), fetcher->asked[0].end());
  EXPECT_EQ(fetcher->asked[0], (Strings{"s-3", "s-4"}));

  // A new class: every field of the edited course is set; an unknown person is dropped.
  auto fresh = existing->copy();
  fresh->setMentorixIdentifiers(Strings{"t-1", "nobody"});
  // With no course to start from, everything in the edited one counts as a change.
  auto create = compute(nullptr, fresh);
  ASSERT_TRUE(create->properties);
  EXPECT_EQ(create->properties->name(), "Algebra");
  EXPECT_EQ(create->properties->color(), 3u);
  EXPECT_EQ(create->properties->mascot(), 7u);
  // The unknown "nobody" is left out of the properties at this level. The edits of the controller
  // are stricter and fail for such a person, as a later test shows.
  EXPECT_EQ(identifiersOf(create->properties->usersToAdd()), (Strings{"t-1"}));
  EXPECT_EQ(identifiersOf(create->properties->trustedUsersToAdd()), (Strings{"s-1", "s-3"}));
}

TEST_F(VSMCatalogTest, FulfilmentChecksEveryRequestedChange) {
  auto roster = provider->roster();
  auto algebra = roster->courseWithIdentifier("c-1");
  auto teacher = roster->user();
  ASSERT_TRUE(algebra && teacher);
  // Looks only among the trusted users, so it finds students of the class and not its teacher.
  auto userNamed = [&](const std::string& identifier) -> LSKVSMUserRef {
    for (const auto& u : algebra->trustedUsers())
      if (u->identifier() == identifier) return u;
    return nullptr;
  };

  LSKVSMCourseUpdateProperties empty;
  // Properties that ask for nothing are met by any class.
  EXPECT_TRUE(mxk_areFulfilledByCourse(empty, *algebra));
  LSKVSMCourseUpdateProperties rename;
  rename.setName(std::string("Other"));
  EXPECT_FALSE(mxk_areFulfilledByCourse(rename, *algebra));
  LSKVSMCourseUpdateProperties removeTeacher;
  removeTeacher.setUsersToRemove({teacher});
  EXPECT_FALSE(mxk_areFulfilledByCourse(removeTeacher, *algebra)) << "the class still lists the removed teacher";
  LSKVSMCourseUpdateProperties keepStudent;
  keepStudent.setTrustedUsersToAdd({userNamed("s-1")});
  keepStudent.setColor(3);
  // Both requests already hold, since s-1 is in the class and its colour is 3; it does not matter
  // whether an update brought that about.
  EXPECT_TRUE(mxk_areFulfilledByCourse(keepStudent, *algebra));

  LSKVSMCourseCreateProperties atNorth(algebra->location());
  // The update part asks for nothing, so the location alone decides.
  atNorth.setUpdateProperties(std::make_shared<LSKVSMCourseUpdateProperties>());
  EXPECT_TRUE(mxk_areFulfilledByCourse(atNorth, *algebra));
  LSKVSMCourseCreateProperties elsewhere(std::make_shared<MXKLocation>("South Campus", "south"));
  // No update part is set here, and the different location is enough to refuse.
  EXPECT_FALSE(mxk_areFulfilledByCourse(elsewhere, *algebra));
}

TEST_F(VSMCatalogTest, AnUpdateMarksRemovedStudentsUntilTheDirectoryAnswers) {
  auto existing = courseNamed("Algebra");
  auto edited = existing->copy();
  edited->setCourseName(std::string("Algebra II"));
  edited->setStudentIdentifiers(Strings{"s-4"});

  // One entry for each catalog change, holding the students marked at that moment, so the course
  // of the edit can be checked afterwards.
  std::vector<std::set<std::string>> beingRemovedSeen;
  auto token = controller->addObserver("catalog", 0, [&](const PFKeyValueChange&) {
    std::set<std::string> marked;
    if (auto catalog = controller->catalog())
      for (const auto& student : catalog->students())
        if (student->isBeingRemoved()) marked.insert(student->studentIdentifier());
    beingRemovedSeen.push_back(marked);
  });
  auto error = waitFor([&](auto done) { controller->updateExistingCourseWithCourse(existing, edited, done); });
  // gtest evaluates the streamed text only when the check fails, so the error is not dereferenced
  // while it is null.
  ASSERT_EQ(error, nullptr) << error->verboseDescription();
  ASSERT_FALSE(beingRemovedSeen.empty());
  // The first change already shows both leaving students as marked, before the directory has
  // answered.
  EXPECT_EQ(beingRemovedSeen.front(), (std::set<std::string>{"s-1", "s-3"}));
  // The last change shows nobody marked, so the marks do not outlast the edit.
  EXPECT_TRUE(beingRemovedSeen.back().empty());
  EXPECT_TRUE(controller->studentIdentifiersBeingRemoved().empty());

  auto updated = courseNamed("Algebra II");
  // Found under its new name, so the new name and the new student list arrived together.
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->studentIdentifiers(), (Strings{"s-4"}));
}

TEST_F(VSMCatalogTest, TwoRemovalsOfOneClassAreJoinedAndShowWhileWaiting) {
  auto algebra = courseNamed("Algebra");
  std::vector<PFErrorRef> answers;
  int answered = 0;
  controller->removeCourseFromVSM(algebra, [&](PFErrorRef error) { ++answered, answers.push_back(error); });
  // The main loop has not run yet: the class is still listed, and its mark was set inside the call
  // itself.
  ASSERT_TRUE(courseNamed("Algebra"));
  EXPECT_TRUE(courseNamed("Algebra")->isBeingRemoved());
  // Uses the course object from before the first removal, so the two requests must be matched by
  // the class and not by the state of the object.
  controller->removeCourseFromVSM(algebra, [&](PFErrorRef error) { ++answered, answers.push_back(error); });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return answered == 2; }));
  // Both callers get an answer of their own, and for both it is success.
  EXPECT_EQ(answers, (std::vector<PFErrorRef>{nullptr, nullptr}));
  EXPECT_FALSE(courseNamed("Algebra")) << "gone once the roster no longer lists it";
  EXPECT_EQ(controller->catalog()->courses().size(), 1u);
}

TEST_F(VSMCatalogTest, ARefusedRemovalClearsTheMarkAndReachesEveryCaller) {
  // The roster marks this class as not modifiable, so the directory turns its removal down.
  auto locked = courseNamed("Exam Hall");
  std::vector<PFErrorRef> answers;
  controller->removeCourseFromVSM(locked, [&](PFErrorRef error) { answers.push_back(error); });
  controller->removeCourseFromVSM(locked, [&](PFErrorRef error) { answers.push_back(error); });
  EXPECT_TRUE(courseNamed("Exam Hall")->isBeingRemoved());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return answers.size() == 2; }));
  ASSERT_NE(answers[0], nullptr);
  // Both callers receive the very same error, because one request served them both.
  EXPECT_EQ(answers[0], answers[1]);
  ASSERT_TRUE(courseNamed("Exam Hall"));
  // With the mark gone, the class shows as an ordinary one again and does not look as if a removal
  // were still running.
  EXPECT_FALSE(courseNamed("Exam Hall")->isBeingRemoved());
}

TEST_F(VSMCatalogTest, WhileSpinningForeverEditsWaitAndNothingIsSent) {
  // The override takes the place of the preference, so neither an internal build nor a stored
  // value is needed here.
  MXKVSMCourseCatalogController::setSpinForeverForTesting(true);
  bool answered = false;
  controller->removeCourseFromVSM(courseNamed("Algebra"), [&](PFErrorRef) { answered = true; });
  // Blocks run in the order posted: once this one has run, anything the
  // removal queued has run too.
  bool drained = false;
  PFRunLoop::main().performBlock([&] { drained = true; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return drained; }));
  EXPECT_FALSE(answered);
  // The mark is set although nothing is sent, so the class goes on looking as if its removal were
  // under way.
  EXPECT_TRUE(courseNamed("Algebra")->isBeingRemoved());
  // The roster itself is asked, not the mirror, to show that the request never reached the
  // directory.
  EXPECT_TRUE(provider->roster()->courseWithIdentifier("c-1"));
}

TEST_F(VSMCatalogTest, AddingAClassNeedsAManageableLocation) {
  auto course = courseNamed("Algebra")->copy();
  // The roster has one location, "north", so "south" is not one the teacher can manage.
  course->setLocation(std::make_shared<MXKLocation>("South Campus", "south"));
  auto error = waitFor([&](auto done) { controller->addCourseToVSM(course, done); });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 12);
  // The error names the location by its identifier.
  EXPECT_EQ(error->userInfo().at(kLSKItemNameErrorKey), PFValue("south"));

  course->setLocation(nullptr);
  error = waitFor([&](auto done) { controller->addCourseToVSM(course, done); });
  ASSERT_NE(error, nullptr);
  // Without a location there is no identifier to name, so the error names the missing field
  // instead.
  EXPECT_EQ(error->userInfo().at(kLSKItemNameErrorKey), PFValue("location"));

  // The copy still carries the course identifier of Algebra, so the new class starts out with one
  // that is already in use.
  auto created = courseNamed("Algebra")->copy();
  created->setCourseName(std::string("Geometry"));
  error = waitFor([&](auto done) { controller->addCourseToVSM(created, done); });
  ASSERT_EQ(error, nullptr) << error->verboseDescription();
  ASSERT_TRUE(courseNamed("Geometry"));
  EXPECT_EQ(courseNamed("Geometry")->studentIdentifiers(), (Strings{"s-1", "s-3"}));
  ASSERT_TRUE(courseNamed("Algebra"));
  // Algebra keeps its identifier although the new class was added under the same one. The variable
  // course is a copy of Algebra, so it still holds the value to compare with.
  EXPECT_EQ(courseNamed("Algebra")->courseIdentifier()->stringValue(), course->courseIdentifier()->stringValue());

  // A class under an identifier of its own comes back under it, whatever
  // identifiers the directory's other classes get.
  auto fresh = std::make_shared<MXKCourse>(
      std::make_shared<FWFControlGroupIdentifier>(*controller->catalog()->organizationUUID(), 4242), "vsm.");
  // Only a name and a location are set; no students or mentors are needed to add a class.
  fresh->setCourseName(std::string("Topology"));
  fresh->setLocation(courseNamed("Algebra")->location());
  error = waitFor([&](auto done) { controller->addCourseToVSM(fresh, done); });
  ASSERT_EQ(error, nullptr) << error->verboseDescription();
  ASSERT_TRUE(courseNamed("Topology"));
  EXPECT_EQ(courseNamed("Topology")->courseIdentifier()->stringValue(), fresh->courseIdentifier()->stringValue());
  // For a class added this way the directory uses the text of the course identifier, unlike "c-1",
  // which came from the roster file.
  EXPECT_EQ(controller->directoryIdentifierForCourse(*fresh), fresh->courseIdentifier()->stringValue());
}

// Someone the directory does not know cannot be added: the edit fails
// naming them and the class stays as it was, instead of succeeding without them.
TEST_F(VSMCatalogTest, AnEditAddingSomeoneTheDirectoryDoesNotKnowFails) {
  auto algebra = courseNamed("Algebra");
  auto withStranger = algebra->copy();
  // The first two are already in the class, so the stranger is the only addition.
  withStranger->setStudentIdentifiers(Strings{"s-1", "s-3", "s-404"});
  auto error = waitFor([&](auto done) { controller->updateExistingCourseWithCourse(algebra, withStranger, done); });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), LSKErrorMissingItem);
  EXPECT_EQ(error->userInfo().at(kLSKItemNameErrorKey), PFValue("s-404"));
  // The edit is refused as a whole, and the students already there are untouched.
  EXPECT_EQ(courseNamed("Algebra")->studentIdentifiers(), (Strings{"s-1", "s-3"}));

  auto created = algebra->copy();
  created->setCourseName(std::string("Geometry"));
  // The same rule holds for mentors and for new classes, where nothing may be created at all.
  created->setMentorixIdentifiers(Strings{"t-404"});
  error = waitFor([&](auto done) { controller->addCourseToVSM(created, done); });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->userInfo().at(kLSKItemNameErrorKey), PFValue("t-404"));
  EXPECT_EQ(courseNamed("Geometry"), nullptr);
}

TEST_F(VSMCatalogTest, CertificatesAreValidatedBeforeTheDirectoryTrustsThem) {
  PFErrorRef error;
  // An empty list is refused before any validation, and the error names the parameter.
  EXPECT_FALSE(controller->ingestCertificatesForStudentIdentifier({}, "s-3", &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->userInfo().at(kLSKInvalidParameterErrorKey), PFValue("certificates"));

  auto der = PFBase64Decode(lsk_vsm_test::kCertificateB);
  ASSERT_TRUE(der);
  auto certificate = LSKCertificate::certificateWithData(*der);
  ASSERT_TRUE(certificate);
  // Counts the certificates of s-3 in the provider's roster at each call, so it sees what the
  // directory holds and not what the mirror shows.
  auto trusted = [&] {
    for (const auto& u : provider->roster()->courseWithIdentifier("c-1")->trustedUsers())
      if (u->identifier() == "s-3") return u->certificates().size();
    // Spelled as std::size_t because both returns of the lambda must have the same type.
    return std::size_t(0);
  };
  std::size_t before = trusted();

  // A validator that finds the certificate too large refuses it: nothing is ingested.
  struct TinyThreshold : MXKSizeThresholdProviding {
    // Sixteen is far below the length of a certificate, so the size check is bound to refuse.
    std::size_t sizeThreshold() const override { return 16; }
  };
  controller->setCertificateValidator(
      std::make_shared<MXKConcreteCertificateValidator>(std::make_shared<TinyThreshold>()));
  // The earlier call left an error behind; without the reset, the check below would pass on that
  // old one.
  error = nullptr;
  EXPECT_FALSE(controller->ingestCertificatesForStudentIdentifier({certificate}, "s-3", &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 30);
  EXPECT_EQ(trusted(), before);

  // A validator with its usual threshold accepts the same certificate, so the refusal above came
  // from the size alone.
  controller->setCertificateValidator(std::make_shared<MXKConcreteCertificateValidator>());
  error = nullptr;
  EXPECT_TRUE(controller->ingestCertificatesForStudentIdentifier({certificate}, "s-3", &error))
      << PFVerboseDescription(error);
  // Exactly one more than before: the certificate is added to those the student already has.
  EXPECT_EQ(trusted(), before + 1);
}

}  // namespace

namespace {

TEST_F(VSMCatalogTest, ARosterReadThatChangesNothingKeepsTheCatalog) {
  auto before = controller->catalog();
  int changes = 0;
  auto token = controller->addObserver("catalog", 0, [&](const PFKeyValueChange&) { ++changes; });
  // Announces a roster change although the roster is the same, so the controller compares and
  // finds nothing new.
  provider->willChangeValueForKey("roster");
  provider->didChangeValueForKey("roster");
  EXPECT_EQ(changes, 0);
  // The very same catalog object stays in place, so course objects taken from it still belong to
  // the current catalog.
  EXPECT_EQ(controller->catalog(), before);
}

TEST_F(VSMCatalogTest, TheCatalogControllerPassesTheDirectoryOn) {
  MXKCourseCatalogController catalogController(
      std::make_shared<MXKInMemoryObjectStore>(), controller);
  EXPECT_EQ(catalogController.organizationName(), "Hillside School");
  // The controller itself is handed on, not a wrapper around it.
  EXPECT_EQ(catalogController.VSMVorelIDProvider(), controller);
  EXPECT_NE(catalogController.studentFetcher(), nullptr);
  ASSERT_NE(catalogController.locationProvider(), nullptr);
  EXPECT_FALSE(catalogController.locationProvider()->locations().empty());
  // Each course has its counterpart in the other list, so neither view drops one.
  EXPECT_EQ(catalogController.lskCourses().size(), catalogController.courses().size());
}

TEST_F(VSMCatalogTest, AnUnreadableRosterSaysWhyItIsNotPopulated) {
  // Overwrites the file that SetUp wrote. The provider of the fixture has already read it, so a
  // new one is built below to meet the broken text.
  lsk_vsm_test::writeText(LSKVSMRosterFile::defaultPath(), "{ not json");
  auto broken = std::make_shared<LSKVSMFileRosterProvider>(LSKVSMRosterFile::defaultPath());
  ASSERT_FALSE(broken->isPopulated());
  MXKCourseCatalogController catalogController(
      std::make_shared<MXKInMemoryObjectStore>(),
      std::make_shared<MXKVSMCourseCatalogController>(broken));
  // The catalog controller can still be built over such a provider; it reports the missing data
  // instead of failing.
  EXPECT_FALSE(catalogController.hasPopulatedVSMData());
  auto error = catalogController.directoryDataUnavailableError();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), LSKErrorMissingItem);
  // The outer error only says that an item is missing, and the reason is carried under
  // PFUnderlyingErrorKey, so it must not get lost on the way up.
  EXPECT_NE(error->userInfo().find(PFUnderlyingErrorKey), error->userInfo().end());
}

}  // namespace
