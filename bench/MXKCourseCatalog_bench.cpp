// Loading the course-catalog store from disk and saving it after one change:
// six catalogs holding 200 courses and 5,000 students between them. The
// loads also run over 1,200 courses and the same 5,000 students, where the
// daemon's start-up reports its time against the 100 ms it may take
// ("vs_goal").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <string>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFKeyedArchiver.h"

namespace {

constexpr int kCourses = 200;
constexpr int kStudents = 5000;
constexpr int kStudentsPerCourse = 25;

std::shared_ptr<MXKCourseCatalog> makeCatalog(const char* prefix, int courses, int students, int firstStudent,
                                              int studentsPerCourse = kStudentsPerCourse) {
  PFUUID organization = PFUUID::UUID();
  auto catalog = std::make_shared<MXKCourseCatalog>(organization, prefix);
  for (int s = 0; s < students; ++s) {
    auto student = std::make_shared<MXKStudent>("student-" + std::to_string(firstStudent + s));
    student->setDisplayName("Student " + std::to_string(firstStudent + s));
    student->setGivenName("Given" + std::to_string(s));
    student->setFamilyName("Family" + std::to_string(s));
    catalog->upsertStudent(student);
  }
  for (int c = 0; c < courses; ++c) {
    auto course = std::make_shared<MXKCourse>(catalog->nextAvailableCourseIdentifier(), prefix);
    course->setCourseName("Course " + std::to_string(c));
    std::vector<std::string> enrolled;
    for (int k = 0; k < studentsPerCourse && students > 0; ++k) {
      enrolled.push_back("student-" + std::to_string(firstStudent + (c * studentsPerCourse + k) % students));
    }
    course->setStudentIdentifiers(enrolled);
    catalog->upsertCourse(course);
    for (const auto& s : enrolled) {
      catalog->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
          PFData(16, static_cast<std::uint8_t>(c)), s, course->courseIdentifier());
    }
  }
  return catalog;
}

struct Fixture {
  explicit Fixture(int totalCourses = kCourses) : courses(totalCourses) {
    char pattern[] = "/tmp/mxk-bench-XXXXXX";
    home = mkdtemp(pattern);
    setenv("LESSONARY_HOME", home.c_str(), 1);
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    store = std::make_shared<MXKFileBackedObjectStore>(PFURL::fileURLWithPath(home + "/CourseCatalog", true));
    // The ad hoc catalog is the target and holds most of the classes; the
    // five others share the rest (the managed one has no teacher, so it is
    // loaded but never a target).
    const int small = 8, smallStudents = 100;
    const int bigCourses = courses - 5 * small, bigStudents = kStudents - 5 * smallStudents;
    int next = 0;
    for (const char* key : {MXKSampleCourseCatalogKey, MXKManagedCourseCatalogKey, MXKUserCourseCatalogKey,
                            MXKVSMCourseCatalogKey, MXKVSMUserCourseCatalogKey}) {
      auto catalog = makeCatalog("", small, smallStudents, next);
      next += smallStudents;
      if (std::string(key) == MXKManagedCourseCatalogKey) catalog->setMentorixIdentifier(std::nullopt);
      (void)store->setStoredValueForKey(PFValue(catalog), key, nullptr);
    }
    (void)store->setStoredValueForKey(PFValue(makeCatalog("adhoc.", bigCourses, bigStudents, next)),
                                MXKAdHocCourseCatalogKey, nullptr);
  }
  ~Fixture() { std::filesystem::remove_all(home); }
  int courses;
  std::string home;
  std::shared_ptr<MXKFileBackedObjectStore> store;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The store of a school with 1,200 classes over the same students.
Fixture& largeFixture() {
  static Fixture f(1200);
  return f;
}

Fixture& fixtureOfCourses(std::int64_t courses) { return courses == kCourses ? fixture() : largeFixture(); }

// Every stored catalog read and decoded.
void BM_LoadAllSixCatalogs(benchmark::State& state) {
  auto& f = fixtureOfCourses(state.range(0));
  for (auto _ : state) {
    std::size_t courses = 0, students = 0;
    for (const char* key : {MXKSampleCourseCatalogKey, MXKManagedCourseCatalogKey, MXKUserCourseCatalogKey,
                            MXKVSMCourseCatalogKey, MXKVSMUserCourseCatalogKey, MXKAdHocCourseCatalogKey}) {
      auto catalog = f.store->storedValueForKeyOfClasses(key, {"MXKCourseCatalog"}, nullptr).objectAs<MXKCourseCatalog>();
      courses += catalog->courses().size();
      students += catalog->students().size();
    }
    if (courses != static_cast<std::size_t>(f.courses) || students != kStudents) state.SkipWithError("wrong totals");
  }
}
BENCHMARK(BM_LoadAllSixCatalogs)->Arg(kCourses)->Arg(1200)->Unit(benchmark::kMillisecond);

// The daemon's start-up over that store (the catalogs it reads at start).
void BM_ControllerStart(benchmark::State& state) {
  auto& f = fixtureOfCourses(state.range(0));
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    MXKCourseCatalogController controller(f.store);
    benchmark::DoNotOptimize(controller.courses().size());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (state.iterations() > 0) state.counters["vs_goal"] = total / static_cast<double>(state.iterations()) / 0.100;
}
BENCHMARK(BM_ControllerStart)->Arg(kCourses)->Arg(1200)->Unit(benchmark::kMillisecond);

// One change to the big target catalog, written at once.
void BM_SaveAfterOneChange(benchmark::State& state) {
  auto& f = fixture();
  MXKCourseCatalogController controller(f.store);
  auto course = controller.courses().front();
  int round = 0;
  for (auto _ : state) {
    course->setCourseName("Renamed " + std::to_string(++round));
    controller.upsertCourse(course);
  }
}
BENCHMARK(BM_SaveAfterOneChange)->Unit(benchmark::kMillisecond);

}  // namespace
namespace {

// The archive of the target catalog alone, without the write to disk.
void BM_ArchiveTargetCatalog(benchmark::State& state) {
  auto& f = fixture();
  auto catalog = f.store->storedValueForKeyOfClasses(MXKAdHocCourseCatalogKey, {"MXKCourseCatalog"}, nullptr)
                     .objectAs<MXKCourseCatalog>();
  for (auto _ : state) {
    auto data = PFKeyedArchiver::archivedDataWithRootObject(catalog, nullptr);
    state.counters["bytes"] = static_cast<double>(data->size());
  }
}
BENCHMARK(BM_ArchiveTargetCatalog)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The daemon's way of saving: a controller saving in the background over a
// store holding one ad hoc catalog of `courses` classes (5 students each).
struct SizedCatalog {
  explicit SizedCatalog(int courses) {
    auto& f = fixture();
    folder = f.home + "/Sized-" + std::to_string(courses);
    std::filesystem::remove_all(folder);
    auto store = std::make_shared<MXKFileBackedObjectStore>(PFURL::fileURLWithPath(folder, true));
    (void)store->setStoredValueForKey(PFValue(makeCatalog("adhoc.", courses, std::min(5000, courses * 5), 0, 5)),
                                MXKAdHocCourseCatalogKey, nullptr);
    controller = std::make_shared<MXKCourseCatalogController>(store);
    controller->setSavesInBackground(true);
  }
  ~SizedCatalog() {
    controller.reset();
    std::filesystem::remove_all(folder);
  }
  // Runs one change through to its answer; the seconds it took.
  template <class Change>
  double timed(Change change) {
    bool done = false;
    PFErrorRef error;
    const auto start = std::chrono::steady_clock::now();
    change([&](PFErrorRef e) {
      error = e;
      done = true;
    });
    PFRunLoop::main().runUntil([&] { return done; }, 60.0);
    if (!done || error) ok = false;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::string folder;
  std::shared_ptr<MXKCourseCatalogController> controller;
  bool ok = true;
};

// One field of one class changed and answered (on disk), at 200, 1,000 and
// 10,000 classes: milliseconds per change at each size and the ratio of the
// largest to the smallest (flat is 1).
void BM_OneFieldUpdateBySize(benchmark::State& state) {
  constexpr int kChanges = 100;
  std::map<int, double> milliseconds;
  for (auto _ : state) {
    for (int size : {200, 1000, 10000}) {
      SizedCatalog sized(size);
      auto course = sized.controller->courses().front();
      double total = 0;
      for (int i = 0; i < 10; ++i) {
        auto edited = course->copy();
        sized.timed([&](auto done) { sized.controller->updateCourseCompletion(edited, done); });
      }
      for (int i = 0; i < kChanges; ++i) {
        auto edited = course->copy();
        edited->setCourseName("Renamed " + std::to_string(i));
        total += sized.timed([&](auto done) { sized.controller->updateCourseCompletion(edited, done); });
      }
      if (!sized.ok) return state.SkipWithError("a change was not saved");
      milliseconds[size] = 1000 * total / kChanges;
    }
  }
  for (const auto& [size, ms] : milliseconds) state.counters["ms_at_" + std::to_string(size)] = ms;
  state.counters["ratio_10000_to_200"] = milliseconds[10000] / milliseconds[200];
}
BENCHMARK(BM_OneFieldUpdateBySize)->Unit(benchmark::kMillisecond)->Iterations(1);

// New classes, one after another, each answered once on disk, into a
// catalog of 100 and of 1,000 classes: creates a second at each size and
// their ratio (equal is 1).
void BM_CreatesPerSecondBySize(benchmark::State& state) {
  constexpr int kCreates = 200;
  std::map<int, double> perSecond;
  for (auto _ : state) {
    for (int size : {100, 1000}) {
      SizedCatalog sized(size);
      double total = 0;
      // The first saves of a folder (its first journal) are not the steady state.
      for (int i = 0; i < 20; ++i) {
        auto course = std::make_shared<MXKCourse>(sized.controller->nextAvailableCourseIdentifier(), "adhoc.");
        sized.timed([&](auto done) { sized.controller->addCourseCompletion(course, done); });
      }
      for (int i = 0; i < kCreates; ++i) {
        auto course = std::make_shared<MXKCourse>(sized.controller->nextAvailableCourseIdentifier(), "adhoc.");
        course->setCourseName("New " + std::to_string(i));
        total += sized.timed([&](auto done) { sized.controller->addCourseCompletion(course, done); });
      }
      if (!sized.ok) return state.SkipWithError("a create was not saved");
      perSecond[size] = kCreates / total;
    }
  }
  for (const auto& [size, rate] : perSecond) state.counters["per_s_at_" + std::to_string(size)] = rate;
  state.counters["ratio_100_to_1000"] = perSecond[100] / perSecond[1000];
}
BENCHMARK(BM_CreatesPerSecondBySize)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
