// Loading the course-catalog store from disk and saving it after one change:
// six catalogs holding 200 courses and 5,000 students between them.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFKeyedArchiver.h"

namespace {

constexpr int kCourses = 200;
constexpr int kStudents = 5000;
constexpr int kStudentsPerCourse = 25;

std::shared_ptr<MXKCourseCatalog> makeCatalog(const char* prefix, int courses, int students, int firstStudent) {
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
    for (int k = 0; k < kStudentsPerCourse && students > 0; ++k) {
      enrolled.push_back("student-" + std::to_string(firstStudent + (c * kStudentsPerCourse + k) % students));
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
  Fixture() {
    char pattern[] = "/tmp/mxk-bench-XXXXXX";
    home = mkdtemp(pattern);
    setenv("LESSONARY_HOME", home.c_str(), 1);
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    store = std::make_shared<MXKFileBackedObjectStore>(PFURL::fileURLWithPath(home + "/CourseCatalog", true));
    // The ad hoc catalog is the target and holds most of the classes; the
    // five others share the rest (the managed one has no teacher, so it is
    // loaded but never a target).
    const int small = 8, smallStudents = 100;
    const int bigCourses = kCourses - 5 * small, bigStudents = kStudents - 5 * smallStudents;
    int next = 0;
    for (const char* key : {MXKSampleCourseCatalogKey, MXKManagedCourseCatalogKey, MXKUserCourseCatalogKey,
                            MXKVSMCourseCatalogKey, MXKVSMUserCourseCatalogKey}) {
      auto catalog = makeCatalog("", small, smallStudents, next);
      next += smallStudents;
      if (std::string(key) == MXKManagedCourseCatalogKey) catalog->setMentorixIdentifier(std::nullopt);
      store->setStoredValueForKey(PFValue(catalog), key, nullptr);
    }
    store->setStoredValueForKey(PFValue(makeCatalog("adhoc.", bigCourses, bigStudents, next)),
                                MXKAdHocCourseCatalogKey, nullptr);
  }
  ~Fixture() { std::filesystem::remove_all(home); }
  std::string home;
  std::shared_ptr<MXKFileBackedObjectStore> store;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Every stored catalog read and decoded.
void BM_LoadAllSixCatalogs(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    std::size_t courses = 0, students = 0;
    for (const char* key : {MXKSampleCourseCatalogKey, MXKManagedCourseCatalogKey, MXKUserCourseCatalogKey,
                            MXKVSMCourseCatalogKey, MXKVSMUserCourseCatalogKey, MXKAdHocCourseCatalogKey}) {
      auto catalog = f.store->storedValueForKeyOfClasses(key, {"MXKCourseCatalog"}, nullptr).objectAs<MXKCourseCatalog>();
      courses += catalog->courses().size();
      students += catalog->students().size();
    }
    if (courses != kCourses || students != kStudents) state.SkipWithError("wrong totals");
  }
}
BENCHMARK(BM_LoadAllSixCatalogs)->Unit(benchmark::kMillisecond);

// The daemon's start-up over that store (the catalogs it reads at start).
void BM_ControllerStart(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    MXKCourseCatalogController controller(f.store);
    benchmark::DoNotOptimize(controller.courses().size());
  }
}
BENCHMARK(BM_ControllerStart)->Unit(benchmark::kMillisecond);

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
