// The classes list of a school-directory catalog (over the client tests'
// fake daemon, which answers the courses the test scripts): cards sorted
// with the classes that may not be changed first, each group by name, and
// a new class placed at its sorted position.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/classes/list/LVMClassesViewModel.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/client/MXKUserDefaultBackedOrderPersister.h"
#include "app/testing/LSAAppTest.h"

namespace {

// Checks how the classes list orders the cards of a school-directory catalog and what its delete
// alert says. The courses live in a vector that the test fills; the fake daemon turns that vector
// into a fetch result, the courses controller takes the result in, and the list built on the
// controller is compared by card name. Changing the vector alone tells the client nothing, so a
// later change has to be followed by a posted notification and a wait.
class LVMClassesSortingTest : public LSAAppTest {
 protected:
  LVMClassesSortingTest() : LSAAppTest(Daemon::fake) {}

  void SetUp() override {
    LSAAppTest::SetUp();
    // The handler captures the fixture and reads its vector when a request arrives, not when it is
    // installed, so a later fetch answers with the courses added in between.
    fakeDaemon->handlers["MXKFetchCoursesRequest"] = [this](mxk_client_test::FakeTask& task) {
      MXKObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourse> byIdentifier;
      for (const auto& course : catalog) byIdentifier[course->courseIdentifier()] = course;
      auto result = std::make_shared<MXKFetchCoursesResultObject>();
      result->setCoursesByIdentifier(std::move(byIdentifier));
      result->setSupportsClassCreation(true);
      result->setVSM(true);
      // This name comes back at the end of the delete alert's subtitle, as the place where the
      // handouts stay.
      result->setOrganizationName(std::string("Hillside School"));
      task.endOperationWithResultObject(result);
    };
    fakeDaemon->handlers["MXKFetchMentorixsRequest"] = [](mxk_client_test::FakeTask& task) {
      task.endOperationWithResultObject(std::make_shared<MXKFetchMentorixsResultObject>());
    };
    // A school-directory catalog offers class creation only with a site.
    fakeDaemon->handlers["MXKFetchVSMLocationsRequest"] = [](mxk_client_test::FakeTask& task) {
      auto result = std::make_shared<MXKFetchVSMLocationsResultObject>();
      result->setLocations(std::vector<std::shared_ptr<MXKLocation>>{std::make_shared<MXKLocation>("North Campus", "north")});
      task.endOperationWithResultObject(result);
    };
  }

  // The numeric part of the identifier is the vector's size plus one, so the first course gets 1
  // and the fifth gets 5. Numbers stay distinct because the fixture only appends.
  void addCourse(const std::string& name, bool modifiable) {
    MXKCourse::Fields fields;
    fields.identifier = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), static_cast<std::uint16_t>(catalog.size() + 1));
    fields.name = name;
    fields.modifiable = modifiable;
    catalog.push_back(std::make_shared<MXKCourse>(fields));
  }

  static std::vector<std::string> names(const LVMClassesViewModel& list) {
    std::vector<std::string> out;
    for (const auto& card : list.classViewModels()) out.push_back(card->isNewClassGhostCard() ? "+" : card->name());
    return out;
  }

  std::vector<std::shared_ptr<MXKCourse>> catalog;
};

TEST_F(LVMClassesSortingTest, SchoolDirectoryClassesSortLockedFirstThenByNameAndNewOnesTakeTheirPlace) {
  addCourse("Zoology", false);
  addCourse("art 2", true);
  addCourse("Biology", false);
  addCourse("Art 10", true);
  auto courses = whiteboard()->coursesController();
  // The list is built after the first fetch has finished, which is why its cards can be compared
  // below without another wait.
  ASSERT_TRUE(waitFor([&] { return courses->didFinishFetch(); }));
  auto list = LVMClassesViewModel::make(courses, std::make_shared<MXKUserDefaultBackedOrderPersister>(), nullptr,
                                        whiteboard()->activeCourseIdentifierController(), whiteboard()->daemonProxy());
  EXPECT_EQ(list->backgroundCollectionType(), 1);
  // The locked pair comes first although "art 2" would sort before "Biology" by name alone. Within
  // the second group neither case nor plain character order decides: 2 counts as less than 10,
  // whereas comparing characters would put "Art 10" first.
  EXPECT_EQ(names(*list), (std::vector<std::string>{"Biology", "Zoology", "art 2", "Art 10", "+"}));

  addCourse("Chemistry", false);
  addCourse("Art 3", true);
  fakeDaemon->post(MXKCoursesDidChangeNotificationName);
  // Six classes and the ghost card make seven. Waiting for the full count keeps the comparison
  // below from reading the list before the update.
  ASSERT_TRUE(waitFor([&] { return list->classViewModels().size() == 7; }));
  EXPECT_EQ(names(*list), (std::vector<std::string>{"Biology", "Chemistry", "Zoology", "art 2", "Art 3", "Art 10", "+"}));

  // The school-directory delete confirmation warns that the class goes for
  // every teacher, and names the directory where the handouts stay.
  auto alert = list->deleteAlertForClassNames({"Art 3"});
  EXPECT_EQ(alert->title(), "Delete \u201cArt 3\u201d?");
  EXPECT_EQ(
      alert->subtitle(),
      "Deleting this class will remove it from Vorel School Manager, and any teacher using it will no longer have "
      "access. Copies of the handouts are saved automatically in \u201cHillside School\u201d.");
  EXPECT_EQ(alert->firstButtonTitle(), "Delete");
  EXPECT_EQ(alert->secondButtonTitle(), "Cancel");
  // With two names the alert switches to the plural wording and names neither class.
  auto several = list->deleteAlertForClassNames({"Art 3", "Art 10"});
  EXPECT_EQ(several->title(), "Delete Classes?");
  EXPECT_EQ(
      several->subtitle(),
      "Deleting these classes will remove them from Vorel School Manager, and any teacher using them will no longer "
      "have access. Copies of the handouts are saved automatically in \u201cHillside School\u201d.");
}

}  // namespace
