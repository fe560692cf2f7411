// Catalog saves by their changes: the journal beside each catalog file, what
// a restart reads back from it, damage to it, and saves made in the
// background (one save per burst, answers only once it is on disk).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/catalog/tests/MXKCatalogTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"

using namespace mxk_catalog_test;

namespace {

// Counts the journal appends and can make every write fail.
class CountingStore : public MXKFileBackedObjectStore {
 public:
  using MXKFileBackedObjectStore::MXKFileBackedObjectStore;
  bool setArchivedDataForKey(const PFData& data, const std::string& key, PFErrorRef* error) override {
    if (broken) return PFSetError(error, MXKError(MXKErrorCodeUnknown));
    ++snapshots;
    return MXKFileBackedObjectStore::setArchivedDataForKey(data, key, error);
  }
  bool appendJournalRecordForKey(const PFData& record, const std::string& key, PFErrorRef* error) override {
    if (broken) return PFSetError(error, MXKError(MXKErrorCodeUnknown));
    ++appends;
    return MXKFileBackedObjectStore::appendJournalRecordForKey(record, key, error);
  }
  bool broken = false;
  int snapshots = 0;
  int appends = 0;
};

class Journal : public CatalogTest {
 protected:
  PFTestHome home_;
  void SetUp() override {
    CatalogTest::SetUp();
    store_ = std::make_shared<CountingStore>(*mxk_courseCatalogDirectoryURL());
  }
  std::string folder() const { return mxk_courseCatalogDirectoryURL()->path(); }
  std::string snapshotPath() const { return PFPathByAppendingComponent(folder(), MXKAdHocCourseCatalogKey); }
  std::string journalPath() const {
    return PFPathByAppendingComponent(folder(), std::string(".") + MXKAdHocCourseCatalogKey + ".journal");
  }
  std::optional<PFData> contents(const std::string& path) const {
    return PFFileManager::defaultManager().contentsAtPath(path, 64u << 20, nullptr);
  }
  static std::shared_ptr<MXKCourse> newCourse(MXKCourseCatalogController& controller, const std::string& name) {
    auto course = std::make_shared<MXKCourse>(controller.nextAvailableCourseIdentifier(), controller.newCourseLoggingPrefix());
    course->setCourseName(name);
    course->setPrivateIdentity(
        MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier(controller.mentorixIdentifier().value_or("")));
    return course;
  }
  static std::vector<std::string> names(const MXKCourseCatalogController& controller) {
    std::vector<std::string> names;
    for (const auto& course : controller.courses()) names.push_back(course->courseName().value_or(""));
    std::sort(names.begin(), names.end());
    return names;
  }
  // What the catalog holds, entry by entry (a whole archive would also
  // compare which entries share one identifier object).
  static std::vector<PFData> archive(const std::shared_ptr<MXKCourseCatalog>& catalog) {
    std::vector<PFData> parts;
    auto add = [&](const auto& object) { parts.push_back(*PFKeyedArchiver::archivedDataWithRootObject(object, nullptr)); };
    for (const auto& course : catalog->courses()) {
      add(course);
      if (auto info = catalog->auxiliaryInfoForCourseWithIdentifier(*course->courseIdentifier())) add(info);
      for (const auto& id : catalog->studentCertificateAnchorPersistentIDsForCourseWithIdentifier(*course->courseIdentifier())
                                .value_or(MXKPersistentIDSet()))
        parts.push_back(id);
      for (const auto& group : catalog->groupsInCourseWithIdentifier(*course->courseIdentifier())) add(group);
    }
    for (const auto& student : catalog->students()) add(student);
    const std::string teacher = catalog->mentorixIdentifier().value_or("");
    parts.push_back(PFData(teacher.begin(), teacher.end()));
    parts.push_back(PFData{static_cast<std::uint8_t>(catalog->nextAvailableCourseBeaconID()),
                           static_cast<std::uint8_t>(catalog->nextAvailableCourseBeaconID() >> 8)});
    return parts;
  }
  std::shared_ptr<CountingStore> store_;
};

}  // namespace

// Every kind of entry change is written to the journal alone and reads back
// at the next start as the catalog it was.
TEST_F(Journal, ChangesGoToTheJournalAndARestartReadsThemBack) {
  PFData before;
  std::vector<PFData> after;
  std::shared_ptr<MXKCourse> kept;
  {
    MXKCourseCatalogController controller(store_);
    before = *contents(snapshotPath());
    store_->snapshots = 0;
    kept = newCourse(controller, "Kept");
    controller.addCourse(kept);
    auto gone = newCourse(controller, "Gone");
    controller.addCourse(gone);
    auto student = std::make_shared<MXKStudent>("s1");
    controller.upsertStudent(student);
    kept->setCourseName(std::string("Renamed"));
    kept->setStudentIdentifiers(std::vector<std::string>{"s1"});
    controller.updateCourse(kept);
    auto group = std::make_shared<MXKTeacherCreatedGroup>(kept->courseIdentifier());
    group->setStudentIdentifiers({"s1"});
    controller.upsertGroup(group);
    controller.upsertAuxiliaryInfoForCourseIdentifier(std::make_shared<MXKCourseAuxiliaryInfo>(), kept->courseIdentifier());
    controller.addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(PFData{1, 2}, "s1",
                                                                                           kept->courseIdentifier());
    controller.removeCourse(gone);
    EXPECT_EQ(contents(snapshotPath()), before) << "a change rewrote the whole file";
    EXPECT_EQ(store_->snapshots, 0);
    EXPECT_GE(store_->appends, 8);
    after = archive(controller.adHocCatalog());
  }
  MXKCourseCatalogController restarted(store_);
  EXPECT_EQ(names(restarted), std::vector<std::string>{"Renamed"});
  EXPECT_EQ(archive(restarted.adHocCatalog()), after);

}

// A record cut short by a crash is left out; the next change follows the
// last whole record, and nothing after the cut is lost again.
TEST_F(Journal, ATornLastRecordIsLeftOutAndTheNextChangeFollowsTheLastWholeOne) {
  {
    MXKCourseCatalogController controller(store_);
    controller.addCourse(newCourse(controller, "First"));
    controller.addCourse(newCourse(controller, "Torn"));
  }
  auto journal = contents(journalPath());
  ASSERT_TRUE(journal);
  ASSERT_EQ(::truncate(journalPath().c_str(), static_cast<off_t>(journal->size() - 3)), 0);
  {
    auto store = std::make_shared<CountingStore>(*mxk_courseCatalogDirectoryURL());
    MXKCourseCatalogController controller(store);
    EXPECT_EQ(names(controller), std::vector<std::string>{"First"});
    controller.addCourse(newCourse(controller, "Third"));
  }
  auto store = std::make_shared<CountingStore>(*mxk_courseCatalogDirectoryURL());
  MXKCourseCatalogController restarted(store);
  EXPECT_EQ(names(restarted), (std::vector<std::string>{"First", "Third"}));
}

// A journal left from before the file was last written whole (a crash
// between the two) follows another file and is not applied to this one.
TEST_F(Journal, AJournalOfAnEarlierFileIsNotApplied) {
  PFData oldJournal;
  {
    MXKCourseCatalogController controller(store_);
    auto course = newCourse(controller, "Removed since");
    controller.addCourse(course);
    oldJournal = *contents(journalPath());
    auto catalog = controller.adHocCatalog();
    catalog->removeCourse(course);
    ASSERT_TRUE(store_->setStoredValueForKey(PFValue(catalog), MXKAdHocCourseCatalogKey, nullptr));
  }
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(oldJournal, journalPath(), 0600));
  auto store = std::make_shared<CountingStore>(*mxk_courseCatalogDirectoryURL());
  MXKCourseCatalogController restarted(store);
  EXPECT_EQ(names(restarted), std::vector<std::string>{});
  // New changes start a journal of their own, and are kept.
  restarted.addCourse(newCourse(restarted, "New"));
  MXKCourseCatalogController again(std::make_shared<CountingStore>(*mxk_courseCatalogDirectoryURL()));
  EXPECT_EQ(names(again), std::vector<std::string>{"New"});
}

// A journal grown as large as its file is folded into it: the file is
// written whole once and the journal starts anew.
TEST_F(Journal, ALargeJournalIsFoldedIntoTheFile) {
  MXKCourseCatalogController controller(store_);
  auto course = newCourse(controller, std::string(4000, 'n'));
  controller.addCourse(course);
  for (int round = 0; round < 200 && store_->snapshots == 0; ++round) {
    course->setCourseDescription(std::string(4000, static_cast<char>('a' + round % 26)));
    controller.updateCourse(course);
  }
  ASSERT_EQ(store_->snapshots, 1);
  EXPECT_LT(contents(journalPath()).value_or(PFData()).size(), 64u << 10);
  auto after = archive(controller.adHocCatalog());
  MXKCourseCatalogController restarted(std::make_shared<CountingStore>(*mxk_courseCatalogDirectoryURL()));
  EXPECT_EQ(archive(restarted.adHocCatalog()), after);
}

// In the background, the changes of one burst share one save, and none is
// answered before it is on disk.
TEST_F(Journal, ABurstOfChangesSharesOneSaveAndIsAnsweredAfterIt) {
  auto controller = std::make_shared<MXKCourseCatalogController>(store_);
  controller->setSavesInBackground(true);
  int answered = 0;
  for (int i = 0; i < 30; ++i)
    controller->addCourseCompletion(newCourse(*controller, "Class " + std::to_string(i)), [&](PFErrorRef error) {
      EXPECT_EQ(error, nullptr);
      ++answered;
    });
  EXPECT_EQ(answered, 0);
  EXPECT_EQ(store_->appends, 0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return answered == 30; }));
  EXPECT_EQ(store_->appends, 1);
  MXKCourseCatalogController restarted(std::make_shared<CountingStore>(*mxk_courseCatalogDirectoryURL()));
  EXPECT_EQ(restarted.courses().size(), 30u);
}

// A save that fails in the background fails every change waiting for it and
// puts memory back to what is on disk; the next change is saved again.
TEST_F(Journal, AFailedBackgroundSaveFailsItsChangesAndPutsMemoryBack) {
  auto controller = std::make_shared<MXKCourseCatalogController>(store_);
  controller->setSavesInBackground(true);
  bool savedFirst = false;
  controller->addCourseCompletion(newCourse(*controller, "Kept"), [&](PFErrorRef error) { savedFirst = !error; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return savedFirst; }));

  store_->broken = true;
  std::vector<PFErrorRef> errors;
  for (const char* name : {"Lost 1", "Lost 2"})
    controller->addCourseCompletion(newCourse(*controller, name), [&](PFErrorRef error) { errors.push_back(error); });
  EXPECT_EQ(names(*controller), (std::vector<std::string>{"Kept", "Lost 1", "Lost 2"}));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return errors.size() == 2; }));
  for (const auto& error : errors) EXPECT_NE(error, nullptr);
  EXPECT_EQ(names(*controller), std::vector<std::string>{"Kept"});

  store_->broken = false;
  bool savedAgain = false;
  controller->addCourseCompletion(newCourse(*controller, "After"), [&](PFErrorRef error) { savedAgain = !error; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return savedAgain; }));
  MXKCourseCatalogController restarted(std::make_shared<CountingStore>(*mxk_courseCatalogDirectoryURL()));
  EXPECT_EQ(names(restarted), (std::vector<std::string>{"After", "Kept"}));
}
