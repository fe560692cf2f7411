/*
 * Pins down the text form, equality and secure coding of the two fleet identifiers. Each case
 * builds an identifier from a fixed UUID, turns it into text or an archive, reads it back and
 * compares value and hash. The text is UUID:group for a group, and the same followed by @ and a
 * dotted IPv4 address for a session. Lists of malformed strings fix how strict the parsers must
 * be. The last case archives a stand-alone object with a group ID too large for 16 bits, to show
 * that decoding checks the range again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/fleetwise/FWFControlSessionIdentifier.h"

namespace {

const char* kUUID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// Dereferences the parse result unchecked, so kUUID must stay a well-formed UUID.
PFUUID uuid() { return *PFUUID::fromString(kUUID); }

TEST(FWFControlGroupIdentifier, StringRoundTripAndValueEquality) {
  // 0 and 65535 are the ends of the 16-bit range; zero must survive as a real group, not be taken
  // for a missing one.
  for (std::uint16_t group : {std::uint16_t(0), std::uint16_t(7), std::uint16_t(65535)}) {
    FWFControlGroupIdentifier identifier(uuid(), group);
    const std::string text = identifier.stringValue();
    EXPECT_EQ(text, std::string(kUUID) + ":" + std::to_string(group));
    auto parsed = FWFControlGroupIdentifier::initWithString(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_TRUE(parsed->isEqual(identifier));
    // Equal identifiers must hash alike, or lookups in hashed containers would miss them.
    EXPECT_EQ(parsed->hash(), identifier.hash());
  }
  // Lower-case UUID text is read, and written back in the canonical form.
  auto lower = FWFControlGroupIdentifier::initWithString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f:12");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->stringValue(), std::string(kUUID) + ":12");

  // Either half alone must tell identifiers apart: first only the group number differs, then only
  // the UUID.
  EXPECT_FALSE(FWFControlGroupIdentifier(uuid(), 1).isEqual(FWFControlGroupIdentifier(uuid(), 2)));
  EXPECT_FALSE(FWFControlGroupIdentifier(uuid(), 1).isEqual(FWFControlGroupIdentifier(PFUUID::UUID(), 1)));
}

TEST(FWFControlGroupIdentifier, RefusesBadText) {
  const std::string u = kUUID;
  // The group must be plain decimal with one spelling per value, so signs, spaces, hex and the
  // leading zero of "01" are refused. 65536 is one past the 16-bit range, and 99999999999 would
  // not fit 32 bits either. The last entry passes an explicit length of 3 so that the NUL after
  // ":1" stays in the string; a parser that stopped at the NUL would wrongly accept it.
  for (const std::string& text : std::vector<std::string>{std::string(), u, u + ":", ":12", u + ":65536", u + ":-1", u + ":+1", u + ": 1",
                                  u + ":1 ", u + ":01", u + ":1:2", u + ":0x10", u + ":99999999999",
                                  "E621E1F8-C36C-495A-93FC-0C247A3E6E5:1", "not a uuid:1", u + "@1.2.3.4",
                                  std::string(kUUID) + std::string(":1\0", 3)}) {
    EXPECT_FALSE(FWFControlGroupIdentifier::initWithString(text)) << text;
  }
}

TEST(FWFControlSessionIdentifier, CarriesTheClassAndTheLeaderAddress) {
  // The first octet is the low byte.
  FWFControlSessionIdentifier session(uuid(), 42, 0x1401A8C0);  // 192.168.1.20
  // Read from the low byte up, 0x1401A8C0 gives C0, A8, 01, 14, which is 192, 168, 1, 20.
  EXPECT_EQ(session.leaderIPString(), "192.168.1.20");
  EXPECT_TRUE(session.groupIdentifier()->isEqual(FWFControlGroupIdentifier(uuid(), 42)));
  EXPECT_EQ(session.stringValue(), std::string(kUUID) + ":42@192.168.1.20");

  auto parsed = FWFControlSessionIdentifier::initWithString(session.stringValue());
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->isEqual(session));
  EXPECT_EQ(parsed->hash(), session.hash());
  EXPECT_EQ(parsed->leaderIP(), 0x1401A8C0u);
  EXPECT_FALSE(session.isEqual(FWFControlSessionIdentifier(uuid(), 42, 0x1501A8C0)));
  EXPECT_EQ(FWFControlSessionIdentifier::dottedIPv4(0x020200C0), "192.0.2.2");
  EXPECT_EQ(FWFControlSessionIdentifier::IPv4FromDotted("192.0.2.2"), 0x020200C0u);
  // A session never equals its class identifier.
  EXPECT_FALSE(session.isEqual(*session.groupIdentifier()));
}

TEST(FWFControlSessionIdentifier, RefusesBadText) {
  const std::string g = std::string(kUUID) + ":42";
  // An address needs exactly four octets from 0 to 255, without empty parts, leading zeros or
  // trailing text. The last two entries have a good address but a bad group part.
  for (const std::string& text : std::vector<std::string>{g, g + "@", g + "@1.2.3", g + "@1.2.3.4.5", g + "@256.1.1.1", g + "@1.2.3.04",
                                  g + "@1..2.3", g + "@1.2.3.4 ", "x:42@1.2.3.4", g + ":1@1.2.3.4"}) {
    EXPECT_FALSE(FWFControlSessionIdentifier::initWithString(text)) << text;
  }
  EXPECT_TRUE(FWFControlSessionIdentifier::initWithString(g + "@0.0.0.0"));
  EXPECT_TRUE(FWFControlSessionIdentifier::initWithString(g + "@255.255.255.255"));
}

}  // namespace

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

namespace {

TEST(FWFIdentifiers, SecureCodingRoundTrip) {
  // 513 is 0x0201, so losing the high byte would give 1 and swapping the bytes 258; either would
  // show up in the comparison.
  auto group = std::make_shared<FWFControlGroupIdentifier>(uuid(), 513);
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(group, &error);
  ASSERT_TRUE(data) << PFVerboseDescription(error);
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<FWFControlGroupIdentifier>(*data, &error);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->isEqual(*group));

  auto session = std::make_shared<FWFControlSessionIdentifier>(uuid(), 513, 0x0A000001);
  // `data` now holds the session archive, which the last check of this test also relies on.
  data = PFKeyedArchiver::archivedDataWithRootObject(session, &error);
  ASSERT_TRUE(data);
  auto decodedSession = PFKeyedUnarchiver::unarchiveObjectOfClass<FWFControlSessionIdentifier>(*data, &error);
  ASSERT_TRUE(decodedSession);
  EXPECT_TRUE(decodedSession->isEqual(*session));
  // A session archive is not read where a group identifier is expected.
  EXPECT_FALSE(PFKeyedUnarchiver::unarchiveObjectOfClass<FWFControlGroupIdentifier>(*data, &error));
}

// An archive written by a peer with a group ID out of range.
class OutOfRangeGroup : public PFObject {
 public:
  // Reports the real identifier's class name, so the archive claims to hold a group identifier
  // although another class wrote it.
  std::string className() const override { return "FWFControlGroupIdentifier"; }
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override {
    coder.encodeValue(uuid(), "organizationUUID");
    // 70000 cut down to 16 bits would become 4464, a plausible group, so a decoder has to compare
    // before it narrows.
    coder.encodeInt64(70000, "groupID");
  }
};

TEST(FWFIdentifiers, DecodingRefusesAnOutOfRangeGroupID) {
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(std::make_shared<OutOfRangeGroup>(), &error);
  // Archiving has to succeed first; otherwise the refusal below would prove nothing about
  // decoding.
  ASSERT_TRUE(data) << PFVerboseDescription(error);
  EXPECT_FALSE(PFKeyedUnarchiver::unarchiveObjectOfClass<FWFControlGroupIdentifier>(*data, &error));
  EXPECT_TRUE(error);
}

}  // namespace
