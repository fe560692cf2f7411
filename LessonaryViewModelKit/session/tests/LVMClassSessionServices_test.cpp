// The factory's whiteboards and escrow, the controller provider's cache,
// the whiteboard's live agenda and session properties, over the real daemon
// of this process; the switch alert's texts and the publisher fallback on
// their own.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocumentPrimitives.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionControllerProvider.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "LessonaryViewModelKit/session/factory/LVMSwitchActiveClassAlertViewModel.h"
#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"
#include "LessonaryViewModelKit/session/lifecycle/LVMClassSessionControllerBackedFlameAnalyticsReporter.h"
#include "LessonaryViewModelKit/session/lifecycle/LVMPublisherFallback.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionProperties.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKDeepCourse.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "MentorixKit/client/MXKGroupsController.h"
#include "MentorixKit/core/primitives/MXKColor.h"
#include "app/LSAAgendaDocument.h"
#include "app/LSAStandInApp.h"
#include "app/LSAWindowPrimitives.h"
#include "app/testing/LSAAgendaDocumentOpening.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFUserActivity.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/PassthroughSubject.h"

namespace {

// Initialised before main hands over to gtest, so the daemon is configured by the time the first
// fixture starts. The constant is not read again, hence the maybe_unused.
[[maybe_unused]] const bool kClassSessionServicesDaemonConfigured = mxk_configureTestDaemon();

using LVMClassSessionServicesTest = LSAAppTest;

// A list without deep courses yet counts as 0 rather than being dereferenced, so this can be
// called at any time, also from inside a wait's condition.
std::size_t lvmCourseCount(const MXKConcreteAllCoursesController& courses) {
  return courses.deepCourses() ? courses.deepCourses()->size() : 0;
}

TEST_F(LVMClassSessionServicesTest, TheSessionsRegistryEntriesAreMadeOncePerRegistryByItsMakers) {
  // Both objects are kept in locals for the whole test. The comparison after the restart therefore
  // sets a new address against one still in use, and a reused address cannot confuse it.
  auto factory = whiteboard()->classSessionViewModelFactory();
  auto provider = whiteboard()->classSessionControllerProvider();
  ASSERT_NE(factory, nullptr);
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(whiteboard()->classSessionViewModelFactory(), factory);
  EXPECT_EQ(whiteboard()->classSessionControllerProvider(), provider);
  // The queue every whiteboard and flame shares runs one operation at a time.
  EXPECT_EQ(factory->classSessionLifecycleSerialQueue()->maxConcurrentOperationCount(), 1);
  // Starting the app again brings a new registry, and the maker runs once more for it.
  // `whiteboard()` has to be asked anew below, since it then answers with the new registry.
  app->start();
  EXPECT_NE(whiteboard()->classSessionViewModelFactory(), factory);
}

TEST_F(LVMClassSessionServicesTest, ViewModelsOfACourseShareItsLiveWhiteboardAndAnEscrowedOneComesBackOnce) {
  enrollClass({.folder = "services-factory", .courseName = "History"});
  // A failed ASSERT inside `enrollClass` ends that helper and not the test. Without this return
  // the test would go on with a `courseIdentifier` that may not be set.
  if (HasFatalFailure()) return;
  auto factory = whiteboard()->classSessionViewModelFactory();
  auto first = factory->makeClassSessionViewModelFor(courseIdentifier);
  auto second = factory->makeClassSessionViewModelFor(courseIdentifier);
  EXPECT_NE(first, second);
  // Two separate view models stand on one whiteboard: the factory finds the live one for the
  // course instead of building a second. The flame comes with it, so both see the same claims.
  ASSERT_EQ(first->whiteboard(), second->whiteboard());
  EXPECT_EQ(first->whiteboard()->flame(), second->whiteboard()->flame());
  EXPECT_EQ(first->whiteboard()->classSessionLifecycleSerialQueue(), factory->classSessionLifecycleSerialQueue());
  EXPECT_TRUE(first->whiteboard()->courseIdentifier()->isEqual(*courseIdentifier));

  // Watching through a weak pointer adds no owner. Both view models hold the whiteboard, so both
  // have to be released before it can expire.
  std::weak_ptr<LVMClassSessionWhiteboard> gone = first->whiteboard();
  first.reset();
  second.reset();
  EXPECT_TRUE(gone.expired()) << "the factory holds its whiteboards weakly";
  auto third = factory->makeClassSessionViewModelFor(courseIdentifier);
  EXPECT_NE(third->whiteboard(), nullptr);

  // The escrow is emptied by the first call that asks for the course. That call returns `third`
  // itself; the next makes a new view model, which still gets the same whiteboard because `third`
  // keeps it alive.
  factory->escrowClassSessionViewModel(third);
  EXPECT_EQ(factory->makeClassSessionViewModelFor(courseIdentifier), third);
  auto fourth = factory->makeClassSessionViewModelFor(courseIdentifier);
  EXPECT_NE(fourth, third);
  EXPECT_EQ(fourth->whiteboard(), third->whiteboard());

  // A flame never lit still tells its end; a course without a whiteboard
  // has nothing to put out.
  int extinguished = 0;
  // The subscription must stay in a variable, as releasing it would end the delivery and the count
  // would remain 0 for the wrong reason.
  auto subscription = fourth->whiteboard()->flame()->didExtinguishPublisher().sink([&](const PFVoid&) { ++extinguished; });
  // A freshly made identifier matches no whiteboard, so the call returns without telling anyone
  // and the count stays 0. The course's own identifier then raises it to 1, although nobody had
  // claimed that flame.
  factory->extinguishFlameFor(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 9));
  EXPECT_EQ(extinguished, 0);
  factory->extinguishFlameFor(courseIdentifier);
  EXPECT_EQ(extinguished, 1);
}

TEST_F(LVMClassSessionServicesTest, NoSwitchIsOfferedForTheActiveClassItselfOrACourseTheListDoesNotKnow) {
  enrollClass({.folder = "services-switch", .courseName = "Geography"});
  if (HasFatalFailure()) return;
  auto factory = whiteboard()->classSessionViewModelFactory();
  auto active = whiteboard()->activeCourseIdentifierController();
  auto viewModel = factory->makeClassSessionViewModelFor(courseIdentifier);
  viewModel->beginClassSession();
  // The active class is told asynchronously. The null check comes first because there is no active
  // identifier until then, and the lines below depend on this class being the active one.
  ASSERT_TRUE(waitWhileNotifying([&] {
    return active->activeCourseIdentifier() && active->activeCourseIdentifier()->isEqual(*courseIdentifier);
  }));
  EXPECT_EQ(factory->alertToSwitchToCourseWith(courseIdentifier), nullptr);
  // A random identifier is in no course list, so there is no name to put into an alert and nullptr
  // comes back. The case above gives nullptr for another reason: there is nothing to switch from.
  auto unknown = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 77);
  EXPECT_EQ(factory->alertToSwitchToCourseWith(unknown), nullptr);
  // Preparing the class that is already active goes straight to its flame. The whiteboard is the
  // one `viewModel` holds, so the claim can be read there.
  factory->prepareToStartCourseWith(courseIdentifier);
  EXPECT_TRUE(viewModel->whiteboard()->flame()->hasClaims()) << "the class to start is the active one";
  // The session is ended and the hub asked until it names no active course, so the class does not
  // stay active past the end of this test.
  viewModel->stopAdvertisingClass();
  EXPECT_TRUE(waitFor([&] { return hub()->activeCourseIdentifier() == nullptr; }));
}

TEST_F(LVMClassSessionServicesTest, TheProviderCachesAControllerPerListedCourseWhileAsked) {
  enrollClass({.folder = "services-cache", .courseName = "Latin"});
  if (HasFatalFailure()) return;
  // `enrollClass` overwrites the fixture's `courseIdentifier`, so each identifier is copied before
  // the next class is enrolled.
  const auto latin = courseIdentifier;
  enrollClass({.folder = "services-cache", .courseName = "Greek"});
  if (HasFatalFailure()) return;
  const auto greek = courseIdentifier;
  auto provider = whiteboard()->classSessionControllerProvider();

  // Without a request every call makes a new controller.
  auto handedOut = provider->classSessionControllerFor(greek);
  EXPECT_NE(provider->classSessionControllerFor(greek), handedOut);
  EXPECT_EQ(provider->cachedControllerCount(), 0u);

  // The courses list has not been fetched yet: nothing to cache so far.
  auto first = provider->startCachingClassSessionControllers();
  // Requests are counted, and two are taken so that the end of one can be told from the end of the
  // last.
  auto second = provider->startCachingClassSessionControllers();
  EXPECT_EQ(provider->cachedControllerCount(), 0u);
  auto courses = whiteboard()->coursesController();
  // The count alone would not do: before the fetch both sides are 0 and the wait would end at
  // once. The finished fetch and the presence of `greek` show that the list is really there.
  ASSERT_TRUE(waitWhileNotifying([&] {
    return courses->didFinishFetch() && courses->courseWithIdentifier(greek) &&
           provider->cachedControllerCount() == lvmCourseCount(*courses);
  }));
  auto cached = provider->classSessionControllerFor(greek);
  EXPECT_EQ(provider->classSessionControllerFor(greek), cached);
  EXPECT_NE(cached, handedOut) << "one handed out before caching is not the cached one";
  // Taken while caching is on, so this is the cached controller. The checks below use it to see
  // whether the entry for `latin` survives each step.
  auto latinController = provider->classSessionControllerFor(latin);

  // A course that leaves the list loses its controller; the others keep theirs.
  const std::size_t before = provider->cachedControllerCount();
  daemon->courseCatalogController()->removeCourse(daemon->courseCatalogController()->courseWithIdentifier(*greek));
  ASSERT_TRUE(waitWhileNotifying([&] { return provider->cachedControllerCount() == before - 1; }));
  // With its entry gone, `greek` is served as if there were no caching: a new controller for each
  // call. The old one lives on through `cached`.
  EXPECT_NE(provider->classSessionControllerFor(greek), cached);
  EXPECT_EQ(provider->classSessionControllerFor(latin), latinController);
  EXPECT_TRUE(cached->courseIdentifier()->isEqual(*greek)) << "still the holder's";

  // Each request is taken back once; the last one empties the cache.
  first->cancel();
  // Cancelling the same request again must not count twice. The first call takes the count from 2
  // to 1; if the second lowered it to 0, the cache would be emptied under the request that
  // `second` still stands for.
  first->cancel();
  EXPECT_EQ(provider->countOfRequestsToCache(), 1);
  EXPECT_EQ(provider->classSessionControllerFor(latin), latinController);
  // The count goes from 1 to 0 and the cache is emptied with it, so the next call for `latin`
  // makes a new controller.
  second->cancel();
  EXPECT_EQ(provider->countOfRequestsToCache(), 0);
  EXPECT_EQ(provider->cachedControllerCount(), 0u);
  EXPECT_NE(provider->classSessionControllerFor(latin), latinController);

  // A released request stays counted; one whose provider is gone does nothing.
  provider->startCachingClassSessionControllers().reset();
  EXPECT_EQ(provider->countOfRequestsToCache(), 1);
  auto orphan = provider->startCachingClassSessionControllers();
  // The registry and the local each hold the provider, so both references are dropped before the
  // orphan is cancelled. No expectation follows: getting through the call is the check.
  whiteboard()->setClassSessionControllerProvider(nullptr);
  provider.reset();
  orphan->cancel();
}

// A live agenda of the module to come: it records what the whiteboard asks.
class RecordingLiveAgenda : public LVMLiveAgenda {
 public:
  explicit RecordingLiveAgenda(std::shared_ptr<LVMLiveAgendaDocument> document) : document_(std::move(document)) {}
  std::shared_ptr<LVMLiveAgendaDocument> liveAgendaDocument() override { return document_; }
  void setLiveAgendaDocument(std::shared_ptr<LVMLiveAgendaDocument> document) override {
    // Counted in the setter alone. The document given to the constructor leaves the count at 0, so
    // a value of 1 means an existing live agenda was handed another document.
    ++documentChanges;
    document_ = std::move(document);
  }
  bool hasItems() override { return true; }
  // Held weakly because the whiteboard holds its live agenda: a strong pointer back would form a
  // cycle, and releasing the whiteboard in a test would not destroy it.
  void setDelegate(std::weak_ptr<LVMLiveAgendaDelegate> delegate) override { delegate_ = std::move(delegate); }
  std::shared_ptr<LVMLiveAgendaDelegate> delegate() const { return delegate_.lock(); }
  int documentChanges = 0;

 private:
  std::shared_ptr<LVMLiveAgendaDocument> document_;
  std::weak_ptr<LVMLiveAgendaDelegate> delegate_;
};

class LVMClassSessionWhiteboardTest : public LSAAppTest {
 protected:
  // Builds a package with a single item that carries `name`, and writes it to the home directory.
  // The file name includes the course identifier, so `courseIdentifier` must be set by
  // `enrollClass` first.
  PFURL writePackage(const std::string& name) {
    PFErrorRef error;
    auto package = MXKAgendaPackage::emptyPackageWithError(&error);
    EXPECT_NE(package, nullptr);
    // The package's agenda is changed through a mutable copy and takes effect when
    // `updateToAgenda` puts it back. Setting the items on the copy alone would leave the package
    // empty.
    auto agenda = package->agenda()->mutableCopy();
    agenda->setItems({std::make_shared<MXKAgendaItem>(PFValue(60.0), name)});
    EXPECT_TRUE(package->updateToAgenda(*agenda, &error));
    // Named after the class too: a package of an earlier run keeps its name.
    auto url = package->writeToDirectoryURLWithName(PFURL::fileURLWithPath(PFHomeDirectory(), true),
                                                    name + " " + courseIdentifier->stringValue(), &error);
    EXPECT_TRUE(url.has_value()) << PFVerboseDescription(error);
    // A failed write has already been reported above. The path that does not exist lets the
    // caller's open fail, where reading the empty optional would be undefined.
    return url.value_or(PFURL::fileURLWithPath("/nonexistent"));
  }
  // Opening the same URL while its document is open gives the same object and raises its
  // `openCount`. The tests use this to produce a surplus open.
  std::shared_ptr<LSALiveAgendaDocument> open(const PFURL& url) { return LSAOpenAgendaDocument(url); }
  // The daemon's course, renamed and with `backgroundName`, once the class's
  // controller has the new name.
  void restyleCourse(MXKClassSessionController& controller, std::optional<std::string> backgroundName,
                     const std::string& courseName) {
    auto catalog = daemon->courseCatalogController();
    // Works on a copy, so the course in the catalog changes through `upsertCourse` and not behind
    // its back.
    auto course = catalog->courseWithIdentifier(*courseIdentifier)->copy();
    course->setCourseBackgroundName(std::move(backgroundName));
    course->setCourseName(courseName);
    catalog->upsertCourse(course);
    // The new course name is the sign that the change has arrived. Each call therefore needs a
    // name the course does not have yet: with the present name the wait would end at once, before
    // the new background came through.
    ASSERT_TRUE(waitWhileNotifying([&] { return controller.course()->courseName() == courseName; }));
  }
  // A whiteboard of a new enrolled class, once its controller has the course.
  std::shared_ptr<LVMClassSessionWhiteboard> whiteboardOfClassWithCourse(const std::string& folder,
                                                                        const std::string& courseName) {
    enrollClass({.folder = folder, .courseName = courseName});
    if (HasFatalFailure()) return nullptr;
    // Passes the fixture's own vector. The maker inside the whiteboard refers to it, and it
    // outlives the whiteboard the caller receives.
    auto board = makeWhiteboard(made);
    EXPECT_TRUE(waitWhileNotifying([&] { return board->classSessionController()->course() != nullptr; }));
    return board;
  }
  std::vector<std::shared_ptr<RecordingLiveAgenda>> made;
  // A background other than the course's first one.
  static std::string anotherBackgroundThan(const std::optional<std::string>& name) {
    const auto& backgrounds = MXKCourseBackground::allBackgrounds();
    EXPECT_GE(backgrounds.size(), 2u);
    // Takes the first background unless it is the one named, and then the second. With no name the
    // comparison is false, so a course without a background gets the first.
    return backgrounds[0]->backgroundName() == name ? backgrounds[1]->backgroundName() : backgrounds[0]->backgroundName();
  }
  // Builds the whiteboard directly and not through the factory, so that the maker of live agendas
  // can be replaced. That maker keeps a reference to `made`, so the vector must outlive the
  // whiteboard. The parameter hides the fixture's member of the same name.
  std::shared_ptr<LVMClassSessionWhiteboard> makeWhiteboard(std::vector<std::shared_ptr<RecordingLiveAgenda>>& made) {
    auto controller = whiteboard()->classSessionControllerProvider()->classSessionControllerFor(courseIdentifier);
    return std::make_shared<LVMClassSessionWhiteboard>(
        courseIdentifier, whiteboard()->classSessionViewModelFactory()->classSessionLifecycleSerialQueue(), controller,
        [&made](std::shared_ptr<LVMLiveAgendaDocument> document, std::shared_ptr<MXKGroupsController> groups,
                std::shared_ptr<MXKSmartGroupsController> smartGroups, std::shared_ptr<LVMClassSessionProperties>) {
          // These checks run when the whiteboard asks for a live agenda, not when it is built. A
          // test that opens no document does not reach them.
          EXPECT_NE(groups, nullptr);
          EXPECT_NE(smartGroups, nullptr);
          made.push_back(std::make_shared<RecordingLiveAgenda>(std::move(document)));
          return made.back();
        });
  }
};

TEST_F(LVMClassSessionWhiteboardTest, ADocumentOpenedTwiceKeepsOneLiveAgendaAndGivesTheSurplusOpenBack) {
  enrollClass({.folder = "whiteboard-agenda", .courseName = "Drama"});
  if (HasFatalFailure()) return;
  // Declared before `board`, so it is destroyed after it and the maker's reference stays valid.
  std::vector<std::shared_ptr<RecordingLiveAgenda>> made;
  auto board = makeWhiteboard(made);
  int announced = 0;
  // With the New option alone the observer is not called on registration, so the count starts at 0
  // and one opened document makes it 1.
  auto observation = board->addObserver("liveAgenda", PFKeyValueObservingOptionNew, [&](const PFKeyValueChange&) { ++announced; });

  auto act = open(writePackage("Act One"));
  ASSERT_NE(act, nullptr);
  board->openLiveAgendaDocument(act);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(board->liveAgenda(), made.front());
  EXPECT_EQ(made.front()->delegate(), board);
  EXPECT_EQ(announced, 1);

  // The app opened it once more and handed it over again.
  ASSERT_EQ(open(act->fileURL()), act);
  EXPECT_EQ(act->openCount(), 2);
  board->openLiveAgendaDocument(act);
  // The whiteboard gives the surplus open back, from 2 to 1. The close may finish later, hence the
  // wait. No second agenda is made and the present one is not handed its document again.
  EXPECT_TRUE(waitFor([&] { return act->openCount() == 1; }));
  EXPECT_EQ(made.size(), 1u);
  EXPECT_EQ(made.front()->documentChanges, 0);

  // Another document replaces the live agenda's.
  auto other = open(writePackage("Act Two"));
  // The live agenda is kept and its document exchanged through the setter, so the maker is not
  // called again and `made` stays at one entry.
  board->openLiveAgendaDocument(other);
  EXPECT_EQ(made.size(), 1u);
  EXPECT_EQ(made.front()->documentChanges, 1);
  EXPECT_EQ(made.front()->liveAgendaDocument(), other);

  // The agenda window is brought forward for the whiteboard's own live
  // agenda only.
  app->windows()->openWindowForBehavior(std::make_shared<PFUserActivity>("agenda"), LVMWindowOpenBehavior::asSheet);
  ASSERT_EQ(app->windows()->openWindows().size(), 1u);
  auto window = app->windows()->openWindows().front();
  // The window gets the agenda kind by hand, and is then sent to the background so that a summons
  // shows as a change of state.
  window->setKind(LVMWindowKind{LVMWindowKind::AgendaDetail{}});
  window->moveToState(LVMWindowState::backgrounded);
  // This agenda has the same document but is another object. The window stays in the background,
  // so the whiteboard compares the agenda itself and not its document.
  board->liveAgendaWantsToBeSummoned(std::make_shared<RecordingLiveAgenda>(other));
  EXPECT_EQ(window->state(), LVMWindowState::backgrounded);
  made.front()->delegate()->liveAgendaWantsToBeSummoned(made.front());
  EXPECT_EQ(window->state(), LVMWindowState::foregrounded);

  // Closing drops the live agenda before its window goes.
  std::size_t windowsWhenDropped = 99;
  auto dropped = board->addObserver("liveAgenda", PFKeyValueObservingOptionNew,
                                    [&](const PFKeyValueChange&) { windowsWhenDropped = app->windows()->openWindows().size(); });
  board->closeAgenda();
  EXPECT_EQ(board->liveAgenda(), nullptr);
  // One window was still open when the observers heard of the change, and it is gone once
  // `closeAgenda` returns. Observers can therefore still find the window while they react.
  EXPECT_EQ(windowsWhenDropped, 1u);
  EXPECT_TRUE(app->windows()->openWindows().empty());
  EXPECT_EQ(other->openCount(), 1) << "the document is not closed here";
  window.reset();

  // A whiteboard that goes takes the agenda window with it.
  app->windows()->openWindowForBehavior(std::make_shared<PFUserActivity>("agenda"), LVMWindowOpenBehavior::asSheet);
  app->windows()->openWindows().front()->setKind(LVMWindowKind{LVMWindowKind::AgendaDetail{}});
  board->openLiveAgendaDocument(other);
  // The recorded agendas point back weakly, so this releases the whiteboard. Its end has to close
  // the window, as `closeAgenda` is not called this time.
  board.reset();
  EXPECT_TRUE(app->windows()->openWindows().empty());
}

TEST_F(LVMClassSessionWhiteboardTest, TheSessionPropertiesFollowTheCoursesBackgroundName) {
  auto board = whiteboardOfClassWithCourse("whiteboard-properties", "Dance");
  // Asks for any failure, not just a fatal one: the helper's wait for the course is an EXPECT, and
  // the course is dereferenced below.
  if (HasFailure()) return;
  auto controller = board->classSessionController();
  auto properties = board->sessionProperties();
  // The properties are one object for the whiteboard's life, so an observer put on them now still
  // hears later changes.
  EXPECT_EQ(board->sessionProperties(), properties);
  const auto& initialName = controller->course()->courseBackgroundName();
  // Which background a new class starts with is left open. Without a name there is no background
  // object at all, unlike the case at the end, where a name that is taken away leads to the
  // default one.
  if (initialName) {
    ASSERT_NE(properties->courseBackground(), nullptr);
    EXPECT_EQ(properties->courseBackground()->backgroundName(), *initialName);
  } else {
    EXPECT_EQ(properties->courseBackground(), nullptr);
  }
  int announced = 0;
  auto observation =
      properties->addObserver("courseBackground", PFKeyValueObservingOptionNew, [&](const PFKeyValueChange&) { ++announced; });

  auto rename = [&](std::optional<std::string> backgroundName, const std::string& courseName) {
    restyleCourse(*controller, std::move(backgroundName), courseName);
  };
  const std::string named = anotherBackgroundThan(initialName);
  rename(named, "Dance 2");
  // The helper waits for the controller's course and nothing else. The properties must have
  // followed by the time it returns, as there is no further wait here.
  ASSERT_NE(properties->courseBackground(), nullptr);
  EXPECT_EQ(properties->courseBackground()->backgroundName(), named);
  EXPECT_EQ(announced, 1);
  // Another change of the course, the same background: nothing new.
  rename(named, "Dance 3");
  // The course did change, by its name, and reached the properties. The count stays at 1 because
  // the background name is the same as before.
  EXPECT_EQ(announced, 1);
  // The name goes: the default background.
  rename(std::nullopt, "Dance 4");
  EXPECT_EQ(announced, 2);
  ASSERT_NE(properties->courseBackground(), nullptr);
  EXPECT_EQ(properties->courseBackground()->backgroundName(), MXKCourseBackground::backgroundForName("")->backgroundName());
}

TEST_F(LVMClassSessionWhiteboardTest, TheReporterTellsTheControllersCourseAndItsGroups) {
  enrollClass({.folder = "whiteboard-reporter", .courseName = "Poetry"});
  if (HasFatalFailure()) return;
  auto controller = whiteboard()->classSessionControllerProvider()->classSessionControllerFor(courseIdentifier);
  // The closures below dereference the course's name, so the reporter is used after the controller
  // has its course.
  ASSERT_TRUE(waitWhileNotifying([&] { return controller->course() != nullptr; }));
  std::vector<std::string> told;
  LVMClassSessionControllerBackedFlameAnalyticsReporter reporter(
      controller, {.classSessionDidBeginWithCourse =
                       [&](const std::shared_ptr<MXKCourse>& course) { told.push_back("began " + *course->courseName()); },
                   .classSessionDidEndWithCourseGroups =
                       [&](const std::shared_ptr<MXKCourse>& course, const auto& groups) {
                         told.push_back("ended " + *course->courseName() + " with " + std::to_string(groups.size()));
                       }});
  // The identifier it is told is not the one it reports: the controller's is.
  auto other = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 5);
  reporter.classSessionDidBegin(other);
  reporter.classSessionDidEnd(other);
  // The number of groups is read from the controller and not assumed: with none, the second text
  // would be "ended Poetry with 0". Comparing whole vectors also checks the order and that each
  // event was told once.
  const std::vector<std::string> expected{"began Poetry",
                                          "ended Poetry with " + std::to_string(controller->groupsController()->groups().size())};
  EXPECT_EQ(told, expected);
}

TEST(LVMSwitchActiveClassAlertViewModelTest, TheSubtitleNamesTheNewClassFirstUnlessItWasSetBefore) {
  // The constructor takes the running class first and the new one second, the reverse of their
  // order in the subtitle.
  auto alert = std::make_shared<LVMSwitchActiveClassAlertViewModel>("Math", "Art");
  EXPECT_EQ(alert->subtitle(), "Starting \u201c" "Art\u201d will end \u201cMath\u201d without viewing the Class Summary.");
  alert->setTitle("Switch?");
  // `copy()` returns the alert itself, so a change made through the copy would also show in the
  // original.
  EXPECT_EQ(alert->copy(), alert);
  EXPECT_EQ(alert->copy()->title(), "Switch?");

  auto preset = std::make_shared<LVMSwitchActiveClassAlertViewModel>("Math", "Art");
  // Set before the first read, so the getter finds a text and does not compose one from the two
  // class names.
  preset->setSubtitle("Kept");
  EXPECT_EQ(preset->subtitle(), "Kept");
}

TEST(LVMPublisherFallbackTest, AMissingPublisherGivesTheFallbackOnceAndAGivenOneIsPassedThrough) {
  std::vector<int> values;
  int finished = 0;
  auto fallback = LVMPublisherFallback<int>(std::nullopt, 7).sink(
      [&](const pub::Completion<pub::Never>&) { ++finished; }, [&](const int& value) { values.push_back(value); });
  // Value and completion have both arrived by the time `sink` returns, so no wait is needed.
  EXPECT_EQ(values, std::vector<int>{7});
  EXPECT_EQ(finished, 1);

  values.clear();
  pub::PassthroughSubject<int, pub::Never> subject;
  // Subscribed before anything is sent, since a passthrough subject does not replay earlier
  // values. The 7 must not turn up among the results: it stands in for a missing publisher, not
  // for one that has yet to send.
  auto given = LVMPublisherFallback<int>(subject.eraseToAnyPublisher(), 7).sink([&](const int& value) { values.push_back(value); });
  subject.send(1);
  subject.send(2);
  EXPECT_EQ(values, (std::vector<int>{1, 2}));
}

}  // namespace

// The whiteboard and its session properties bound as the class's screens bind
// to them: the live agenda and the course background with its colour answer
// by key with the objects themselves and are told once per change.
TEST_F(LVMClassSessionWhiteboardTest, TheWhiteboardsAndPropertiesKeysAnswerAndFollowTheAgendaAndTheCourse) {
  auto board = whiteboardOfClassWithCourse("whiteboard-keys", "Mime");
  if (HasFailure()) return;
  auto controller = board->classSessionController();
  auto properties = board->sessionProperties();
  auto restyle = [&](std::optional<std::string> backgroundName, const std::string& courseName) {
    restyleCourse(*controller, std::move(backgroundName), courseName);
  };
  const std::string named = anotherBackgroundThan(controller->course()->courseBackgroundName());

  // The last list of each step holds the keys that must be told. One new background name tells
  // both the background and the colour derived from it, while a new course name tells neither. The
  // explicit return type passes the object by reference; a deduced one would try to copy it.
  const auto propertiesFigures = lvmCheckObservableKeys({
      "LVMClassSessionProperties",
      [&]() -> PFObservable& { return *properties; },
      LVMClassSessionProperties::observableKeys(),
      {
          {"courseBackground", [&] { return lvm_observableValue(properties->courseBackground()); }},
          {"backgroundColor", [&] { return lvm_observableValue(properties->backgroundColor()); }},
      },
      {
          {"the course gets another background", {"courseBackground"}, [&] { restyle(named, "Mime 2"); },
           {"courseBackground", "backgroundColor"}},
          {"the course is renamed only", {}, [&] { restyle(named, "Mime 3"); }, {}},
      },
  });
  // Two missing colours would compare equal below, so a real one is required first.
  ASSERT_NE(properties->backgroundColor(), nullptr);
  EXPECT_EQ(properties->valueForKey("backgroundColor"), lvm_observableValue(properties->backgroundColor()))
      << "the colour, not the background's name";

  auto act = open(writePackage("Scene"));
  ASSERT_NE(act, nullptr);
  // The steps build on each other: the second needs the agenda opened by the first, and the third
  // closes it. The middle one expects no key, since the live agenda stays the same object.
  const auto whiteboardFigures = lvmCheckObservableKeys({
      "LVMClassSessionWhiteboard",
      [&]() -> PFObservable& { return *board; },
      LVMClassSessionWhiteboard::observableKeys(),
      {
          {"liveAgenda", [&] { return lvm_observableValue(board->liveAgenda()); }},
      },
      {
          {"the teacher opens an agenda", {}, [&] { board->openLiveAgendaDocument(act); }, {"liveAgenda"}},
          {"the app hands the same agenda over again", {},
           [&] {
             // Raises the open count to 2, so the whiteboard has a surplus to give back. The wait
             // for 1 keeps that close from running on into the next step.
             ASSERT_EQ(open(act->fileURL()), act);
             board->openLiveAgendaDocument(act);
             ASSERT_TRUE(waitFor([&] { return act->openCount() == 1; }));
           },
           {}},
          {"the teacher closes the agenda", {}, [&] { board->closeAgenda(); }, {"liveAgenda"}},
      },
  });
  // Puts the sum of both checks' key figures into gtest's report for this test; it does not affect
  // whether the test passes.
  RecordProperty("observableKeys", static_cast<int>(propertiesFigures.keys + whiteboardFigures.keys));
}
