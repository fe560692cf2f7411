// The device record's property table and the small services of the class
// session: keyed data store, restrictions observer, IP addresses, network
// power count, share targets, app infos and displays.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/values/LSKApplicationInfo.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformIPAddressProvider.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/values/LSKDeviceDisplay.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/configuration/LSKFileBasedKeyedDataStore.h"
#include "platform/lessonarykit/transport/LSKLocalDeviceIPAddresses.h"
#include "platform/lessonarykit/transport/LSKNetworkPowerAssertion.h"
#include "platform/lessonarykit/configuration/LSKRestrictionsObserver.h"
#include "platform/lessonarykit/values/LSKShareTarget.h"

namespace {

// Tests the device record's table of properties first, then the small services one by one. The
// device tests set values by key or by setter and look at the record through its values, its
// copies and its archive, while the services run against a temporary home folder, hand-fired
// timers or plain values. The helper here turns an error into the key it names, or into a marker
// text that equals none of the tested keys, so one comparison checks domain, code and key
// together. The network power count is shared by the whole process, and its test has to put it
// back as it was.
std::string refusedKey(const PFErrorRef& error) {
  if (!error || error->domain() != LSKErrorDomain || error->code() != LSKErrorInvalidParameter) return "(no LSK 2)";
  return *error->userInfo().at(kLSKInvalidParameterErrorKey).stringValue();
}

TEST(LSKDeviceProperties, EveryKeyTheClassSessionReadsIsAPropertyOnce) {
  const auto& keys = LSKDevice::allPropertyKeys();
  // A set drops duplicates, so equal sizes mean that no key is listed twice.
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  // The names are spelled out, not taken from the constants, so a constant whose text changes
  // fails here. The list is a minimum: further keys in the table do not disturb the test.
  for (const char* key : {"identifier",
                          "userIdentifier",
                          "loginState",
                          "appLocked",
                          "lockState",
                          "screenState",
                          "chargingState",
                          "batteryLevel",
                          "platform",
                          "systemVersion",
                          "displays",
                          "activeBeamcastRoute",
                          "availableBeamcastRoutes",
                          "installedApplicationInfo",
                          "installedApplications",
                          "muted",
                          "requestingUnenroll",
                          "studentImageIdentifier",
                          "mentorixImageIdentifier",
                          "trustedAnchorCertificateFingerprints",
                          "stagedAdHocIdentityCertificateFingerprint",
                          "trustedExchangeIdentifier",
                          "managementLockPasscode",
                          "currentLocaleIdentifier"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
  // These two names must stay out of the table, or a device could set them by sending its
  // properties.
  for (const char* local : {"transportType", "authorizing"})
    EXPECT_EQ(std::find(keys.begin(), keys.end(), local), keys.end()) << local;
}

// Each row gets a device of its own with known values, tries one write by key, and then checks
// either the new value or that nothing moved.
TEST(LSKDeviceProperties, SettingByKeyChecksTheKeyAndTheKindOfValue) {
  struct Case {
    const char* key;
    PFValue value;
    bool accepted;
  };
  // Kinds are matched strictly: true is no number for lockState, 1 is no flag for muted, and 2.5
  // is no whole number. The one widening is a whole number for batteryLevel. Lists are checked
  // element by element, so a single 3 among the app identifiers refuses the whole list, and an
  // empty array still is no dictionary.
  const std::vector<Case> cases = {
      {"name", "Slate 12", true},
      {"name", 12, false},
      {"lockState", 2, true},
      {"lockState", 2.5, false},
      {"lockState", true, false},
      {"batteryLevel", 0.5, true},
      {"batteryLevel", 1, true},  // a whole number is a level too
      {"batteryLevel", "full", false},
      {"muted", true, true},
      {"muted", 1, false},
      {"allOpenApplications", PFValue::array({"org.example.maps"}), true},
      {"allOpenApplications", PFValue::array({"org.example.maps", 3}), false},
      {"allOpenApplications", "org.example.maps", false},
      {"displays", PFValue::array({PFValue::dictionary({{"Orientation", 1}})}), true},
      {"displays", PFValue::array({"display"}), false},
      {"activeBeamcastRoute", PFValue::dictionary({{"RouteUID", "tv-screen"}}), true},
      {"activeBeamcastRoute", PFValue::array({}), false},
      {"transportType", 1, false},
      {"authorizing", true, false},
      {"description", "x", false},
      {"", "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value.description());
    LSKDevice device("device-1");
    // Values set beforehand make a harmful refusal visible: if name = 12 were refused but had
    // cleared the field, "Before" would be missing from the comparison below.
    device.setName("Before");
    device.setLockState(1);
    device.setBatteryLevel(0.25);
    // Plain auto makes this a copy, so it stays as it is when the device changes.
    auto before = device.propertyValues();
    PFErrorRef error;
    EXPECT_EQ(device.setValueForPropertyKey(c.value, c.key, &error), c.accepted);
    if (c.accepted) {
      EXPECT_FALSE(error);
      // Compared as real numbers, so the 1 given to batteryLevel matches whether the device keeps
      // it as a whole number or as 1.0.
      EXPECT_EQ(device.valueForPropertyKey(c.key).realValue(), c.value.realValue());
    } else {
      // The error has to carry the key exactly as it was given, the empty one included; the
      // helper's marker text keeps an error of another sort from passing as that empty key.
      EXPECT_EQ(refusedKey(error), c.key);
      EXPECT_EQ(device.propertyValues(), before);  // a refusal changes nothing
    }
  }
}

TEST(LSKDeviceProperties, NullClearsAndMissingValuesReadAsDefaults) {
  LSKDevice device("device-1");
  // The default lies below zero, so an unknown level differs from an empty battery. Flags and
  // states have plain defaults, while displays() can say that there is no value.
  EXPECT_EQ(device.batteryLevel(), -1.0);
  EXPECT_FALSE(device.isAppLocked());
  EXPECT_EQ(device.lockState(), 0);
  EXPECT_FALSE(device.displays());
  device.setBatteryLevel(0.8);
  device.setUserIdentifier("student-7");
  // Null is taken for a number and a string alike: it clears the entry and bypasses the check of
  // kinds.
  ASSERT_TRUE(device.setValueForPropertyKey(PFValue(), "batteryLevel"));
  ASSERT_TRUE(device.setValueForPropertyKey(PFValue(), "userIdentifier"));
  EXPECT_EQ(device.batteryLevel(), -1.0);
  EXPECT_FALSE(device.userIdentifier());
  // Clearing removes the entry instead of storing a null: of the identifier, the level and the
  // user, three entries, two are gone.
  EXPECT_EQ(device.propertyValues().size(), 1u);  // only the identifier is left
}

// Stands for a subclass with a field outside the property table. Such a class has to override
// copy(), because the table's copying knows nothing of the field and the base cannot create the
// subclass.
class DeviceWithLocalFields : public LSKDevice {
 public:
  int transportType = 0;
  std::shared_ptr<LSKDevice> copy() const override {
    auto device = std::make_shared<DeviceWithLocalFields>();
    // Brings over the table's values, the identifier among them, which is why the new object can
    // start without one. The local field needs its own line below.
    device->copyPropertiesFrom(*this);
    device->transportType = transportType;
    return device;
  }
};

// Checks a copy made through the base class's interface: same class, same values, its own local
// field, and no link back to the original.
TEST(LSKDeviceProperties, CopiesAreEqualIndependentAndKeepTheirClass) {
  DeviceWithLocalFields device;
  device.setIdentifier("device-1");
  device.setTrustedAnchorCertificateFingerprints(std::vector<std::string>{"ab"});
  device.transportType = 2;
  auto copy = device.copy();
  EXPECT_TRUE(copy->isEqual(device));
  EXPECT_EQ(copy->hash(), device.hash());
  ASSERT_TRUE(std::dynamic_pointer_cast<DeviceWithLocalFields>(copy));
  EXPECT_EQ(std::dynamic_pointer_cast<DeviceWithLocalFields>(copy)->transportType, 2);
  // Changing the copy must leave the original at its default state, 0, and must end the equality.
  copy->setLockState(3);
  EXPECT_EQ(device.lockState(), 0);
  EXPECT_FALSE(copy->isEqual(device));
  // Has the same identifier and fingerprints as the subclass object, so the class is the one thing
  // left that can make them unequal.
  LSKDevice plain("device-1");
  plain.setTrustedAnchorCertificateFingerprints(std::vector<std::string>{"ab"});
  EXPECT_FALSE(plain.isEqual(device));  // another class
}

// A copy shares its values until one is set: setting on either side must
// never show on the other, and how the values were set (shared, or equal
// values set one by one in another order) must not change equality or the
// archive.
TEST(LSKDeviceProperties, CopiesShareNothingThatChangesAndOrderDoesNotMatter) {
  auto device = std::make_shared<LSKDevice>("device-1");
  device->setTrustedAnchorCertificateFingerprints(std::vector<std::string>{"ab", "cd"});
  device->setName("Ada's tablet");
  device->setBatteryLevel(0.5);
  auto copy = device->copy();
  // A replaced value and a cleared one are tried on the copy; both must still be there on the
  // original. The battery level below tries the opposite direction.
  copy->setTrustedAnchorCertificateFingerprints(std::vector<std::string>{"ef"});
  copy->setName(std::nullopt);
  EXPECT_EQ(device->trustedAnchorCertificateFingerprints(), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(device->name(), "Ada's tablet");
  device->setBatteryLevel(0.75);
  EXPECT_EQ(copy->batteryLevel(), 0.5);

  // Built in the reverse order of the first device, and with 0.75 set once instead of 0.5 and then
  // 0.75. Neither the order nor the earlier value may leave a trace.
  auto again = std::make_shared<LSKDevice>();
  again->setBatteryLevel(0.75);
  again->setName("Ada's tablet");
  again->setTrustedAnchorCertificateFingerprints(std::vector<std::string>{"ab", "cd"});
  again->setIdentifier("device-1");
  EXPECT_TRUE(again->isEqual(*device));
  EXPECT_EQ(again->propertyValues(), device->propertyValues());
  const auto mine = PFKeyedArchiver::archivedDataWithRootObject(device, nullptr);
  const auto theirs = PFKeyedArchiver::archivedDataWithRootObject(again, nullptr);
  ASSERT_TRUE(mine && theirs);
  // Byte equality asks for more than isEqual: the archive must not depend on the order in which
  // the values were set.
  EXPECT_EQ(*mine, *theirs);
  PFErrorRef error;
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<LSKDevice>(*mine, &error);
  ASSERT_TRUE(decoded) << PFVerboseDescription(error);
  EXPECT_TRUE(decoded->isEqual(*device));
}

// A device holds the same values as another only where neither was set
// since one was copied (or both were given one equal value); a changed, a
// cleared or a newly set value, or a key that is no property, never reads
// as the same, whichever side is asked.
TEST(LSKDeviceProperties, HoldingTheSameValuesMeansNoneOfThemWasChanged) {
  auto device = std::make_shared<LSKDevice>("device-1");
  device->setUserGivenName("Ivy");
  device->setInstalledApplications(std::vector<std::string>{"org.example.notes"});
  // The family name is set on neither side at first, so the list also covers a value that both
  // lack, which has to count as the same.
  const char* const keys[] = {LSKDeviceUserGivenNameKey, LSKDeviceInstalledApplicationsKey, LSKDeviceUserFamilyNameKey};
  auto copy = device->copy();
  // The lock state is not among the compared keys, so changing it must not matter.
  copy->setLockState(3);
  EXPECT_TRUE(copy->holdsStoredValues(device->storedValuesOf(keys), keys)) << "only another property was set";
  copy->setUserGivenName("Ivy");
  EXPECT_TRUE(copy->holdsStoredValues(device->storedValuesOf(keys), keys)) << "the same name given again";

  struct Change {
    const char* what;
    std::function<void(LSKDevice&)> apply;
  };
  const Change changes[] = {
      {"another name", [](LSKDevice& d) { d.setUserGivenName("Ivo"); }},
      {"the name cleared", [](LSKDevice& d) { d.setUserGivenName(std::nullopt); }},
      {"another app", [](LSKDevice& d) { d.setInstalledApplications(std::vector<std::string>{"org.example.maps"}); }},
      {"a family name where there was none", [](LSKDevice& d) { d.setUserFamilyName("Quill"); }},
  };
  // Starts from a fresh copy for each change, so one change cannot hide behind another.
  for (const auto& change : changes) {
    auto changed = device->copy();
    change.apply(*changed);
    // Asked from both sides because a value present on one side alone is easy to miss: with the
    // added family name, changed has an entry where device has none.
    EXPECT_FALSE(changed->holdsStoredValues(device->storedValuesOf(keys), keys)) << change.what;
    EXPECT_FALSE(device->holdsStoredValues(changed->storedValuesOf(keys), keys)) << change.what;
  }
  const char* const notAProperty[] = {"lockStateOfTheMoon"};
  // Both devices lack this key alike, yet that does not count as agreement, unlike the unset
  // family name, which is a real property.
  EXPECT_FALSE(copy->holdsStoredValues(device->storedValuesOf(notAProperty), notAProperty));
}

class LSKKeyedDataStoreTest : public ::testing::Test {
 protected:
  PFTestHome home;
  // Must stay declared after home, since members are initialized in order of declaration and this
  // one uses the path. The folder itself is not created here; the store does that when it first
  // writes.
  std::string folder = PFPathByAppendingComponent(home.path(), "store");

  // A folder that cannot be listed reads as empty, so an empty result does not tell a missing
  // folder from one without entries.
  std::vector<std::string> entriesOf(const std::string& path) {
    return PFFileManager::defaultManager().contentsOfDirectoryAtPath(path, true).value_or(std::vector<std::string>{});
  }
};

TEST_F(LSKKeyedDataStoreTest, AnyStringIsAKeyAndNothingLeavesTheFolder) {
  // The keys try to break a mapping from key to file name: parent paths, separators, names
  // differing only in case, and 4096 characters, more than common file systems allow in one name.
  // The NUL key needs its explicit length, 3 + 1 + 4 = 8, since the text would otherwise end at
  // "nul".
  const std::vector<std::string> keys = {"",
                                         "a",
                                         "A",
                                         ".",
                                         "..",
                                         "../escape",
                                         "../../etc/passwd",
                                         "/absolute/path",
                                         "a/b/c",
                                         "back\\slash",
                                         std::string("nul\0byte", 8),
                                         "Ünïcødé 🎒",
                                         "  spaces  ",
                                         std::string(4096, 'k'),
                                         "https://example.org/picture.png?x=1"};
  const auto outsideBefore = entriesOf(home.path());
  LSKFileBasedKeyedDataStore store(folder);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    PFErrorRef error;
    // Entry i is i + 1 bytes of the value i, from one zero byte up to fifteen bytes of 14. Lengths
    // and contents both differ, so keys that share a file show up when read back.
    ASSERT_TRUE(store.setDataForKey(PFData(i + 1, static_cast<std::uint8_t>(i)), keys[i], &error))
        << i << ": " << PFVerboseDescription(error);
  }
  // A new store over the folder (a later launch) reads every entry back under its own key.
  LSKFileBasedKeyedDataStore later(folder);
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(later.dataForKey(keys[i]), PFData(i + 1, static_cast<std::uint8_t>(i))) << i;

  const auto inside = entriesOf(folder);
  // One file for each key: fewer would mean that two keys share one, more that something such as a
  // temporary file was left behind.
  EXPECT_EQ(inside.size(), keys.size());
  for (const std::string& name : inside) {
    // Starts as true, so the check below fails if the call leaves it untouched. A key such as
    // "a/b/c" must end up as a plain file, not as folders.
    bool isDirectory = true;
    EXPECT_TRUE(
        PFFileManager::defaultManager().fileExistsAtPath(PFPathByAppendingComponent(folder, name), &isDirectory));
    EXPECT_FALSE(isDirectory) << name;
  }
  auto outsideAfter = entriesOf(home.path());
  // The store's own folder is the one addition allowed in the home folder.
  std::erase(outsideAfter, "store");
  EXPECT_EQ(outsideAfter, outsideBefore);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask drops the bits for the file type and keeps the permissions: the folder is open to its
  // owner alone, and so is the entry checked below.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(store.pathForKey("a").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LSKKeyedDataStoreTest, MissingEntriesAndRemovalAreNotErrors) {
  LSKFileBasedKeyedDataStore store(folder);
  PFErrorRef error;
  // No data and no error together mean that the entry does not exist; a caller tells a failed read
  // from this by the error.
  EXPECT_FALSE(store.dataForKey("nothing", &error));
  EXPECT_FALSE(error);
  EXPECT_TRUE(store.removeDataForKey("nothing", &error));  // the folder does not even exist yet
  ASSERT_TRUE(store.setDataForKey(PFData{1}, "k"));
  ASSERT_TRUE(store.setDataForKey(PFData{2, 3}, "k"));  // replaced, not appended
  EXPECT_EQ(store.dataForKey("k"), (PFData{2, 3}));
  EXPECT_TRUE(store.removeDataForKey("k"));
  EXPECT_FALSE(store.dataForKey("k"));
  // Removal takes the file away and does not leave an empty one behind.
  EXPECT_TRUE(entriesOf(folder).empty());
}

// Reads the observer from inside the callback, so the observer must have taken over the new value
// before it tells its delegates. The flag starts as true so that the first change, to false, can
// be seen.
struct CountingDelegate : LSKRestrictionsObserverDelegate {
  int calls = 0;
  bool lastAllowed = true;
  void restrictionsDidChange(LSKRestrictionsObserver& observer) override {
    ++calls;
    lastAllowed = observer.isLessonaryScreenObservationAllowed();
  }
};

// The ASSERT macros leave this helper alone, not the test that called it. The file is replaced in
// one step, so the observer cannot read it half written.
void writeRestrictions(const std::string& path, bool allowed) {
  auto data = PFPropertyList::dataWithPropertyList(
      PFValue::dictionary({{LSKRestrictions::lessonaryScreenObservationAllowed, allowed}}), PFPropertyListFormat::XML);
  ASSERT_TRUE(data);
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(data.value(), path, 0644));
}

TEST(LSKRestrictionsObserver, SeesTheFileChangeAndAFolderMadeLater) {
  PFTestHome home;
  const std::string folder = PFPathByAppendingComponent(home.path(), "Library/Configuration");
  const std::string path = PFPathByAppendingComponent(folder, "Restrictions.plist");
  LSKRestrictionsObserver observer(path);  // neither the file nor its folder exists yet
  auto delegate = std::make_shared<CountingDelegate>();
  observer.addDelegate(delegate);
  // Without a file, observation counts as allowed, so the first file has to say false to be a
  // change.
  EXPECT_TRUE(observer.isLessonaryScreenObservationAllowed());

  ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(folder, true));
  writeRestrictions(path, false);
  // Waits for at least one call, so it does not matter how many file events one write brings.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return delegate->calls >= 1; }));
  EXPECT_FALSE(delegate->lastAllowed);

  // Counted from here, because the first change may have brought more than one call.
  const int before = delegate->calls;
  writeRestrictions(path, true);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return delegate->calls > before; }));
  EXPECT_TRUE(delegate->lastAllowed);

  // A released delegate is no longer called; rewriting the same content tells no one.
  auto second = std::make_shared<CountingDelegate>();
  observer.addDelegate(second);
  // The test held the last reference it knows of; the observer must not keep the delegate alive or
  // call it from now on.
  delegate.reset();
  writeRestrictions(path, true);
  // Looks at the file at once, so the test does not have to wait for a call that must not come.
  observer.checkForChanges();
  EXPECT_EQ(second->calls, 0);
}

TEST(LSKLocalDeviceIPAddresses, KnowsItsOwnAddressesInAnySpelling) {
  const auto all = LSKLocalDeviceIPAddresses::allIPAddresses();
  EXPECT_NE(std::find(all.begin(), all.end(), "127.0.0.1"), all.end());
  // The second spelling is the same IPv4 address written as IPv6, so comparing the texts would not
  // be enough.
  for (const char* own : {"127.0.0.1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(LSKLocalDeviceIPAddresses::containsIPAddress(own)) << own;
  // The first address belongs to a range reserved for documentation, so no machine should have it.
  // The others are no addresses at all: a host name, a trailing space, a part above 255.
  for (const char* other : {"192.0.2.77", "", "localhost", "127.0.0.1 ", "999.1.1.1"})
    EXPECT_FALSE(LSKLocalDeviceIPAddresses::containsIPAddress(other)) << other;

  struct Case {
    std::vector<std::string> addresses;
    std::string preferred;
  };
  for (const Case& c : std::vector<Case>{{{"127.0.0.1", "::1", "fe80::1", "10.0.0.5"}, "10.0.0.5"},
                                         {{"127.0.0.1", "fe80::1", "2001:db8::5"}, "2001:db8::5"},
                                         {{"127.0.0.1", "::1", "fe80::1"}, ""},
                                         {{}, ""}})
    EXPECT_EQ(LSKLocalDeviceIPAddresses::preferredIPAddress(c.addresses), c.preferred);
}

// Collects the handlers and runs them when told, so the test does not wait for the interval of
// five seconds. The identifier and the interval are ignored.
struct ManualTimers : LSKTimerPrimitives {
  std::vector<std::function<void()>> pending;
  LSKCancelableRef scheduleTimerWithIdentifierTimeIntervalFireHandler(const std::string&, double,
                                                                      std::function<void()> fire) override {
    pending.push_back(std::move(fire));
    // Cancelling does nothing here, so a handler still runs after its timer was cancelled. The
    // test of stop() below relies on that.
    return std::make_shared<PFBlockCancelable>([] {}, false);
  }
  void fireAll() {
    // The list is moved out first because a handler may schedule the next timer, which appends to
    // pending while this loop runs. Such a timer then waits for the next call.
    auto fires = std::move(pending);
    pending.clear();
    for (auto& fire : fires) fire();
  }
};

TEST(LSKCurrentPlatformIPAddressProvider, AnnouncesAChangedAddressWhenItLooksAgain) {
  // The provider's lambda captures this by reference, so assigning to it changes what the next
  // look finds.
  std::vector<std::string> interfaces{"127.0.0.1", "10.0.0.5"};
  auto timers = std::make_shared<ManualTimers>();
  auto provider = std::make_shared<LSKCurrentPlatformIPAddressProvider>([&] { return interfaces; }, timers, 5.0);
  // The address is known before start(); starting adds the repeated looks.
  EXPECT_EQ(provider->IPAddress(), "10.0.0.5");
  std::vector<PFValue> seen;
  auto token = provider->addObserver(
      LSKIPAddressKey, {}, [&](const PFKeyValueChange&) { seen.push_back(provider->valueForKey(LSKIPAddressKey)); });
  provider->start();
  timers->fireAll();
  EXPECT_TRUE(seen.empty());  // unchanged: nothing announced
  // With loopback alone there is no preferred address, and the property reads as null instead of
  // an empty string.
  interfaces = {"127.0.0.1"};
  timers->fireAll();
  interfaces = {"127.0.0.1", "10.0.0.9"};
  timers->fireAll();
  EXPECT_EQ(seen, (std::vector<PFValue>{PFValue(), PFValue("10.0.0.9")}));
  provider->stop();
  interfaces = {"10.0.0.1"};
  timers->fireAll();  // a timer scheduled before the stop does nothing
  EXPECT_EQ(provider->IPAddress(), "10.0.0.9");
}

TEST(LSKNetworkPowerAssertion, CountsHoldersAndNeverGoesBelowZero) {
  // The count is shared by the process and may already be above zero, so the checks are relative
  // to it.
  const auto start = LSKNetworkPowerAssertion::count();
  EXPECT_EQ(LSKNetworkPowerAssertion::increment(), start + 1);
  EXPECT_EQ(LSKNetworkPowerAssertion::increment(), start + 2);
  EXPECT_EQ(LSKNetworkPowerAssertion::decrement(), start + 1);
  EXPECT_EQ(LSKNetworkPowerAssertion::decrement(), start);
  while (LSKNetworkPowerAssertion::count() > 0) LSKNetworkPowerAssertion::decrement();
  EXPECT_EQ(LSKNetworkPowerAssertion::decrement(), 0);
  // Gives 1 only if the surplus decrement was not remembered; a count that had gone to -1 would
  // give 0.
  EXPECT_EQ(LSKNetworkPowerAssertion::increment(), 1);
  LSKNetworkPowerAssertion::decrement();
  // Puts back what the loop above took away. The checks are EXPECTs, so a failed one does not skip
  // this.
  for (std::int64_t i = 0; i < start; ++i) LSKNetworkPowerAssertion::increment();
}

TEST(LSKShareTarget, TravelsAsItsDictionaryAndGivesTokensForFilesOnly) {
  LSKShareTarget target;
  target.setCourseIdentifier(FWFControlGroupIdentifier::initWithString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F:12"));
  target.setType("group");
  target.setIdentifier("group-1");
  target.setDisplayName("Lab group");
  target.setSecondaryName("3 students");
  target.setGroup(true);
  target.setSupportsFileURLs(true);
  target.setIconImageData(PFData{1, 2});
  // The dictionary must carry enough for equality and for an equal hash, the course identifier
  // included.
  LSKShareTarget back(target.dictionaryRepresentation());
  EXPECT_TRUE(back.isEqual(target));
  EXPECT_EQ(back.hash(), target.hash());
  ASSERT_TRUE(back.courseIdentifier());
  EXPECT_TRUE(back.courseIdentifier()->isEqual(*target.courseIdentifier()));
  back.setSecondaryName("4 students");
  EXPECT_FALSE(back.isEqual(target));
  // A number where the type belongs reads as no type; it is not turned into the text "7".
  EXPECT_FALSE(LSKShareTarget(PFValue::Dictionary{{"type", 7}, {"isGroup", "yes"}}).type());

  auto tokens = LSKShareTarget::sandboxExtensionsForFileURLs({PFURL::fileURLWithPath("/tmp/a.pdf"),
                                                              *PFURL::URLWithString("https://example.org"),
                                                              PFURL::fileURLWithPath("/tmp/b")});
  ASSERT_EQ(tokens.size(), 2u);
  // Keys are positions in the list passed in: the web address at 1 gets no token, and the file
  // after it keeps "2" instead of moving up. The token here is the path's ten characters and a
  // closing zero byte.
  EXPECT_EQ(tokens.at("0"), PFValue(PFData{'/', 't', 'm', 'p', '/', 'a', '.', 'p', 'd', 'f', 0}));
  EXPECT_TRUE(tokens.count("2"));
}

TEST(LSKApplicationInfo, NeedsABundleIdentifierAndComparesEveryField) {
  auto info = LSKApplicationInfo::initWithDictionaryRepresentation(
      {{"bundleIdentifier", "org.example.maps"}, {"shortVersionString", "2.1"}, {"displayName", 3}});
  // A mistyped optional field, the number 3 as display name, is dropped without losing the record.
  ASSERT_TRUE(info);
  EXPECT_EQ(info->shortVersionString(), "2.1");
  EXPECT_FALSE(info->displayName());
  EXPECT_TRUE(LSKApplicationInfo::initWithDictionaryRepresentation(info->dictionaryRepresentation())->isEqual(*info));
  EXPECT_FALSE(LSKApplicationInfo("org.example.maps", "2.2").isEqual(*info));
  // Missing, empty and mistyped identifiers are alike unusable, and a version does not make up for
  // one.
  for (const PFValue::Dictionary& unusable : std::vector<PFValue::Dictionary>{
           {}, {{"bundleIdentifier", ""}}, {{"bundleIdentifier", 5}}, {{"shortVersionString", "1.0"}}})
    EXPECT_FALSE(LSKApplicationInfo::initWithDictionaryRepresentation(unusable));
  EXPECT_EQ(LSKApplicationInfo::bundleIdentifierFromDictionaryRepresentation({{"bundleIdentifier", "a.b"}}), "a.b");
}

TEST(LSKDeviceDisplay, ReadsItsDictionaryAndIgnoresMistypedEntries) {
  LSKDeviceDisplay display(4, 1024, 768, true);
  LSKDeviceDisplay back(display.dictionaryRepresentation());
  EXPECT_EQ(back.orientation(), 4);
  EXPECT_EQ(back.width(), 1024);
  EXPECT_TRUE(back.isPrimary());
  // Mistyped entries fall back to the defaults, 0 and false. The number 1 is not taken for true,
  // as with the flags of the device record.
  LSKDeviceDisplay odd(PFValue::Dictionary{{"Orientation", "portrait"}, {"Primary", 1}});
  EXPECT_EQ(odd.orientation(), 0);
  EXPECT_FALSE(odd.isPrimary());
}

}  // namespace
