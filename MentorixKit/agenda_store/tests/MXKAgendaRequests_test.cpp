/*
 * Checks the request and result classes of the agenda store in three ways. Each object goes
 * through the keyed archive and back with its bytes compared, forged archives carrying values of
 * the wrong kind must fail to decode, and the validators must name the field they refuse. The
 * first two parts share archiveOf, which turns an object into the bytes that the unarchiver then
 * reads under a base class name. The last part runs tables of requests through function pointers
 * of one signature and reads the refused field out of the error with invalidParameterOf.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_store/MXKAgendaRequestValidation.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/agenda_store/MXKExecuteAgendaInBackgroundOperation.h"
#include "MentorixKit/agenda_store/tests/MXKAgendaStoreTestSupport.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// A failed write is recorded as a test failure and gives empty data instead of stopping, so a
// caller carries on and its own checks may fail as well. Look at the first failure when several
// appear together.
PFData archiveOf(const std::shared_ptr<const PFObject>& object) {
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(object, &error);
  EXPECT_TRUE(data) << PFVerboseDescription(error);
  return data.value_or(PFData());
}

// Through the archive as a peer would read it: any request or result, then
// written again, byte for byte the same.
template <class T>
std::shared_ptr<T> roundTrip(const std::shared_ptr<T>& object, const char* base) {
  PFData first = archiveOf(object);
  PFErrorRef error;
  // The allowed class is the base, such as KXTTaskRequest, while the archive names the concrete
  // subclass. The read therefore also shows that a subclass is accepted through its base, which is
  // how the forged requests further down are read too.
  auto read = PFKeyedUnarchiver::unarchiveObjectOfClasses({base}, first, &error);
  EXPECT_TRUE(read) << object->className() << ": " << PFVerboseDescription(error);
  // Reading through the base says nothing about which subclass came back. The cast gives null both
  // when the read failed and when another class was made, and null is what the caller then
  // receives.
  auto typed = std::dynamic_pointer_cast<T>(read);
  EXPECT_TRUE(typed) << object->className();
  if (typed) {
    // Comparing the bytes of a second write covers fields that no test names, and it is the whole
    // check for the objects passed in the loops below. A field that is not written at all would be
    // absent from both archives, so the fields that matter are also compared by value after the
    // call. The encoding has to be repeatable for this: the same object must give the same bytes.
    EXPECT_EQ(archiveOf(typed), first) << object->className() << " keeps every field";
  }
  return typed;
}

// The two bracketed answers can't equal a field name. A wrong domain, a wrong code or a missing
// name therefore shows up in the caller's EXPECT_EQ as readable text, with no separate check at
// each call.
std::string invalidParameterOf(const PFErrorRef& error) {
  if (!error || !error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidParameter)) return "(another error)";
  const std::string* name = error->userInfoValue(kLSKInvalidParameterErrorKey).stringValue();
  return name ? *name : "(no name)";
}

// Adds a bookmark made from a file under the test home, which is why even the plain archive test
// runs on the store fixture.
class MXKAgendaRequestsTest : public MXKAgendaStoreTest {
 protected:
  MXKBookmarkURLRef bookmark() {
    PFErrorRef error;
    auto made = MXKBookmarkURL::initWithURL(makeFile(testHome.path() + "/Plan.lessonagenda"), &error);
    EXPECT_TRUE(made) << PFVerboseDescription(error);
    return made;
  }
};

TEST_F(MXKAgendaRequestsTest, EveryRequestAndResultKeepsItsFieldsThroughTheArchive) {
  auto fetch = std::make_shared<MXKFetchAgendasRequest>();
  fetch->setAgendaIdentifiers(std::vector<std::string>{"AgendaDocument-1", "AgendaDocument-2"});
  // The value read back is compared with the one in the original request, not with a second
  // literal, so the list is written down in one place.
  EXPECT_EQ(roundTrip(fetch, "KXTTaskRequest")->agendaIdentifiers(), fetch->agendaIdentifiers());
  auto create = std::make_shared<MXKCreateAgendaRequest>();
  create->setFileName("Plan");
  EXPECT_EQ(roundTrip(create, "KXTTaskRequest")->fileName(), "Plan");
  auto rename = std::make_shared<MXKRenameAgendaRequest>();
  rename->setAgendaIdentifier("AgendaDocument-1");
  rename->setName("Quiz");
  EXPECT_EQ(roundTrip(rename, "KXTTaskRequest")->name(), "Quiz");
  auto ingest = std::make_shared<MXKIngestAgendaRequest>();
  ingest->setBookmark(bookmark());
  auto ingested = roundTrip(ingest, "KXTTaskRequest");
  ASSERT_TRUE(ingested && ingested->bookmark());
  EXPECT_TRUE(ingested->bookmark()->isEqual(*ingest->bookmark()));
  auto descriptors = std::make_shared<MXKFetchAgendaDescriptorsRequest>();
  // One URL has the agenda extension and one has none: the request carries whatever URLs it was
  // given, and choosing among them is not the archive's work.
  descriptors->setURLs(std::set<PFURL>{PFURL::fileURLWithPath("/a.lessonagenda"), PFURL::fileURLWithPath("/b")});
  EXPECT_EQ(roundTrip(descriptors, "KXTTaskRequest")->URLs(), descriptors->URLs());
  auto resolve = std::make_shared<MXKResolveMassAgendaCloudMigrationRequest>();
  resolve->setShouldMigrate(true);
  EXPECT_TRUE(roundTrip(resolve, "KXTTaskRequest")->shouldMigrate());
  EXPECT_FALSE(roundTrip(std::make_shared<MXKResolveMassAgendaCloudMigrationRequest>(), "KXTTaskRequest")->shouldMigrate())
      << "an archive without the flag reads NO";
  auto container = std::make_shared<MXKResolveUbiquityContainerDifferencesRequest>();
  container->setUbiquityContainerURL(PFURL::fileURLWithPath("/cloud/container", true));
  EXPECT_EQ(roundTrip(container, "KXTTaskRequest")->ubiquityContainerURL(), container->ubiquityContainerURL());
  // These requests travel with nothing set. What is checked is that an absent field stays absent:
  // if a decoder filled in an empty list instead, the second archive could differ from the first
  // and roundTrip would report it.
  for (auto list : std::vector<std::shared_ptr<KXTTaskRequest>>{
           std::make_shared<MXKDuplicateAgendasRequest>(), std::make_shared<MXKDeleteAgendasRequest>(),
           std::make_shared<MXKMigrateAgendasToCloudRequest>(), std::make_shared<MXKDownloadAgendaRequest>(),
           std::make_shared<MXKEvictAgendaRequest>(), std::make_shared<MXKObserveAgendaDescriptorsRequest>(),
           std::make_shared<MXKObserveAgendaMigrationAvailabilityRequest>()})
    roundTrip(list, "KXTTaskRequest");
  auto execute = std::make_shared<MXKExecuteAgendaInBackgroundRequest>();
  // One item serves both the schedule and the state, so the state points at an entry that the
  // schedule really contains. The elapsed 12.5 lies within the item's 60.0.
  auto item = std::make_shared<MXKAgendaExecutableItem>("A", "Warm-up", 60.0, 1);
  execute->setLocalizedAppName("Lessonary");
  execute->setExecutionSchedule(std::make_shared<MXKAgendaExecutionSchedule>(std::vector<MXKAgendaExecutableItemRef>{item}));
  execute->setExecutionState(std::make_shared<MXKAgendaExecutionState>(item, false, 12.5));
  auto executed = roundTrip(execute, "KXTTaskRequest");
  ASSERT_TRUE(executed);
  // The objects read back are new instances, so they are compared with isEqual on the pointed-to
  // values; comparing the pointers would fail even for a perfect copy.
  EXPECT_TRUE(executed->executionState()->isEqual(*execute->executionState()));
  EXPECT_TRUE(executed->executionSchedule()->isEqual(*execute->executionSchedule()));

  // Results, each with its own result class declared by its request.
  auto agendas = std::make_shared<MXKFetchAgendasResultObject>();
  // The map holds agendas by the MXKAgendaRef type but is given a mutable one, so this also covers
  // a mutable agenda passing through the archive and still being equal afterwards.
  auto agenda = std::make_shared<MXKMutableAgenda>();
  agenda->setTitle("Monday");
  agendas->setAgendasByIdentifier(std::map<std::string, MXKAgendaRef>{{"AgendaDocument-1", agenda}});
  auto agendasBack = roundTrip(agendas, "KXTTaskResultObject");
  ASSERT_TRUE(agendasBack);
  EXPECT_TRUE(agendasBack->agendasByIdentifier()->at("AgendaDocument-1")->isEqual(*agenda));
  // The same descriptor goes into two results, once on its own and once as a map value, so its
  // bookmark is archived in both positions.
  auto shallow = std::make_shared<MXKShallowAgendaDescriptor>("AgendaDocument-3", bookmark());
  auto created = std::make_shared<MXKCreateAgendaResultObject>();
  created->setShallowAgendaDescriptor(shallow);
  EXPECT_EQ(roundTrip(created, "KXTTaskResultObject")->shallowAgendaDescriptor()->agendaIdentifier(), "AgendaDocument-3");
  auto duplicated = std::make_shared<MXKDuplicateAgendasResultObject>();
  duplicated->setDuplicatedAgendaIdentifiersByOriginalIdentifiers(
      std::map<std::string, std::string>{{"AgendaDocument-1", "AgendaDocument-9"}});
  EXPECT_EQ(roundTrip(duplicated, "KXTTaskResultObject")->duplicatedAgendaIdentifiersByOriginalIdentifiers(),
            duplicated->duplicatedAgendaIdentifiersByOriginalIdentifiers());
  auto byURL = std::make_shared<MXKFetchAgendaDescriptorsResultObject>();
  // This URL is the key on both sides. The lookup with at() throws if the key read back no longer
  // equals it, so a URL that lost part of its value in the archive ends the test at that line.
  const PFURL url = PFURL::fileURLWithPath("/x/Plan.lessonagenda", true);
  byURL->setDescriptorsByURL(std::map<PFURL, MXKShallowAgendaDescriptorRef>{{url, shallow}});
  auto byURLBack = roundTrip(byURL, "KXTTaskResultObject");
  ASSERT_TRUE(byURLBack && byURLBack->descriptorsByURL());
  EXPECT_EQ(byURLBack->descriptorsByURL()->at(url)->agendaIdentifier(), "AgendaDocument-3");
  for (auto result : std::vector<std::shared_ptr<KXTTaskResultObject>>{
           std::make_shared<MXKRenameAgendaResultObject>(), std::make_shared<MXKIngestAgendaResultObject>(),
           std::make_shared<MXKMigrateAgendasToCloudResultObject>(),
           std::make_shared<MXKResolveMassAgendaCloudMigrationResultObject>()})
    roundTrip(result, "KXTTaskResultObject");

  // The names are compared as literals, so renaming a result class means changing these lines
  // together with the class.
  EXPECT_EQ(MXKFetchAgendasRequest().whitelistedClassForResultObject(), "MXKFetchAgendasResultObject");
  EXPECT_EQ(MXKFetchAgendaDescriptorsRequest().whitelistedClassForResultObject(), "MXKFetchAgendaDescriptorsResultObject");
  EXPECT_EQ(MXKDeleteAgendasRequest().whitelistedClassForResultObject(), "");
  EXPECT_EQ(MXKExecuteAgendaInBackgroundRequest().whitelistedClassForResultObject(), "");
}

// A request whose entries a peer chose: the class's own name, any values.
class ForgedRequest : public KXTTaskRequest {
 public:
  ForgedRequest(std::string className, PFValue::Dictionary entries)
      : className_(std::move(className)), entries_(std::move(entries)) {}
  // The archive is labelled with a real request's name, so the reader hands the chosen entries to
  // that class's own decoder, although the object written was a ForgedRequest.
  std::string classNameForCoder() const override { return className_; }
  void encodeWithCoder(PFCoder& coder) const override {
    // The base part is written first and properly, so the chosen entries are what can make the
    // archive unacceptable, not a missing base field.
    KXTTaskRequest::encodeWithCoder(coder);
    for (const auto& [key, value] : entries_) coder.encodeValue(value, key);
  }

 private:
  std::string className_;
  PFValue::Dictionary entries_;
};

TEST_F(MXKAgendaRequestsTest, AKeyOfAnotherClassFailsTheArchive) {
  // Each row puts a value of the wrong kind under a key the class reads: a number or an array for
  // a string, a string for a bookmark, an array for the set of URLs, a dictionary for the state
  // object. In the list {"a", 1} the first element is fine and the second is not, and the whole
  // archive must fail; it may not shrink to {"a"}.
  const struct {
    const char* className;
    PFValue::Dictionary entries;
  } refused[] = {
      {"MXKCreateAgendaRequest", {{"fileName", 7}}},
      {"MXKRenameAgendaRequest", {{"name", PFValue::Array{"x"}}}},
      {"MXKFetchAgendasRequest", {{"agendaIdentifiers", PFValue::Array{"a", 1}}}},
      {"MXKIngestAgendaRequest", {{"bookmark", "file:///etc/passwd"}}},
      {"MXKFetchAgendaDescriptorsRequest", {{"URLs", PFValue::Array{PFURL::fileURLWithPath("/a")}}}},
      {"MXKExecuteAgendaInBackgroundRequest", {{"executionState", PFValue::Dictionary{{"timeElapsed", 1}}}}},
  };
  for (const auto& c : refused) {
    auto data = archiveOf(std::make_shared<ForgedRequest>(c.className, c.entries));
    PFErrorRef error;
    // The base class is allowed here exactly as in roundTrip, and the same six classes pass there,
    // so what is refused is the entry and not the class.
    EXPECT_FALSE(PFKeyedUnarchiver::unarchiveObjectOfClasses({"KXTTaskRequest"}, data, &error)) << c.className;
    EXPECT_TRUE(error) << c.className;
  }
}

TEST_F(MXKAgendaRequestsTest, HandlersRefuseMissingFieldsAndUnsafeNamesNamingTheField) {
  // The optional separates a name that was not set from one that is set but empty. Both are
  // refused, yet they are different requests and are tested apart.
  auto create = [](std::optional<std::string> name) {
    auto request = std::make_shared<MXKCreateAgendaRequest>();
    request->setFileName(std::move(name));
    return request;
  };
  auto rename = [](std::optional<std::string> identifier, std::optional<std::string> name) {
    auto request = std::make_shared<MXKRenameAgendaRequest>();
    request->setAgendaIdentifier(std::move(identifier));
    request->setName(std::move(name));
    return request;
  };
  using Validator = bool (*)(const std::shared_ptr<KXTTaskRequest>&, PFErrorRef*);
  // A plain function pointer lets template instances and the static method of the execute
  // operation stand in one table.
  const Validator validateCreate = &mxk_validateAgendaRequest<MXKCreateAgendaRequest>;
  const Validator validateRename = &mxk_validateAgendaRequest<MXKRenameAgendaRequest>;
  // The name with a zero byte is built with its length, 3; without it the string would end at "x",
  // which is an acceptable name. The length limit is tested from both sides: one character over
  // the maximum is refused here, and exactly the maximum is accepted in the next loop. Single
  // dots, parent steps, slashes and a leading dot are refused, while a dot inside a name, as in
  // "Plan v2.1", is allowed.
  for (const std::string& bad : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                                 std::string("../up"), std::string("x\0y", 3), std::string(".hidden"),
                                 std::string(kMXKAgendaNameMaximumLength + 1, 'n'), std::string(256, 'n')}) {
    PFErrorRef error;
    EXPECT_FALSE(validateCreate(create(bad), &error)) << bad;
    EXPECT_EQ(invalidParameterOf(error), "fileName") << bad;
    // One variable serves both calls. It is cleared so that the next check can see nothing but
    // what validateRename wrote.
    error = nullptr;
    EXPECT_FALSE(validateRename(rename("AgendaDocument-1", bad), &error)) << bad;
    EXPECT_EQ(invalidParameterOf(error), "name") << bad;
  }
  for (const std::string& good : {std::string("Plan"), std::string("Plan v2.1"), std::string(kMXKAgendaNameMaximumLength, 'n'),
                                  std::string("Über…")}) {
    // No error pointer is passed, so this also shows that a caller who doesn't want the error may
    // leave it out.
    EXPECT_TRUE(validateCreate(create(good), nullptr)) << good;
    EXPECT_TRUE(validateRename(rename("AgendaDocument-1", good), nullptr)) << good;
  }

  auto item = std::make_shared<MXKAgendaExecutableItem>("A", "Warm-up", 60.0, 1);
  // Each flag leaves one field out, so a row in the table can miss exactly the part it is about
  // while the rest stays valid.
  auto execute = [&](std::optional<std::string> app, bool schedule, bool state) {
    auto request = std::make_shared<MXKExecuteAgendaInBackgroundRequest>();
    request->setLocalizedAppName(std::move(app));
    if (schedule)
      request->setExecutionSchedule(
          std::make_shared<MXKAgendaExecutionSchedule>(std::vector<MXKAgendaExecutableItemRef>{item}));
    if (state) request->setExecutionState(std::make_shared<MXKAgendaExecutionState>(item, false, 1));
    return request;
  };
  auto withState = [&](MXKAgendaExecutionStateRef state) {
    // Starts from a request that has everything but the state, so a refusal of executionState can
    // come from nothing but the state passed in.
    auto request = execute("Lessonary", true, false);
    request->setExecutionState(std::move(state));
    return request;
  };
  auto descriptors = std::make_shared<MXKFetchAgendaDescriptorsRequest>();
  auto emptyDuplicate = std::make_shared<MXKDuplicateAgendasRequest>();
  emptyDuplicate->setAgendaIdentifiers(std::vector<std::string>{});
  // When several fields are missing, the expected name is the first one checked: a rename without
  // identifier and name reports agendaIdentifier, and an execute request without app name and
  // schedule reports localizedAppName. A list that is absent is refused, but an empty one is
  // accepted. The name reported for missing URLs is "urls", although the archive key is "URLs".
  const struct {
    const char* what;
    Validator validate;
    std::shared_ptr<KXTTaskRequest> request;
    const char* refused;  // nullptr: accepted
  } cases[] = {
      {"no request", validateCreate, nullptr, "request"},
      {"another class", validateCreate, rename("a", "b"), "request"},
      {"no file name", validateCreate, create(std::nullopt), "fileName"},
      {"no identifier and no name", validateRename, rename(std::nullopt, std::nullopt), "agendaIdentifier"},
      {"an identifier and no name", validateRename, rename("a", std::nullopt), "name"},
      {"no list", &mxk_validateAgendaRequest<MXKDeleteAgendasRequest>, std::make_shared<MXKDeleteAgendasRequest>(),
       "agendaIdentifiers"},
      {"an empty list", &mxk_validateAgendaRequest<MXKDuplicateAgendasRequest>, emptyDuplicate, nullptr},
      {"no bookmark", &mxk_validateAgendaRequest<MXKIngestAgendaRequest>, std::make_shared<MXKIngestAgendaRequest>(),
       "bookmark"},
      {"no identifier to evict", &mxk_validateAgendaRequest<MXKEvictAgendaRequest>,
       std::make_shared<MXKEvictAgendaRequest>(), "agendaIdentifier"},
      {"no URLs", &mxk_validateAgendaRequest<MXKFetchAgendaDescriptorsRequest>, descriptors, "urls"},
      {"fetch everything", &mxk_validateAgendaRequest<MXKFetchAgendasRequest>,
       std::make_shared<MXKFetchAgendasRequest>(), nullptr},
      {"observe", &mxk_validateAgendaRequest<MXKObserveAgendaDescriptorsRequest>,
       std::make_shared<MXKObserveAgendaDescriptorsRequest>(), nullptr},
      {"no app name, no schedule", &MXKExecuteAgendaInBackgroundOperation::validateRequest,
       execute(std::nullopt, false, true), "localizedAppName"},
      {"no schedule", &MXKExecuteAgendaInBackgroundOperation::validateRequest, execute("L", false, true),
       "executionSchedule"},
      {"no state", &MXKExecuteAgendaInBackgroundOperation::validateRequest, execute("L", true, false),
       "executionState"},
      {"a state without an item", &MXKExecuteAgendaInBackgroundOperation::validateRequest,
       withState(std::make_shared<MXKAgendaExecutionState>(nullptr, false, 1)), "executionState"},
      {"a state with a negative elapsed time", &MXKExecuteAgendaInBackgroundOperation::validateRequest,
       withState(std::make_shared<MXKAgendaExecutionState>(item, false, -1)), "executionState"},
      {"a state with an endless item", &MXKExecuteAgendaInBackgroundOperation::validateRequest,
       withState(std::make_shared<MXKAgendaExecutionState>(
           std::make_shared<MXKAgendaExecutableItem>("A", "n", std::numeric_limits<double>::infinity(), 0), false, 1)),
       "executionState"},
      {"all there", &MXKExecuteAgendaInBackgroundOperation::validateRequest, execute("L", true, true), nullptr},
  };
  for (const auto& c : cases) {
    PFErrorRef error;
    const bool accepted = c.validate(c.request, &error);
    if (!c.refused) {
      EXPECT_TRUE(accepted) << c.what << ": " << PFVerboseDescription(error);
      continue;
    }
    EXPECT_FALSE(accepted) << c.what;
    // With a null request it is enough that there is some error, because that check lies below the
    // agenda validators and needn't use their invalid-parameter form. A request of the wrong class
    // has the same expected name but does go through the comparison below.
    if (std::string(c.refused) == "request" && !c.request) {
      EXPECT_TRUE(error) << c.what << ": the framework's own check";
      continue;
    }
    EXPECT_EQ(invalidParameterOf(error), c.refused) << c.what;
  }
}

}  // namespace
