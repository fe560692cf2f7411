// The teacher side's device values: the device with its class-session
// fields, casting routes, the normalised reads of a device's report,
// installed-app versions and error chains.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/core/values/MXKApplicationVersion.h"
#include "MentorixKit/core/values/MXKBeamcastRoute.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/core/values/MXKLSKDeviceAdditions.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/testing/PFForgedPayload.h"
#include "platform/lessonarykit/values/LSKApplicationInfo.h"
#include "platform/lessonarykit/values/LSKDeviceDisplay.h"

namespace {

// Archives any object and decodes it as an MXKDevice, so a forged payload can be passed as well as
// a real device. The object must already be owned by a shared_ptr, because shared_from_this is
// called on it.
std::shared_ptr<MXKDevice> roundTrip(const PFObject& object) {
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(PFValue(std::const_pointer_cast<PFObject>(object.shared_from_this())), &error);
  EXPECT_TRUE(data) << PFVerboseDescription(error);
  // The check above is non-fatal, as a fatal gtest assertion cannot be used in a function that
  // returns a value. This return keeps the missing data from being dereferenced.
  if (!data) return nullptr;
  return PFKeyedUnarchiver::unarchiveObjectOfClass<MXKDevice>(*data, &error);
}

// Every field set here differs from its default, so a field lost in a copy, an archive or an
// update shows up.
std::shared_ptr<MXKDevice> sessionDevice() {
  auto device = std::make_shared<MXKDevice>("device-1");
  device->setUserIdentifier("ann");
  device->setLockState(3);
  device->setAuthorizing(true);
  device->setTransportType(MXKDeviceTransportTypeRelay);
  return device;
}

TEST(MXKDevice, CopiesAndArchivesKeepTheClassSessionFields) {
  auto device = sessionDevice();
  // The cast also proves that the copy is an MXKDevice and not just the base class, which would
  // have dropped the two session fields.
  auto copy = std::dynamic_pointer_cast<MXKDevice>(device->copy());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isAuthorizing());
  EXPECT_EQ(copy->transportType(), MXKDeviceTransportTypeRelay);
  EXPECT_TRUE(copy->isEqual(*device));

  auto decoded = roundTrip(*device);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->isEqual(*device));
  EXPECT_EQ(decoded->lockState(), 3);

  // An archive of the plain report (no class-session keys) reads as NO and 0.
  auto plain = std::make_shared<PFForgedPayload>(
      "MXKDevice", PFValue::Dictionary{{"identifier", "device-2"}, {"userIdentifier", "bo"}});
  // The payload is stored under the class name "MXKDevice", so the decoder builds a device from
  // the dictionary's keys alone.
  auto fromPlain = roundTrip(*plain);
  ASSERT_TRUE(fromPlain);
  EXPECT_EQ(fromPlain->identifier(), "device-2");
  EXPECT_FALSE(fromPlain->isAuthorizing());
  EXPECT_EQ(fromPlain->transportType(), MXKDeviceTransportTypeNone);
}

TEST(MXKDevice, DecodingRefusesClassSessionFieldsOfTheWrongKind) {
  // Two numbers outside the accepted transport types, then a boolean where a number belongs and a
  // number where a boolean belongs. The last two show that the decoder does not convert between
  // the kinds.
  const PFValue::Dictionary forged[] = {
      {{"identifier", "d"}, {"transportType", 7}},
      {{"identifier", "d"}, {"transportType", -1}},
      {{"identifier", "d"}, {"transportType", true}},
      {{"identifier", "d"}, {"authorizing", 1}},
  };
  for (const auto& entries : forged) {
    auto payload = std::make_shared<PFForgedPayload>("MXKDevice", entries);
    auto data = PFKeyedArchiver::archivedDataWithRootObject(PFValue(std::shared_ptr<PFObject>(payload)), nullptr);
    ASSERT_TRUE(data);
    PFErrorRef error;
    // Decoding must fail as a whole with an error set, not return a device with the bad field
    // reset to its default.
    EXPECT_FALSE(PFKeyedUnarchiver::unarchiveObjectOfClass<MXKDevice>(*data, &error)) << PFValue(entries).description();
    EXPECT_TRUE(error);
  }
}

// What an update overwrites depends on the class of the source, not on which values the source has
// set. The test first updates from the base class, then from MXKDevice itself.
TEST(MXKDevice, UpdateTakesWhatTheSourcesClassDeclares) {
  auto device = sessionDevice();
  device->setName("old name");
  LSKDevice report("device-1");
  report.setUserIdentifier("ann");
  report.setBatteryLevel(0.5);
  device->updateWithDevice(report);
  // The report's properties replace ours, absent ones included...
  EXPECT_DOUBLE_EQ(device->batteryLevel(), 0.5);
  EXPECT_FALSE(device->name());
  // The report never set a lock state, so its 0 replaces the 3 from sessionDevice().
  EXPECT_EQ(device->lockState(), 0);
  // ...but a plain report declares no class-session fields.
  EXPECT_TRUE(device->isAuthorizing());
  EXPECT_EQ(device->transportType(), MXKDeviceTransportTypeRelay);

  MXKDevice other("device-1");
  other.setTransportType(MXKDeviceTransportTypeLocalNetwork);
  device->updateWithDevice(other);
  // This source was never marked as authorizing, but as an MXKDevice it declares the field, so its
  // NO replaces the YES that survived the plain report.
  EXPECT_FALSE(device->isAuthorizing());
  EXPECT_EQ(device->transportType(), MXKDeviceTransportTypeLocalNetwork);

  const auto names = MXKDevice::allPropertyNamesForClass("MXKDevice");
  // The names for a class include the inherited ones: the base class's keys plus the two session
  // fields. The exact-class variant below gives those two alone.
  EXPECT_EQ(names.size(), LSKDevice::allPropertyKeys().size() + 2);
  EXPECT_EQ(MXKDevice::allPropertyNamesForExactClass("MXKDevice"), (std::vector<std::string>{"authorizing", "transportType"}));
  EXPECT_EQ(MXKDevice::allPropertyNamesForClass("LSKDevice"), LSKDevice::allPropertyKeys());
}

TEST(MXKBeamcastRoute, ReadsItsDictionaryAndComparesByIt) {
  MXKBeamcastRoute screen("Living-SCREEN-1", "Living Room", true);
  EXPECT_EQ(screen.UID(), "Living-SCREEN-1");
  EXPECT_EQ(screen.name(), "Living Room");
  EXPECT_TRUE(screen.requiresOnscreenCode());
  // Mirroring is not an argument of its own. The route with "SCREEN" in its identifier has it and
  // the speaker route does not.
  EXPECT_TRUE(screen.supportsMirroring());
  EXPECT_FALSE(MXKBeamcastRoute("speaker-2", "Kitchen", false).supportsMirroring());

  MXKBeamcastRoute same(screen.dictionaryRepresentation());
  EXPECT_TRUE(same.isEqual(screen));
  EXPECT_EQ(same.hash(), screen.hash());
  // An added key the accessors never read still makes the routes differ, so equality covers the
  // whole dictionary and not just the named fields.
  auto extra = screen.dictionaryRepresentation();
  extra["Extra"] = PFValue(1);
  EXPECT_FALSE(MXKBeamcastRoute(extra).isEqual(screen));

  // With only the identifier present, the flag reads as NO and the name as absent, not as an empty
  // string.
  MXKBeamcastRoute bare(PFValue::Dictionary{{"RouteUID", "tv"}});
  EXPECT_FALSE(bare.requiresOnscreenCode());
  EXPECT_FALSE(bare.name());
  EXPECT_NE(screen.description().find("name = \"Living Room\", requiresOnscreenCode = YES, supportsMirroring = YES"),
            std::string::npos)
      << screen.description();
}

TEST(MXKLSKDeviceAdditions, OpenAppsSystemNamesAndOrientation) {
  LSKDevice device("d");
  device.setPrimaryOpenApplication("com.example.notes");
  EXPECT_EQ(mxk_rawAllOpenApplications(device), (std::vector<std::string>{"com.example.notes"}));
  device.setSecondaryOpenApplication("springboard");
  // The raw list is put together from the primary and then the secondary application as long as no
  // full list has been set.
  EXPECT_EQ(mxk_rawAllOpenApplications(device), (std::vector<std::string>{"com.example.notes", "springboard"}));
  // The filtered list leaves out the names without a dot, "springboard" here and "nodot" below.
  EXPECT_EQ(mxk_allOpenApplications(device), (std::vector<std::string>{"com.example.notes"}));
  // Once set, the full list replaces the primary and secondary applications, so com.example.notes
  // is gone. The reported order is kept: b.app stays before a.app.
  device.setAllOpenApplications(std::vector<std::string>{"b.app", "nodot", "a.app"});
  EXPECT_EQ(mxk_allOpenApplications(device), (std::vector<std::string>{"b.app", "a.app"}));

  // 1 to 4 have names. The 0, the 5 just past the end and the negative value must all fall back to
  // "Unknown".
  const std::pair<std::int64_t, const char*> names[] = {
      {0, "Unknown"}, {1, "Tabrix"}, {2, "Varnix"}, {3, "Screenix"}, {4, "Wristix"}, {5, "Unknown"}, {-1, "Unknown"}};
  for (const auto& [platform, name] : names) {
    device.setPlatform(platform);
    EXPECT_EQ(mxk_systemName(device), name) << platform;
  }
  device.setPlatform(1);
  device.setSystemVersion("13.4.1");
  EXPECT_TRUE(mxk_deviceVersion(device)->isEqual(MXKDeviceVersion("Tabrix", "13.4.1")));
  EXPECT_FALSE(mxk_currentDeviceVersion().empty());

  device.setInterfaceOrientation(3);
  EXPECT_EQ(mxk_interfaceOrientation(device), 3);
  device.setDisplays(PFValue::Array{});
  EXPECT_EQ(mxk_interfaceOrientation(device), 0) << "an empty display list wins over the reported orientation";
  // The answer, 4, comes from the first display, which is also the one built with true. The second
  // display's 2 and the device's own 3 are passed over.
  device.setDisplays(PFValue::Array{PFValue(LSKDeviceDisplay(4, 10, 10, true).dictionaryRepresentation()),
                                    PFValue(LSKDeviceDisplay(2, 10, 10, false).dictionaryRepresentation())});
  EXPECT_EQ(mxk_lskInterfaceOrientation(device), 4);
}

TEST(MXKLSKDeviceAdditions, InstalledApplicationVersions) {
  LSKDevice device("d");
  // A plain list of identifiers carries no versions, so each one maps to the unknown version
  // instead of being left out.
  device.setInstalledApplications(std::vector<std::string>{"com.a", "com.b"});
  auto fromList = mxk_installedApplicationVersionByBundleIdentifier(device);
  ASSERT_EQ(fromList.size(), 2u);
  EXPECT_TRUE(fromList["com.a"]->isEqual(*MXKApplicationVersion::unknownApplicationVersion()));

  // The infos, when reported, are the whole answer.
  device.setInstalledApplicationInfo(PFValue::Array{
      PFValue(LSKApplicationInfo("com.c", "2.10.1").dictionaryRepresentation()),
      PFValue(LSKApplicationInfo("com.d").dictionaryRepresentation()),
      PFValue(PFValue::Dictionary{{"shortVersionString", "1.0"}}),
  });
  auto fromInfos = mxk_installedApplicationVersionByBundleIdentifier(device);
  // com.a and com.b from the list no longer appear. The third info has no bundle identifier to
  // serve as a key and is skipped, while com.d, which lacks only a version, is kept as unknown.
  ASSERT_EQ(fromInfos.size(), 2u);
  EXPECT_TRUE(fromInfos["com.c"]->isEqual(MXKApplicationVersion(2, 10, 1)));
  EXPECT_TRUE(fromInfos["com.d"]->isEqual(*MXKApplicationVersion::unknownApplicationVersion()));
}

// Covers how text becomes three numbers, how those numbers are ordered and whether they survive an
// archive.
TEST(MXKApplicationVersion, ParsingComparisonAndEquality) {
  struct Case {
    std::optional<std::string> text;
    std::int64_t major, minor, maintenance;
  };
  // No text gives major -1, while empty text gives 0. Each part is read up to its first non-digit,
  // so "1b" is 1 and "x" is 0; a sign and leading space are accepted, a fourth part is ignored,
  // and a number too large for 64 bits stops at the maximum.
  const Case cases[] = {
      {std::nullopt, -1, 0, 0}, {"", 0, 0, 0},           {"3", 3, 0, 0},          {"2.10.1.7", 2, 10, 1},
      {"1b.x.-4", 1, 0, -4},    {" +5.2", 5, 2, 0},     {"99999999999999999999", std::numeric_limits<std::int64_t>::max(), 0, 0},
  };
  for (const auto& c : cases) {
    // The view borrows the text of the case, which outlives the version built from it.
    MXKApplicationVersion version(c.text ? std::optional<std::string_view>(*c.text) : std::nullopt);
    EXPECT_EQ(version.majorVersion(), c.major) << c.text.value_or("(none)");
    EXPECT_EQ(version.minorVersion(), c.minor) << c.text.value_or("(none)");
    EXPECT_EQ(version.maintenanceVersion(), c.maintenance) << c.text.value_or("(none)");
  }
  // Parts compare as numbers: 2 is below 10, although as text "1.2" would sort after "1.10".
  EXPECT_EQ(MXKApplicationVersion("1.2").compareTo(MXKApplicationVersion("1.10")), -1);
  EXPECT_EQ(MXKApplicationVersion("2").compareTo(MXKApplicationVersion("1.99.99")), 1);
  EXPECT_EQ(MXKApplicationVersion("1.0.0").compareTo(MXKApplicationVersion("1")), 0);
  // The unknown version sorts below even "0", so any version that could be read counts as newer.
  EXPECT_EQ(MXKApplicationVersion::unknownApplicationVersion()->compareTo(MXKApplicationVersion("0")), -1);
  EXPECT_TRUE(MXKApplicationVersion("1.0").isEqual(MXKApplicationVersion(1, 0, 0)));

  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(
      PFValue(std::shared_ptr<PFObject>(std::make_shared<MXKApplicationVersion>(4, 5, 6))), &error);
  ASSERT_TRUE(data);
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKApplicationVersion>(*data, &error);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->isEqual(MXKApplicationVersion(4, 5, 6)));
}

TEST(MXKErrorAdditions, ErrorChainFollowsUnderlyingErrors) {
  EXPECT_TRUE(mxk_errorChain(nullptr).empty());
  // Built from the inside out, since each error takes the one beneath it in its user info. The
  // chain then lists them from the outside in, starting with the error that was passed.
  auto innermost = PFError::errorWithDomain("C", 3);
  auto middle = PFError::errorWithDomain("B", 2, {{PFUnderlyingErrorKey, PFErrorValue(innermost)}});
  auto outer = PFError::errorWithDomain("A", 1, {{PFUnderlyingErrorKey, PFErrorValue(middle)}});
  auto chain = mxk_errorChain(outer);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0], outer);
  EXPECT_EQ(chain[1], middle);
  EXPECT_EQ(chain[2], innermost);
}

}  // namespace
