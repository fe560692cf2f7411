// The agenda commands against a stand-in daemon (the process's daemon does
// not serve the agenda library yet): what each command line sends or
// refuses, and what each answer prints: the library as lines or JSON, the
// dated blocks of a watched library, fetched agendas, new identifiers,
// identifier maps and download progress. Answers of another shape are
// errors, never crashes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptor.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "MentorixKit/agenda_model/MXKBookmarkURL.h"
#include "MentorixKit/agenda_model/MXKShallowAgendaDescriptor.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/tool/MXKListAgendasCommand.h"
#include "MentorixKit/tool/tests/MXKToolFakeDaemon.h"
#include "platform/foundation/PFJSON.h"

namespace {

using Strings = std::vector<std::string>;

// The list command tells library changes apart by this name: the list test posts a differently
// named notification beside it and expects that one to be passed over.
constexpr const char* kAgendaObserveNotification = "ObserveAgendaDescriptorsNotification";

// A descriptor whose bookmark points at `path` (a file made for it), or at
// nothing that resolves when `path` is empty.
MXKAgendaDescriptorRef agendaDescriptor(const std::string& identifier, const std::string& name,
                                        const std::string& path) {
  // These two bytes stand in a bookmark that resolves to no URL, which the list prints as
  // "Unknown" and its JSON form gives as an empty value.
  MXKBookmarkURLRef bookmark;
  if (path.empty()) {
    bookmark = std::make_shared<MXKBookmarkURL>(PFData{0x6e, 0x6f});
  } else {
    // The file is written before its bookmark is made, so the URL names something that exists; the
    // temporary stream closes at the end of this statement.
    std::ofstream(path) << "agenda";
    PFErrorRef error;
    bookmark = MXKBookmarkURL::initWithURL(PFURL::fileURLWithPath(path), &error);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this helper returns
    // one; a failed bookmark is reported and the null passed on.
    EXPECT_NE(bookmark, nullptr) << PFVerboseDescription(error);
  }
  // Kind, status, date and progress are the same for all descriptors; the tests compare just the
  // identifier, the name and where the bookmark leads.
  return std::make_shared<MXKAgendaDescriptor>(identifier, name, MXKAgendaLocationKindLocal,
                                               MXKAgendaDownloadStatusDownloaded, PFDate(0), 1.0, bookmark, true);
}

// Builds the dictionary a library notification carries. The defaults let a call name just the
// parts it needs: agendaDelta({added}) is a pure addition, agendaDelta({}, {},
// {"AgendaDocument-12"}) a pure deletion.
PFValue::Dictionary agendaDelta(std::vector<MXKAgendaDescriptorRef> additions,
                                std::vector<MXKAgendaDescriptorRef> updates = {}, Strings subtractions = {}) {
  return MXKAgendaDescriptorsDelta(std::move(additions), std::move(updates), std::move(subtractions)).dictionaryValue();
}

// A test registers an answer for a request class, runs a command line through the daemon and
// compares exit status, both outputs and the requests received. Registering a class again replaces
// its earlier answer, which lets one test go through several answers in turn. The received
// requests pile up during a test, so checks look at the last one or at the growth of the count.
class MXKAgendaCommandsTest : public MXKToolTest {
 protected:
  // GoogleTest builds a new fixture for each test, so neither answers nor received requests carry
  // over from one test to the next.
  std::shared_ptr<MXKFakeDaemon> daemon_ = MXKFakeDaemon::make();

  // A path in the test's own home (each test binary has a fresh one).
  static std::string file(const std::string& name) {
    // LESSONARY_HOME must be set before this runs, since a std::string cannot be built from a null
    // pointer. Calling it again for the same folder is harmless: create_directories accepts one
    // that exists.
    const std::string folder = std::string(std::getenv("LESSONARY_HOME")) + "/AgendaCommandFiles";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
  }

  // The daemon answers `requestClass` with `result` (nothing: no result object).
  void answer(const std::string& requestClass, std::shared_ptr<PFObject> result) {
    // The handler keeps its own reference to the result, so the object outlives this call and the
    // same one answers every later request of the class until another handler is registered.
    daemon_->on(requestClass, [result](MXKFakeDaemonTask& task) { task.endOperationWithResultObject(result); });
  }

  // The library streams these deltas; the stream stays open unless `ends`.
  void streamLibrary(std::vector<PFValue::Dictionary> deltas, bool ends = false) {
    // Captured by value because the handler runs after this method has returned. Each observe
    // request gets the whole list again from the start, so two runs of "ls" see the same library.
    // Without `ends` the task stays open, and the command has to finish by itself or be
    // interrupted.
    daemon_->on("MXKObserveAgendaDescriptorsRequest", [deltas, ends](MXKFakeDaemonTask& task) {
      for (const auto& delta : deltas) task.postNotificationWithName(kAgendaObserveNotification, delta);
      if (ends) task.endOperationWithResultObject(nullptr);
    });
  }

  // Gives the latest request as an R, or null when nothing was received or the latest is of
  // another class; a caller that uses the result unchecked relies on the run before it.
  template <class R>
  std::shared_ptr<R> lastRequest() {
    EXPECT_FALSE(daemon_->received().empty());
    // The expectation above does not stop the method, so emptiness is tested again before back(),
    // which is undefined on an empty vector.
    return daemon_->received().empty() ? nullptr : std::dynamic_pointer_cast<R>(daemon_->received().back());
  }
};

}  // namespace

// The first table is about what leaves the tool, so the exit status of those runs is not looked
// at; the second is about what must not leave it.
TEST_F(MXKAgendaCommandsTest, CommandLinesBecomeTheirRequestsOrSendNothing) {
  // These commands print something from their result. An error is enough of an answer here, as it
  // ends the run without a result object having to be built.
  for (const auto* request : {"MXKFetchAgendasRequest", "MXKRenameAgendaRequest", "MXKDuplicateAgendasRequest",
                              "MXKMigrateAgendasToCloudRequest", "MXKResolveMassAgendaCloudMigrationRequest"})
    daemon_->on(request, [](MXKFakeDaemonTask& task) { task.endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorNoHandler)); });
  // These three need no result object, so an empty answer ends them.
  for (const auto* request : {"MXKDeleteAgendasRequest", "MXKEvictAgendaRequest", "MXKDownloadAgendaRequest"})
    answer(request, nullptr);

  // Sent: the class, then the fields it carries.
  struct Sent {
    // `check` may cast straight to the request's class, because the loop has by then asserted that
    // the class name is the expected one.
    Strings line;
    std::string requestClass;
    std::function<void(const KXTTaskRequest&)> check;
  } sent[] = {
      {{"mxk", "agd", "fetch"}, "MXKFetchAgendasRequest",
       [](const KXTTaskRequest& r) { EXPECT_EQ(static_cast<const MXKFetchAgendasRequest&>(r).agendaIdentifiers(), std::nullopt); }},
      {{"mxk", "agd", "f", "A-1", "A-2"}, "MXKFetchAgendasRequest",
       [](const KXTTaskRequest& r) {
         // Without arguments the list is absent, not empty; with arguments it holds them in the
         // order of the command line.
         EXPECT_EQ(static_cast<const MXKFetchAgendasRequest&>(r).agendaIdentifiers(), (Strings{"A-1", "A-2"}));
       }},
      {{"mxk", "agd", "rn", "A-1", "Week 2"}, "MXKRenameAgendaRequest",
       [](const KXTTaskRequest& r) {
         // The identifier comes first and the name second. "Week 2" is one argument, so its blank
         // stays part of the name.
         const auto& rename = static_cast<const MXKRenameAgendaRequest&>(r);
         EXPECT_EQ(rename.agendaIdentifier(), "A-1");
         EXPECT_EQ(rename.name(), "Week 2");
       }},
      {{"mxk", "agd", "dl", "A-1", "A-2"}, "MXKDeleteAgendasRequest",
       [](const KXTTaskRequest& r) {
         EXPECT_EQ(static_cast<const MXKDeleteAgendasRequest&>(r).agendaIdentifiers(), (Strings{"A-1", "A-2"}));
       }},
      {{"mxk", "agd", "dup", "A-1", "A-3"}, "MXKDuplicateAgendasRequest",
       [](const KXTTaskRequest& r) {
         EXPECT_EQ(static_cast<const MXKDuplicateAgendasRequest&>(r).agendaIdentifiers(), (Strings{"A-1", "A-3"}));
       }},
      // Only the first is evicted.
      {{"mxk", "agd", "ev", "A-1", "A-2"}, "MXKEvictAgendaRequest",
       [](const KXTTaskRequest& r) { EXPECT_EQ(static_cast<const MXKEvictAgendaRequest&>(r).agendaIdentifier(), "A-1"); }},
      {{"mxk", "agd", "dw", "-p", "A-4"}, "MXKDownloadAgendaRequest",
       [](const KXTTaskRequest& r) { EXPECT_EQ(static_cast<const MXKDownloadAgendaRequest&>(r).agendaIdentifier(), "A-4"); }},
      // "-p" alone sends no identifier; the daemon names what is missing.
      {{"mxk", "agd", "download", "-p"}, "MXKDownloadAgendaRequest",
       [](const KXTTaskRequest& r) {
         EXPECT_EQ(static_cast<const MXKDownloadAgendaRequest&>(r).agendaIdentifier(), std::nullopt);
       }},
      {{"mxk", "agd", "mtc", "A-5"}, "MXKMigrateAgendasToCloudRequest",
       [](const KXTTaskRequest& r) {
         // The request takes a list although the command line accepts a single identifier; the
         // refused lines below include the one with two.
         EXPECT_EQ(static_cast<const MXKMigrateAgendasToCloudRequest&>(r).agendaIdentifiers(), (Strings{"A-5"}));
       }},
      {{"mxk", "agd", "migrateToCloud", "-all"}, "MXKResolveMassAgendaCloudMigrationRequest",
       [](const KXTTaskRequest& r) {
         // "-all" selects another request class, which carries a decision to migrate in place of
         // identifiers.
         EXPECT_TRUE(static_cast<const MXKResolveMassAgendaCloudMigrationRequest&>(r).shouldMigrate());
       }},
  };
  for (const auto& c : sent) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    // Counted anew for every line, so that one line sending two requests, or none, fails on its
    // own row.
    const auto before = daemon_->received().size();
    daemon_->run(c.line);
    ASSERT_EQ(daemon_->received().size(), before + 1);
    // Fatal, since the check that follows casts without testing the type.
    ASSERT_EQ(daemon_->received().back()->className(), c.requestClass);
    c.check(*daemon_->received().back());
  }

  // Refused before anything is sent: the usage on the error output.
  const struct {
    // `usage` is the text after "usage: lessonary mxk agd ". It shows the long name even when the
    // line used the short one: "c a b" is answered with "create <agenda-file-name>".
    Strings line;
    const char* usage;
  } refused[] = {
      {{"mxk", "agd", "create"}, "create <agenda-file-name>"},
      {{"mxk", "agd", "c", "a", "b"}, "create <agenda-file-name>"},
      {{"mxk", "agd", "rename", "A-1"}, "rename <agenda-identifier> <new-file-name>"},
      {{"mxk", "agd", "rn", "A-1", "x", "y"}, "rename <agenda-identifier> <new-file-name>"},
      {{"mxk", "agd", "delete"}, "delete <agenda-identifier>..."},
      {{"mxk", "agd", "duplicate"}, "duplicate <agenda-identifier>"},
      {{"mxk", "agd", "evict"}, "evict <agenda-identifier>"},
      {{"mxk", "agd", "download"}, "download <agenda-identifier> -p"},
      {{"mxk", "agd", "mtc"}, "migrateToCloud (<agenda-identifier> | -all)"},
      {{"mxk", "agd", "mtc", "A-1", "A-2"}, "migrateToCloud (<agenda-identifier> | -all)"},
  };
  // Taken once for the whole table: if any refused line sent a request, the comparison after the
  // loop fails.
  const auto before = daemon_->received().size();
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    auto run = daemon_->run(c.line);
    // Status 2 marks a command line that was refused; failures that come from the daemon end with
    // 1 in the tests below.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_NE(run.standardError.find(std::string("usage: lessonary mxk agd ") + c.usage + "\n"), std::string::npos)
        << run.standardError;
  }
  EXPECT_EQ(daemon_->received().size(), before);
}

// Covers the one-time list in both forms, then an empty library, an unreadable change and a daemon
// that does not know the request.
TEST_F(MXKAgendaCommandsTest, ListPrintsTheLibraryOnceAsLinesOrJSONAndEnds) {
  const auto week = agendaDescriptor("AgendaDocument-11", "Week 1", file("Week 1.agenda"));
  const auto lost = agendaDescriptor("AgendaDocument-12", "Lost", "");
  // The second change removes "AgendaDocument-11" again. That agenda still being printed below
  // shows that the list was made from the first change alone.
  streamLibrary({agendaDelta({week, lost}), agendaDelta({}, {}, {"AgendaDocument-11"})});

  auto text = daemon_->run({"mxk", "agd", "ls"});
  EXPECT_EQ(text.status, 0) << text.standardError;
  EXPECT_EQ(text.standardError, "");
  // The first answer decides; later changes are not waited for.
  EXPECT_EQ(text.standardOutput, "AgendaDocument-11 (Week 1): \"" + file("Week 1.agenda") +
                                     "\"\nAgendaDocument-12 (Lost): \"Unknown\"\n");
  auto request = lastRequest<MXKObserveAgendaDescriptorsRequest>();
  ASSERT_NE(request, nullptr);
  // The library arrives as notifications and not as a result, so a request that did not handle
  // them would leave the command with nothing to print.
  EXPECT_TRUE(request->handlesNotifications());

  // The long name, the single-dash flag and a surplus argument together: the surplus one changes
  // nothing.
  auto json = daemon_->run({"mxk", "agd", "list", "-json", "stray"});
  EXPECT_EQ(json.status, 0) << json.standardError;
  auto parsed = PFJSON::parse(json.standardOutput, 0, nullptr);
  ASSERT_TRUE(parsed && parsed->arrayValue()) << json.standardOutput;
  ASSERT_EQ(parsed->arrayValue()->size(), 2u);
  EXPECT_EQ((*parsed->arrayValue())[0]["Bookmark"], PFValue(file("Week 1.agenda"))) << json.standardOutput;
  // Where the text form writes "Unknown", JSON leaves the value empty, so a reader cannot take the
  // word for a path.
  EXPECT_EQ((*parsed->arrayValue())[1]["Bookmark"], PFValue()) << json.standardOutput;

  // An empty library lists nothing and says so apart from the list; as
  // JSON it is an empty array. Both end with 0.
  streamLibrary({agendaDelta({})});
  // The note goes to the error output, so a script that reads standard output gets no line that
  // looks like an agenda.
  auto empty = daemon_->run({"mxk", "agd", "ls"});
  EXPECT_EQ(empty.status, 0) << empty.standardError;
  EXPECT_EQ(empty.standardOutput, "");
  EXPECT_EQ(empty.standardError, "No agendas.\n");
  auto emptyJSON = daemon_->run({"mxk", "agd", "ls", "--json"});
  EXPECT_EQ(emptyJSON.status, 0) << emptyJSON.standardError;
  EXPECT_EQ(emptyJSON.standardError, "");
  auto parsedEmpty = PFJSON::parse(emptyJSON.standardOutput, 0, nullptr);
  ASSERT_TRUE(parsedEmpty && parsedEmpty->arrayValue()) << emptyJSON.standardOutput;
  EXPECT_TRUE(parsedEmpty->arrayValue()->empty()) << emptyJSON.standardOutput;

  // Other notifications are not the library's; a change that cannot be read
  // is the daemon's error, not the end of the tool.
  daemon_->on("MXKObserveAgendaDescriptorsRequest", [](MXKFakeDaemonTask& task) {
    task.postNotificationWithName("SomeOtherNotification", {{"Additions", "x"}});
    // An array is not a form the command can read additions from. The task is left open, so the
    // command must end on the error by itself.
    task.postNotificationWithName(kAgendaObserveNotification, {{"Additions", PFValue::Array{}}});
  });
  auto unreadable = daemon_->run({"mxk", "agd", "ls"});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.standardOutput, "");
  EXPECT_EQ(unreadable.standardError, "Error: The teacher daemon sent an agenda change that cannot be read.\n");

  // A daemon without an agenda library says so.
  daemon_->on("MXKObserveAgendaDescriptorsRequest",
              [](MXKFakeDaemonTask& task) { task.endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorNoHandler)); });
  // With JSON asked for, the error too is printed on standard output, as an object with its code;
  // the status is 1 as in the text form.
  auto failed = daemon_->run({"mxk", "agd", "ls", "-json"});
  EXPECT_EQ(failed.status, 1);
  auto error = PFJSON::parse(failed.standardOutput, 0, nullptr);
  ASSERT_TRUE(error) << failed.standardOutput;
  EXPECT_EQ((*error)["code"], PFValue(std::int64_t{KXTErrorNoHandler}));
}

// The first two streams end by themselves, which lets the watch return; the last stays open and is
// ended by an interrupt.
TEST_F(MXKAgendaCommandsTest, WatchPrintsADatedBlockPerChangeUntilInterrupted) {
  const auto renamed = agendaDescriptor("AgendaDocument-11", "Week 1 (revised)", file("Week 1 (revised).agenda"));
  const auto added = agendaDescriptor("AgendaDocument-13", "Week 3", file("Week 3.agenda"));
  streamLibrary({agendaDelta({added}), agendaDelta({}, {renamed}, {"AgendaDocument-12"})}, true);

  auto run = daemon_->run({"mxk", "agd", "ls", "-w"});
  EXPECT_EQ(run.status, 0) << run.standardError;
  auto lines = MXKToolLines(run.standardOutput);
  // Three lines for the first change (header, section title, agenda) and five for the second
  // (header, then a title and one entry for each of two sections).
  ASSERT_EQ(lines.size(), 8u) << run.standardOutput;
  EXPECT_EQ(lines[0].rfind("---- Agendas (", 0), 0u) << lines[0];
  // The date between the brackets varies, so only the ends of the header are compared: 22
  // characters are the bracket, a blank and twenty dashes.
  EXPECT_EQ(lines[0].substr(lines[0].size() - 22), ") --------------------") << lines[0];
  EXPECT_EQ(lines[1], "[ADDITIONS]");
  EXPECT_EQ(lines[2], "AgendaDocument-13 (Week 3): \"" + file("Week 3.agenda") + "\"");
  // A rename and a deletion: no additions block.
  EXPECT_EQ(lines[3].rfind("---- Agendas (", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4], "[UPDATES]");
  EXPECT_EQ(lines[5], "AgendaDocument-11 (Week 1 (revised)): \"" + file("Week 1 (revised).agenda") + "\"");
  EXPECT_EQ(lines[6], "[Subtractions]");
  // A deletion carries just the identifier, so there is no name or path to print.
  EXPECT_EQ(lines[7], "AgendaDocument-12");

  // With JSON each change is the delta's readable form.
  streamLibrary({agendaDelta({}, {}, {"AgendaDocument-12"})}, true);
  // One change in the stream, because two would print two documents and the output could not be
  // parsed as a single one.
  auto json = daemon_->run({"mxk", "agd", "ls", "-w", "-json"});
  EXPECT_EQ(json.status, 0) << json.standardError;
  auto parsed = PFJSON::parse(json.standardOutput, 0, nullptr);
  ASSERT_TRUE(parsed) << json.standardOutput;
  EXPECT_EQ((*parsed)["Subtractions"], PFValue::array({"AgendaDocument-12"})) << json.standardOutput;

  // Watching lasts until the tool is interrupted: no failure.
  streamLibrary({});
  const auto sent = daemon_->received().size();
  auto interrupted = daemon_->run({"mxk", "agd", "ls", "-w"}, [&](LSKToolHost& host) {
    // Waits until the observe request of this run has arrived, so that the interrupt falls into an
    // open watch and not before it.
    if (daemon_->received().size() == sent) return false;
    host.interrupt();
    return true;
  });
  EXPECT_EQ(interrupted.status, 0) << interrupted.standardError;
  EXPECT_EQ(interrupted.standardError, "");
}

TEST_F(MXKAgendaCommandsTest, ResultsPrintAsTheirCommandsSay) {
  // The agenda's own identifier differs from the key it is filed under, so the check below shows
  // that the output is keyed by the library's identifier.
  auto agendas = std::make_shared<MXKFetchAgendasResultObject>();
  agendas->setAgendasByIdentifier(std::map<std::string, MXKAgendaRef>{
      {"AgendaDocument-11", std::make_shared<MXKAgenda>("E6C2", "Week 1", std::vector<MXKAgendaItemRef>{})}});
  answer("MXKFetchAgendasRequest", agendas);
  auto fetched = daemon_->run({"mxk", "agd", "fetch", "AgendaDocument-11"});
  EXPECT_EQ(fetched.status, 0) << fetched.standardError;
  auto parsed = PFJSON::parse(fetched.standardOutput, 0, nullptr);
  ASSERT_TRUE(parsed) << fetched.standardOutput;
  EXPECT_EQ((*parsed)["AgendaDocument-11"]["identifier"], PFValue("E6C2")) << fetched.standardOutput;

  auto created = std::make_shared<MXKCreateAgendaResultObject>();
  created->setShallowAgendaDescriptor(std::make_shared<MXKShallowAgendaDescriptor>(
      "AgendaDocument-14", std::make_shared<MXKBookmarkURL>(PFData{0x62})));
  answer("MXKCreateAgendaRequest", created);
  auto create = daemon_->run({"mxk", "agd", "create", "Week 4"});
  EXPECT_EQ(create.status, 0) << create.standardError;
  EXPECT_EQ(create.standardOutput, "AgendaDocument-14\n");
  EXPECT_EQ(lastRequest<MXKCreateAgendaRequest>()->fileName(), "Week 4");

  auto duplicated = std::make_shared<MXKDuplicateAgendasResultObject>();
  duplicated->setDuplicatedAgendaIdentifiersByOriginalIdentifiers(
      std::map<std::string, std::string>{{"AgendaDocument-11", "AgendaDocument-15"}});
  answer("MXKDuplicateAgendasRequest", duplicated);
  auto duplicate = daemon_->run({"mxk", "agd", "dup", "AgendaDocument-11"});
  EXPECT_EQ(duplicate.status, 0) << duplicate.standardError;
  // Compared in full, which fixes the layout too: two blanks of indentation and a line break after
  // the closing brace.
  EXPECT_EQ(duplicate.standardOutput, "{\n  \"AgendaDocument-11\": \"AgendaDocument-15\"\n}\n");

  // Either migration answer prints its map.
  auto migrated = std::make_shared<MXKMigrateAgendasToCloudResultObject>();
  migrated->setMigratedAgendaIdentifiersByOriginalIdentifiers(
      std::map<std::string, std::string>{{"AgendaDocument-11", "AgendaDocument-90"}});
  answer("MXKMigrateAgendasToCloudRequest", migrated);
  // The two answers hold different maps, so the printed identifier, ending in 90 or 91, tells
  // which request was answered.
  auto mass = std::make_shared<MXKResolveMassAgendaCloudMigrationResultObject>();
  mass->setMigratedAgendaIdentifiersByOriginalIdentifiers(
      std::map<std::string, std::string>{{"AgendaDocument-12", "AgendaDocument-91"}});
  answer("MXKResolveMassAgendaCloudMigrationRequest", mass);
  auto one = daemon_->run({"mxk", "agd", "mtc", "AgendaDocument-11"});
  EXPECT_EQ(one.status, 0) << one.standardError;
  EXPECT_NE(one.standardOutput.find("\"AgendaDocument-11\": \"AgendaDocument-90\""), std::string::npos);
  auto all = daemon_->run({"mxk", "agd", "mtc", "-all"});
  EXPECT_EQ(all.status, 0) << all.standardError;
  EXPECT_NE(all.standardOutput.find("\"AgendaDocument-12\": \"AgendaDocument-91\""), std::string::npos);

  // A download reports each step, completed before total, with "-p" only.
  daemon_->on("MXKDownloadAgendaRequest", [](MXKFakeDaemonTask& task) {
    // The total is set before any step is completed, so no line can show another total than 4.
    task.setTotalUnitCount(4);
    task.setCompletedUnitCount(1);
    task.setCompletedUnitCount(4);
    task.endOperationWithResultObject(nullptr);
  });
  auto progress = daemon_->run({"mxk", "agd", "dw", "AgendaDocument-16", "-p"});
  EXPECT_EQ(progress.status, 0) << progress.standardError;
  auto lines = MXKToolLines(progress.standardOutput);
  ASSERT_FALSE(lines.empty()) << progress.standardOutput;
  // The number of lines is left open. A line longer than four characters has a count before " /
  // 4", and the length test also keeps substr within range.
  for (const auto& line : lines) EXPECT_TRUE(line.size() > 4 && line.substr(line.size() - 4) == " / 4") << line;
  EXPECT_EQ(lines.back(), "4 / 4");
  // The daemon reports the same steps as before; without "-p" none of them is printed.
  auto quiet = daemon_->run({"mxk", "agd", "dw", "AgendaDocument-16"});
  EXPECT_EQ(quiet.status, 0) << quiet.standardError;
  EXPECT_EQ(quiet.standardOutput, "");

  // An answer of another class, or none where one is due, is an error line.
  answer("MXKDuplicateAgendasRequest", nullptr);
  // A null result is accepted for a download but not here, where the map is the whole point of the
  // command; the error names the request.
  auto missing = daemon_->run({"mxk", "agd", "dup", "AgendaDocument-11"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.standardError, "Error: The teacher daemon sent no result for MXKDuplicateAgendasRequest.\n");
  // The result is of the right class but has no descriptor set, so there is no identifier to
  // print.
  answer("MXKCreateAgendaRequest", std::make_shared<MXKCreateAgendaResultObject>());
  auto nameless = daemon_->run({"mxk", "agd", "c", "Week 5"});
  EXPECT_EQ(nameless.status, 1);
  EXPECT_EQ(nameless.standardError, "Error: The teacher daemon did not name the new agenda.\n");
}

TEST_F(MXKAgendaCommandsTest, MigrationAvailabilityPrintsEachNotification) {
  daemon_->on("MXKObserveAgendaMigrationAvailabilityRequest", [](MXKFakeDaemonTask& task) {
    // The names are arbitrary on purpose: this command prints what arrives whatever it is called,
    // unlike the list.
    task.postNotificationWithName("AnyName", {{"AgendaDescriptors", PFValue::Array{}}});
    task.postNotificationWithName("AnyName", {{"Available", true}});
    task.endOperationWithResultObject(nullptr);
  });
  auto run = daemon_->run({"mxk", "agd", "omas", "ignored"});
  EXPECT_EQ(run.status, 0) << run.standardError;
  EXPECT_TRUE(lastRequest<MXKObserveAgendaMigrationAvailabilityRequest>()->handlesNotifications());
  const auto descriptors = run.standardOutput.find("AgendaDescriptors");
  const auto available = run.standardOutput.find("Available");
  EXPECT_NE(descriptors, std::string::npos) << run.standardOutput;
  EXPECT_NE(available, std::string::npos) << run.standardOutput;
  // Both texts were found, so comparing their positions shows that the notifications are printed
  // in the order they came.
  EXPECT_LT(descriptors, available);
}
