// lessonary-walkthrough: one class seen through the teacher's screens. The
// stand-in app starts as the teacher app does, dials the daemon that runs
// on $LESSONARY_HOME, and is driven as its views drive it (outputs read,
// actions called): the home's class cards, a class started from its card,
// the PIN invitation that simulated students (lessonary-students, started
// here with the PIN the sheet shows) type, the member grid, Lock and Unlock
// from the class toolbar with their progress sheets, the links the students
// share arriving in the inbox, an agenda made in the home's library and run
// in the class (LSAWalkthroughAgenda.cpp), End Class and the summary. Each
// step prints what its screen shows and is checked; a failed step is named
// and the program ends with status 1. Real time, every wait bounded.
//
// With --quit-mid-class the app quits in the middle of the class instead:
// once the grid shows the students, a link and a file they share are
// arriving and Lock is in flight, main returns with the class window open
// and the class running, and the students are left running (their process
// ID in $LESSONARY_HOME/walkthrough-students.pid) for the caller to end.
//
//   lessonary-walkthrough --students PATH [--count N] [--quit-mid-class]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxItemViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMNavigationItemViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryViewModel.h"
#include "LessonaryViewModelKit/classes/cards/LVMConcreteClassCardViewModel.h"
#include "LessonaryViewModelKit/classes/editor/LVMNewCourseEditorViewModel.h"
#include "LessonaryViewModelKit/classes/list/LVMClassesViewModel.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowKind.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMConcreteClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteNavigateActionViewModel.h"
#include "LessonaryViewModelKit/session/invite/LVMInviteStudentsActionViewModel.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressDetailViewModel.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressViewModel.h"
#include "LessonaryViewModelKit/session/shared_links/LVMConcreteSharedLinksViewModel.h"
#include "LessonaryViewModelKit/shell/home/LVMHomeViewModel.h"
#include "LessonaryViewModelKit/shell/main_window/LVMMainWindowViewModel.h"
#include "LessonaryViewModelKit/shell/main_window/LVMWelcomeScreenViewModel.h"
#include "LessonaryViewModelKit/shell/root/LVMLessonaryViewModel.h"
#include "LessonaryViewModelKit/shell/windows/LVMWindowQueries.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/apps_sharing/MXKFetchSharedLinksResultObject.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "app/LSAClassWindowPresenter.h"
#include "app/LSAStandInApp.h"
#include "app/LSAWindow.h"
#include "app/LSAWindowPrimitives.h"
#include "app/walkthrough/LSAWalkthrough.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceProfile.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUndoManager.h"
#include "platform/gradekit/GKTDataStore.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchBroviaBookmarksRequest.h"
#include "platform/lessonarykit/transport/LSKLearnerdStandIn.h"
#include "platform/lessonarykit/values/LSKApplication.h"
#include "platform/lessonarykit/values/LSKBookmark.h"

// Drives the app from one thread as a single straight run. main() reads the options, starts the
// app and hands it to walk(), whose steps each build on the state the one before left: the open
// window, the selection, the links already read. Waiting means running the main loop until a
// condition holds, so the app's own work goes on meanwhile. Sheets and pickers arrive through one
// shared presenter, where the next step picks them up and clears them. A failed check throws,
// which unwinds walk(), ends the student process and leaves main() to report it.
extern char** environ;

using namespace lsa_walkthrough;

namespace {

using Window = LVMConcreteClassSessionViewModel;
using Toolbar = LVMClassSessionNavigationToolbarViewModel;

// Written by step() and put before the text of each failed check, so the checks themselves need
// not say where they stand.
std::string current;  // the step under way, for its failure

}  // namespace

// The name is stored before it is printed, so whatever fails from here on is reported under it.
// The flush brings the heading out before a step that may wait for long.
void lsa_walkthrough::step(const std::string& name) {
  current = name;
  std::printf("\n== %s\n", name.c_str());
  std::fflush(stdout);
}
// Throws a Failure that main() catches, so nothing after a failed check in the same step runs. The
// text is built by the caller even when the condition holds, so it must be computable in both
// cases.
void lsa_walkthrough::check(bool condition, const std::string& what) {
  if (!condition) throw Failure{current + ": " + what};
}
// Runs the main loop until the predicate holds or `bound` seconds have passed, and a timeout fails
// like any other check. The predicate may be called many times, and callbacks due on the loop are
// delivered between the calls.
void lsa_walkthrough::waitFor(const std::function<bool()>& predicate, const std::string& what, double bound) {
  check(PFRunLoop::main().runUntil(predicate, bound), what);
}
// The line is passed as an argument and not as the format, so a percent sign in a class or student
// name prints as it is.
void lsa_walkthrough::show(const std::string& line) { std::printf("  %s\n", line.c_str()); }

// Prints one line for each tile. The status text wins when there is one; a member with no status,
// or an empty one, is shown as "online" or "offline" instead.
void lsa_walkthrough::showTiles(const LVMConcreteClassMemberGridViewModel& grid) {
  for (const auto& cell : grid.classMemberCells()) {
    const auto& member = cell->viewModel();
    const auto& status = member->status();
    const std::string line = status && !status->text().empty() ? status->text() : std::string(member->isOnline() ? "online" : "offline");
    show(member->name() + " (" + member->fullName().value_or("") + ") — " + line + (cell->isSelected() ? "  [selected]" : ""));
  }
}

namespace {

// The places Navigate offers: this computer's browser bookmarks and the
// chapters of an app that publishes its progress contexts, as this
// computer's student daemon and progress store report them.
constexpr const char* kChaptersApp = "org.example.maths";
void publishNavigatePlaces() {
  auto learnerd = LSKLearnerdStandIn::shared();
  learnerd->setHandlerForRequestClassName("LSKFetchBroviaBookmarksRequest", [](const auto& operation) {
    auto page = std::make_shared<LSKBookmark>();
    page->setName("Pendulum");
    page->setURL(PFURL::URLWithString("https://example.org/physics/pendulum"));
    auto result = std::make_shared<LSKFetchBroviaBookmarksResultObject>();
    result->setBookmarks({page});
    operation->endOperationWithResultObject(result);
  });
  learnerd->setHandlerForRequestClassName("LSKFetchApplicationsRequest", [](const auto& operation) {
    auto record = std::make_shared<LSKApplication>();
    record->setBundleIdentifier(std::string(kChaptersApp));
    record->setName(std::string("Maths Lab"));
    record->setShortVersionString(std::string("2.0.1"));
    auto result = std::make_shared<LSKFetchApplicationsResultObject>();
    result->setApplicationsByIdentifier(
        LSKFetchApplicationsResultObject::ApplicationsByIdentifier{{kChaptersApp, record}});
    operation->endOperationWithResultObject(result);
  });
  auto app = std::make_shared<GKTContext>(2, "main", "Maths Lab");
  // The empty path marks the app's own root context. The chapter's path {"ch2"} puts it one level
  // below, so the picker can list it as a child of the app.
  app->setIdentifierPath({});
  auto chapter = std::make_shared<GKTContext>(2, "ch2", "Chapter 2: Motion");
  chapter->setIdentifierPath({"ch2"});
  // Replaces whatever the store held for this app below its root, so contexts left by an earlier
  // run do not show up beside these two.
  check(GKTDataStore::shared()->replaceContextsOfAppBelowPath(kChaptersApp, {}, {app, chapter}, nullptr),
        "the progress store took no chapters");
}
// Takes back the handlers and contexts that publishNavigatePlaces() put into objects shared by the
// whole process, which would otherwise go on answering after the step.
void withdrawNavigatePlaces() {
  LSKLearnerdStandIn::shared()->removeHandlerForRequestClassName("LSKFetchBroviaBookmarksRequest");
  LSKLearnerdStandIn::shared()->removeHandlerForRequestClassName("LSKFetchApplicationsRequest");
  GKTDataStore::shared()->removeContextsOfApp(kChaptersApp);
}
// Gives the first item with that title and skips null entries. Null means not listed, which the
// waiting predicates read as "not yet".
LVMNavigationItemRef itemTitled(const std::vector<LVMNavigationItemRef>& items, const std::string& title) {
  for (const auto& item : items)
    if (item && item->title() == title) return item;
  return nullptr;
}

// How many links the daemon keeps for the class, asked of it directly.
std::size_t linksInDaemon(MXKMentorixDaemonProxy& proxy, const FWFControlGroupIdentifierRef& course) {
  // Sends a request of its own through the proxy, past the view models, so the answer is what the
  // daemon holds and not what a screen remembers. It blocks until the answer is in, running the
  // main loop meanwhile.
  auto request = std::make_shared<MXKFetchSharedLinksRequest>();
  request->setCourseIdentifier(course);
  auto operation = proxy.operationForRequest(request);
  check(operation != nullptr, "the daemon refused to list the links");
  // The operation runs on a background queue while this thread keeps the main loop going. Waiting
  // without the loop could hold up work the answer needs there.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  waitFor([&] { return operation->isFinished(); }, "the daemon never listed the links");
  // The cast gives null both for a missing result and for one of another type, so a failed request
  // ends in the check and is not counted as zero links.
  auto result = std::dynamic_pointer_cast<MXKFetchSharedLinksResultObject>(operation->resultObject());
  check(result != nullptr, "the daemon's list of links is unreadable");
  return result->links() ? result->links()->size() : 0;
}

// The simulated students: a lessonary-students process, ended on SIGINT.
class Students {
 public:
  // Ends the child when walk() is left by a thrown Failure as well as at its normal end. After
  // stop() or leaveRunning() the process ID is -1 and this does nothing.
  ~Students() { stop(); }
  // Starts the program with its output and errors sent to the log file. The path is used as given,
  // with no search through PATH, and the child inherits this process's environment.
  void start(const std::string& program, const std::vector<std::string>& arguments, const std::string& logPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the child in the order they were added: standard output is opened on the
    // log first, and standard error is then made a copy of it. The other way round, errors would
    // go to this program's own output.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // argv holds pointers into these strings, so the list must be complete before the pointers are
    // taken; adding a word later could move the strings and leave the pointers dangling. The
    // program itself is the first word, as argv[0].
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int status = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    // Released before the check, because a failed check throws and would skip it. posix_spawn
    // returns its error number directly, so 0 means the child was started.
    posix_spawn_file_actions_destroy(&actions);
    check(status == 0, "could not start " + program);
  }
  // With WNOHANG, waitpid gives 0 while the child still runs. The child's ID when it has just
  // ended, and -1 when it was already collected, both read as not running. Asking also collects an
  // ended child.
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  // Holds every student where it is (SIGSTOP): what the app asks of them now
  // stays unanswered until whoever ends them sends SIGCONT.
  void hold() { check(pid_ > 0 && ::kill(pid_, SIGSTOP) == 0, "could not hold the students"); }
  // Left running past this program's end: the caller ends them by the
  // process ID written to `pidPath`.
  void leaveRunning(const std::string& pidPath) {
    // The process ID is given up only when the file could be opened. Otherwise the caller would
    // have no way to find the students, and the destructor still ends them.
    if (FILE* file = std::fopen(pidPath.c_str(), "w")) {
      std::fprintf(file, "%d\n", static_cast<int>(pid_));
      std::fclose(file);
      pid_ = -1;
    }
  }
  // Asks the child to end, gives it time, and then forces it. Calling it again, or before start(),
  // does nothing.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGINT);
    // Bounded: a crowd that does not end on SIGINT within five seconds is killed.
    for (int tries = 0; tries < 50; ++tries) {
      // Any answer but 0 ends the wait: the child was collected just now, or there is none left to
      // collect.
      if (::waitpid(pid_, nullptr, WNOHANG) != 0) {
        pid_ = -1;
        return;
      }
      // A pause of a tenth of a second, made with a condition that never holds. The main loop runs
      // on, so the app keeps handling the connections the students close.
      PFRunLoop::main().runUntil([] { return false; }, 0.1);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Reached after the killed child was waited for, so it leaves no zombie process and a later
    // stop() finds nothing to do.
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Hidden goes before disabled: an item that is both prints as "Lock (hidden)", a visible disabled
// one as "Lock (off)", and a usable one as plain "Lock".
std::string onOff(const Toolbar::ItemRef& item) {
  return item->title() + (item->isHidden() ? " (hidden)" : item->isEnabled() ? "" : " (off)");
}

void showToolbar(const Toolbar& toolbar, std::initializer_list<Toolbar::Command> commands) {
  std::string line = "toolbar:";
  for (auto command : commands) line += "  [" + onOff(toolbar.item(command)) + "]";
  show(line);
}

// The sheet's rows and result once its action ended.
void runSheet(LSAClassWindowPresenter& presenter, const std::string& expected) {
  // Takes its own reference, so the sheet outlives the presenter's, which is cleared at the end. A
  // caller must have triggered the action already, since the sheet has to be there on entry.
  auto sheet = presenter.sheet;
  check(sheet != nullptr, "no progress sheet");
  // The sheet's rows are the students still under way (or failed): the
  // last rows seen while it ran.
  std::vector<std::string> rows;
  // The predicate also records. Rows leave the sheet as students finish, so each non-empty list
  // replaces the last snapshot and an empty one leaves it alone. An action that finishes before
  // any row is seen prints "(done at once)".
  waitFor([&] {
    if (!sheet->sortedProgressDetails().empty()) {
      rows.clear();
      for (const auto& row : sheet->sortedProgressDetails()) rows.push_back(row->studentName() + " — " + row->statusText());
    }
    return sheet->isFinishButtonEnabled();
  }, "the sheet did not finish");
  show("progress sheet \"" + sheet->title() + "\"" + (rows.empty() ? std::string(" (done at once)") : ", while it ran:"));
  for (const auto& row : rows) show("  " + row);
  show("  result: " + sheet->statusText() + " [" + sheet->finishButtonTitle() + "]");
  // The wait ends on the finish button alone, which says that the action is over. Whether it
  // succeeded is asked for separately.
  check(sheet->state() == LVMActionProgressState::Succeeded, "the sheet reports " + sheet->statusText());
  // Compares the start of the result, such as "Locked 5" for five students. An empty `expected`
  // accepts any text, and then the state above is the whole test.
  check(sheet->statusText().starts_with(expected), "expected \"" + expected + " …\"");
  // Cleared so that the next call's null check proves that a new sheet was shown and not this one
  // left over.
  presenter.sheet = nullptr;
}

// A card of another type under that name gives null from the cast, just like no card at all.
// Callers use this both to look a card up and to wait for one to appear.
std::shared_ptr<LVMConcreteClassCardViewModel> cardNamed(LVMClassesViewModel& classes, const std::string& name) {
  for (const auto& card : classes.classViewModels())
    if (card->name() == name) return std::dynamic_pointer_cast<LVMConcreteClassCardViewModel>(card);
  return nullptr;
}

// Creates a class through the editor as the teacher would, and returns only when its card is in
// the list, so the caller can use the card at once.
void createClass(LVMClassesViewModel& classes, const std::string& name, const std::string& subtitle) {
  auto editor = classes.viewModelForNewClass();
  editor->setName(name);
  editor->setSubtitle(subtitle);
  check(editor->canCommit(), "the editor does not let \"" + name + "\" be created");
  editor->pushUpdate();
  // Ends on success or on an alert, whichever comes first. A refused request then fails right away
  // with its own message instead of using up the whole wait.
  waitFor([&] { return editor->isFinishedUpdating() || editor->errorAlertViewModel() != nullptr; },
          "the daemon did not answer the create request");
  check(editor->errorAlertViewModel() == nullptr, "the editor shows an alert");
  // The editor finishing does not mean that the list has caught up, so the card is waited for on
  // its own.
  waitFor([&] { return cardNamed(classes, name) != nullptr; }, "no card for " + name);
}

void walk(LSAStandInApp& app, const std::string& studentsProgram, int count, bool quitMidClass) {
  // The folder holds the students' home, their log and the process ID file. An unset variable and
  // an empty one both end the walk here.
  const std::string home = std::getenv("LESSONARY_HOME") ? std::getenv("LESSONARY_HOME") : "";
  check(!home.empty(), "LESSONARY_HOME is not set");
  auto whiteboard = LVM::WB();

  step("The app connects to the daemon");
  auto proxy = whiteboard->daemonProxy();
  waitFor([&] { return proxy->currentStateName() == "Connected"; }, "the daemon connection is " + proxy->currentStateName());
  show("daemon connection: " + proxy->currentStateName());

  step("Launch: the main window");
  // As the app does, every window the stand-in opens is configured by the app root.
  app.windows()->setConfigureHook([](const std::shared_ptr<LSAWindow>& window, const std::shared_ptr<PFUserActivity>& activity) {
    LVM::WB()->lessonaryViewModel()->configureWindowActivity(window, activity);
  });
  auto root = whiteboard->lessonaryViewModel();
  // The hook above has to be set by now: it is called as a window opens and hands the window to
  // the app root for its set-up.
  root->openNewMainWindow();
  check(app.windows()->openWindows().size() == 1, "no main window opened");
  auto mainWindow = app.windows()->openWindows().front();
  root->configure();
  // Waits for the configuration to leave its pumping state in either direction. The next check
  // then tells success from failure.
  waitFor([&] { return !std::holds_alternative<LVMLessonaryViewModel::StillPumping>(root->pumpState()); },
          "the app's configuration was never read");
  check(std::holds_alternative<LVMLessonaryViewModel::Succeeded>(root->pumpState()), "the app's configuration failed");
  auto main = lvm_mainWindowViewModel(*mainWindow);
  check(main != nullptr, "the main window has no view model");
  // The welcome screen is passed through when it is there and skipped when it is not. The home
  // screen must be reached either way.
  if (auto* welcome = std::get_if<LVMMainWindowViewModel::Welcome>(&main->content())) {
    // One line: the label's line break (after "Welcome to ") reads as the space before it.
    std::string label;
    // A break after a space is dropped and any other becomes one space: "to \nA" and "to\nA" both
    // print as "to A".
    for (char c : welcome->viewModel->welcomeLabel())
      if (c != '\n') label += c;
      else if (label.empty() || label.back() != ' ') label += ' ';
    show(label + " [" + welcome->viewModel->continueButton()->title() + "]");
    welcome->viewModel->continueButton()->select();
  }
  auto homeScreen = lvm_homeViewModel(*mainWindow);
  check(homeScreen != nullptr, "Continue did not lead home");

  step("Home: the classes");
  homeScreen->setVisible(true);
  auto classes = homeScreen->classesViewModel();
  classes->setVisible(true);
  // Awaited before the list is shown, because an empty list that was not fetched yet would look
  // the same as having no classes.
  waitFor([&] { return classes->didFetch(); }, "the classes were never fetched");
  show(classes->title() + (classes->isNoClassesLabelVisible() ? ": " + classes->noClassesLabelText() : ""));
  createClass(*classes, "Physics", "Period 2");
  createClass(*classes, "Chemistry", "Period 4");
  show("after Create Class twice:");
  // The list also holds a placeholder card that stands for creating a class. It is printed in
  // brackets with the button's label, since it is no class.
  for (const auto& card : classes->classViewModels())
    show(card->isNewClassGhostCard() ? "[" + classes->createClassLabelText() + "]"
                                     : "card: " + card->name() + " — " + card->cardSubtitle() +
                                           (card->canBeStarted() ? "  (can be started)" : ""));

  step("Starting Physics from its card");
  auto card = cardNamed(*classes, "Physics");
  check(card != nullptr, "no Physics card");
  // Counted before the start, so the wait below can tell the new window by the growth. The newest
  // window is then the last in the list.
  const std::size_t windowsBefore = app.windows()->openWindows().size();
  card->startClass();
  waitFor([&] { return app.windows()->openWindows().size() > windowsBefore; }, "no class window opened");
  auto kind = app.windows()->openWindows().back()->kind();
  check(kind && std::holds_alternative<LVMWindowKind::ClassSession>(kind->value), "the new window is not a class");
  auto window = std::dynamic_pointer_cast<Window>(std::get<LVMWindowKind::ClassSession>(kind->value).viewModel);
  check(window != nullptr, "the class window has no class-session view model");
  // Plays the part of the class window's views: it is handed the sheets and pickers the window
  // presents and keeps them for the steps to read. It is set as both delegates before the session
  // begins, so nothing shown early is missed.
  auto presenter = std::make_shared<LSAClassWindowPresenter>();
  presenter->teacherName = "Ms. Quill";
  window->setPresentingDelegate(presenter);
  window->setErrorDelegate(presenter);
  window->beginClassSession();
  auto active = whiteboard->activeCourseIdentifierController();
  // Compared by value with isEqual, because the identifier that comes from the daemon is another
  // object than the card's.
  waitFor([&] { return active->activeCourseIdentifier() && active->activeCourseIdentifier()->isEqual(*card->courseIdentifier()); },
          "the daemon never made Physics the active class");
  show("class window: " + window->course()->courseName().value_or("") + ", the daemon's active class");
  auto toolbar = window->navigationToolbarViewModel();
  auto grid = window->classMemberGridViewModel();
  showToolbar(*toolbar, {Toolbar::Select, Toolbar::Lock, Toolbar::Open, Toolbar::Share, Toolbar::EndClass});
  show("students: " + std::to_string(grid->classMemberCount()));

  step("Invite Students: the PIN");
  auto invitation = LVMConcreteInviteStudentsActionViewModelProvider::make(proxy, window->course(), nullptr,
                                                                           MXK::P()->UI()->viewController());
  auto sheet = invitation->viewModel();
  // Broadcasting comes before the students start: they need the PIN of a running invitation to
  // join.
  sheet->startBroadcasting();
  check(sheet->isRunning(), "the invitation is not broadcast");
  show(sheet->title() + ": code " + sheet->localizedPIN());
  show(sheet->descriptionText());
  show(sheet->noStudentsText());

  step("Five students type the PIN");
  // Lives to the end of walk(), so every way out of the function passes its destructor.
  Students students;
  // The program gets the plain PIN, while the teacher is shown the localized one. Later steps
  // depend on these arguments: the shared link gives the inbox one row for each student, and the
  // app switching gives the summary its app counts.
  std::vector<std::string> studentArguments{"--count", std::to_string(count), "--pin", sheet->pin(), "--home",
                                            home + "/WalkthroughStudents", "--faults", "switch-apps=2", "--share-url",
                                            "https://example.org/physics/pendulum"};
  if (quitMidClass) {
    // A file as well: its download is one more thing under way at the quit.
    const std::string essay = home + "/walkthrough-essay.txt";
    if (FILE* file = std::fopen(essay.c_str(), "w")) {
      std::fputs("On pendulums.\n", file);
      std::fclose(file);
    }
    studentArguments.insert(studentArguments.end(), {"--share-file", essay});
  }
  students.start(studentsProgram, studentArguments, home + "/walkthrough-students.out");
  // Ends when all have appeared or when the program has ended. The check that follows tells the
  // two apart, so a crashed program is reported at once and with a pointer to its log.
  waitFor([&] { return sheet->classMemberViewModels().size() == static_cast<std::size_t>(count) || !students.running(); },
          "the students never appeared in the sheet");
  check(students.running(), "lessonary-students ended early (see walkthrough-students.out)");
  show("waiting: " + std::to_string(sheet->classMemberViewModels().size()) + " students");
  // Adding works on the sheet's selection, so the students have to be selected before
  // addSelectedClassMembers().
  sheet->classMemberGridViewModel()->selectAll();
  show(sheet->title());
  sheet->addSelectedClassMembers();
  // Not running any more says only that the action is over, so its error is checked next.
  waitFor([&] { return !sheet->isRunning(); }, "adding the students did not end");
  check(sheet->actionError() == nullptr, "adding the students failed");

  step("The member grid");
  // Counts afresh at each call from the window's members, so it can be used inside a wait.
  auto online = [&] {
    std::size_t n = 0;
    for (const auto& member : window->classMembers()) n += member->isOnline() ? 1 : 0;
    return n;
  };
  // Both numbers have to agree with `count`: the members that are online and the tiles in the
  // grid, which may follow a moment later.
  waitFor([&] { return online() == static_cast<std::size_t>(count) && grid->classMemberCount() == static_cast<std::size_t>(count); },
          "the grid never showed every student online");
  // A tile without a status counts as not ready, like one that still reads "Offline". The grid is
  // printed only when every tile has something current to say.
  waitFor([&] {
    for (const auto& cell : grid->classMemberCells())
      if (!cell->viewModel()->status() || cell->viewModel()->status()->text() == "Offline") return false;
    return true;
  }, "a tile still reads Offline");
  showTiles(*grid);

  // Enters select mode, selects every tile, and waits until the window's own selection has all of
  // them, since that is what the toolbar's actions use. It must be called outside select mode,
  // because Select is the way into it.
  auto selectAll = [&] {
    toolbar->item(Toolbar::Select)->select();
    check(grid->isSelecting(), "Select did not start select mode");
    grid->selectAll();
    waitFor([&] { return window->classMembersForCurrentSelection().size() == static_cast<std::size_t>(count); },
            "not every student is selected");
  };
  if (quitMidClass) {
    step("Quit in the middle of the class");
    auto inbox = window->inboxViewModel();
    // One share is enough here. The rest may still be on their way, as the point is to quit while
    // things are going on.
    waitFor([&] { return !inbox->rows().empty(); }, "no share arrived");
    show("shares in the inbox so far: " + std::to_string(inbox->rows().size()));
    selectAll();
    // The students answer nothing from here on, so the Lock is surely in
    // flight when the app quits (the students are ended with SIGCONT first).
    students.hold();
    toolbar->lockItem()->select();
    check(presenter->sheet != nullptr, "Lock showed no progress sheet");
    // The lock's frames leave; its answers are still to come at the quit.
    PFRunLoop::main().runPending();
    // With the students held, no answer can complete the action, so a finish button that is still
    // off shows that the lock is really pending.
    check(!presenter->sheet->isFinishButtonEnabled(), "Lock was done before the quit");
    show("Lock in flight; the app quits with the class running");
    // Must come before the return: it gives up the process ID, so the destructor leaves the held
    // students to the caller.
    students.leaveRunning(home + "/walkthrough-students.pid");
    return;
  }

  step("Select all");
  selectAll();
  showTiles(*grid);
  showToolbar(*toolbar, {Toolbar::Done, Toolbar::Lock, Toolbar::Unlock, Toolbar::More});

  step("Lock from the toolbar");
  toolbar->lockItem()->select();
  runSheet(*presenter, "Locked " + std::to_string(count));
  // The sheet's success and the toolbar's change arrive separately, so the swap of Lock for Unlock
  // is waited for, and then the devices themselves.
  waitFor([&] { return toolbar->item(Toolbar::Lock)->isHidden(); }, "Lock never made way for Unlock");
  waitForEveryDeviceLocked(*window);
  showToolbar(*toolbar, {Toolbar::Lock, Toolbar::Unlock});
  showTiles(*grid);

  // Unlock for everyone, selected already or (after the agenda's lock) anew.
  auto unlockEveryone = [&](bool selectFirst) {
    step("Unlock from the toolbar");
    if (selectFirst) selectAll();
    toolbar->item(Toolbar::Unlock)->select();
    runSheet(*presenter, "Unlocked " + std::to_string(count));
    // Done leaves select mode and so ends the selection. That is why a later round has to pass
    // true and select everyone again.
    toolbar->item(Toolbar::Done)->select();
  };
  unlockEveryone(false);

  step("The students' links arrive in the inbox");
  auto links = window->sharedLinksViewModel();
  auto inbox = window->inboxViewModel();
  // Each student shares the one link it was started with, so five students make five rows.
  waitFor([&] { return inbox->rows().size() == static_cast<std::size_t>(count); }, "the inbox never showed every link");
  show("Share button badge: " + toolbar->sharingItem()->sideDetailText().value_or("") + " (" + toolbar->sharingItem()->accessibilityString() + ")");
  show(inbox->title() + " — " + inbox->itemCountText() + ", " + std::to_string(inbox->unreadCount()) + " unread");
  for (const auto& row : inbox->rows())
    show(row->localizedShareActionDescription() + ": " + row->sharedItemMetadata());  // names the sender
  check(links->countOfUnreadSharedItems() == count, "the badge does not count every unread link");
  auto undo = std::make_shared<PFUndoManager>();
  // Marks each row as a teacher's action would, with an undo manager to take the undo steps. The
  // badge is then waited for, as it follows the rows.
  for (const auto& row : inbox->rows()) row->markReadWithUndoManager(undo);
  waitFor([&] { return links->countOfUnreadSharedItems() == 0; }, "reading the links did not clear the badge");
  show("read: the badge is \"" + toolbar->sharingItem()->sideDetailText().value_or("") + "\"");

  walkAgenda(app, *homeScreen, *window, count);
  // The agenda leaves the devices locked and nobody selected, so this round selects everyone
  // first.
  unlockEveryone(true);

  step("Navigate: the places, then a chapter for everyone");
  // The handlers have to be in place before Navigate is selected, because the picker asks for its
  // places once it is shown.
  publishNavigatePlaces();
  toolbar->item(Toolbar::Navigate)->select();
  auto navigate = presenter->navigate;
  check(navigate != nullptr, "Navigate showed no picker");
  // The places come from separate sources and may arrive in any order. The wait asks for the
  // bookmarks with at least one child and for the app with its chapter.
  waitFor(
      [&] {
        auto bookmarks = itemTitled(navigate->rootItems(), "Brovia");
        auto chapters = itemTitled(navigate->rootItems(), "Maths Lab");
        return bookmarks && bookmarks->hasChildren() && chapters &&
               itemTitled(chapters->children(), "Chapter 2: Motion");
      },
      "the picker never listed the bookmarks and the chapters");
  show(navigate->title() + " (" + std::to_string(navigate->classMembers().size()) + " students):");
  for (const auto& root : navigate->rootItems()) {
    show("  " + root->title());
    for (const auto& child : root->children()) show("    " + child->title());
  }
  // Both lookups are known to succeed here, because the wait above ended on the same two titles.
  navigate->setSelectedItem(
      itemTitled(itemTitled(navigate->rootItems(), "Maths Lab")->children(), "Chapter 2: Motion"));
  waitFor([&] { return navigate->isFinishButtonEnabled(); }, "the chapter's place was never ready");
  presenter->performNavigate(*window);
  // Any result text will do here; the sheet must still report success.
  runSheet(*presenter, "");
  // The sheet tells what the action reported, while this looks at each device's open applications.
  // Every member needs the chapter's app among them.
  waitFor(
      [&] {
        for (const auto& member : window->classMembers()) {
          const auto& open = member->classMember()->openApplications();
          if (std::none_of(open.begin(), open.end(),
                           [](const auto& app) { return app && app->bundleIdentifier() == kChaptersApp; }))
            return false;
        }
        return true;
      },
      "not every student's device shows the chapter's app");
  show("every device opened Maths Lab at Chapter 2");
  presenter->navigate = nullptr;
  // Done only now, after every device has the app open, so that nothing still asks for the app or
  // its chapters.
  withdrawNavigatePlaces();

  // The summary comes from the students' event logs: the daemon gathers
  // them while the class runs and asks the devices for what followed when
  // the summary is asked for, which the window does as the class ends. Each
  // student switched through every app of the device's profile every two
  // seconds since joining, so each row names that many apps; the summary is
  // asked for again (bounded) until every one does.
  step("The class runs while the students use their apps");
  // Turns the asynchronous request into a plain call that makes a new summary each time.
  // `answered` is kept apart from the result because a null summary is an answer too.
  auto fetchSummary = [&] {
    std::shared_ptr<LVMConcreteClassSummaryViewModel> made;
    bool answered = false;
    window->classSummaryViewModelWithDelegateCompletion({}, [&](const auto& summary) {
      made = summary;
      answered = true;
    });
    waitFor([&] { return answered; }, "the summary was never answered");
    return made;
  };
  // The apps a student used: those of the profile its number names
  // ("student-003/<course>" is device 3).
  auto expectedApps = [](const std::string& studentIdentifier) -> std::size_t {
    // "student-003/x" reads as 3 and takes the profile at index 2, since students count from 1 and
    // profiles from 0. A name that does not match, or the number 0, gives 0 apps; without that
    // test 0 - 1 would wrap to a huge index.
    unsigned number = 0;
    if (std::sscanf(studentIdentifier.c_str(), "student-%u/", &number) != 1 || number == 0) return 0;
    return LSKSimulatedDeviceProfile::profileForIndex(number - 1).installedApplications.size();
  };
  // True when there is one row for each student and each row shows exactly the apps of its
  // device's profile. A missing summary or a row without an identifier counts as incomplete, so
  // the caller asks again.
  auto complete = [&](const auto& made) {
    if (!made || made->studentsViewModel()->studentViewModels().size() != static_cast<std::size_t>(count)) return false;
    for (const auto& row : made->studentsViewModel()->studentViewModels()) {
      const auto& pair = row->studentDevicePairIdentifier();
      if (!pair || row->appCount() != expectedApps(pair->studentIdentifier())) return false;
    }
    return true;
  };
  const auto started = std::chrono::steady_clock::now();
  auto summary = fetchSummary();
  // Asks at most 20 more times with 3 seconds between, so the pauses add up to a minute at the
  // most. The main loop runs during each pause, which lets the students' events come in.
  for (int tries = 0; !complete(summary) && tries < 20; ++tries) {
    PFRunLoop::main().runUntil([] { return false; }, 3.0);
    summary = fetchSummary();
  }
  check(summary != nullptr, "no summary was made");
  for (const auto& row : summary->studentsViewModel()->studentViewModels()) {
    const auto& pair = row->studentDevicePairIdentifier();
    const std::string name = row->classMember() ? row->classMember()->displayName().value_or("?") : std::string("?");
    // Repeats the comparison row by row so that a failure names the student and both numbers. The
    // message is built even when the check passes, hence its own test for a missing identifier.
    check(pair && row->appCount() == expectedApps(pair->studentIdentifier()),
          name + " used " + std::to_string(pair ? expectedApps(pair->studentIdentifier()) : 0) + " apps, the summary shows " +
              std::to_string(row->appCount()));
  }
  // The rows that exist are right by now, so what this can still find is a wrong number of them.
  check(complete(summary), "the summary does not show every student");
  show("every student's activity is in after " +
       std::to_string(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()) + " s");

  step("End Class and the summary");
  toolbar->endClassItem()->select();
  // Every link was marked as read in the inbox step, so ending the class has nothing to ask about.
  // Skipping that step would make this fail.
  check(!presenter->askedAboutUnreadLinks, "the window asked about unread links");
  waitFor([&] { return active->activeCourseIdentifier() == nullptr; }, "the daemon did not end the class");
  // The summary of the ended class still says what was shared in it, though
  // the lesson's shared items are deleted as it ends.
  show("the class ended; the summary:");
  // The summary was fetched before the class ended and is still held here. The list holds plain
  // pointers to the base type so that three different section types fit in one loop; the summary
  // owns them.
  for (const LVMClassSummarySectionViewModel* section :
       std::initializer_list<const LVMClassSummarySectionViewModel*>{summary->appsViewModel().get(),
                                                                    summary->sharedLinksViewModel().get(),
                                                                    summary->studentsViewModel().get()})
    show(section->title() + " — " + section->subtitle());
  for (const auto& row : summary->appsViewModel()->appViewModels()) show("  app " + row->appName() + ": " + row->subtitle());
  for (const auto& row : summary->studentsViewModel()->studentViewModels())
    show("  " + (row->classMember() ? row->classMember()->displayName().value_or("?") : std::string("?")) + ": " + row->subtitle());
  const auto course = card->courseIdentifier();
  // Each try sends the daemon a new request, because the links are deleted some time after the
  // class has ended.
  waitFor([&] { return linksInDaemon(*proxy, course) == 0; }, "the daemon kept the links of the ended class");
  show("the class's links are gone from the daemon");

  step("The next class of Physics: an empty inbox");
  // The ended class's window goes, as the app closes it.
  const auto open = app.windows()->openWindows();
  for (const auto& shown : open) {
    auto shownKind = shown->kind();
    if (shownKind && std::holds_alternative<LVMWindowKind::ClassSession>(shownKind->value)) shown->close();
  }
  // Drops this function's references to the ended class. The lambdas above that captured these
  // variables by reference, such as selectAll and unlockEveryone, must not be called from here on.
  window = nullptr;
  toolbar = nullptr;
  grid = nullptr;
  // Counted after the old window is closed, so that growth means the new one and the last entry is
  // the class just started.
  const std::size_t windowsThen = app.windows()->openWindows().size();
  card->startClass();
  waitFor([&] { return app.windows()->openWindows().size() > windowsThen; }, "no class window opened");
  auto nextKind = app.windows()->openWindows().back()->kind();
  check(nextKind && std::holds_alternative<LVMWindowKind::ClassSession>(nextKind->value),
        "the new window is not a class");
  auto next = std::dynamic_pointer_cast<Window>(std::get<LVMWindowKind::ClassSession>(nextKind->value).viewModel);
  check(next != nullptr, "the class window has no class-session view model");
  next->setPresentingDelegate(presenter);
  next->setErrorDelegate(presenter);
  next->beginClassSession();
  waitFor([&] { return active->activeCourseIdentifier() && active->activeCourseIdentifier()->isEqual(*course); },
          "the daemon never made Physics the active class again");
  auto nextInbox = next->inboxViewModel();
  auto nextToolbar = next->navigationToolbarViewModel();
  show(nextInbox->title() + " — " + nextInbox->itemCountText() + "; Share button badge: \"" +
       nextToolbar->sharingItem()->sideDetailText().value_or("") + "\"");
  // Looks at the count of all shared items and not just the unread ones: last class's links were
  // read, so an unread count of 0 would prove nothing.
  check(nextInbox->rows().empty() && next->sharedLinksViewModel()->countOfAllSharedItems() == 0,
        "the next class opened with the last class's links");
  nextToolbar->endClassItem()->select();
  waitFor([&] { return active->activeCourseIdentifier() == nullptr; }, "the daemon did not end the next class");
  show("the next class ended");
  // Stops the students while the app is still running, so they can leave in the usual way. The
  // destructor then has nothing left to do.
  students.stop();
}

}  // namespace

// Returns 0 when every step passed, 1 when a check failed and 2 for arguments it cannot use. A log
// level already set in the environment is kept.
int main(int argc, char** argv) {
  ::setenv("LESSONARY_LOG_LEVEL", "error", 0);
  std::string studentsProgram;
  int count = 5;
  bool quitMidClass = false;
  bool understood = true;
  // An option that takes a value matches only when another word follows it, so a trailing
  // "--count" falls through to the usage message.
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--quit-mid-class") quitMidClass = true;
    else if (option == "--students" && i + 1 < argc) studentsProgram = argv[++i];
    else if (option == "--count" && i + 1 < argc) count = std::atoi(argv[++i]);
    else understood = false;
  }
  // atoi gives 0 for text that is no number, so "--count abc" is turned away by the lower limit.
  if (!understood || studentsProgram.empty() || count < 1 || count > 50) {
    std::fputs("usage: lessonary-walkthrough --students PATH [--count 1..50] [--quit-mid-class]\n", stderr);
    return 2;
  }
  // Progress shows as it happens, also when the output is a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Made outside the try block, so the app still stands while a failure is printed and goes only
  // when main() returns.
  auto app = LSAStandInApp::make();
  app->start();
  int status = 0;
  try {
    walk(*app, studentsProgram, count, quitMidClass);
    std::printf(quitMidClass ? "\nThe app quits in the middle of the class.\n" : "\nEvery screen showed what it should.\n");
  } catch (const Failure& failure) {
    // The text already starts with the name of the step, since check() put it there.
    std::printf("FAILED: %s\n", failure.step.c_str());
    status = 1;
  }
  return status;
}
