// The desktop primitives of the daemon program: display scale, the
// managed-client access list, and the workspace (opener, reveal, registry).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "extension_host/MXDConcreteDisplayScalePrimitives_Varnix.h"
#include "extension_host/MXDConcreteQPFPrimitives.h"
#include "extension_host/MXDConcreteWorkspacePrimitives_Varnix.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
// A file that cannot be opened reads as an empty string, so a missing record shows up as a failed
// comparison in the test rather than as an exception.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is destroyed at the end of its statement, so the text is flushed and the
// file closed before the mode changes. That order matters for scripts: a program file still open
// for writing cannot be executed. The explicit chmod also makes the mode independent of the
// process's umask.
void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), mode);
}

// An opener that records its arguments, one a line, into a file (written
// whole, then renamed into place) and ends with the given status.
class RecordingOpener {
 public:
  // The folder must already exist, and it holds one opener at a time, because the script and its
  // record have fixed names there.
  explicit RecordingOpener(const std::string& folder, int status = 0)
      : script_(PFPathByAppendingComponent(folder, "opener")), record_(PFPathByAppendingComponent(folder, "args")) {
    // The script keeps its first two arguments for itself, the record's path and the exit status.
    // After `shift 2`, "$@" is exactly what the workspace appended. The rename makes the record
    // appear complete, so a test that sees the file may read it at once.
    writeFile(script_,
              "#!/bin/sh\nout=$1; status=$2; shift 2\nprintf '%s\\n' \"$@\" > \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n"
              "exit \"$status\"\n",
              0755);
    status_ = std::to_string(status);
  }
  // The order must match the script's $1 and $2: program first, then record path, then status.
  MXDDesktopOpener::Command command() const { return {script_, record_, status_}; }
  bool recorded() const { return PFFileManager::defaultManager().fileExistsAtPath(record_); }
  // Every argument ends in a newline, so one URL reads back as the URL plus "\n", while a URL
  // split in two would read back as two lines.
  std::string arguments() const { return readFile(record_); }

 private:
  std::string script_;
  std::string record_;
  std::string status_;
};

// The defaults describe a call that was not answered, which is also what a wait that ran out
// leaves behind.
struct OpenOutcome {
  bool called = false;
  bool calledInline = false;
  bool onMainThread = false;
  PFErrorRef error;
};

// Call it on the main thread: the calling thread's id is what the completion's thread is compared
// with, and the main loop is run from here. The completion writes to this frame's locals by
// reference, so it has to run before the function returns.
OpenOutcome openAndWait(MXDConcreteWorkspacePrimitives_Varnix& workspace, const std::string& text) {
  OpenOutcome outcome;
  // Turns true only once the open call has returned. A completion that runs inside the call still
  // sees false here and is recorded as inline.
  bool returned = false;
  const auto mainThread = std::this_thread::get_id();
  const auto url = PFURL::URLWithString(text);
  EXPECT_TRUE(url) << text;
  // EXPECT_TRUE records a failure but goes on, so this return is what keeps an empty optional from
  // being dereferenced below.
  if (!url) return outcome;
  workspace.openURLCompletion(*url, [&](PFErrorRef error) {
    outcome.called = true;
    outcome.calledInline = !returned;
    outcome.onMainThread = std::this_thread::get_id() == mainThread;
    outcome.error = std::move(error);
  });
  returned = true;
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return outcome.called; }));
  return outcome;
}

// Sets an environment variable for one scope, or unsets it when the value is null, and puts the
// earlier state back at the end. The environment belongs to the whole process, so a change left
// behind would reach later tests.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string before the variable changes, because the pointer from
    // getenv may not survive setenv or unsetenv.
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    // An empty optional means the variable did not exist, which is kept apart from one that was
    // set to an empty string.
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the tests pass string literals.
  const char* name_;
  std::optional<std::string> previous_;
};
}  // namespace

TEST(MXDDisplayScale, TruncatesTheDesktopScaleAndFallsBackToOne) {
  struct Case {
    const char* gdk;
    const char* qt;
    long expected;
  };
  // Null stands for an unset variable. "2.75" is cut to 2, not rounded to 3. With "3" and "2" the
  // GDK value wins, but "abc" is no number, so the Qt value 2 is used. "2x" gives 1, so trailing
  // text spoils the whole value instead of being read as 2.
  const Case cases[] = {
      {nullptr, nullptr, 1}, {"2", nullptr, 2}, {"1.5", nullptr, 1}, {nullptr, "2.75", 2},
      {"3", "2", 3},         {"abc", "2", 2},   {"0", nullptr, 1},   {"-2", nullptr, 1},
      {"2x", nullptr, 1},    {"", "", 1},       {"inf", nullptr, 1}, {"nan", nullptr, 1},
  };
  // One object serves all the cases and is built before the variables change, so the scale has to
  // be read from the environment at each call.
  MXDConcreteDisplayScalePrimitives_Varnix display;
  for (const auto& c : cases) {
    // Both guards are made anew for each case, so neither the previous case nor the desktop
    // running the tests can supply a value.
    ScopedVariable gdk("GDK_SCALE", c.gdk);
    ScopedVariable qt("QT_SCALE_FACTOR", c.qt);
    // Streaming a null character pointer is undefined, hence the "(unset)" text for the null
    // cases.
    EXPECT_EQ(display.mainDisplayScale(), c.expected)
        << "GDK_SCALE=" << (c.gdk ? c.gdk : "(unset)") << " QT_SCALE_FACTOR=" << (c.qt ? c.qt : "(unset)");
  }
}

namespace {
// Stands in for the system's tools with a fixed capability and status, and keeps the last
// arguments so a test can check what was passed on.
class FakeTools : public MXDQPFToolsInterface {
 public:
  FakeTools(bool responds, std::int32_t status) : responds_(responds), status_(status) {}
  bool respondsToAddAppPathToACLForPersistRef() const override { return responds_; }
  std::int32_t addAppPathToACLForPersistRef(const std::string& path, const PFData& reference) override {
    calls++;
    lastPath = path;
    lastReference = reference;
    return status_;
  }
  // Counted because a NO answer alone would not show whether the tools had been called.
  int calls = 0;
  std::string lastPath;
  PFData lastReference;

 private:
  bool responds_;
  std::int32_t status_;
};
}  // namespace

TEST(MXDQPFPrimitives, WithoutTheAccessListCallAnswersNoWithError12) {
  // This fake would report status 0 if it were called, so a NO can come only from the capability
  // check.
  auto lacking = std::make_shared<FakeTools>(false, 0);
  // The two ways of lacking the call must look alike to the caller: a system with no tools, and
  // tools that do not offer the method.
  const std::function<std::shared_ptr<MXDQPFToolsInterface>()> loaders[] = {
      MXDLoadQPFToolsInterface,  // this system's: no tools at all
      [lacking] { return lacking; },
  };
  for (const auto& loader : loaders) {
    MXDConcreteQPFPrimitives primitives(loader);
    PFErrorRef error;
    EXPECT_FALSE(primitives.addApplicationPathToACLForPersistentID("/usr/bin/app", PFDataFromString("ref"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), LSKErrorDomain);
    EXPECT_EQ(error->code(), 12);
    EXPECT_EQ(error->userInfoValue(kLSKItemNameErrorKey), PFValue("addAppPath:toACLForPersistRef:"));
    // No error out-parameter: still a plain NO.
    EXPECT_FALSE(primitives.addApplicationPathToACLForPersistentID("/usr/bin/app", PFDataFromString("ref"), nullptr));
  }
  // The loop asked twice with these tools, with and without an error out-parameter, and neither
  // request may have reached them.
  EXPECT_EQ(lacking->calls, 0);
}

// Status 0 answers YES and leaves the error empty. Status -25300 answers NO, and the same number
// comes back as the error's code in the status domain.
TEST(MXDQPFPrimitives, TheToolsStatusDecidesTheAnswer) {
  auto succeeding = std::make_shared<FakeTools>(true, 0);
  MXDConcreteQPFPrimitives ok([succeeding] { return succeeding; });
  PFErrorRef error;
  EXPECT_TRUE(ok.addApplicationPathToACLForPersistentID("/opt/Lessonary", PFDataFromString("persist"), &error));
  EXPECT_FALSE(error);
  EXPECT_EQ(succeeding->lastPath, "/opt/Lessonary");
  EXPECT_EQ(succeeding->lastReference, PFDataFromString("persist"));

  auto failing = std::make_shared<FakeTools>(true, -25300);
  MXDConcreteQPFPrimitives refused([failing] { return failing; });
  EXPECT_FALSE(refused.addApplicationPathToACLForPersistentID("/opt/Lessonary", PFDataFromString("persist"), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), PFOSStatusErrorDomain);
  EXPECT_EQ(error->code(), -25300);
}

// A refused scheme must produce an error and must not start the opener, which would leave its
// record in the home folder.
TEST(MXDWorkspace, OpensOnlyWebFileAndMailURLs) {
  PFTestHome home;
  RecordingOpener opener(home.path());
  MXDConcreteWorkspacePrimitives_Varnix workspace(opener.command());
  for (const char* refused : {"javascript:alert(1)", "ftp://example.com/x", "data:text/html,hi", "ssh://host",
                              "lessonary-demo://open", "smb://server/share"}) {
    const auto outcome = openAndWait(workspace, refused);
    ASSERT_TRUE(outcome.error) << refused;
    EXPECT_EQ(outcome.error->domain(), PFCocoaErrorDomain) << refused;
    EXPECT_EQ(outcome.error->code(), 262) << refused;
    // A refusal could be known at once, yet it still arrives after the call has returned and on
    // the main thread, so callers meet the same order of events for failure and success.
    EXPECT_FALSE(outcome.calledInline) << refused;
    EXPECT_TRUE(outcome.onMainThread) << refused;
  }
  // One check after the loop covers all six URLs, since a record left by any of them would still
  // be there.
  EXPECT_FALSE(opener.recorded());
  // Schemes are compared without regard to case.
  EXPECT_TRUE(MXDConcreteWorkspacePrimitives_Varnix::isOpenableScheme("HTTPS"));
}

TEST(MXDWorkspace, HandsTheURLToTheOpenerAsOneArgumentWithoutAShell) {
  PFTestHome home;
  RecordingOpener opener(home.path());
  MXDConcreteWorkspacePrimitives_Varnix workspace(opener.command());
  // In a shell, the semicolon in the URL would end the command and $IFS would expand to white
  // space, so `touch` would create this file. Its absence at the end shows that no shell read the
  // URL.
  const std::string marker = PFPathByAppendingComponent(home.path(), "pwned");
  // Characters a shell would act on; the opener must see them literally.
  const std::string url = "https://example.com/a;touch$IFS" + marker + "&r=$(id)'x'";
  const auto outcome = openAndWait(workspace, url);
  EXPECT_FALSE(outcome.error) << PFVerboseDescription(outcome.error);
  EXPECT_FALSE(outcome.calledInline);
  EXPECT_TRUE(outcome.onMainThread);
  EXPECT_EQ(opener.arguments(), url + "\n");
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(marker));
}

TEST(MXDWorkspace, PassesTheOpenersFailureToTheCompletion) {
  PFTestHome home;
  // The script still writes its record and then exits with 3, so this covers an opener that ran
  // and failed.
  RecordingOpener failing(home.path(), 3);
  MXDConcreteWorkspacePrimitives_Varnix workspace(failing.command());
  auto outcome = openAndWait(workspace, "mailto:teacher@example.com");
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->domain(), PFCocoaErrorDomain);
  EXPECT_NE(outcome.error->localizedDescription().find("status 3"), std::string::npos);
  EXPECT_TRUE(outcome.onMainThread);

  // Here the opener cannot be started at all, and the system's ENOENT comes through in the POSIX
  // domain. That keeps it distinct from a program that ran and ended with a bad status. The file
  // URL has an accepted scheme, so the error cannot come from the scheme check.
  MXDConcreteWorkspacePrimitives_Varnix missing({PFPathByAppendingComponent(home.path(), "no-such-opener")});
  outcome = openAndWait(missing, "file:///tmp");
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->domain(), PFPOSIXErrorDomain);
  EXPECT_EQ(outcome.error->code(), ENOENT);
}

TEST(MXDWorkspace, RevealsInTheFolderWhenThereIsNoFileManagerService) {
  PFTestHome home;
  // No session bus: the reveal falls back to opening the item's folder.
  ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lessonary-test-bus");
  RecordingOpener opener(home.path());
  MXDConcreteWorkspacePrimitives_Varnix workspace(opener.command());
  const std::string folder = PFPathByAppendingComponent(home.path(), "Agenda Library");
  ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(folder, true));
  // The agenda file is never created; the fallback needs only the folder part of its path. The
  // reveal takes no completion, so the test waits for the opener's record instead.
  workspace.revealURLInFilescope(PFURL::fileURLWithPath(PFPathByAppendingComponent(folder, "Week 1.agenda")));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return opener.recorded(); }));
  // The folder's name contains a space, so the expected text is built by PFURL rather than spelled
  // out by hand.
  EXPECT_EQ(opener.arguments(), PFURL::fileURLWithPath(folder, true).absoluteString() + "\n");
}

// The desktop registry (GIO) reads its folders from the environment once per
// process, at its first use, whichever test that is: the folders are set
// before any test runs, and every test of the registry uses these entries.
namespace {
struct DesktopRegistry {
  std::string root;
  PFURL viewer;
  PFURL editor;
};

// The local static is built once, and every later call returns the same object, so the initialiser
// below and the tests share one folder and one set of entries.
const DesktopRegistry& desktopRegistry() {
  static const DesktopRegistry registry = [] {
    // A plain array, so it outlives every object destroyed at exit.
    static char pattern[] = "/tmp/lessonary-desktop-registry-XXXXXX";
    // mkdtemp writes the real name over the X's in place, so the array must be writable, and it
    // holds the folder's name from here on.
    const char* made = ::mkdtemp(pattern);
    // This runs before any test, where a test assertion has nothing to fail. Carrying on would
    // leave the registry tests reading the machine's own desktop entries.
    if (made == nullptr) PFFatal("Cannot make the test's desktop registry folder");
    const std::string root = made;
    const std::string data = PFPathByAppendingComponent(root, "data");
    const std::string config = PFPathByAppendingComponent(root, "config");
    const std::string applications = PFPathByAppendingComponent(data, "applications");
    if (!PFFileManager::defaultManager().createDirectoryAtPath(applications, true) ||
        !PFFileManager::defaultManager().createDirectoryAtPath(config, true))
      PFFatal("Cannot make the test's desktop registry folders");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
    // Writes one desktop entry and returns its file URL. The types are pasted in as given, so each
    // must carry its closing semicolon. The program is `true`, which does nothing and succeeds.
    const auto entry = [&](const std::string& name, const std::string& types) {
      const std::string path = PFPathByAppendingComponent(applications, name);
      writeFile(path, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %u\nMimeType=" + types + "\n");
      return PFURL::fileURLWithPath(path);
    };
    DesktopRegistry result{
        root, entry("lessonary-viewer.desktop", "x-scheme-handler/lessonary-demo;"),
        entry("lessonary-editor.desktop", "x-scheme-handler/lessonary-demo;x-scheme-handler/lessonary-edit;")};
    // The index a desktop's package tools keep beside the entries.
    writeFile(PFPathByAppendingComponent(applications, "mimeinfo.cache"),
              "[MIME Cache]\nx-scheme-handler/lessonary-demo=lessonary-viewer.desktop;lessonary-editor.desktop;\n"
              "x-scheme-handler/lessonary-edit=lessonary-editor.desktop;\n");
    // The default names the editor although the index lists the viewer first, so a lookup that
    // merely took the first handler would fail the test.
    writeFile(PFPathByAppendingComponent(config, "mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/lessonary-demo=lessonary-editor.desktop\n");
    // atexit takes a plain function pointer, so the lambda cannot capture anything; it reaches the
    // array because that is static.
    std::atexit([] {
      // With an error code the removal reports file system errors there instead of throwing, and
      // an exception leaving an exit handler would end the process abnormally.
      std::error_code ignored;
      std::filesystem::remove_all(pattern, ignored);
    });
    return result;
  }();
  return registry;
}
// The comma expression is here for its side effect: it builds the registry during static
// initialisation, before main can start a test. The value is just true.
[[maybe_unused]] const bool kDesktopRegistryIsSet = (desktopRegistry(), true);
}  // namespace

TEST(MXDWorkspace, FindsApplicationsInTheDesktopRegistry) {
  const PFURL& viewer = desktopRegistry().viewer;
  const PFURL& editor = desktopRegistry().editor;

  MXDConcreteWorkspacePrimitives_Varnix workspace;
  auto handlers = workspace.URLsOfApplicationsHandlingURL(*PFURL::URLWithString("lessonary-demo://course/1"));
  // The order of the handlers is not part of what is tested, so both lists are sorted before they
  // are compared.
  std::sort(handlers.begin(), handlers.end());
  std::vector<PFURL> expected{editor, viewer};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(handlers, expected);
  EXPECT_EQ(workspace.URLOfDefaultApplicationForURL(*PFURL::URLWithString("lessonary-demo://course/1")), editor);
  EXPECT_EQ(workspace.URLsOfApplicationsHandlingURL(*PFURL::URLWithString("lessonary-edit:x")),
            std::vector<PFURL>{editor});

  // Nothing handles this scheme: an empty list and no default.
  EXPECT_TRUE(workspace.URLsOfApplicationsHandlingURL(*PFURL::URLWithString("lessonary-nobody://x")).empty());
  EXPECT_EQ(workspace.URLOfDefaultApplicationForURL(*PFURL::URLWithString("lessonary-nobody://x")), std::nullopt);
  EXPECT_TRUE(workspace.supportsObtainingApplicationHandlingURL());
  EXPECT_TRUE(workspace.supportsRevealingArbitraryFileURLsInFilescope());
}

TEST(MXDWorkspace, OpensWithAChosenApplicationOnlyFromADesktopEntryAndAnOpenableURL) {
  PFTestHome home;
  MXDConcreteWorkspacePrimitives_Varnix workspace;
  // The entry's program creates this file, so its existence tells whether the entry was ever
  // launched.
  const std::string launched = PFPathByAppendingComponent(home.path(), "launched");
  const std::string entryPath = PFPathByAppendingComponent(home.path(), "marker.desktop");
  writeFile(entryPath, "[Desktop Entry]\nType=Application\nName=Marker\nExec=touch " + launched + "\n");
  const PFURL entry = PFURL::fileURLWithPath(entryPath);
  auto openWith = [&](const std::string& url, const PFURL& application) {
    // The optional separates two states that a bare error reference would merge: no value means
    // not answered yet, and a null error inside means answered with success.
    std::optional<PFErrorRef> outcome;
    workspace.openURLWithApplicationURLCompletion(*PFURL::URLWithString(url), application,
                                                  [&](PFErrorRef error) { outcome = error; });
    EXPECT_FALSE(outcome.has_value()) << "answered on the main queue, not within the call";
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(nullptr);
  };
  // A scheme that is not opened, an application that is no file, a file
  // that is no desktop entry: refused, nothing started.
  EXPECT_NE(openWith("javascript:alert(1)", entry), nullptr);
  // The URL itself is openable here and in the next case, so those refusals can come only from the
  // application.
  EXPECT_NE(openWith("https://example.org/a", *PFURL::URLWithString("https://example.org/app")), nullptr);
  EXPECT_NE(openWith("https://example.org/a", PFURL::fileURLWithPath(PFPathByAppendingComponent(home.path(), "none"))),
            nullptr);
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(launched));
  // The entry's program is started.
  EXPECT_EQ(openWith("https://example.org/a", entry), nullptr);
  // Success is reported for starting the program, which may not have created its file yet, so the
  // file needs a wait of its own.
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return PFFileManager::defaultManager().fileExistsAtPath(launched); }));
}
