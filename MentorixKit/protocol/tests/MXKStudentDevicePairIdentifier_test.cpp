#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"

#include <gtest/gtest.h>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFLogger.h"

namespace {
using Pair = MXKStudentDevicePairIdentifier;

// Leaving out the device gives a pair with no device at all, whereas passing "" gives a pair whose
// device is present but empty.
std::shared_ptr<Pair> make(std::string student, std::optional<std::string> device = std::nullopt) {
  return std::make_shared<Pair>(std::move(student), std::move(device));
}

// A failed archive is reported here and gives null; a failed decode gives null with no report of
// its own. Callers must therefore assert on the result before they dereference it.
std::shared_ptr<Pair> roundTripArchive(const std::shared_ptr<Pair>& pair) {
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(pair, &error);
  EXPECT_TRUE(data) << PFVerboseDescription(error);
  if (!data) return nullptr;
  return PFKeyedUnarchiver::unarchiveObjectOfClass<Pair>(*data, &error);
}

TEST(MXKStudentDevicePairIdentifier, StringFormIsCompactJSONWithOnlyTheGivenMembers) {
  // An absent device leaves its member out of the text altogether instead of writing a null, which
  // the parser would refuse.
  EXPECT_EQ(make("S")->stringValue(), R"({"studentIdentifier":"S"})");
  EXPECT_EQ(make("S", "D")->stringValue(), R"({"deviceIdentifier":"D","studentIdentifier":"S"})");
  // Same pair, same text: the text is a database key.
  EXPECT_EQ(make("S", "D")->stringValue(), make("S", "D")->stringValue());
  EXPECT_EQ(make("S")->dictionaryValue(), PFValue::dictionary({{"studentIdentifier", "S"}}));
}

TEST(MXKStudentDevicePairIdentifier, EveryFormReadsBackToAnEqualPair) {
  // The cases cover a missing device, a present one, text that needs JSON escaping or is not ASCII
  // together with an empty device, and identifiers containing separator characters.
  for (const auto& pair : {make("S"), make("S", "D"), make("ünï\"cødé/", ""), make("a,b", "c=d")}) {
    SCOPED_TRACE(pair->stringValue());
    auto fromString = Pair::initWithString(pair->stringValue());
    ASSERT_TRUE(fromString);
    EXPECT_TRUE(fromString->isEqual(*pair));
    // Comparing the optionals themselves catches an empty device that comes back as a missing one,
    // even if isEqual were to overlook it.
    EXPECT_EQ(fromString->deviceIdentifier(), pair->deviceIdentifier());
    auto fromDictionary = Pair::initWithDictionary(pair->dictionaryValue());
    ASSERT_TRUE(fromDictionary);
    EXPECT_TRUE(fromDictionary->isEqual(*pair));
    auto decoded = roundTripArchive(pair);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isEqual(*pair));
    EXPECT_TRUE(pair->copy()->isEqual(*pair));
  }
  // The empty student identifier survives secure coding, though not the string form.
  auto empty = make("");
  auto decoded = roundTripArchive(empty);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->isEqual(*empty));
  EXPECT_FALSE(Pair::initWithString(empty->stringValue()));
}

TEST(MXKStudentDevicePairIdentifier, RefusesTextThatIsNotAPairObject) {
  PFLogCapture capture;
  const char* cases[] = {
      "",
      "not json",
      R"(["studentIdentifier"])",
      R"("S")",
      R"({"studentIdentifier":""})",
      R"({"studentIdentifier":3})",
      R"({"deviceIdentifier":"D"})",
      R"({"studentIdentifier":"S","deviceIdentifier":7})",
      R"({"studentIdentifier":"S","deviceIdentifier":null})",
  };
  // Streaming the text names the offending case, since one failure does not stop the loop.
  for (const char* text : cases) EXPECT_FALSE(Pair::initWithString(text)) << text;
  // Parse failures and non-objects are logged; refused objects are not.
  ASSERT_FALSE(capture.records().empty());
  // Just the earliest record is examined, so the test does not fix how many lines the whole run of
  // cases logs.
  EXPECT_EQ(capture.records().front().category, "General");
  EXPECT_NE(capture.records().front().message.find("Failed to parse dictionary from MXKStudentDevicePairIdentifier"),
            std::string::npos);
}

TEST(MXKStudentDevicePairIdentifier, ExtraMembersAreDropped) {
  auto pair = Pair::initWithString(R"({"studentIdentifier":"S","extra":[1,2],"deviceIdentifier":"D"})");
  ASSERT_TRUE(pair);
  // The input has the student first and the output has the device first: the text is built anew
  // from the two identifiers, not kept from the input.
  EXPECT_EQ(pair->stringValue(), R"({"deviceIdentifier":"D","studentIdentifier":"S"})");
}

TEST(MXKStudentDevicePairIdentifier, EqualityNeedsBothIdentifiers) {
  EXPECT_FALSE(make("S")->isEqual(*make("S", "D")));
  EXPECT_FALSE(make("S", "D")->isEqual(*make("S")));
  EXPECT_FALSE(make("S", "D")->isEqual(*make("S", "E")));
  // An empty device is not equal to a missing one, so code that folds "" into no value would break
  // equality.
  EXPECT_FALSE(make("S", "")->isEqual(*make("S")));
  EXPECT_TRUE(make("S", "D")->isEqual(*make("S", "D")));
  EXPECT_EQ(make("S", "D")->hash(), make("S", "D")->hash());
  // Without a device the hash is that of the student identifier alone. The expected value is
  // computed because std::hash results differ between standard libraries.
  EXPECT_EQ(make("S")->hash(), std::hash<std::string>()("S"));
}

TEST(MXKStudentDevicePairIdentifier, DescriptionShowsTheStringForm) {
  const std::string description = make("S", "D")->description();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // address after 0x changes from run to run and is left out of the comparison.
  EXPECT_EQ(description.rfind("<MXKStudentDevicePairIdentifier: 0x", 0), 0u) << description;
  EXPECT_NE(description.find(R"(> (identifier: {"deviceIdentifier":"D","studentIdentifier":"S"}))"),
            std::string::npos)
      << description;
}

TEST(MXKStudentDevicePairIdentifier, ListFormRoundTripsInOrder) {
  EXPECT_EQ(Pair::base64StringForStudentPairIdentifiers({}), "");
  EXPECT_TRUE(Pair::studentDevicePairIdentifiersFromBase64String("").empty());

  const std::vector<std::shared_ptr<Pair>> pairs{make("S2", "D"), make("S1")};
  const std::string text = Pair::base64StringForStudentPairIdentifiers(pairs);
  // Two pairs give one separator. The JSON of the first pair has a comma of its own, but Base64
  // has none in its alphabet, so splitting the list on commas cannot cut a pair in half.
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), 1);
  EXPECT_EQ(text.substr(0, text.find(',')), PFBase64Encode(pairs[0]->stringValue()));
  auto back = Pair::studentDevicePairIdentifiersFromBase64String(text);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back[0]->isEqual(*pairs[0]));
  EXPECT_TRUE(back[1]->isEqual(*pairs[1]));
}

TEST(MXKStudentDevicePairIdentifier, ListParsingSkipsPiecesThatGiveNoPair) {
  PFLogCapture capture;
  const std::string good = PFBase64Encode(make("S", "D")->stringValue());
  // The text splits into six pieces: "!!!", the good pair, an array, an empty piece, an object
  // without a student, and the good pair again broken up by a space and newlines. The second and
  // the sixth give pairs, hence the expected size of 2.
  const std::string text = "!!!," + good + "," + PFBase64Encode("[1]") + ",," + PFBase64Encode("{\"x\":1}") +
                           ",\n" + good.substr(0, 4) + " " + good.substr(4) + "\n";
  auto pairs = Pair::studentDevicePairIdentifiersFromBase64String(text);
  // Characters outside the alphabet are ignored, so the last piece still reads.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_TRUE(pairs[0]->isEqual(*make("S", "D")));
  EXPECT_TRUE(pairs[1]->isEqual(*make("S", "D")));
}


}  // namespace

// Stands in for a peer's pair archived without a student identifier: a name
// of the same length, renamed in the archive's bytes.
class MXKStudentDevicePairIdentifieX : public PFObject {
 public:
  MXKStudentDevicePairIdentifieX() = default;
  explicit MXKStudentDevicePairIdentifieX(PFCoder&) {}
  bool supportsSecureCoding() const override { return true; }
  // Writes the device and leaves out the student, which is the one entry the decoder is expected
  // to miss.
  void encodeWithCoder(PFCoder& coder) const override { coder.encodeValue("D", "deviceIdentifier"); }
};
PF_REGISTER_CLASS(MXKStudentDevicePairIdentifieX, PFObject);

namespace {
using Pair = MXKStudentDevicePairIdentifier;

TEST(MXKStudentDevicePairIdentifier, ArchiveWithoutStudentIdentifierFailsToDecode) {
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(std::make_shared<MXKStudentDevicePairIdentifieX>(), &error);
  ASSERT_TRUE(data);
  std::string bytes = PFStringFromData(*data);
  // Each hit has its last letter, at offset 29 of the 30-letter name, changed from X to r. The
  // changed name no longer matches, so the search moves on and the loop ends once none are left.
  // Replacing one byte by another keeps the archive's length and its internal offsets as they
  // were.
  for (std::size_t at; (at = bytes.find("MXKStudentDevicePairIdentifieX")) != std::string::npos;)
    bytes[at + 29] = 'r';
  EXPECT_FALSE(PFKeyedUnarchiver::unarchiveObjectOfClass<Pair>(PFDataFromString(bytes), &error));
  ASSERT_TRUE(error);
  // The code matters as much as the failure: it shows that the renamed class was found and
  // decoding stopped at the missing value, not at an unknown class or damaged bytes.
  EXPECT_EQ(error->code(), PFCoderValueNotFoundError);
}
}  // namespace
