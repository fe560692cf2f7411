// The readers of outside bytes (TXT records, beacon records, discovery
// files) and the names they check.
#include <gtest/gtest.h>

#include "platform/foundation/PFCrypto.h"
#include "platform/lessonarykit/discovery/LSKClassSessionBeaconAdvertisement.h"
#include "platform/lessonarykit/discovery/LSKDiscoveryFile.h"
#include "platform/lessonarykit/discovery/LSKServiceNames.h"
#include "platform/lessonarykit/discovery/LSKTXTRecord.h"

namespace {

// Each string goes out behind one byte holding its length, so bytes({"a=1"}) gives 3, 'a', '=',
// '1'. Entries are not judged here, so the cases can hold ones the writer refuses, such as "=x"; a
// string must fit the length byte, at most 255.
PFData bytes(std::initializer_list<std::string> strings) {
  PFData out;
  for (const auto& s : strings) {
    out.push_back(static_cast<std::uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

}  // namespace

// Two outcomes are kept apart: a faulty entry is skipped and the others still count, while a
// length that overruns the data or an oversized record refuses the whole.
TEST(LSKTXTRecord, ReadsOutsideBytesDefensively) {
  struct Case {
    const char* what;
    PFData data;
    std::optional<std::map<std::string, std::string>> expected;
  };
  // The explicit counts 7 and 5 keep the NUL and the byte after it, which a plain literal would
  // lose. Only the first '=' splits an entry, so "k=a=b" gives k the value "a=b". The oversized
  // record is all zeros, a run of empty strings in which no length overruns, so its size alone
  // refuses it.
  const std::vector<Case> cases = {
      {"nothing", {}, std::map<std::string, std::string>{}},
      {"the one empty string", {0}, std::map<std::string, std::string>{}},
      {"plain entries", bytes({"a=1", "flags=3"}), std::map<std::string, std::string>{{"a", "1"}, {"flags", "3"}}},
      {"a key without value, an empty value", bytes({"solo", "empty="}),
       std::map<std::string, std::string>{{"solo", ""}, {"empty", ""}}},
      {"the first of a repeated key, in any case", bytes({"Key=first", "key=second"}),
       std::map<std::string, std::string>{{"key", "first"}}},
      {"a value holding = and binary bytes", bytes({std::string("k=a=b\0\xff", 7)}),
       std::map<std::string, std::string>{{"k", std::string("a=b\0\xff", 5)}}},
      {"an empty key and a control character are skipped", bytes({"=x", "b\x01=y", "ok=1"}),
       std::map<std::string, std::string>{{"ok", "1"}}},
      {"a length past the end", PFData{5, 'a', '=', '1'}, std::nullopt},
      {"a length past the end after good entries", [] { auto d = bytes({"a=1"}); d.push_back(200); return d; }(),
       std::nullopt},
      {"too long", PFData(LSKTXTRecord::kMaximumSize + 1, 0), std::nullopt},
  };
  for (const auto& c : cases) {
    auto decoded = LSKTXTRecord::dictionaryFromData(c.data);
    // ASSERT leaves the test on a mismatch, so below this line c.expected holds a value whenever
    // decoded does.
    ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << c.what;
    if (!decoded) continue;
    std::map<std::string, std::string> plain;
    for (const auto& [k, v] : *decoded) plain[k] = PFStringFromData(v);
    EXPECT_EQ(plain, *c.expected) << c.what;
  }
}

TEST(LSKTXTRecord, WritesOnlyWhatItCanReadBack) {
  LSKTXTRecord::Dictionary good{{"flags", PFDataFromString("3")}, {"v", PFDataFromString("1")}};
  auto data = LSKTXTRecord::dataFromDictionary(good);
  ASSERT_TRUE(data);
  EXPECT_EQ(*LSKTXTRecord::dictionaryFromData(*data), good);
  // No entries are still written as one zero byte, the single empty string that the reader takes
  // for an empty dictionary.
  EXPECT_EQ(*LSKTXTRecord::dataFromDictionary({}), PFData{0});

  // An empty key is skipped on reading; "a=b" would come back as key "a" with value "b=x"; the
  // third key has bytes outside ASCII; "k", '=' and 254 bytes make 256, one more than a length
  // byte holds.
  for (const auto& bad : std::vector<LSKTXTRecord::Dictionary>{
           {{"", PFDataFromString("x")}},
           {{"a=b", PFDataFromString("x")}},
           {{"caf\xc3\xa9", PFDataFromString("x")}},
           {{"k", PFData(254, 'x')}},
       }) {
    PFErrorRef error;
    EXPECT_FALSE(LSKTXTRecord::dataFromDictionary(bad, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -72004);
  }
}

TEST(LSKClassSessionBeaconAdvertisement, RoundTripsAndRefusesWhatIsNotABeacon) {
  auto session = FWFControlSessionIdentifier::initWithString("8E8D1C4A-52D6-4C1B-9C2E-1D0B5E1F2A3B:17@10.1.2.3");
  ASSERT_TRUE(session);
  const auto uuid = *PFUUID::fromString("6B0D2E5C-8F31-4C7A-9E52-3D1A7C40B9E8");
  // Flags are tried at both ends of their 16-bit range. 0x0A010203 is an IPv4 address in one
  // integer, its first number in the highest byte: 0x0A is 10, then 1, 2 and 3.
  for (const auto& advertisement : {LSKClassSessionBeaconAdvertisement::classSession(session, 0),
                                    LSKClassSessionBeaconAdvertisement::classSession(session, 0xFFFF),
                                    LSKClassSessionBeaconAdvertisement::invitation(uuid, 0x0A010203, 2)}) {
    auto back = LSKClassSessionBeaconAdvertisement::fromTXTRecordData(advertisement.TXTRecordData());
    ASSERT_TRUE(back) << advertisement.description();
    EXPECT_TRUE(*back == advertisement) << advertisement.description();
  }

  // Goes through the real writer, so what it returns is a well-formed TXT record and only the
  // meaning can be refused. Entries must be ones the writer accepts, because the result is
  // dereferenced directly.
  auto record = [](std::initializer_list<std::pair<const std::string, std::string>> entries) {
    LSKTXTRecord::Dictionary d;
    for (const auto& [k, v] : entries) d[k] = PFDataFromString(v);
    return *LSKTXTRecord::dataFromDictionary(d);
  };
  const std::string sessionText = session->stringValue();
  struct Case {
    const char* what;
    PFData data;
  };
  // The session text carries its leader's address after '@', so an ip ending in 4 contradicts one
  // ending in 3. Flags must be plain decimal: 65536 is one past 16 bits, and "01" is refused
  // although its value would fit. The last row bypasses the helper, since its length 9 overruns
  // the three bytes that follow.
  const std::vector<Case> refused = {
      {"no version", record({{"kind", "session"}, {"session", sessionText}, {"ip", "10.1.2.3"}, {"flags", "0"}})},
      {"another version", record({{"v", "2"}, {"kind", "session"}, {"session", sessionText}, {"ip", "10.1.2.3"}, {"flags", "0"}})},
      {"flags out of range", record({{"v", "1"}, {"kind", "session"}, {"session", sessionText}, {"ip", "10.1.2.3"}, {"flags", "65536"}})},
      {"flags with a sign", record({{"v", "1"}, {"kind", "session"}, {"session", sessionText}, {"ip", "10.1.2.3"}, {"flags", "-1"}})},
      {"flags with a leading zero", record({{"v", "1"}, {"kind", "session"}, {"session", sessionText}, {"ip", "10.1.2.3"}, {"flags", "01"}})},
      {"an address that is not IPv4", record({{"v", "1"}, {"kind", "session"}, {"session", sessionText}, {"ip", "::1"}, {"flags", "0"}})},
      {"a leader address that disagrees", record({{"v", "1"}, {"kind", "session"}, {"session", sessionText}, {"ip", "10.1.2.4"}, {"flags", "0"}})},
      {"a session that does not parse", record({{"v", "1"}, {"kind", "session"}, {"session", "nonsense"}, {"ip", "10.1.2.3"}, {"flags", "0"}})},
      {"both a session and a UUID", record({{"v", "1"}, {"kind", "session"}, {"session", sessionText}, {"uuid", uuid.UUIDString()}, {"ip", "10.1.2.3"}, {"flags", "0"}})},
      {"an invitation without UUID", record({{"v", "1"}, {"kind", "invitation"}, {"ip", "10.1.2.3"}, {"flags", "0"}})},
      {"a UUID that does not parse", record({{"v", "1"}, {"kind", "invitation"}, {"uuid", "6B0D2E5C"}, {"ip", "10.1.2.3"}, {"flags", "0"}})},
      {"an unknown kind", record({{"v", "1"}, {"kind", "other"}, {"uuid", uuid.UUIDString()}, {"ip", "10.1.2.3"}, {"flags", "0"}})},
      {"not a TXT record", PFData{9, 'v', '=', '1'}},
  };
  for (const auto& c : refused) EXPECT_FALSE(LSKClassSessionBeaconAdvertisement::fromTXTRecordData(c.data)) << c.what;
}

TEST(LSKDiscoveryFileRecord, RoundTripsAndRefusesDamagedFiles) {
  LSKDiscoveryFileRecord record;
  record.service = {"Room 12", "_lessonary-class._tcp", "local."};
  record.resolved = {"localhost", {"127.0.0.1", "fe80::1%lo"}, 52731, *LSKTXTRecord::dataFromDictionary({{"a", {}}})};
  auto bytes = record.encode();
  ASSERT_TRUE(bytes);
  auto back = LSKDiscoveryFileRecord::decode(*bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->service == record.service);
  EXPECT_EQ(back->resolved, record.resolved);

  const std::string txt = PFBase64Encode(PFData{0});
  // Returns the text of a valid file with the first occurrence of one piece swapped for another;
  // two empty strings leave it unchanged. The piece must occur in the text, or
  // std::string::replace throws on the npos that find returns.
  auto file = [&](const std::string& replace, const std::string& with) {
    std::string text = "{\"version\":1,\"type\":\"_lessonary-class._tcp\",\"domain\":\"local.\",\"name\":\"Room\","
                       "\"hostName\":\"localhost\",\"addresses\":[\"127.0.0.1\"],\"port\":1,\"txt\":\"" + txt + "\"}";
    if (!replace.empty()) text.replace(text.find(replace), replace.size(), with);
    return PFDataFromString(text);
  };
  // The unchanged text has to decode, or the refusals below could stem from the template instead
  // of the damage.
  ASSERT_TRUE(LSKDiscoveryFileRecord::decode(file("", "")));
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"\"version\":1", "\"version\":2"},
      {"\"version\":1", "\"version\":1.5"},
      {"\"_lessonary-class._tcp\"", "\"lessonary\""},
      {"\"name\":\"Room\"", "\"name\":\"\""},
      {"\"name\":\"Room\"", "\"name\":\"" + std::string(64, 'x') + "\""},
      {"\"name\":\"Room\"", "\"name\":\"a\\u0000b\""},
      {"\"name\":\"Room\"", "\"name\":7"},
      {"\"port\":1", "\"port\":65536"},
      {"\"port\":1", "\"port\":-1"},
      {"\"port\":1", "\"port\":\"1\""},
      {"[\"127.0.0.1\"]", "[\"localhost\"]"},
      {"[\"127.0.0.1\"]", "\"127.0.0.1\""},
      {"[\"127.0.0.1\"]", "[\"fe80::1%\"]"},
      {"\"txt\":\"" + txt + "\"", "\"txt\":\"%%%\""},
      {"\"txt\":\"" + txt + "\"", "\"txt\":\"" + PFBase64Encode(PFData{9, 'a'}) + "\""},
      {",\"txt\":\"" + txt + "\"", ""},
  };
  for (const auto& [from, to] : damaged) {
    PFErrorRef error;
    EXPECT_FALSE(LSKDiscoveryFileRecord::decode(file(from, to), &error)) << to;
    ASSERT_TRUE(error) << to;
    EXPECT_EQ(error->code(), 259);
  }
  EXPECT_FALSE(LSKDiscoveryFileRecord::decode(PFDataFromString("[1,2]")));
  EXPECT_FALSE(LSKDiscoveryFileRecord::decode(PFData(LSKDiscoveryFileRecord::kMaximumFileSize + 1, ' ')));
}

TEST(LSKServiceNames, TypesNamesAndAlternatives) {
  // The part between the first '_' and the dot may have 15 characters, which "lessonary-class"
  // uses in full; "seventeen-letters" has 17. It may not be empty, start with a hyphen or hold
  // another underscore, and _tcp or _udp must follow.
  for (const char* good : {"_lessonary-class._tcp", "_a._udp", "_x1-y._tcp"}) EXPECT_TRUE(lsk_isValidServiceType(good)) << good;
  for (const char* bad : {"", "_tcp", "lessonary._tcp", "_._tcp", "_-a._tcp", "_a_b._tcp", "_a._sctp", "_seventeen-letters._tcp"})
    EXPECT_FALSE(lsk_isValidServiceType(bad)) << bad;

  // A number after '#' is raised instead of a second suffix being added; "#x" is no number, so it
  // stays part of the name.
  EXPECT_EQ(lsk_alternativeServiceName("Room"), "Room #2");
  EXPECT_EQ(lsk_alternativeServiceName("Room #2"), "Room #3");
  EXPECT_EQ(lsk_alternativeServiceName("Room #x"), "Room #x #2");
  // The suffix " #2" takes 3 of the 63 bytes and leaves 60, so the character at bytes 61 and 62 is
  // dropped whole and the result has exactly 63.
  const std::string longName = std::string(60, 'a') + "\xc3\xa9";  // 62 bytes, ends in a two-byte character
  const std::string renamed = lsk_alternativeServiceName(longName);
  EXPECT_LE(renamed.size(), 63u);
  EXPECT_TRUE(lsk_isValidServiceName(renamed));
  EXPECT_EQ(renamed, std::string(60, 'a') + " #2") << "cut before the whole character";
}
