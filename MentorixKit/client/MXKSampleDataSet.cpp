/*
 * Supplies the demonstration class: its configuration record, students, groups, apps, screenshots
 * and links. Most of it derives from students(), indexed once by user identifier; per-student
 * queries go through that index and answer empty or null for an unknown name. Sample preferences,
 * read from the whiteboard's preferences service, decide which users, apps and icons appear. Some
 * results are built once and kept, so they reflect the preferences at their first use, while
 * others are worked out on each call.
 */
#include "MentorixKit/client/MXKSampleDataSet.h"

#include "MentorixKit/catalog/MXKSampleConfiguration.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "platform/foundation/PFUUID.h"

namespace {
std::shared_ptr<MXKPreferences> sampleConfigurationPreferences() { return MXK::WB()->service<MXKPreferences>(); }

constexpr const char* kSampleTeacher = "Teacher Sample";

// Splits the name at its first space and takes the second word as family name: "Teacher Sample"
// gives "Teacher" and "Sample". A name of one word becomes the given name, with an empty family
// name. The full name also serves as the identifier, so two users must not share one.
PFValue::Dictionary sampleUserRecord(const std::string& name) {
  auto space = name.find(' ');
  std::string given = space == std::string::npos ? name : name.substr(0, space);
  std::string rest = space == std::string::npos ? std::string() : name.substr(space + 1);
  return {{"Name", PFValue(name)},
          {"GivenName", PFValue(given)},
          {"FamilyName", PFValue(rest.substr(0, rest.find(' ')))},
          {"Identifier", PFValue(name)},
          {"ImageURL", PFValue(std::string())}};
}

PFValue stringArrayValue(const std::vector<std::string>& strings) {
  PFValue::Array values;
  for (const auto& text : strings) values.push_back(PFValue(text));
  return PFValue(std::move(values));
}

// Built-in apps of the platform, by display name.
const std::map<std::string, std::string>& builtInSampleApps() {
  static const auto* apps = new std::map<std::string, std::string>{
      {"Brovia", "com.vorel.brovia"},         {"Pagebook", "com.vorel.pagebook"},
      {"Notepad", "com.vorel.notepad"},       {"Wordsmith", "com.vorel.wordsmith"},
      {"Slideshow", "com.vorel.slideshow"},   {"Tally", "com.vorel.tally"},
      {"Calculator", "com.vorel.calculator"}, {"Calendar", "com.vorel.calendar"},
      {"Camera", "com.vorel.camera"},         {"Clock", "com.vorel.clock"},
      {"Contacts", "com.vorel.contacts"},     {"Files", "com.vorel.files"},
      {"Maps", "com.vorel.maps"},             {"Measure", "com.vorel.measure"},
      {"Messages", "com.vorel.messages"},     {"Music", "com.vorel.music"},
      {"News", "com.vorel.news"},             {"Photos", "com.vorel.photos"},
      {"Podcasts", "com.vorel.podcasts"},     {"Reminders", "com.vorel.reminders"},
      {"Settings", "com.vorel.settings"},     {"Stocks", "com.vorel.stocks"},
      {"Translate", "com.vorel.translate"},   {"Voice Memos", "com.vorel.voicememos"},
      {"Weather", "com.vorel.weather"},       {"Sketchpad", "com.vorel.sketchpad"},
  };
  return *apps;
}
}  // namespace

const std::vector<std::string>& MXKSampleDataSet::leaderIdentifiers() {
  static const auto* leaders = new std::vector<std::string>{kSampleTeacher};
  return *leaders;
}

// The identifiers come out in the map's sorted order, not in the order of students().
std::vector<std::string> MXKSampleDataSet::memberIdentifiers() {
  std::vector<std::string> members;
  for (const auto& [identifier, student] : studentsByUserIdentifier()) members.push_back(identifier);
  return members;
}

// The Primora preference is tested first and wins over the general one, leaving just the teacher.
// With both off there are no users at all.
std::vector<std::string> MXKSampleDataSet::userIdentifiers() {
  auto preferences = sampleConfigurationPreferences();
  if (preferences->useSamplePrimoraData()) return leaderIdentifiers();
  if (!preferences->useSampleData()) return {};
  std::vector<std::string> identifiers = leaderIdentifiers();
  for (auto& member : memberIdentifiers()) identifiers.push_back(std::move(member));
  return identifiers;
}

PFValue::Array MXKSampleDataSet::users() {
  PFValue::Array records;
  for (const auto& identifier : userIdentifiers()) records.push_back(PFValue(sampleUserRecord(identifier)));
  return records;
}

// These must agree with the numbers groups() assigns, since the department refers to its groups by
// them. Four entries go with four group names, so adding or removing a name calls for a change
// here too.
const std::vector<std::string>& MXKSampleDataSet::groupBeaconIDs() {
  static const auto* beacons = new std::vector<std::string>{"1", "2", "3", "4"};
  return *beacons;
}

// The beacon ID is the position plus one, so the first group gets "1". Every group has the same
// leader and the full set of students.
PFValue::Array MXKSampleDataSet::groups() {
  PFValue::Array records;
  const auto& names = MXKSampleConfiguration::groupNames();
  for (std::size_t index = 0; index < names.size(); ++index)
    records.push_back(PFValue(PFValue::Dictionary{{"Name", PFValue(names[index])},
                                                  {"BeaconID", PFValue(std::to_string(index + 1))},
                                                  {"LeaderIdentifiers", stringArrayValue(leaderIdentifiers())},
                                                  {"MemberIdentifiers", stringArrayValue(memberIdentifiers())}}));
  return records;
}

PFValue::Array MXKSampleDataSet::departments() {
  return {PFValue(PFValue::Dictionary{{"Name", PFValue(std::string("Sample Department"))},
                                      {"GroupBeaconIDs", stringArrayValue(groupBeaconIDs())}})};
}

// Built once so that the two random UUIDs stay the same for the life of the process. The user list
// is fixed at the same moment, so a preference changed after the first call does not alter it.
const PFValue::Dictionary& MXKSampleDataSet::sampleConfiguration() {
  static const auto* configuration = new PFValue::Dictionary{
      {"OrganizationName", PFValue(std::string("Sample Organization"))},
      {"OrganizationUUID", PFValue(PFUUID::UUID().UUIDString())},
      {"PayloadCertificateUUID", PFValue(PFUUID::UUID().UUIDString())},
      {"UserIdentifier", PFValue(leaderIdentifiers().front())},
      {"Users", PFValue(users())},
      {"Groups", PFValue(groups())},
      {"Departments", PFValue(departments())},
  };
  return *configuration;
}

const std::vector<std::shared_ptr<MXKSampleStudentDefinition>>& MXKSampleDataSet::students() {
  return MXKSampleStudentDefinition::allStudents();
}

const std::map<std::string, std::shared_ptr<MXKSampleStudentDefinition>>&
MXKSampleDataSet::studentsByUserIdentifier() {
  static const auto* table = [] {
    auto* made = new std::map<std::string, std::shared_ptr<MXKSampleStudentDefinition>>;
    // Should two students share an identifier, the later one in students() replaces the earlier.
    for (const auto& student : students()) (*made)[student->userIdentifier()] = student;
    return made;
  }();
  return *table;
}

std::shared_ptr<MXKSampleStudentDefinition> MXKSampleDataSet::studentWithUserIdentifier(
    const std::string& userIdentifier) {
  const auto& table = studentsByUserIdentifier();
  auto found = table.find(userIdentifier);
  return found == table.end() ? nullptr : found->second;
}

// The name is matched against user identifiers. With the app lock preference on, every known
// student shows the browser, whatever app the student's definition holds. The result has one
// application at most, and none if the student, the app or its catalogue entry is absent.
std::vector<std::shared_ptr<MXKApplication>> MXKSampleDataSet::openApplicationsForStudentNamed(
    const std::string& name) {
  auto student = studentWithUserIdentifier(name);
  if (!student) return {};
  std::string appName;
  if (sampleConfigurationPreferences()->showAppLockInSampleData())
    appName = MXKSampleApp::kBrowserName;
  else if (auto app = student->app())
    appName = app->appName();
  if (appName.empty()) return {};
  // Platform 2 is the Deskon platform, the same numbering
  // MXKActionTargetPlatformOptionsFromLSKDevicePlatform uses.
  auto application = applicationNamedIsDeskon(appName, student->platform() == 2);
  return application ? std::vector<std::shared_ptr<MXKApplication>>{application}
                     : std::vector<std::shared_ptr<MXKApplication>>{};
}

// Null stands for an unknown student, a student without an app, or an app whose image the library
// lacks.
std::shared_ptr<MXKImage> MXKSampleDataSet::screenshotForStudentNamedPreferredSize(const std::string& name,
                                                                           PFSize preferredSize) {
  auto student = studentWithUserIdentifier(name);
  auto app = student ? student->app() : nullptr;
  return app ? app->screenshotWithPreferredSize(preferredSize) : nullptr;
}

std::vector<std::shared_ptr<MXKSharedLink>> MXKSampleDataSet::sharedLinksForStudentNamed(const std::string& name) {
  auto student = studentWithUserIdentifier(name);
  return student ? student->sharedLinks() : std::vector<std::shared_ptr<MXKSharedLink>>{};
}

// Keeps the order of students(), unlike memberIdentifiers().
std::vector<MXKClassMemberRef> MXKSampleDataSet::addStudentsClassMembers() {
  std::vector<MXKClassMemberRef> members;
  for (const auto& student : students())
    if (student->appearsInInvitationPane()) members.push_back(student->classMember());
  return members;
}

std::vector<MXKApplicationDescriptorRef> MXKSampleDataSet::recentApplicationDescriptors() {
  std::vector<MXKApplicationDescriptorRef> recent;
  for (const char* bundle : {"com.vorel.brovia", "com.vorel.pagebook", "com.vorel.wordsmith", "com.vorel.slideshow"})
    recent.push_back(std::make_shared<MXKApplicationDescriptor>(bundle, 1));
  return recent;
}

std::map<std::string, std::string> MXKSampleDataSet::appCatalogue() {
  // A copy, so adding Books affects this result alone and the shared built-in table stays as it
  // is. Switching the preference off therefore removes Books from the next result.
  auto catalogue = builtInSampleApps();
  if (sampleConfigurationPreferences()->showBooksInSampleData()) catalogue["Books"] = "com.vorel.books";
  return catalogue;
}

std::shared_ptr<MXKApplication> MXKSampleDataSet::applicationNamedIsDeskon(const std::string& name, bool isDeskon) {
  auto catalogue = appCatalogue();
  auto found = catalogue.find(name);
  if (found == catalogue.end()) return nullptr;
  // The preference changes the picture only. For "Brovia" with isDeskon false and the preference
  // on, the icon is "Brovia-Deskon", yet the application is still created with platform value 1.
  const bool deskonIcon = isDeskon || sampleConfigurationPreferences()->showDeskonAppsInSampleData();
  auto image = MXKImages::mentorixKitImageNamed(deskonIcon ? name + "-Deskon" : name);
  // A missing image leaves the icon null, and the application is created all the same.
  PFImageRef icon = image ? image->CGImage() : nullptr;
  return MXKApplication::initWithIconBadgeIcon(found->second, name, std::nullopt, icon, icon, isDeskon ? 2 : 1,
                                               std::nullopt);
}

// Sorted by display name, because the catalogue is a map. The list is made once, so whether it
// holds Books, and which icons it uses, is settled by the preferences at the first call.
const std::vector<std::shared_ptr<MXKApplication>>& MXKSampleDataSet::allApplications() {
  static const auto* applications = [] {
    auto* made = new std::vector<std::shared_ptr<MXKApplication>>;
    for (const auto& [name, bundle] : appCatalogue())
      if (auto application = applicationNamedIsDeskon(name, false)) made->push_back(application);
    return made;
  }();
  return *applications;
}

// Makes new group objects on each call, tied to the given course, so a caller can change them
// without affecting later results. The Primora sample has no such groups, in keeping with its lack
// of students.
std::vector<std::shared_ptr<MXKTeacherCreatedGroup>> MXKSampleDataSet::teacherCreatedGroupsForCourseIdentifier(
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  if (sampleConfigurationPreferences()->useSamplePrimoraData()) return {};
  struct GroupRow {
    const char* name;
    std::int64_t rank;
    std::vector<std::size_t> positions;
  };
  // The positions are zero-based indexes into students(), so reordering that list changes who is
  // in each group. Groups may overlap: position 24 is in all three, while 0 is in none.
  static const std::vector<GroupRow> rows{
      {"Understands", 1, {4, 5, 6, 14, 15, 20, 21, 22, 23, 24, 25, 26}},
      {"Still Learning", 2, {2, 3, 7, 8, 9, 10, 11, 12, 18, 20, 24}},
      {"Needs Extra Help", 3, {1, 3, 13, 24, 27, 28, 29}},
  };
  const auto& all = students();
  std::vector<std::shared_ptr<MXKTeacherCreatedGroup>> groups;
  for (const auto& row : rows) {
    auto group = std::make_shared<MXKTeacherCreatedGroup>(courseIdentifier);
    group->setGroupName(std::string(row.name));
    group->setDisplayRank(PFValue(row.rank));
    std::vector<std::string> members;
    // Positions past the end are skipped, so a shorter student list still works. With 25 students,
    // "Understands" loses positions 25 and 26 and keeps ten members.
    for (auto position : row.positions)
      if (position < all.size()) members.push_back(all[position]->userIdentifier());
    group->setStudentIdentifiers(members);
    groups.push_back(group);
  }
  return groups;
}
