#include "MentorixKit/client/MXKSampleStudentDefinition.h"

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFUUID.h"

namespace {
std::shared_ptr<MXKPreferences> sampleStudentPreferences() { return MXK::WB()->service<MXKPreferences>(); }

std::pair<std::string, std::string> givenAndFamilyOfSampleName(const std::string& name) {
  auto space = name.find(' ');
  if (space == std::string::npos) return {name, ""};
  auto rest = name.substr(space + 1);
  return {name.substr(0, space), rest.substr(0, rest.find(' '))};
}
}  // namespace

MXKSampleStudentDefinition::MXKSampleStudentDefinition(std::string name, std::shared_ptr<MXKSampleApp> app)
    : app_(std::move(app)), name_(std::move(name)) {}

std::shared_ptr<MXKSampleStudentDefinition> MXKSampleStudentDefinition::withNameApp(std::string name,
                                                                                   std::shared_ptr<MXKSampleApp> app) {
  return std::make_shared<MXKSampleStudentDefinition>(std::move(name), std::move(app));
}

bool MXKSampleStudentDefinition::isOnline() const {
  return sampleStudentPreferences()->showAppLockInSampleData() || online_;
}
bool MXKSampleStudentDefinition::hasLowBattery() const {
  return lowBattery_ && sampleStudentPreferences()->showAllSmartGroupsInSampleData();
}
bool MXKSampleStudentDefinition::isLocked() const {
  return locked_ && sampleStudentPreferences()->showAllSmartGroupsInSampleData();
}
bool MXKSampleStudentDefinition::isRemote() const {
  return !sampleStudentPreferences()->showAppLockInSampleData() && remote_;
}
std::shared_ptr<MXKSampleApp> MXKSampleStudentDefinition::app() const { return isOnline() ? app_ : nullptr; }
std::uint64_t MXKSampleStudentDefinition::platform() const {
  if (!isOnline()) return 0;
  if (sampleStudentPreferences()->showAppLockInSampleData()) return 1;
  return platform_;
}
std::vector<std::shared_ptr<MXKSharedLink>> MXKSampleStudentDefinition::sharedLinks() const {
  return isOnline() ? sharedLinks_ : std::vector<std::shared_ptr<MXKSharedLink>>{};
}

void MXKSampleStudentDefinition::spawnSharedLinks(std::size_t count) {
  auto course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 0);
  const PFDate now = PFDate::now();
  for (std::size_t n = 1; n <= count; ++n) {
    sharedLinks_.push_back(std::make_shared<MXKSharedLink>(
        PFUUID::UUID(), course, name_, PFDate(now.timeIntervalSinceReferenceDate() - 120.0 * static_cast<double>(n)),
        std::nullopt, std::string("The Water Cycle"), 0, PFURL::URLWithString("https://example.org/water-cycle"),
        std::nullopt, false, std::nullopt));
  }
}

MXKClassMemberRef MXKSampleStudentDefinition::classMember() {
  if (classMember_) return classMember_;
  auto [given, family] = givenAndFamilyOfSampleName(name_);
  PFValue::Dictionary record{{"Name", PFValue(name_)},
                             {"GivenName", PFValue(given)},
                             {"FamilyName", PFValue(family)},
                             {"Identifier", PFValue(name_)},
                             {"ImageURL", PFValue(std::string())}};
  PFErrorRef error;
  auto student = MXKStudent::initWithDictionary(PFValue(record), &error);
  classMember_ = MXKClassMember::initWithStudentIdentifier(name_);
  if (student)
    classMember_->updateWithStudent(*student);
  else
    mxk_lessonaryGeneral().error("Unable to create sample configuration student for Add Students sheet with error: %{public}@",
                                 PFVerboseDescription(error));
  return classMember_;
}

const std::vector<std::shared_ptr<MXKSampleStudentDefinition>>& MXKSampleStudentDefinition::allStudents() {
  // I: invitation pane, R: remote, D: Deskon, L: one shared link, X: offline.
  struct Row {
    const char* name;
    std::shared_ptr<MXKSampleApp> app;
    const char* flags;
    bool locked = false, lowBattery = false;
  };
  static const auto* students = [] {
    const Row rows[] = {
        {"Ardo Venmark", MXKSampleApp::presentation(), "I"},
        {"Bela Quistor", MXKSampleApp::presentation(), "RL"},
        {"Cato Rimwell", MXKSampleApp::wordProcessorWithScreenshotIndex(1), "RD"},
        {"Dara Holmfeld", MXKSampleApp::presentation(), "I"},
        {"Eren Valdrin", MXKSampleApp::browserWithScreenshotIndex(1), "IL"},
        {"Fenn Oskary", MXKSampleApp::notes(), "L", true},
        {"Gala Truskin", MXKSampleApp::browserWithScreenshotIndex(2), "I"},
        {"Hale Brisbon", MXKSampleApp::presentation(), "L"},
        {"Ilsa Mundret", MXKSampleApp::notes(), "R"},
        {"Joss Pellan", MXKSampleApp::notes(), "R", false, true},
        {"Kira Luntor", MXKSampleApp::wordProcessorWithScreenshotIndex(2), "DL"},
        {"Lio Vantrell", MXKSampleApp::browserWithScreenshotIndex(3), "R"},
        {"Mira Toskel", MXKSampleApp::browserWithScreenshotIndex(4), "L"},
        {"Nilo Fendrake", MXKSampleApp::wordProcessorWithScreenshotIndex(3), "ID"},
        {"Oda Brenwick", MXKSampleApp::wordProcessorWithScreenshotIndex(1), "RDL"},
        {"Pim Corlass", MXKSampleApp::presentation(), "RL"},
        {"Quin Delvaro", MXKSampleApp::browserWithScreenshotIndex(5), "L", false, true},
        {"Rhea Stanmor", MXKSampleApp::wordProcessorWithScreenshotIndex(2), "D"},
        {"Sven Larkhill", MXKSampleApp::wordProcessorWithScreenshotIndex(3), "RD"},
        {"Tova Ebbering", MXKSampleApp::browserWithScreenshotIndex(1), "IL"},
        {"Ulla Morrant", MXKSampleApp::notes(), "I"},
        {"Vito Kelmsby", MXKSampleApp::presentation(), "I"},
        {"Wren Dalgard", MXKSampleApp::wordProcessorWithScreenshotIndex(1), "DL"},
        {"Xeno Parrowe", MXKSampleApp::notes(), "R"},
        {"Yara Tellborn", MXKSampleApp::browserWithScreenshotIndex(2), "I"},
        {"Zeno Quarrick", MXKSampleApp::browserWithScreenshotIndex(3), ""},
        {"Alba Renfrow", MXKSampleApp::browserWithScreenshotIndex(4), "IX"},
        {"Bram Ostley", MXKSampleApp::notes(), "IX"},
        {"Cleo Mardane", MXKSampleApp::notes(), "IL"},
        {"Dov Ashgrove", MXKSampleApp::presentation(), "R"},
    };
    auto* made = new std::vector<std::shared_ptr<MXKSampleStudentDefinition>>;
    for (const auto& row : rows) {
      auto student = withNameApp(row.name, row.app);
      const std::string flags = row.flags;
      student->setAppearsInInvitationPane(flags.find('I') != std::string::npos);
      student->setRemote(flags.find('R') != std::string::npos);
      if (flags.find('D') != std::string::npos) student->setPlatform(2);
      if (flags.find('X') != std::string::npos) student->setOnline(false);
      if (flags.find('L') != std::string::npos) student->spawnSharedLinks(1);
      student->setLocked(row.locked);
      student->setLowBattery(row.lowBattery);
      made->push_back(student);
    }
    return made;
  }();
  return *students;
}
