/*
 * Tests collision-aware copying, moving, duplicating and touching against real files on disk. The
 * fixture builds sources and occupied destinations, hands a recording file system to the functions
 * under test and, where an answer comes through a completion, runs the main loop until it arrives.
 * That file system sits between the retry logic and the concrete primitives: it stores the pairs
 * of each pass, can withhold chosen sources or fail one whole pass, and otherwise lets the base
 * class do the work. Tests compare the answer, the names and contents left on disk, and the number
 * of passes. Refusals and failures must be set before the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "MentorixKit/agenda_store/MXKCoordinatedFileCreation.h"
#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
using CoordinatedStrategy = MXKFileNameGeneration::CollisionStrategy;
namespace coordinatedfs = std::filesystem;

// The real primitives, with passes recorded, some sources refused with a
// permission error, and one pass that can fail as a whole.
class CoordinatedCreationTestFileSystem : public MXKConcreteFileSystemPrimitives {
 public:
  // Copy and move share one routine, so recording and refusal work alike for both; the flag picks
  // the base-class call.
  void coordinateCopyWithActionPairsCompletion(const std::vector<PairRef>& pairs, Completion completion) override {
    run(pairs, std::move(completion), false);
  }
  void coordinateMoveWithActionPairsCompletion(const std::vector<PairRef>& pairs, Completion completion) override {
    run(pairs, std::move(completion), true);
  }

  // One entry per pass, in call order, holding the pairs as they were before refusals were taken
  // out.
  std::vector<std::vector<PairRef>> passes;
  // Plain paths, not URL strings, compared exactly with the path of a pair's source URL. A refusal
  // holds for each pass, so a retry from the same source would be refused again.
  std::set<std::string> refusedSources;
  // Zero-based index into the passes: with 1, the first pass runs normally and the second fails.
  // The default of -1 matches no pass, because the index compared with it starts at 0.
  int failingPass = -1;

 private:
  // Splits the pairs into refused and allowed, passes the allowed ones to the base class and folds
  // the refusals into its answer. Refused pairs do not reach the base class, so nothing is written
  // for them.
  void run(const std::vector<PairRef>& pairs, Completion completion, bool move) {
    // Recording comes before the failure check, so a failed pass counts too, and the size minus
    // one is the index of the current pass.
    passes.push_back(pairs);
    if (static_cast<int>(passes.size()) - 1 == failingPass) {
      // The failure goes through the main run loop instead of being called from here, and no pair
      // of this pass is carried out.
      PFRunLoop::main().performBlock([completion] { completion(PFError::errorWithDomain("Coordination", 7)); });
      return;
    }
    std::vector<PairRef> allowed;
    PFValue::Dictionary refused;
    for (const auto& pair : pairs) {
      // Refusal is decided by path, but the error is filed under the source's absolute URL string,
      // the key by which the tests look up a failed item.
      if (refusedSources.count(pair->sourceURL().path()))
        refused[pair->sourceURL().absoluteString()] =
            PFErrorValue(PFError::errorWithDomain(PFCocoaErrorDomain, MXKFileWriteNoPermissionError));
      else
        allowed.push_back(pair);
    }
    // Without refusals the base class's answer passes through as it is. So does an error that is
    // not a partial failure: it stands for the pass as a whole, and the refusals are then left
    // out.
    auto merge = [completion, refused](PFErrorRef error) {
      if (refused.empty() || (error && !error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorPartialFailure)))
        return completion(error);
      // Starts from the refusals and adds the base class's per-item errors. With Locked.txt
      // refused and Plan.txt colliding, one partial failure carries both entries, and the retry
      // logic has to tell them apart. If the base class reports no error, the refusals alone still
      // make the pass a partial failure.
      PFValue::Dictionary all = refused;
      if (error)
        for (const auto& [key, value] : *error->userInfoValue(LSKPartialErrorsByItemIdentifierKey).dictionaryValue())
          all[key] = value;
      completion(LSKErrorWithCodeAndUserInfo(LSKErrorPartialFailure, {{LSKPartialErrorsByItemIdentifierKey, PFValue(all)}}));
    };
    // The base class is named explicitly because a plain virtual call would land in the override
    // above and come back here without end.
    if (move)
      MXKConcreteFileSystemPrimitives::coordinateMoveWithActionPairsCompletion(allowed, merge);
    else
      MXKConcreteFileSystemPrimitives::coordinateCopyWithActionPairsCompletion(allowed, merge);
  }
};

// Holds an answer that arrives through a completion. An empty optional means the completion has
// not run, which keeps a pending call apart from one that answered with an error.
template <class T>
struct CoordinatedCreationOutcome {
  std::optional<PFResult<T>> result;
  bool done() const { return result.has_value(); }
};

// Takes the paths under one key from the pair dictionaries in an error's user info. Sorting makes
// comparisons independent of the order of the pairs, and a value that is not an array gives an
// empty list.
std::vector<std::string> coordinatedCreationPairPaths(const PFValue& forms, const char* key) {
  std::vector<std::string> paths;
  if (auto* array = forms.arrayValue())
    for (const auto& form : *array) paths.push_back(form.dictionaryValue()->at(key).urlValue()->path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

class MXKCoordinatedFileCreationTest : public testing::Test {
 protected:
  // A package is a folder with one file inside. The contents tell afterwards which package ended
  // up at a destination.
  std::string makePackage(const std::string& path, const std::string& contents = "plan") {
    coordinatedfs::create_directories(path);
    std::ofstream(path + "/Agenda.plist") << contents;
    return path;
  }
  std::string makeFile(const std::string& path, const std::string& contents = "x") {
    coordinatedfs::create_directories(coordinatedfs::path(path).parent_path());
    std::ofstream(path) << contents;
    return path;
  }
  // Packages are folders, so their URLs carry the directory flag; the duplication test checks that
  // the copy's URL has it too.
  static PFURL folderURL(const std::string& path) { return PFURL::fileURLWithPath(path, true); }
  static PFURL fileURL(const std::string& path) { return PFURL::fileURLWithPath(path); }
  std::shared_ptr<MXKFileActionPair> pair(const PFURL& source, const PFURL& destination) {
    return std::make_shared<MXKFileActionPair>(source, destination);
  }

  // Turns the asynchronous call into a synchronous one: the completion fills the local outcome
  // while the main loop runs.
  PFResult<std::vector<MXKFileActionPairRef>> copy(const std::vector<MXKFileActionPairRef>& pairs, CoordinatedStrategy strategy,
                                                  bool move = false) {
    CoordinatedCreationOutcome<std::vector<MXKFileActionPairRef>> outcome;
    auto completion = [&outcome](PFResult<std::vector<MXKFileActionPairRef>> result) { outcome.result = std::move(result); };
    if (move)
      mxk_coordinateMoveWithCollisionStrategy(files, pairs, strategy, completion);
    else
      mxk_coordinateCopyWithCollisionStrategy(files, pairs, strategy, completion);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return outcome.done(); }));
    // If the wait ends without an answer, the caller gets an ETIMEDOUT error instead of an empty
    // optional being read.
    return outcome.done() ? *outcome.result : PFResult<std::vector<MXKFileActionPairRef>>(PFError::posixError(ETIMEDOUT));
  }

  PFResult<std::map<PFURL, PFURL>> duplicate(const std::vector<PFURL>& urls) {
    CoordinatedCreationOutcome<std::map<PFURL, PFURL>> outcome;
    mxk_duplicateURLs(files, urls, [&outcome](PFResult<std::map<PFURL, PFURL>> result) { outcome.result = std::move(result); });
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return outcome.done(); }));
    return outcome.done() ? *outcome.result : PFResult<std::map<PFURL, PFURL>>(PFError::posixError(ETIMEDOUT));
  }

  // Lists direct children without descending, so a package counts as one entry.
  std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : coordinatedfs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  }

  // Must stay declared before the library path, since members are initialized in declaration order
  // and that path is built from this one.
  PFTestHome home;
  std::string library = home.path() + "/Lessonary";
  std::shared_ptr<CoordinatedCreationTestFileSystem> files = std::make_shared<CoordinatedCreationTestFileSystem>();
};

}  // namespace

TEST_F(MXKCoordinatedFileCreationTest, DuplicatingThreeTimesCountsTheCopies) {
  const PFURL plan = folderURL(makePackage(library + "/Plan.lessonagenda"));
  std::vector<std::string> copies;
  for (int i = 0; i < 3; ++i) {
    auto result = duplicate({plan});
    ASSERT_TRUE(result.ok()) << PFVerboseDescription(result.error());
    ASSERT_EQ(result.value().size(), 1u);
    EXPECT_TRUE(result.value().at(plan).hasDirectoryPath());
    copies.push_back(result.value().at(plan).lastPathComponent());
  }
  EXPECT_EQ(copies, (std::vector<std::string>{"Plan copy.lessonagenda", "Plan copy 2.lessonagenda",
                                              "Plan copy 3.lessonagenda"}));
  std::ifstream in(library + "/Plan copy 3.lessonagenda/Agenda.plist");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "plan");

  // Three copies exist by now, so the repeated URL adds a fourth. The folder then holds the
  // original and four copies, five entries; copying once per mention would leave six.
  auto twice = duplicate({plan, plan});
  ASSERT_TRUE(twice.ok());
  EXPECT_EQ(twice.value().size(), 1u) << "one URL given twice is copied once";
  EXPECT_EQ(entries(library).size(), 5u);
}

TEST_F(MXKCoordinatedFileCreationTest, EachCollisionCostsOnePass) {
  const PFURL source = folderURL(makePackage(home.path() + "/Import/Plan.lessonagenda", "imported"));
  makePackage(library + "/Plan.lessonagenda");
  makePackage(library + "/Plan copy.lessonagenda");
  // Pass one tries Plan and collides, pass two tries Plan copy and collides, pass three creates
  // Plan copy 2, hence three recorded passes.
  auto result = copy({pair(source, folderURL(library + "/Plan.lessonagenda"))}, CoordinatedStrategy::copy);
  ASSERT_TRUE(result.ok()) << PFVerboseDescription(result.error());
  ASSERT_EQ(result.value().size(), 1u);
  EXPECT_EQ(result.value()[0]->sourceURL(), source);
  EXPECT_EQ(result.value()[0]->destinationURL().path(), library + "/Plan copy 2.lessonagenda");
  EXPECT_EQ(files->passes.size(), 3u);
  std::ifstream in(library + "/Plan.lessonagenda/Agenda.plist");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "plan") << "nothing is overwritten";

  // Cleared so that the check below sees just the call with no pairs, which must not start a pass.
  files->passes.clear();
  bool called = false;
  mxk_coordinateCopyWithCollisionStrategy(files, {}, CoordinatedStrategy::copy, [&](PFResult<std::vector<MXKFileActionPairRef>> empty) {
    called = true;
    EXPECT_TRUE(empty.ok() && empty.value().empty());
  });
  EXPECT_TRUE(called) << "nothing to do completes before returning";
  EXPECT_TRUE(files->passes.empty());
}

TEST_F(MXKCoordinatedFileCreationTest, MovesUseTheCountStrategy) {
  const std::string source = makePackage(library + "/Plan.lessonagenda", "local");
  const std::string cloud = home.path() + "/Nimbra/Documents";
  makePackage(cloud + "/Plan.lessonagenda", "already there");
  // The count strategy leaves out the word copy: the first free name after Plan is Plan 2. The
  // source must be gone afterwards, which tells a move from a copy.
  auto result = copy({pair(folderURL(source), folderURL(cloud + "/Plan.lessonagenda"))}, CoordinatedStrategy::count, true);
  ASSERT_TRUE(result.ok()) << PFVerboseDescription(result.error());
  EXPECT_EQ(result.value()[0]->destinationURL().path(), cloud + "/Plan 2.lessonagenda");
  EXPECT_FALSE(coordinatedfs::exists(source));
  EXPECT_EQ(entries(cloud), (std::set<std::string>{"Plan.lessonagenda", "Plan 2.lessonagenda"}));
}

TEST_F(MXKCoordinatedFileCreationTest, AllCandidatesTakenFailsWithTheLastCollision) {
  const PFURL source = fileURL(makeFile(home.path() + "/Import/Notes.txt", "new"));
  makeFile(library + "/Notes.txt");
  // Together with Notes.txt, the numbers 2 to 200 occupy 200 names. Each costs one pass, so the
  // operation gives up after 200 passes with the folder still at 200 entries.
  for (int n = 2; n <= 200; ++n) makeFile(library + "/Notes " + std::to_string(n) + ".txt");
  auto result = copy({pair(source, fileURL(library + "/Notes.txt"))}, CoordinatedStrategy::count);
  ASSERT_FALSE(result.ok());
  auto error = result.error();
  EXPECT_TRUE(error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorPartialFailure)) << error->verboseDescription();
  auto* failures = error->userInfoValue(LSKPartialErrorsByItemIdentifierKey).dictionaryValue();
  ASSERT_TRUE(failures);
  ASSERT_EQ(failures->size(), 1u);
  auto itemError = failures->at(source.absoluteString()).objectAs<PFError>();
  ASSERT_TRUE(itemError);
  EXPECT_TRUE(itemError->isErrorWithDomainCode(PFCocoaErrorDomain, MXKFileWriteFileExistsError));
  EXPECT_EQ(files->passes.size(), 200u);
  EXPECT_EQ(entries(library).size(), 200u);
}

TEST_F(MXKCoordinatedFileCreationTest, PartialFailureReportsTheFailedAndTheCompleted) {
  const PFURL refused = fileURL(makeFile(home.path() + "/Import/Locked.txt"));
  const PFURL colliding = fileURL(makeFile(home.path() + "/Import/Plan.txt", "new plan"));
  makeFile(library + "/Plan.txt", "old plan");
  files->refusedSources.insert(refused.path());
  // In pass one Locked.txt is refused and Plan.txt collides. Pass two carries just the second
  // pair, now aimed at Plan copy.txt. The collision was solved by the retry and must not appear
  // among the failures.
  auto result = copy({pair(refused, fileURL(library + "/Locked.txt")), pair(colliding, fileURL(library + "/Plan.txt"))},
                     CoordinatedStrategy::copy);
  ASSERT_FALSE(result.ok());
  auto error = result.error();
  EXPECT_TRUE(error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorPartialFailure));
  auto* failures = error->userInfoValue(LSKPartialErrorsByItemIdentifierKey).dictionaryValue();
  ASSERT_TRUE(failures);
  EXPECT_EQ(failures->size(), 1u) << "only the permission error";
  EXPECT_TRUE(failures->count(refused.absoluteString()));
  EXPECT_EQ(coordinatedCreationPairPaths(error->userInfoValue(MXKCompletedFileActionPairsErrorKey),
                                         MXKFileActionPairDestinationURLKey),
            (std::vector<std::string>{library + "/Plan copy.txt"}))
      << "the retried pair was created and is reported";
  // A refused pair was tried and failed, so it counts as failed and not as dropped.
  EXPECT_TRUE(coordinatedCreationPairPaths(error->userInfoValue(MXKDroppedFileActionPairsErrorKey),
                                           MXKFileActionPairSourceURLKey)
                  .empty());
  EXPECT_TRUE(coordinatedfs::exists(library + "/Plan copy.txt"));
  EXPECT_EQ(files->passes.size(), 2u);
  EXPECT_EQ(files->passes[1].size(), 1u) << "only the collided pair is retried";
}

TEST_F(MXKCoordinatedFileCreationTest, AWholePassFailureKeepsItsCodeAndReportsWhatWasLeft) {
  const PFURL fresh = fileURL(makeFile(home.path() + "/Import/Fresh.txt"));
  const PFURL colliding = fileURL(makeFile(home.path() + "/Import/Plan.txt"));
  makeFile(library + "/Plan.txt");
  // Index 1 is the retry: Fresh.txt is already created in the first pass when the second one fails
  // as a whole.
  files->failingPass = 1;
  auto result = copy({pair(fresh, fileURL(library + "/Fresh.txt")), pair(colliding, fileURL(library + "/Plan.txt"))},
                     CoordinatedStrategy::copy);
  ASSERT_FALSE(result.ok());
  auto error = result.error();
  EXPECT_TRUE(error->isErrorWithDomainCode("Coordination", 7)) << error->verboseDescription();
  EXPECT_EQ(coordinatedCreationPairPaths(error->userInfoValue(MXKCompletedFileActionPairsErrorKey),
                                         MXKFileActionPairDestinationURLKey),
            (std::vector<std::string>{library + "/Fresh.txt"}));
  // The dropped pair is reported with the destination it was about to be retried at, not with the
  // one first asked for.
  EXPECT_EQ(coordinatedCreationPairPaths(error->userInfoValue(MXKDroppedFileActionPairsErrorKey),
                                         MXKFileActionPairDestinationURLKey),
            (std::vector<std::string>{library + "/Plan copy.txt"}));
  EXPECT_TRUE(coordinatedfs::exists(library + "/Fresh.txt")) << "nothing is rolled back";
}

TEST_F(MXKCoordinatedFileCreationTest, OfTwoPairsWithOneSourceTheLaterIsCarriedOut) {
  const PFURL source = fileURL(makeFile(home.path() + "/Import/Plan.txt"));
  coordinatedfs::create_directories(library);
  // Failures are keyed by source URL, so two pairs with one source could not be told apart there.
  // The later pair wins, and First.txt is not created.
  auto result = copy({pair(source, fileURL(library + "/First.txt")), pair(source, fileURL(library + "/Second.txt"))},
                     CoordinatedStrategy::copy);
  ASSERT_TRUE(result.ok()) << PFVerboseDescription(result.error());
  ASSERT_EQ(result.value().size(), 1u);
  EXPECT_EQ(result.value()[0]->destinationURL().lastPathComponent(), "Second.txt");
  EXPECT_EQ(entries(library), (std::set<std::string>{"Second.txt"}));
}

TEST_F(MXKCoordinatedFileCreationTest, TouchingWritesOnceThenOnlyDates) {
  const std::string marker = library + "/.agendaCloudMigration";
  coordinatedfs::create_directories(library);
  auto written = mxk_touchItemAtURLWithData(files, fileURL(marker), PFData{'t', '1'});
  ASSERT_TRUE(written.ok()) << PFVerboseDescription(written.error());
  // A date one year back leaves a wide margin: the check below asks for a gain of more than 24
  // hours, which no timestamp rounding could produce.
  const auto old = coordinatedfs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  coordinatedfs::last_write_time(marker, old);

  auto touched = mxk_touchItemAtURLWithData(files, fileURL(marker), PFData{'t', '2'});
  ASSERT_TRUE(touched.ok()) << PFVerboseDescription(touched.error());
  std::ifstream in(marker);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "t1") << "the contents are never replaced";
  EXPECT_GT(coordinatedfs::last_write_time(marker), old + std::chrono::hours(24));

  // The parent folder does not exist, and touching reports an error instead of creating it.
  auto failed = mxk_touchItemAtURLWithData(files, fileURL(home.path() + "/missing/folder/marker"), PFData{1});
  EXPECT_FALSE(failed.ok());
}
