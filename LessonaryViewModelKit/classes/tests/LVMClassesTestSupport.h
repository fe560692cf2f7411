#pragma once
// What the classes module's tests share: the stand-in app over the real
// daemon with the daemon's class list emptied first (the daemon serves the
// whole test binary), and a request performer that hands every request to
// the registry's daemon proxy and keeps a copy of each, so a test reads
// what the view model sent.
//
// The daemon of this binary reads its school directory as it does outside
// tests, from the roster file of the (test) home: 250 students, written
// before the first test makes the daemon (see lvmRosterStudent). The roster
// names no signed-in teacher and no class, so the daemon's classes stay the
// teacher's own; only the directory searches answer from the file.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "app/testing/LSAAppTest.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKUserDirectory.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogController.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterFile.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/LSKStringAdditions.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

// The roster file's students: "s-000" to "s-249", "Given <n>" "Family <nnn>",
// so the directory's order (family name first) is the identifiers' order.
inline constexpr int kLVMRosterStudentCount = 250;
inline std::string lvmRosterStudent(int index) { return PFFormat("s-%03d", index); }

// Writes the roster file: the 250 students and then `more` (people of the
// file's schema).
inline void lvm_writeRosterFile(const PFValue::Array& more = {}) {
  PFValue::Array users;
  for (int i = 0; i < kLVMRosterStudentCount; ++i)
    users.push_back(PFValue::dictionary({{"identifier", PFValue(lvmRosterStudent(i))},
                                         {"givenName", PFValue(PFFormat("Given %d", i))},
                                         {"familyName", PFValue(PFFormat("Family %03d", i))},
                                         {"roles", PFValue::array({"student"})}}));
  users.insert(users.end(), more.begin(), more.end());
  const PFValue document = PFValue::dictionary(
      {{"version", PFValue(LSKVSMRosterFile::kVersion)},
       {"organization", PFValue::dictionary({{"name", "Hillside School"},
                                             {"uuid", "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8"}})},
       {"users", PFValue(std::move(users))}});
  const auto written = LSKVSMRosterFile::writeDocumentAtPath(document, LSKVSMRosterFile::defaultPath());
  ASSERT_TRUE(written.ok()) << PFVerboseDescription(written.error());
}

class LVMRosterFileEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { lvm_writeRosterFile(); }
};

// Once per binary, from a static initialiser: before main sets up the test
// home, so the file is written by a test environment, which runs after.
inline bool lvm_configureRosterFileDaemon() {
  static const bool configured = [] {
    MXKVSMCourseCatalogController::setReadsRosterFileForTesting(true);
    ::testing::AddGlobalTestEnvironment(new LVMRosterFileEnvironment);
    return true;
  }();
  return configured;
}
inline const bool kLVMRosterFileDaemonConfigured = lvm_configureRosterFileDaemon();

class LVMRecordingRequestPerformer : public PFObject, public LSKRequestPerformingProtocol {
 public:
  explicit LVMRecordingRequestPerformer(std::shared_ptr<LSKRequestPerformingProtocol> performer)
      : performer_(std::move(performer)) {}
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    requests.push_back(request);
    return performer_->operationForRequest(request);
  }
  template <class Request>
  std::vector<std::shared_ptr<Request>> requestsOf() const {
    std::vector<std::shared_ptr<Request>> found;
    for (const auto& request : requests)
      if (auto typed = std::dynamic_pointer_cast<Request>(request)) found.push_back(typed);
    return found;
  }
  std::vector<std::shared_ptr<KXTTaskRequest>> requests;

 private:
  std::shared_ptr<LSKRequestPerformingProtocol> performer_;
};

class LVMClassesAppTest : public LSAAppTest {
 protected:
  void SetUp() override {
    LSAAppTest::SetUp();
    if (HasFatalFailure()) return;
    catalog = daemon->courseCatalogController();
    for (const auto& course : catalog->courses()) catalog->removeCourse(course);
    courses = whiteboard()->coursesController();
    performer = std::make_shared<LVMRecordingRequestPerformer>(whiteboard()->daemonProxy());
    ASSERT_TRUE(waitWhileNotifying([&] { return courses->didFinishFetch() && courseCount() == 0; }));
  }

  std::size_t courseCount() const { return courses->deepCourses() ? courses->deepCourses()->size() : 0; }

  // A class of the daemon's catalog, once the app's courses list has it.
  FWFControlGroupIdentifierRef addCourse(const std::string& name, bool modifiable = true) {
    auto course = std::make_shared<MXKCourse>(catalog->nextAvailableCourseIdentifier(), catalog->newCourseLoggingPrefix());
    course->setCourseName(name);
    if (!modifiable) {
      MXKCourse::Fields fields = course->fields();
      fields.modifiable = false;
      course = std::make_shared<MXKCourse>(std::move(fields));
    }
    catalog->upsertCourse(course);
    const auto identifier = course->courseIdentifier();
    EXPECT_TRUE(waitWhileNotifying([&] { return courses->courseWithIdentifier(identifier) != nullptr; }));
    return identifier;
  }

  std::shared_ptr<MXKCourseCatalogController> catalog;
  std::shared_ptr<MXKConcreteAllCoursesController> courses;
  std::shared_ptr<LVMRecordingRequestPerformer> performer;
};

// A directory of the given users, sorted as the daemon sorts them, each page
// answered on a later turn of the main loop; identifiers stay the same from
// one search to the next, as a roster file's do.
class LVMFixedUserDirectory : public PFObject, public MXKUserDirectory {
 public:
  explicit LVMFixedUserDirectory(std::vector<std::shared_ptr<MXKStudent>> users) : users_(std::move(users)) {}
  MXKUserDirectoryIteratorRef iteratorForSearchStringSortingGivenNameFirstPageSize(const std::optional<std::string>& text,
                                                                                   bool, std::size_t pageSize) override {
    std::vector<std::shared_ptr<MXKStudent>> matches;
    for (const auto& user : users_)
      if (!text || lsk_hasCaseInsensitivePrefix(user->familyName().value_or(""), *text)) matches.push_back(user);
    return std::make_shared<Iterator>(std::move(matches), pageSize);
  }

 private:
  class Iterator : public MXKUserDirectoryIterator {
   public:
    Iterator(std::vector<std::shared_ptr<MXKStudent>> users, std::size_t pageSize)
        : users_(std::move(users)), pageSize_(pageSize) {}
    void fetchNextUsersWithCompletion(Completion completion) override {
      const std::size_t end = std::min(users_.size(), next_ + pageSize_);
      std::vector<std::shared_ptr<MXKStudent>> page(users_.begin() + static_cast<std::ptrdiff_t>(next_),
                                                    users_.begin() + static_cast<std::ptrdiff_t>(end));
      next_ = end;
      PFDispatchMain([completion = std::move(completion), page = std::move(page)]() mutable { completion(std::move(page), nullptr); });
    }

   private:
    std::vector<std::shared_ptr<MXKStudent>> users_;
    std::size_t pageSize_;
    std::size_t next_ = 0;
  };
  std::vector<std::shared_ptr<MXKStudent>> users_;
};

inline std::shared_ptr<MXKStudent> lvmUser(const std::string& identifier, const std::string& given, const std::string& family) {
  auto user = std::make_shared<MXKStudent>(identifier);
  user->setGivenName(given);
  user->setFamilyName(family);
  return user;
}
